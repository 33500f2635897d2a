// The render, audio and attribute components configured from component records, each case in
// JSON and in its binary twin, with files in a private resource folder.

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KlbEncoder.h"
#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KlbReader.h"
#include "armature/runtime/FigureSupport.h"
#include "audio/KTSoundEngine.h"
#include "effects/KTParticleSystemQuad.h"
#include "effects/KTTMXTiledMap.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/KTSceneComponents.h"
#include "layout_toolkit/ObjectFactory.h"
#include "layout_toolkit/TouchGroup.h"
#include "platform/KTFileUtils.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"

using namespace kite;
using namespace kite::extension;

namespace {

namespace fs = std::filesystem;

// Records what the audio facade forwards.
class RecordingSound : public audio::KTSoundEngine {
public:
    bool isSilent() const override { return true; }
    // Entries are appended and each ends in a semicolon, so comparing one string checks both which
    // calls arrived and in what order.
    void preloadBackgroundMusic(const std::string& path) override { log += "preload-music " + base(path) + ";"; }
    void playBackgroundMusic(const std::string& path, bool loop) override {
        log += "play-music " + base(path) + (loop ? " loop;" : ";");
    }
    void stopBackgroundMusic(bool release) override { log += release ? "stop-music release;" : "stop-music;"; }
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    bool isBackgroundMusicPlaying() const override { return false; }
    float backgroundMusicVolume() const override { return 1.0f; }
    void setBackgroundMusicVolume(float) override {}
    float effectsVolume() const override { return 1.0f; }
    void setEffectsVolume(float) override {}
    // Leaves no entry in the log, so a test that compares the log would not notice an effect being
    // played.
    uint32_t playEffect(const std::string&, bool) override { return 1; }
    void preloadEffect(const std::string& path) override { log += "preload-effect " + base(path) + ";"; }
    void pauseEffect(uint32_t) override {}
    void resumeEffect(uint32_t) override {}
    void stopEffect(uint32_t) override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void stopAllEffects() override { log += "stop-effects;"; }
    // Drops the folder, whose name differs from run to run. Without a slash, rfind gives npos, and
    // npos + 1 wraps round to 0, which keeps the whole text.
    static std::string base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    std::string log;
};

// One component record in both forms: the JSON object, and the binary container's root node.
class Record {
public:
    // Both forms come from the same text, so a difference between them in a test lies in how they
    // are read, not in what they say.
    explicit Record(const std::string& json) {
        m_json.Parse(json.c_str());
        EXPECT_FALSE(m_json.HasParseError()) << json;
        std::vector<unsigned char> klb;
        std::string error;
        EXPECT_TRUE(test::encodeKlb(json, test::KlbEncodeOptions(), klb, &error)) << error;
        EXPECT_TRUE(m_reader.load(klb.data(), klb.size()));
    }
    // The result points at this object's document, so the Record has to outlive every
    // SerializeRecord taken from it.
    SerializeRecord json() const {
        SerializeRecord record;
        record.json = &m_json;
        return record;
    }
    // Points at the reader held here as well as at its root node, so the same lifetime rule
    // applies as for json().
    SerializeRecord binary() const {
        SerializeRecord record;
        record.node = m_reader.getRoot();
        record.reader = &m_reader;
        return record;
    }

private:
    rapidjson::Document m_json;
    KlbReader m_reader;
};

// A render or audio record: the binary form reads the class name at 1, the name at 2, the
// file data at 4, loop at 5 and the action at 6.
std::string renderRecord(const std::string& className, const std::string& path, int type,
                         const std::string& plist = "", const std::string& action = "", int loop = 0) {
    // The binary form goes by position, so the order of these keys is part of the test: moving
    // one, or putting a new one before the last, shifts what is read at 4, 5 and 6. Arguments are
    // pasted in without JSON escaping and must hold no quotes or backslashes.
    return "{\"__type\": \"Component\", \"classname\": \"" + className + "\", \"name\": \"\", \"enabled\": 1, " +
           "\"fileData\": {\"path\": \"" + path + "\", \"plistFile\": \"" + plist +
           "\", \"resourceType\": " + std::to_string(type) + "}, \"loop\": " + std::to_string(loop) +
           ", \"selectedactionname\": \"" + action + "\"}";
}

// An attribute record: the file data at 3.
std::string attributeRecord(const std::string& path) {
    // There is no "enabled" key here, which is why the file data sits at 3 and not at 4 as in
    // renderRecord.
    return "{\"__type\": \"Component\", \"classname\": \"KTComAttribute\", \"name\": \"stats\", \"fileData\": "
           "{\"path\": \"" + path + "\", \"plistFile\": \"\", \"resourceType\": 0}}";
}

// Gives each test its own resource folder and a recording sound engine. Tests may add or rename
// files freely, since the folder is removed afterwards.
class SceneComponentsTest : public test::FigureTest {
protected:
    void SetUp() override {
        // The layout reader and its property readers live for the program.
        extension::GUIReader::getInstance();
        FigureTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal. Afterwards it holds the real folder name.
        char pattern[] = "/tmp/kite-components-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive that call. An empty string stands for "was not set", and TearDown
        // then unsets the variable.
        const char* old = std::getenv("KITE_RES_DIR");
        m_oldRes = old ? old : "";
        setenv("KITE_RES_DIR", m_root.c_str(), 1);
        // Purged after the variable has changed, here and again in TearDown, so that nothing the
        // file utilities hold from the previous folder is used with the new one.
        KTFileUtils::purgeFileUtils();
        m_sound = new RecordingSound();
        // The shared engine is this same object. The fixture keeps only a plain pointer for
        // reading the log, and clears it once TearDown has purged the engine.
        audio::KTSoundEngine::setSharedEngine(m_sound);

        const fs::path res(KITE_TEST_RES_DIR);
        // Shares its base name with a.plist below, which the sprite frame case depends on.
        copy(res / "textures/boom0.png", "a.png");
        copy(res / "textures/boom0.png", "boom0.png");
        copy(res / "particles/ExplodingRing.plist", "ring.plist");
        for (const char* name : {"demo.tmx", "demo_tiles.tsx", "demo_tiles.png"}) copy(res / "tilemaps" / name, name);
        for (const char* name : {"figures.plist", "figures.png", "crawler.klb"}) copy(res / "dev/armature" / name, name);
        // Stored under mixed capitals, both to test how the extension is recognised and to keep
        // the file name different from the armature's own name, "crane".
        copy(res / "dev/armature/crane.json", "Crane.KiteJson");
        // One 8 x 8 frame called spark.png. The list names no texture, so the image has to follow
        // from the list's own name: a.plist goes with a.png.
        write("a.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>spark.png</key><dict>"
              "<key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>width</key><integer>8</integer>"
              "<key>height</key><integer>8</integer><key>offsetX</key><integer>0</integer><key>offsetY</key><integer>0</integer>"
              "<key>originalWidth</key><integer>8</integer><key>originalHeight</key><integer>8</integer>"
              "</dict></dict></dict></plist>");
        write("music.m4a", "not decoded by the recording engine");
        write("stats.json", "{\"hp\": 3}");
        // These three files exist but hold nothing usable, each in its own way: no text at all, no
        // "armature_data" key, and an "armature_data" list without entries.
        write("empty.json", "");
        write("no_armatures.json", "{\"animation_data\": []}");
        write("none.json", "{\"armature_data\": []}");
    }
    void TearDown() override {
        extension::ActionManager::purge();
        audio::KTSoundEngine::purgeSharedEngine();
        m_sound = nullptr;
        if (m_oldRes.empty()) {
            unsetenv("KITE_RES_DIR");
        } else {
            setenv("KITE_RES_DIR", m_oldRes.c_str(), 1);
        }
        KTFileUtils::purgeFileUtils();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test or skip the base TearDown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
        FigureTest::TearDown();
    }

    // copy_file throws when the source is missing, so a lacking resource shows up in SetUp and not
    // later as a component that made no node.
    void copy(const fs::path& from, const std::string& to) {
        fs::copy_file(from, fs::path(m_root) / to, fs::copy_options::overwrite_existing);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the next line can load it.
    void write(const std::string& name, const std::string& text) { std::ofstream(fs::path(m_root) / name) << text; }

    // The node a render record makes in each form (null when it answers false); both forms
    // must agree.
    template <typename Check>
    void render(const std::string& json, bool expected, Check check) {
        Record record(json);
        // Each form is loaded by a component of its own, so a node made in the JSON pass cannot
        // hide a failure in the binary pass.
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "binary: " : "json: ") + json);
            KTComRender* component = KTComRender::create();
            SerializeRecord r = binary ? record.binary() : record.json();
            EXPECT_EQ(component->serialize(&r), expected);
            // The check runs only when a load is expected to succeed, so cases that must fail can
            // pass a lambda that does nothing.
            if (expected) check(component->getNode());
            if (!expected) {
                EXPECT_EQ(component->getNode(), nullptr);
            }
        }
    }

    std::string m_root;
    std::string m_oldRes;
    RecordingSound* m_sound = nullptr;
};

TEST_F(SceneComponentsTest, TheRenderComponentMakesTheNodeItsRecordNames) {
    auto none = [](KTNode*) {};
    render(renderRecord("KTSprite", "a.png", 0), true, [](KTNode* node) { EXPECT_NE(dynamic_cast<KTSprite*>(node), nullptr); });
    render(renderRecord("KTSprite", "photo.jpg", 0), false, none);  // neither .png nor .pvr.ktz
    render(renderRecord("KTSprite", "spark.png", 1, "a.plist"), true, [](KTNode* node) {
        ASSERT_NE(dynamic_cast<KTSprite*>(node), nullptr);
        EXPECT_EQ(node->getContentSize().width, 8.0f);  // the frame of a.plist, cut from a.png
    });
    // a.png exists, so the refusal comes from the name of the frame list and not from a missing
    // file.
    render(renderRecord("KTSprite", "spark.png", 1, "a.png"), false, none);  // no ".plist"
    render(renderRecord("KTParticleSystemQuad", "ring.plist", 0), true, [](KTNode* node) {
        ASSERT_NE(dynamic_cast<KTParticleSystemQuad*>(node), nullptr);
        EXPECT_EQ(node->getPosition().x, 0.0f);
        EXPECT_EQ(node->getPosition().y, 0.0f);
    });
    render(renderRecord("KTTMXTiledMap", "demo.tmx", 0), true,
           [](KTNode* node) { EXPECT_NE(dynamic_cast<KTTMXTiledMap*>(node), nullptr); });
    render(renderRecord("KTNothing", "a.png", 0), false, none);
    // The same class and file load with type 0 in the first case, so here only the resource type 2
    // can be the reason for the refusal.
    render(renderRecord("KTSprite", "a.png", 2), false, none);
}

TEST_F(SceneComponentsTest, TheRenderComponentShowsALayoutFileInATouchGroup) {
    // The panel's options give no size. The 100 x 80 checked below can only come from the design
    // size.
    const std::string layout = R"({"version": "1.2.0.0", "designWidth": 100, "designHeight": 80,
        "widgetTree": {"classname": "Panel", "options": {"name": "panel"},
                       "children": [{"classname": "Button", "options": {"name": "ok"}}]}})";
    write("layout.json", layout);
    std::vector<unsigned char> klb;
    std::string error;
    // The binary layout is encoded from the same text, so one set of checks fits both files.
    ASSERT_TRUE(test::encodeKlb(layout, test::KlbEncodeOptions(), klb, &error)) << error;
    std::ofstream(fs::path(m_root) / "layout.klb", std::ios::binary)
        .write(reinterpret_cast<const char*>(klb.data()), static_cast<std::streamsize>(klb.size()));
    // The content is a valid layout, so only the extension can make this file fail.
    write("layout.txt", layout);
    for (const char* path : {"layout.json", "Layout.KLB"}) {
        // The file is renamed to match the record exactly, so finding it does not depend on the
        // file system ignoring capitals. What remains under test is recognising ".KLB" as ".klb".
        if (std::string(path) == "Layout.KLB") fs::rename(fs::path(m_root) / "layout.klb", fs::path(m_root) / path);
        // The form of the record and the form of the layout file are independent: each file is
        // loaded once from a JSON record and once from a binary one, four loads in all.
        render(renderRecord("GUIComponent", path, 0), true, [](KTNode* node) {
            auto* group = dynamic_cast<ui::TouchGroup*>(node);
            ASSERT_NE(group, nullptr);
            ui::Widget* panel = group->getWidgetByName("panel");
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(panel->getSize().equals(KTSize(100, 80)));
            EXPECT_NE(panel->getChildByName("ok"), nullptr);
        });
    }
    auto none = [](KTNode*) {};
    // Three separate reasons to fail: a readable file with an unknown extension, a known extension
    // with no file behind it, and a name with no extension.
    render(renderRecord("GUIComponent", "layout.txt", 0), false, none);
    render(renderRecord("GUIComponent", "missing.json", 0), false, none);
    render(renderRecord("GUIComponent", "layout", 0), false, none);
}

TEST_F(SceneComponentsTest, ArmatureFilesAreKnownByTheirExtensionInAnyCapitals) {
    // The last argument is the record's action name, and the armature must already be playing that
    // movement when the load returns.
    render(renderRecord("KTArmature", "Crane.KiteJson", 0, "", "lift"), true, [](KTNode* node) {
        auto* armature = dynamic_cast<armature::KTArmature*>(node);
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->getName(), "crane");
        EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "lift");
    });
    render(renderRecord("KTArmature", "crawler.klb", 0), true, [](KTNode* node) {
        auto* armature = dynamic_cast<armature::KTArmature*>(node);
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->getName(), "crawler");
    });
    // Besides the unusable JSON files and the missing one, "crawler" fails although crawler.klb
    // exists, so no extension is tried on its behalf, and a.png is a real file of the wrong kind.
    for (const char* path : {"no_armatures.json", "none.json", "missing.json", "empty.json", "crawler", "a.png"}) {
        render(renderRecord("KTArmature", path, 0), false, [](KTNode*) {});
    }
}

TEST_F(SceneComponentsTest, TheNodeHangsUnderTheOwnerWhileTheComponentIsAttached) {
    Record record(renderRecord("KTSprite", "a.png", 0));
    KTNode* owner = KTNode::create();
    KTComRender* component = KTComRender::create();
    SerializeRecord r = record.json();
    // The record is loaded before the component is attached, so the node already exists when the
    // owner takes the component and can be hung under it at that moment.
    ASSERT_TRUE(component->serialize(&r));
    EXPECT_STREQ(component->getName(), "KTSprite");  // no name in the record: the class name
    ASSERT_TRUE(owner->addComponent(component));
    EXPECT_EQ(component->getNode()->getParent(), owner);
    // Removing the component has to take its node away as well; otherwise the owner would keep a
    // child that nothing manages.
    owner->removeComponent(component);
    EXPECT_EQ(owner->getChildrenCount(), 0u);

    // A load that makes nothing adds nothing.
    Record broken(renderRecord("KTSprite", "missing.png", 0));
    KTComRender* empty = KTComRender::create();
    SerializeRecord b = broken.json();
    EXPECT_FALSE(empty->serialize(&b));
    owner->addComponent(empty);
    EXPECT_EQ(owner->getChildrenCount(), 0u);
}

TEST_F(SceneComponentsTest, ShortBinaryRecordsAnswerFalse) {
    // The render component looks for its file data at 4 and the attribute component at 3. The
    // first record ends at 1 and the second at 3, where "enabled" stands. The third does reach 4,
    // but the object there is empty.
    const char* shortRecords[] = {
        "{\"__type\": \"Component\", \"classname\": \"KTSprite\"}",
        "{\"__type\": \"Component\", \"classname\": \"KTSprite\", \"name\": \"\", \"enabled\": 1}",
        "{\"__type\": \"Component\", \"classname\": \"KTSprite\", \"name\": \"\", \"enabled\": 1, \"fileData\": {}}",
    };
    for (const char* json : shortRecords) {
        Record record(json);
        SerializeRecord r = record.binary();
        EXPECT_FALSE(KTComRender::create()->serialize(&r)) << json;
        EXPECT_FALSE(KTComAttribute::create()->serialize(&r)) << json;
    }
    // Ends after the class name at 1, so the name, file data and loop positions do not exist.
    Record audio("{\"__type\": \"Component\", \"classname\": \"KTComAudio\"}");
    SerializeRecord r = audio.binary();
    EXPECT_FALSE(KTComAudio::create()->serialize(&r));
    EXPECT_FALSE(KTComRender::create()->serialize(nullptr));
    EXPECT_FALSE(KTComAudio::create()->serialize(nullptr));
    EXPECT_FALSE(KTComAttribute::create()->serialize(nullptr));
}

TEST_F(SceneComponentsTest, LoopingMusicStartsAtOnceAndStopsWithTheComponent) {
    Record record(renderRecord("KTBackgroundAudio", "music.m4a", 0, "", "", 1));
    for (bool binary : {false, true}) {
        // Both passes share the recorder made in SetUp, so without this the binary pass would be
        // compared with the entries of both.
        m_sound->log.clear();
        KTNode* owner = KTNode::create();
        KTComAudio* audio = KTComAudio::create();
        SerializeRecord r = binary ? record.binary() : record.json();
        ASSERT_TRUE(audio->serialize(&r));
        EXPECT_TRUE(audio->isLoop());
        owner->addComponent(audio);
        owner->removeComponent(audio);
        // One string covers the whole life of the component: preload, then looping playback, then
        // on removal a music stop with release and a stop of the effects.
        EXPECT_EQ(m_sound->log, "preload-music music.m4a;play-music music.m4a loop;stop-music release;stop-effects;");
    }
    Record effect(renderRecord("KTComAudio", "music.m4a", 0, "", "", 1));
    SerializeRecord e = effect.json();
    KTComAudio* audio = KTComAudio::create();
    m_sound->log.clear();
    ASSERT_TRUE(audio->serialize(&e));
    // The record asks for a loop here too, but under the class name KTComAudio the flag is not
    // taken over and the file is only preloaded, not played.
    EXPECT_FALSE(audio->isLoop());
    EXPECT_EQ(m_sound->log, "preload-effect music.m4a;");
    // An empty path: false for JSON, true for the binary form.
    Record empty(renderRecord("KTComAudio", "", 0));
    SerializeRecord ej = empty.json();
    SerializeRecord eb = empty.binary();
    EXPECT_FALSE(KTComAudio::create()->serialize(&ej));
    EXPECT_TRUE(KTComAudio::create()->serialize(&eb));
}

TEST_F(SceneComponentsTest, TheAttributeComponentParsesItsFile) {
    struct Case {
        const char* path;
        bool expected;
    };
    for (const Case& c : {Case{"stats.json", true}, Case{"empty.json", false}, Case{"missing.json", false}}) {
        Record record(attributeRecord(c.path));
        for (bool binary : {false, true}) {
            KTComAttribute* attribute = KTComAttribute::create();
            SerializeRecord r = binary ? record.binary() : record.json();
            EXPECT_EQ(attribute->serialize(&r), c.expected) << c.path << (binary ? " (binary)" : "");
            // The document and the name are looked at only after a successful load; after a failed
            // one there is no "hp" to read.
            if (c.expected) {
                EXPECT_EQ(attribute->getDocument()["hp"].GetInt(), 3);
                EXPECT_STREQ(attribute->getName(), "stats");
            }
        }
    }
}

TEST_F(SceneComponentsTest, TheObjectFactoryMakesTheComponentsByName) {
    for (const char* name : {"KTComRender", "KTComAudio", "KTComAttribute"}) {
        // createObject answers null for an unknown name and dynamic_cast passes null on, so the
        // one assertion below covers both a missing registration and a wrong type.
        auto* component = dynamic_cast<KTComponent*>(ObjectFactory::getInstance()->createObject(name));
        ASSERT_NE(component, nullptr) << name;
        // No record has been loaded, so this is the name a new component starts with.
        EXPECT_STREQ(component->getName(), name);
    }
}

}  // namespace
