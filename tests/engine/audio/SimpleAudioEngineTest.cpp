/*
 * Checks what the audio facade passes to the engine behind it, with no sound device and no
 * decoding. The fixture installs a spy as the shared engine, and the spy writes the calls it
 * receives as short texts into a list the fixture owns. The tests call the facade and then compare
 * that list, or the volume the spy kept, with what should have arrived. The spy must be installed
 * before the first facade call.
 */
#include "audio/SimpleAudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/KTSoundEngine.h"
#include "support/FileTestFolder.h"

using namespace kite;
using kite::audio::KTSoundEngine;
using kite::audio::SimpleAudioEngine;

namespace {

// Records every call the facade makes, as text.
class SpyEngine : public KTSoundEngine {
public:
    // The list is borrowed, not owned: it belongs to the fixture and has to outlive the spy.
    explicit SpyEngine(std::vector<std::string>* calls) : m_calls(calls) {}
    bool isSilent() const override { return true; }
    void preloadBackgroundMusic(const std::string& p) override { log("preloadMusic " + p); }
    void playBackgroundMusic(const std::string& p, bool loop) override {
        log("playMusic " + p + (loop ? " loop" : ""));
    }
    void stopBackgroundMusic(bool release) override { log(release ? "stopMusic release" : "stopMusic"); }
    void pauseBackgroundMusic() override { log("pauseMusic"); }
    void resumeBackgroundMusic() override { log("resumeMusic"); }
    bool isBackgroundMusicPlaying() const override { return false; }
    float backgroundMusicVolume() const override { return 1.f; }
    void setBackgroundMusicVolume(float) override {}
    float effectsVolume() const override { return m_volume; }
    // The text leaves the value out, so tests read the number that arrived from m_volume.
    void setEffectsVolume(float v) override {
        m_volume = v;
        log("volume");
    }
    uint32_t playEffect(const std::string& p, bool loop) override {
        log("play " + p + (loop ? " loop" : ""));
        // Too large for a signed 32-bit int, so the comparison in the test shows that the id comes
        // back through the facade with its bits unchanged.
        return 0xFFFFFFF0u;
    }
    void preloadEffect(const std::string& p) override { log("preload " + p); }
    void pauseEffect(uint32_t) override {}
    void resumeEffect(uint32_t) override {}
    void stopEffect(uint32_t) override {}
    void pauseAllEffects() override { log("pauseAll"); }
    void resumeAllEffects() override { log("resumeAll"); }
    void stopAllEffects() override { log("stopAll"); }

    // Starts at a value that no clamping case expects, so the first case cannot pass unless the
    // facade really forwards the volume.
    float m_volume = 0.5f;

private:
    void log(const std::string& s) { m_calls->push_back(s); }
    std::vector<std::string>* m_calls;
};

class SimpleAudioEngineTest : public test::FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        m_spy = new SpyEngine(&m_calls);
        KTSoundEngine::setSharedEngine(m_spy);
    }
    void TearDown() override {
        // Takes the spy out of the shared slot while m_calls still exists; the fixture never
        // deletes the spy itself.
        KTSoundEngine::purgeSharedEngine();
        FileTestFolder::TearDown();
    }

    SimpleAudioEngine* audio() { return SimpleAudioEngine::sharedEngine(); }

    std::vector<std::string> m_calls;
    SpyEngine* m_spy = nullptr;
};

TEST_F(SimpleAudioEngineTest, SharedEngineIsOneInstanceWithItsTypeId) {
    SimpleAudioEngine* first = SimpleAudioEngine::sharedEngine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SimpleAudioEngine::sharedEngine(), first);
    EXPECT_EQ(first->getClassTypeInfo(), TypeInfo::hashTypeName(typeid(SimpleAudioEngine).name()));
    EXPECT_NE(first->getClassTypeInfo(), 0u);
}

TEST_F(SimpleAudioEngineTest, EffectsVolumeIsClampedBeforeItIsPassedOn) {
    struct Case {
        float in;
        // NaN compares false with everything, so plain range checks could let it through; full
        // volume is expected for it, while the infinities go to the nearer end of the range.
        float out;
    } cases[] = {{1.5f, 1.f}, {-0.2f, 0.f}, {0.3f, 0.3f}, {NAN, 1.f}, {INFINITY, 1.f}, {-INFINITY, 0.f},
                 {0.f, 0.f},  {1.f, 1.f}};
    for (const Case& c : cases) {
        audio()->setEffectsVolume(c.in);
        EXPECT_FLOAT_EQ(m_spy->m_volume, c.out) << "volume " << c.in;
        EXPECT_FLOAT_EQ(audio()->getEffectsVolume(), c.out) << "volume " << c.in;
    }
}

TEST_F(SimpleAudioEngineTest, NamesAreResolvedThroughSearchPathsAndUnknownNamesPassUnchanged) {
    // The content need not be audio, because the spy never opens the path; the file only has to
    // exist for the name lookup to find it.
    const std::string tap = writeFile("res/sounds/piano/soundA.m4a", "x");
    files()->addSearchPath("sounds");
    files()->addSearchPath("sounds/piano");

    EXPECT_EQ(audio()->playEffect("soundA.m4a"), 0xFFFFFFF0u);
    EXPECT_EQ(audio()->playEffect("nowhere.m4a", true), 0xFFFFFFF0u);
    audio()->preloadEffect("soundA.m4a");
    audio()->preloadBackgroundMusic("nowhere.ogg");
    audio()->playBackgroundMusic("soundA.m4a", true);
    audio()->stopBackgroundMusic();
    audio()->stopBackgroundMusic(true);
    audio()->resumeBackgroundMusic();
    audio()->pauseAllEffects();
    audio()->resumeAllEffects();
    audio()->stopAllEffects();

    // Comparing the whole list checks the order too, and an extra or missing call fails. The plain
    // stopMusic entry shows that release is off by default.
    EXPECT_EQ(m_calls, (std::vector<std::string>{
                           "play " + tap, "play nowhere.m4a loop", "preload " + tap, "preloadMusic nowhere.ogg",
                           "playMusic " + tap + " loop", "stopMusic", "stopMusic release", "resumeMusic", "pauseAll",
                           "resumeAll", "stopAll"}));
}

}  // namespace
