// Particle systems: emission at fixed steps, life and death, the two motion models, loading
// property lists (good, incomplete, wrong types, damaged or oversized embedded images),
// quads and their one draw call, capacity changes, colour bytes, and the snow preset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "effects/KTParticleSystem.h"
#include "effects/KTParticleSystemQuad.h"
#include "engine/scene/SpriteTestSupport.h"
#include "support/EncodedData.h"
#include "platform/KTFileUtils.h"
#include "scene/KTNode.h"

using namespace kite;
using namespace kite::test;

namespace {

// Fixture for tests that step particle systems by calling update with chosen time steps, so that
// counts and positions can be worked out by hand. It gives each test a temporary directory and
// cleans up tracked nodes before the autorelease pool drains.
class KTParticleSystemTest : public SpriteGLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        // The context has to be current already at this point, because the shared texture below is
        // made before the base SetUp runs.
        GLTestContext::makeCurrent();
        // The shared default texture lives in the texture cache for the whole program.
        KTParticleSystemQuad::defaultParticleTexture();
        SpriteGLTest::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kite-particles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The list holds plain pointers without retaining them, so clean-up has to come before
        // drainPool, which may free the nodes.
        for (KTNode* node : m_systems) node->cleanup();
        m_systems.clear();
        drainPool();
        // Textures the test loaded leave the cache; the shared ones are made again.
        KTTextureCache::sharedTextureCache()->removeUnusedTextures();
        KTTextureCache::sharedTextureCache()->removeUnusedTextures();
        KTParticleSystemQuad::defaultParticleTexture();
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        // The inner pool releases the temporary sprite at pop, so that it does not linger in the
        // outer one.
        pools->push();
        KTSprite::create();
        pools->pop();
        std::filesystem::remove_all(m_dir);
        SpriteGLTest::TearDown();
    }

    // A quad system whose update the test drives (its scheduled update is stopped at the end).
    template <typename T>
    T* track(T* system) {
        // A failed load passes through as null and is not recorded, which lets callers wrap a
        // create call directly and test the result afterwards.
        if (system) m_systems.push_back(system);
        return system;
    }
    KTParticleSystemQuad* quadSystem(int capacity) {
        return track(KTParticleSystemQuad::createWithTotalParticles(capacity));
    }
    // Every particle the same: no variance anywhere.
    static void plainGravity(KTParticleSystem* s, float life, float rate) {
        s->setParticleLifespan(life);
        s->setEmissionRate(rate);
        s->setDuration(kParticleDurationInfinity);
        s->setPositionType(kPositionTypeGrouped);
        s->setStartColor(KTColor4F{1, 1, 1, 1});
        s->setFinishColor(KTColor4F{1, 1, 1, 1});
        s->setStartParticleSize(10.0f);
        // This special value keeps the size at its starting 10 for the whole life, so a quad stays
        // 10 units wide.
        s->setFinishParticleSize(kParticleStartSizeEqualToEndSize);
    }

    std::string write(const std::string& name, const std::string& body) {
        const std::string path = m_dir + "/" + name;
        // Names may contain a folder, such as "fx/good.plist", so the parent directories are
        // created first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
    static std::string plist(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
               "</dict></plist>\n";
    }

    std::string m_dir;
    std::vector<KTNode*> m_systems;
};

std::string gzip(const std::string& bytes) { return deflateBytes(bytes, 31); }

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kResTextures = std::string(KITE_TEST_RES_DIR) + "/textures/";

// ---------------------------------------------------------------- emission

TEST_F(KTParticleSystemTest, EmitsAtItsRateUpToTheCapacityInUse) {
    KTParticleSystemQuad* s = quadSystem(5);
    ASSERT_NE(s, nullptr);
    plainGravity(s, 100.0f, 4.0f);  // one particle every 0.25 s
    s->update(1.0f);                // 1.0 s of emission: 0.25 s stays in the counter
    // The counter must exceed the 0.25 s interval, not just reach it: 1.0 falls to 0.75, 0.5 and
    // 0.25 and stops there, giving three particles and not four.
    EXPECT_EQ(s->getParticleCount(), 3u);
    s->update(1.0f);  // 1.25 s: four more would pass the capacity of 5
    EXPECT_EQ(s->getParticleCount(), 5u);
    EXPECT_EQ(s->getParticleIndex(), 5u);
    EXPECT_TRUE(s->isFull());
}

TEST_F(KTParticleSystemTest, ARateOfZeroEmitsNothingAndTimeStandsStill) {
    KTParticleSystemQuad* s = quadSystem(10);
    plainGravity(s, 1.0f, 0.0f);
    s->setDuration(2.0f);
    // Five seconds are fed to a duration of 2, but elapsed stays at 0 while the rate is 0, so the
    // end is not reached and the system remains active.
    for (int i = 0; i < 5; ++i) s->update(1.0f);
    EXPECT_EQ(s->getParticleCount(), 0u);
    EXPECT_EQ(s->getElapsed(), 0.0f);
    EXPECT_TRUE(s->isActive());
}

TEST_F(KTParticleSystemTest, ADurationEndsEmissionWhileLiveParticlesFinish) {
    KTParticleSystemQuad* s = quadSystem(100);
    plainGravity(s, 1.5f, 2.0f);
    s->setDuration(2.0f);
    s->update(1.0f);  // one particle (the counter keeps 0.5)
    s->update(1.0f);  // elapsed 2: not yet past the duration
    EXPECT_TRUE(s->isActive());
    // The counter of 1.5 gives two births in this step. The first particle already aged 1 s in the
    // step of its birth, so the second step takes it past its 1.5 s life, leaving two.
    EXPECT_EQ(s->getParticleCount(), 2u);
    s->update(0.25f);  // past 2 s: stops
    EXPECT_FALSE(s->isActive());
    // Stopping sets elapsed to the duration itself instead of leaving it at 2.25.
    EXPECT_EQ(s->getElapsed(), 2.0f);
    const uint32_t live = s->getParticleCount();
    EXPECT_GT(live, 0u);
    // Two steps of 1 s outlast the 1.5 s life, so even the youngest particle is gone after them.
    s->update(1.0f);
    s->update(1.0f);
    EXPECT_EQ(s->getParticleCount(), 0u);
}

// ---------------------------------------------------------------- life and death

TEST_F(KTParticleSystemTest, ParticlesDieAtTheEndOfTheirLifeAndThePoolStaysPacked) {
    KTParticleSystemQuad* s = quadSystem(4);
    plainGravity(s, 1.0f, 4.0f);
    s->update(0.3f);  // one particle, 0.7 s left
    ASSERT_EQ(s->getParticleCount(), 1u);
    s->update(0.5f);  // two more; the first has 0.2 s left
    ASSERT_EQ(s->getParticleCount(), 3u);
    s->update(0.3f);  // a fourth is born, the first dies and the newest takes its slot
    EXPECT_EQ(s->getParticleCount(), 3u);
    EXPECT_EQ(s->getParticleIndex(), 3u);
    // Slot 0 holds the newest particle, moved down from the end and aged once by 0.3 s. Removal
    // therefore does not keep birth order, and code that walks the pool must not rely on it.
    EXPECT_NEAR(s->getParticles()[0].timeToLive, 0.7f, 1e-5);
    EXPECT_NEAR(s->getParticles()[1].timeToLive, 0.2f, 1e-5);
    EXPECT_NEAR(s->getParticles()[2].timeToLive, 0.2f, 1e-5);
}

TEST_F(KTParticleSystemTest, ALifeOfZeroIsSafe) {
    // Each particle lives 0 s: it is born with no rates of change and dies at the next update.
    KTParticleSystemQuad* s = quadSystem(5);
    plainGravity(s, -1.0f, 4.0f);
    // The size now has to change from 10 to 30, so a rate of change would mean dividing by the
    // life of zero.
    s->setFinishParticleSize(30.0f);
    s->update(0.3f);
    ASSERT_EQ(s->getParticleCount(), 0u);  // born and gone in the same step
    EXPECT_EQ(s->getParticleIndex(), 0u);
    // Loaded from a file, a life of 0 means no emission at all (not an infinite rate).
    const std::string path = write("still.plist", plist("<key>maxParticles</key><integer>10</integer>"
                                                         "<key>particleLifespan</key><real>0</real>"));
    KTParticleSystemQuad* loaded = track(KTParticleSystemQuad::createWithFile(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    // A loaded gravity-mode list gets its rate from the particle count divided by the lifespan; 10
    // / 0 has to become 0.
    EXPECT_EQ(loaded->getEmissionRate(), 0.0f);
    loaded->update(1.0f);
    EXPECT_EQ(loaded->getParticleCount(), 0u);
}

TEST_F(KTParticleSystemTest, AutoRemoveLeavesTheParentOnlyWhenThereIsOne) {
    KTNode* parent = track(KTNode::create());
    // Not tracked, since the parent removes this system with clean-up during the test; the parent
    // is tracked in its place.
    auto* s = KTParticleSystemQuad::createWithTotalParticles(2);
    plainGravity(s, 0.5f, 4.0f);
    s->setDuration(0.3f);
    s->setAutoRemoveOnFinish(true);
    parent->addChild(s);
    // One particle is born with 0.5 s and has 0.2 s left. Elapsed equals the duration without
    // passing it, so the system must still be attached.
    s->update(0.3f);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    s->update(1.0f);  // stopped and every particle dead: removed with clean-up
    EXPECT_EQ(parent->getChildrenCount(), 0u);

    KTParticleSystemQuad* orphan = quadSystem(2);
    plainGravity(orphan, 0.5f, 4.0f);
    orphan->setDuration(0.3f);
    orphan->setAutoRemoveOnFinish(true);
    orphan->update(0.3f);
    orphan->update(1.0f);  // no parent: nothing to leave, nothing breaks
    EXPECT_EQ(orphan->getParticleCount(), 0u);
    EXPECT_EQ(orphan->getParent(), nullptr);
}

TEST_F(KTParticleSystemTest, AHiddenSystemKeepsEmittingButItsParticlesDoNotAge) {
    KTParticleSystemQuad* s = quadSystem(3);
    plainGravity(s, 1.0f, 4.0f);
    s->setVisible(false);
    s->update(2.0f);
    EXPECT_EQ(s->getParticleCount(), 3u);
    // A visible system would have aged these by the 2 s step, past their 1 s life. The exact 1.0
    // shows that no time was taken off.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(s->getParticles()[i].timeToLive, 1.0f);
}

// ---------------------------------------------------------------- motion

TEST_F(KTParticleSystemTest, GravityModeMovesByVelocityAndAcceleration) {
    KTParticleSystemQuad* s = quadSystem(1);
    plainGravity(s, 10.0f, 1.0f);
    s->setSpeed(10.0f);
    s->setAngle(0.0f);
    s->setGravity(KTPoint(0.0f, -10.0f));
    // The velocity changes before the position. Gravity makes it (10, -15) after 1.5 s, and that
    // new velocity times 1.5 gives (15, -22.5); moving first would leave y at 0.
    s->update(1.5f);  // born, then one step of 1.5 s
    ASSERT_EQ(s->getParticleCount(), 1u);
    // The reference stays valid through the next update because the pool is not reallocated, so
    // the later checks read the new values through it.
    const KTParticle& p = s->getParticles()[0];
    EXPECT_NEAR(p.dir.x, 10.0f, 1e-4);
    EXPECT_NEAR(p.dir.y, -15.0f, 1e-4);
    EXPECT_NEAR(p.pos.x, 15.0f, 1e-4);
    EXPECT_NEAR(p.pos.y, -22.5f, 1e-4);
    s->update(0.5f);
    EXPECT_NEAR(p.pos.x, 20.0f, 1e-4);
    // Velocity is now -15 - 10 * 0.5 = -20, so y falls by a further 10 to -32.5.
    EXPECT_NEAR(p.pos.y, -22.5f - 20.0f * 0.5f, 1e-4);
    // The quad is centred on the drawn position (grouped: the particle's own).
    const KTQuad3FColor4BTex2F& q = s->getQuads()[0];
    EXPECT_NEAR((q.bl.vertices.x + q.tr.vertices.x) / 2, 20.0f, 1e-4);
    EXPECT_NEAR(q.tr.vertices.x - q.bl.vertices.x, 10.0f, 1e-4);
}

TEST_F(KTParticleSystemTest, RadialAccelerationPullsTowardsTheCentre) {
    KTParticleSystemQuad* s = quadSystem(1);
    plainGravity(s, 10.0f, 1.0f);
    // Starting away from the origin gives the particle an outward direction: (10, 0) has the unit
    // vector (1, 0). At the origin itself there would be none.
    s->setSourcePosition(KTPoint(10.0f, 0.0f));
    s->setRadialAcceleration(-4.0f);
    s->setTangentialAcceleration(2.0f);
    // The interval becomes about 0.99 s, so a step of 1 s exceeds it and emits at once. At a rate
    // of exactly 1 the counter would only equal the interval and nothing would be born.
    s->setEmissionRate(1.01f);
    s->update(1.0f);
    const KTParticle& p = s->getParticles()[0];
    EXPECT_NEAR(p.dir.x, -4.0f, 1e-4);  // radial (1, 0) x -4
    EXPECT_NEAR(p.dir.y, 2.0f, 1e-4);   // tangential (0, 1) x 2
    // The step lasts 1 s, so the new velocity (-4, 2) is added once to the start (10, 0), giving
    // (6, 2).
    EXPECT_NEAR(p.pos.x, 6.0f, 1e-4);
    EXPECT_NEAR(p.pos.y, 2.0f, 1e-4);
}

TEST_F(KTParticleSystemTest, RadiusModeCirclesWhileTheRadiusShrinks) {
    KTParticleSystemQuad* s = quadSystem(1);
    plainGravity(s, 2.0f, 1.0f);
    s->setEmitterType(kEmitterModeRadius);
    s->setMaxRadius(100.0f);
    s->setMinRadius(0.0f);
    s->setRotatePerSecond(90.0f);
    s->setEmissionRate(1.01f);  // the first step emits the one particle
    struct Instant {
        float dt, x, y, radius;
    };
    // Steps add up. The radius shrinks by 100 / 2 = 50 a second and the angle grows by 90 degrees
    // a second, with the position at minus cosine and minus sine times the radius. After 1.5 s
    // that is 135 degrees and radius 25, so (17.68, -17.68). The total of 1.75 s stays within the
    // 2 s life.
    const Instant instants[] = {
        {1.0f, 0.0f, -50.0f, 50.0f},   // a quarter turn, half the radius
        {0.5f, 17.6777f, -17.6777f, 25.0f},
        {0.25f, 11.5485f, -4.7835f, 12.5f},
    };
    for (const Instant& at : instants) {
        s->update(at.dt);
        const KTParticle& p = s->getParticles()[0];
        EXPECT_NEAR(p.radius, at.radius, 1e-3);
        EXPECT_NEAR(p.pos.x, at.x, 1e-2) << at.dt;
        EXPECT_NEAR(p.pos.y, at.y, 1e-2) << at.dt;
    }
}

// ---------------------------------------------------------------- property lists

TEST_F(KTParticleSystemTest, PropertyListsLoadWithDefaultsAndFailOnlyForRealFaults) {
    // Arguments are evaluated before copy_file runs, so the comma expression in the last one
    // creates the fx folder in time and then yields the copy options.
    std::filesystem::copy_file(kResTextures + "boom1.png", m_dir + "/fx/fire.png",
                               (std::filesystem::create_directories(m_dir + "/fx"),
                                std::filesystem::copy_options::overwrite_existing));
    const std::string png = fileBytes(kResTextures + "boom2.png");
    const std::string good =
        "<key>maxParticles</key><integer>40</integer><key>emitterType</key><integer>0</integer>"
        "<key>angle</key><real>90</real><key>speed</key><real>50</real><key>gravityy</key><real>-5</real>"
        "<key>particleLifespan</key><real>2</real><key>duration</key><real>-1</real>"
        "<key>startParticleSize</key><real>12</real><key>finishParticleSize</key><real>-1</real>"
        "<key>blendFuncSource</key><integer>770</integer><key>blendFuncDestination</key><integer>1</integer>";
    // The check runs when a system was returned; cases that must fail leave it null.
    struct Case {
        const char* name;
        std::string body;
        bool loads;
        std::function<void(KTParticleSystemQuad*)> check;
    };
    // Odd values are tolerated: counts are brought into 1 to 16383, and missing or mistyped
    // numbers become 0. What makes these loads fail is emitter type 2 or embedded image data that
    // is not gzip, not an image, cut to 200 bytes, inflates to 20 MiB or exceeds the text limit.
    // The good embedded case names a file that does not exist, so its texture has to come from the
    // data.
    const std::vector<Case> cases = {
        {"fx/good.plist", good + "<key>textureFileName</key><string>images/fire.png</string>", true,
         [](KTParticleSystemQuad* s) {
             EXPECT_EQ(s->getMaxParticles(), 40u);
             // 40 particles over a life of 2 s give 20 a second.
             EXPECT_EQ(s->getEmissionRate(), 20.0f);
             EXPECT_EQ(s->getGravity().y, -5.0f);
             // 770 and 1 are GL_SRC_ALPHA and GL_ONE, which adds the source colour to what is
             // already there.
             EXPECT_TRUE(s->isBlendAdditive());
             ASSERT_NE(s->getTexture(), nullptr);  // found next to the list, by its base name
             EXPECT_EQ(s->getTexture()->getPixelsWide(), 32u);
         }},
        {"missing-keys.plist", "<key>maxParticles</key><integer>7</integer>", true,
         [](KTParticleSystemQuad* s) {
             EXPECT_EQ(s->getMaxParticles(), 7u);
             EXPECT_EQ(s->getSpeed(), 0.0f);
             // A list without any texture entry still loads, just with no texture set.
             EXPECT_EQ(s->getTexture(), nullptr);
         }},
        {"wrong-types.plist",
         "<key>maxParticles</key><integer>9</integer><key>speed</key><string>fast</string>"
         "<key>angle</key><array><real>1</real></array><key>gravityx</key><dict/>"
         "<key>gravityy</key><real>-3</real><key>particleLifespan</key><string>3</string>",
         true,
         [](KTParticleSystemQuad* s) {
             EXPECT_EQ(s->getSpeed(), 0.0f);
             EXPECT_EQ(s->getAngle(), 0.0f);
             EXPECT_EQ(s->getGravity().x, 0.0f);
             EXPECT_EQ(s->getGravity().y, -3.0f);
             // A number written as a string is still converted: the lifespan "3" gives 9 / 3 = 3 a
             // second, unlike the text "fast", which reads as 0.
             EXPECT_EQ(s->getEmissionRate(), 3.0f);
         }},
        {"not-a-number.plist", "<key>maxParticles</key><string>many</string><key>speed</key><string>1e99</string>",
         true,
         [](KTParticleSystemQuad* s) {
             // Text that is no number counts as 0 and is then raised to the minimum of one
             // particle.
             EXPECT_EQ(s->getMaxParticles(), 1u);
             // 1e99 does not fit in a float, and must come out as 0 and not as infinity.
             EXPECT_EQ(s->getSpeed(), 0.0f);
         }},
        {"negative-count.plist", "<key>maxParticles</key><integer>-5</integer>", true,
         [](KTParticleSystemQuad* s) { EXPECT_EQ(s->getAllocatedParticles(), 1u); }},
        {"huge-count.plist", "<key>maxParticles</key><integer>2000000000</integer>", true,
         [](KTParticleSystemQuad* s) { EXPECT_EQ(s->getAllocatedParticles(), 16383u); }},
        {"radius.plist",
         "<key>maxParticles</key><integer>5</integer><key>emitterType</key><integer>1</integer>"
         "<key>maxRadius</key><real>80</real><key>minRadius</key><real>10</real>",
         true,
         [](KTParticleSystemQuad* s) {
             EXPECT_EQ(s->getEmitterType(), kEmitterModeRadius);
             EXPECT_EQ(s->getMaxRadius(), 80.0f);
             EXPECT_EQ(s->getMinRadius(), 10.0f);
         }},
        {"embedded.plist",
         good + "<key>textureFileName</key><string>nowhere.png</string><key>textureImageData</key><string>" +
             base64Encode(gzip(png)) + "</string>",
         true, [](KTParticleSystemQuad* s) { ASSERT_NE(s->getTexture(), nullptr); }},
        {"emitter-type-2.plist", "<key>maxParticles</key><integer>5</integer><key>emitterType</key><integer>2</integer>",
         false, nullptr},
        {"embedded-not-base64-gzip.plist", good + "<key>textureImageData</key><string>aGVsbG8gd29ybGQ=</string>",
         false, nullptr},
        {"embedded-not-an-image.plist",
         good + "<key>textureImageData</key><string>" + base64Encode(gzip("not an image at all")) + "</string>", false,
         nullptr},
        {"embedded-truncated.plist",
         good + "<key>textureImageData</key><string>" + base64Encode(gzip(png).substr(0, 200)) + "</string>", false,
         nullptr},
        {"embedded-inflates-too-large.plist",
         good + "<key>textureImageData</key><string>" + base64Encode(gzip(std::string(20u << 20, '\0'))) + "</string>",
         false, nullptr},
        {"embedded-text-too-large.plist",
         good + "<key>textureImageData</key><string>" + std::string(kMaxEmbeddedTextureText + 4, 'A') +
             "</string>",
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, plist(c.body));
        KTParticleSystemQuad* s = track(KTParticleSystemQuad::createWithFile(path.c_str()));
        EXPECT_EQ(s != nullptr, c.loads);
        if (s && c.check) c.check(s);
        // For a failed load this compares the path with itself; for a loaded one it checks that
        // the system remembers its file.
        EXPECT_EQ(s ? s->getPlistFile() : path, path);
    }
    EXPECT_EQ(KTParticleSystemQuad::createWithFile((m_dir + "/absent.plist").c_str()), nullptr);
}

TEST_F(KTParticleSystemTest, TheShippedRingLoadsWithItsTexture) {
    // Found by name through the game's search paths, its texture too.
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath("res/textures");
    files->addSearchPath("res/particles");
    KTParticleSystemQuad* s = track(KTParticleSystemQuad::createWithFile("ExplodingRing.plist"));
    // The file utilities are shared by the whole program, so the paths are restored right after
    // the load, before an assertion can leave the test early.
    files->setSearchPaths(saved);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->getTexture(), nullptr);
    EXPECT_GT(s->getEmissionRate(), 0.0f);
    EXPECT_GT(s->getDuration(), 0.0f);
    for (int i = 0; i < 10; ++i) s->update(0.05f);
    EXPECT_GT(s->getParticleCount(), 20u);
}

// ---------------------------------------------------------------- quads and drawing

TEST_F(KTParticleSystemTest, AllLiveParticlesDrawInOneCall) {
    KTParticleSystemQuad* s = quadSystem(8);
    plainGravity(s, 10.0f, 4.0f);
    s->setStartParticleSize(40.0f);
    // With no speed set, all five particles stay here, and their 40-unit quads cover 108 to 148 on
    // both axes. The dark sample at (10, 10) is well outside.
    s->setSourcePosition(KTPoint(128.0f, 128.0f));
    s->setTexture(KTParticleSystemQuad::defaultParticleTexture());
    s->setBlendAdditive(true);
    s->update(1.3f);  // five particles
    ASSERT_EQ(s->getParticleIndex(), 5u);
    const unsigned long before = drawCallCount;
    {
        // The recorder lives in its own block so that it is gone before the pixels are read back.
        GLRecorder recorder(true);
        s->draw();
        EXPECT_EQ(recorder.count("DrawElements"), 1);
        for (const GLCall& call : recorder.calls()) {
            if (call.name == "DrawElements") {
                // Five live particles need 5 * 6 = 30 indices; the three empty slots of the pool
                // must not be drawn.
                EXPECT_EQ(call.args[1], 30.0);
            }
        }
    }
    EXPECT_EQ(drawCallCount, before + 1);
    // The dots are drawn: white-ish at their centre, black far away.
    const RGB centre = pixelAt(128, 128);
    EXPECT_GT(centre.r, 200);
    EXPECT_TRUE(near(pixelAt(10, 10), kBlack));
    // The indices follow the two-triangle pattern for every slot.
    const GLushort* idx = s->getIndices();
    // Slot 1, for example, has 4, 5, 6 and 7, 6, 5: two triangles sharing the edge between
    // vertices 5 and 6. All eight slots are filled although five particles are alive.
    for (GLushort i = 0; i < 8; ++i) {
        const GLushort expected[6] = {GLushort(4 * i), GLushort(4 * i + 1), GLushort(4 * i + 2),
                                      GLushort(4 * i + 3), GLushort(4 * i + 2), GLushort(4 * i + 1)};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[i * 6 + k], expected[k]);
    }
}

TEST_F(KTParticleSystemTest, QuadCornersColourBytesAndRotation) {
    KTParticleSystemQuad* s = quadSystem(2);
    // Zeroed so that the rotation starts at 0 and the first corner checks see an upright quad.
    KTParticle p{};
    p.size = 4.0f;
    struct ColourCase {
        KTColor4F colour;
        bool opacityModifiesRGB;
        KTColor4B bytes;
    };
    // Bytes are value times 255 with the fraction dropped, so 0.5 gives 127. With the flag on,
    // colour is multiplied by alpha first: 0.5 * 0.5 * 255 = 63. The last row shows that alpha is
    // not clamped before that product, since 0.5 * 1.5 * 255 = 191, while a clamped alpha would
    // give 127.
    const ColourCase colours[] = {
        {{1.0f, 0.5f, 0.0f, 0.5f}, true, {127, 63, 0, 127}},
        {{1.0f, 0.5f, 0.0f, 0.5f}, false, {255, 127, 0, 127}},
        {{1.5f, -0.25f, 1.004f, 2.0f}, false, {255, 0, 255, 255}},  // clamped, not wrapped
        {{1.5f, 0.5f, 1.0f, 1.5f}, true, {255, 191, 255, 255}},
    };
    for (const ColourCase& c : colours) {
        p.color = c.colour;
        s->setOpacityModifyRGB(c.opacityModifiesRGB);
        s->updateParticleQuad(&p, KTPoint(10.0f, 20.0f));
        const KTColor4B got = s->getQuads()[0].tr.colors;
        EXPECT_EQ(got.r, c.bytes.r);
        EXPECT_EQ(got.g, c.bytes.g);
        EXPECT_EQ(got.b, c.bytes.b);
        EXPECT_EQ(got.a, c.bytes.a);
    }
    // Size 4 around (10, 20) reaches 2 units each way, from 8 to 12 and from 18 to 22. The
    // reference also shows the rotated corners after the next call.
    const KTQuad3FColor4BTex2F& q = s->getQuads()[0];
    EXPECT_EQ(q.bl.vertices.x, 8.0f);
    EXPECT_EQ(q.bl.vertices.y, 18.0f);
    EXPECT_EQ(q.tr.vertices.x, 12.0f);
    EXPECT_EQ(q.tr.vertices.y, 22.0f);
    // A quarter turn clockwise: the top-left corner goes to the top-right.
    p.rotation = 90.0f;
    s->updateParticleQuad(&p, KTPoint(10.0f, 20.0f));
    // The top-left offset (-2, 2) turns into (2, 2), and the bottom-left offset (-2, -2) into (-2,
    // 2).
    EXPECT_NEAR(q.tl.vertices.x, 12.0f, 1e-4);
    EXPECT_NEAR(q.tl.vertices.y, 22.0f, 1e-4);
    EXPECT_NEAR(q.bl.vertices.x, 8.0f, 1e-4);
    EXPECT_NEAR(q.bl.vertices.y, 22.0f, 1e-4);
}

// ---------------------------------------------------------------- capacity

TEST_F(KTParticleSystemTest, SetMaxParticlesShrinksGrowsAndRefusesNegatives) {
    KTParticleSnow* snow = track(KTParticleSnow::create());
    ASSERT_NE(snow, nullptr);
    snow->update(2.0f);
    // More than three must be alive here, or the shrink below would not have to discard any.
    ASSERT_GT(snow->getParticleCount(), 3u);

    snow->setMaxParticles(3);  // the pool stays; emission restarts
    EXPECT_EQ(snow->getAllocatedParticles(), 700u);
    EXPECT_EQ(snow->getMaxParticles(), 3u);
    snow->update(1.0f);
    EXPECT_LE(snow->getParticleCount(), 3u);

    snow->setMaxParticles(1000);  // a new pool, quads and indices
    EXPECT_EQ(snow->getAllocatedParticles(), 1000u);
    EXPECT_EQ(snow->getMaxParticles(), 1000u);
    EXPECT_EQ(snow->getParticleCount(), 0u);
    // Entry 3 of the last quad must be vertex 999 * 4 + 3 = 3999, which shows that the index
    // pattern was rebuilt up to the end of the larger pool.
    EXPECT_EQ(snow->getIndices()[999 * 6 + 3], 999 * 4 + 3);
    snow->update(1.0f);
    EXPECT_GT(snow->getParticleCount(), 0u);

    // A negative count is ignored and leaves both the pool and the limit as they were.
    snow->setMaxParticles(-1);
    EXPECT_EQ(snow->getAllocatedParticles(), 1000u);
    EXPECT_EQ(snow->getMaxParticles(), 1000u);

    snow->setMaxParticles(1 << 20);  // 16-bit indices address at most 16383 quads
    // The last quad then uses vertices up to 16382 * 4 + 3 = 65531, which still fits in 16 bits.
    EXPECT_EQ(snow->getAllocatedParticles(), 16383u);

    // The base class never counts past its pool.
    auto* plain = new KTParticleSystem();
    ASSERT_TRUE(plain->init());
    plain->setMaxParticles(1000);
    // Unlike the quad system, the base class does not grow its pool: a request for 1000 is held to
    // the 150 allocated by init.
    EXPECT_EQ(plain->getMaxParticles(), 150u);
    plain->setMaxParticles(-1);
    EXPECT_EQ(plain->getMaxParticles(), 150u);
    plainGravity(plain, 100.0f, 1000.0f);
    // A rate of 1000 for 5 s asks for thousands of particles, and their 100 s life frees no slot,
    // so emission has to stop at 150.
    plain->update(5.0f);
    EXPECT_EQ(plain->getParticleCount(), 150u);
    // Made with new and not tracked, so the test itself does the clean-up and then gives up its
    // reference.
    plain->cleanup();
    plain->release();
}

// ---------------------------------------------------------------- snow

TEST_F(KTParticleSystemTest, SnowFallsFromAboveTheScreenWithTheSharedDot) {
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    KTParticleSnow* a = track(KTParticleSnow::create());
    KTParticleSnow* b = track(KTParticleSnow::create());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getAllocatedParticles(), 700u);
    EXPECT_EQ(a->getDuration(), kParticleDurationInfinity);
    EXPECT_EQ(a->getPosition().x, win.width / 2);
    EXPECT_EQ(a->getPosition().y, win.height + 10);
    ASSERT_NE(a->getTexture(), nullptr);
    // Both systems must point at one cached texture and not each make a copy.
    EXPECT_EQ(a->getTexture(), b->getTexture());
    EXPECT_EQ(a->getTexture(), KTTextureCache::sharedTextureCache()->textureForKey("__firePngData"));
    EXPECT_FALSE(a->isBlendAdditive());
    // Ten intervals of 0.1 s fit with 0.05 s to spare, which keeps the tenth birth clear of
    // rounding at the interval limit.
    a->update(1.05f);  // ten a second
    EXPECT_EQ(a->getParticleCount(), 10u);
    // Every flake heads down.
    a->update(1.0f);
    for (uint32_t i = 0; i < a->getParticleCount(); ++i) EXPECT_LT(a->getParticles()[i].dir.y, 0.0f);
    // A hundred further seconds must not end a system whose duration is infinite.
    for (int i = 0; i < 100; ++i) a->update(1.0f);
    EXPECT_TRUE(a->isActive());
}

TEST_F(KTParticleSystemTest, TheDefaultDotIsSoftAndWhite) {
    KTParticleSnow* snow = track(KTParticleSnow::create());
    KTTexture2D* dot = snow->getTexture();
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->getPixelsWide(), 32u);
    EXPECT_EQ(dot->getPixelsHigh(), 32u);
    GLTestContext::drawTextureFullScreen(dot);
    // Blending off: colour white where the dot is opaque; read the alpha along the middle.
    const std::vector<uint8_t> centre = GLTestContext::readPixels(128 - 4, 128 + 4, 1, 1);
    // This is the first colour byte of a single pixel slightly off the middle, so a value above
    // 240 means nearly full brightness there.
    EXPECT_GT(centre[0], 240);
}

}  // namespace
