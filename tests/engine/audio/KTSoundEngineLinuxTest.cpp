#include "platform/linux/KTSoundEngineLinux.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/SimpleAudioEngine.h"
#include "engine/audio/SoundTestSupport.h"
#include "platform/linux/KTSoundNullEngine.h"
#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"

using namespace kite;
using kite::audio::KTSoundEngine;
using kite::audio::SimpleAudioEngine;

namespace {

// The engine on a 44.1 kHz stereo recorder; sounds are constant-valued WAV files, so every
// mixed frame can be checked exactly.
class SoundEngineTest : public test::FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        auto recorder = std::make_unique<KTSoundRecorder>(44100, 2, 256);
        m_recorder = recorder.get();
        m_engine = new KTSoundEngineLinux(std::move(recorder));
        KTSoundEngine::setSharedEngine(m_engine);
    }
    void TearDown() override {
        KTSoundEngine::purgeSharedEngine();
        FileTestFolder::TearDown();
    }

    // A mono sound of `frames` frames of `value`.
    std::string sound(const std::string& name, int frames, int16_t value) {
        const std::string full = path(name);
        test::writeWav(full, 44100, 1, test::constantSamples(frames, 1, value));
        return full;
    }

    // Renders `frames` frames and returns the left channel of each.
    std::vector<int> left(int frames) {
        std::vector<int16_t> block = m_recorder->render(frames);
        std::vector<int> l;
        for (size_t i = 0; i < block.size(); i += 2) l.push_back(block[i]);
        return l;
    }

    static std::vector<int> repeat(int value, int count) { return std::vector<int>(static_cast<size_t>(count), value); }
    static std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    KTSoundRecorder* m_recorder = nullptr;
    KTSoundEngineLinux* m_engine = nullptr;
};

TEST_F(SoundEngineTest, EffectsMixWithTheMusicAtTheirVolumes) {
    const std::string a = sound("a.wav", 4, 1000);
    const std::string b = sound("b.wav", 8, 300);
    const std::string music = sound("music.wav", 3, 100);

    m_engine->playBackgroundMusic(music, true);
    EXPECT_TRUE(m_engine->isBackgroundMusicPlaying());
    const uint32_t idA = m_engine->playEffect(a, false);
    const uint32_t idB = m_engine->playEffect(b, false);
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idB, 0u);
    EXPECT_NE(idA, idB);

    // Mono sounds reach both channels alike; effects end on their own, the music loops.
    std::vector<int16_t> first = m_recorder->render(10);
    for (size_t i = 0; i < first.size(); i += 2) EXPECT_EQ(first[i], first[i + 1]) << "frame " << i / 2;
    m_recorder->clear();
    m_engine->stopAllEffects();
    m_engine->playEffect(a, false);
    m_engine->playEffect(b, false);
    m_engine->setEffectsVolume(0.5f);
    m_engine->setBackgroundMusicVolume(0.f);
    EXPECT_EQ(left(10), join(join(repeat(650, 4), repeat(150, 4)), repeat(0, 2)));
    EXPECT_FALSE(m_engine->isEffectActive(idA));

    m_engine->setBackgroundMusicVolume(1.f);
    m_engine->setEffectsVolume(1.f);
    m_engine->playEffect(a, false);
    EXPECT_EQ(left(5), join(repeat(1100, 4), repeat(100, 1)));

    // Loud sounds add up and clip instead of wrapping round.
    const std::string loud = sound("loud.wav", 4, 30000);
    m_engine->stopBackgroundMusic(false);
    m_engine->playEffect(loud, false);
    m_engine->playEffect(loud, false);
    EXPECT_EQ(left(4), repeat(32767, 4));
}

TEST_F(SoundEngineTest, EffectsPauseResumeAndStopByIdAndAll) {
    const std::string a = sound("a.wav", 100, 1000);
    const std::string b = sound("b.wav", 100, 10);
    const uint32_t idA = m_engine->playEffect(a, false);
    const uint32_t idB = m_engine->playEffect(b, false);

    EXPECT_EQ(left(2), repeat(1010, 2));
    m_engine->pauseEffect(idA);
    EXPECT_EQ(left(2), repeat(10, 2));
    m_engine->resumeEffect(idA);
    EXPECT_EQ(left(2), repeat(1010, 2));
    m_engine->stopEffect(idB);
    EXPECT_FALSE(m_engine->isEffectActive(idB));
    EXPECT_EQ(left(2), repeat(1000, 2));

    // Going to the background pauses everything; coming back picks up where it stopped.
    const uint32_t idC = m_engine->playEffect(b, false);
    m_engine->pauseAllEffects();
    EXPECT_EQ(left(3), repeat(0, 3));
    EXPECT_TRUE(m_engine->isEffectActive(idA));
    m_engine->resumeAllEffects();
    EXPECT_EQ(left(2), repeat(1010, 2));

    m_engine->stopAllEffects();
    EXPECT_FALSE(m_engine->isEffectActive(idA));
    EXPECT_FALSE(m_engine->isEffectActive(idC));
    EXPECT_EQ(left(2), repeat(0, 2));

    // Unknown and finished ids are ignored.
    m_engine->pauseEffect(0);
    m_engine->resumeEffect(idB);
    m_engine->stopEffect(123456);
}

TEST_F(SoundEngineTest, LoopingEffectsRepeatAndTheOldestVoiceMakesRoom) {
    const std::string tick = sound("tick.wav", 2, 5);
    const uint32_t looping = m_engine->playEffect(tick, true);
    EXPECT_EQ(left(7), repeat(5, 7));
    EXPECT_TRUE(m_engine->isEffectActive(looping));
    m_engine->stopEffect(looping);

    const std::string longer = sound("long.wav", 1000, 1);
    std::vector<uint32_t> ids;
    for (int i = 0; i < KTSoundMixer::kMaxEffectVoices + 2; ++i) ids.push_back(m_engine->playEffect(longer, false));
    EXPECT_FALSE(m_engine->isEffectActive(ids[0]));
    EXPECT_FALSE(m_engine->isEffectActive(ids[1]));
    for (size_t i = 2; i < ids.size(); ++i) EXPECT_TRUE(m_engine->isEffectActive(ids[i])) << i;
    EXPECT_EQ(left(1), repeat(KTSoundMixer::kMaxEffectVoices, 1));
}

TEST_F(SoundEngineTest, MusicStopsPausesResumesAndReleasesItsData) {
    const std::string music = sound("music.wav", 4, 100);
    m_engine->playBackgroundMusic(music, false);
    EXPECT_EQ(left(2), repeat(100, 2));
    m_engine->pauseBackgroundMusic();
    EXPECT_FALSE(m_engine->isBackgroundMusicPlaying());
    EXPECT_EQ(left(2), repeat(0, 2));
    m_engine->resumeBackgroundMusic();
    EXPECT_EQ(left(4), join(repeat(100, 2), repeat(0, 2)));  // not looping: ends
    EXPECT_FALSE(m_engine->isBackgroundMusicPlaying());

    // Stopped music stays stopped on resume.
    m_engine->playBackgroundMusic(music, true);
    m_engine->stopBackgroundMusic(false);
    m_engine->resumeBackgroundMusic();
    EXPECT_EQ(left(2), repeat(0, 2));

    // The kept data plays again even after the file is gone; releasing it drops it.
    std::filesystem::remove(music);
    m_engine->playBackgroundMusic(music, true);
    EXPECT_EQ(left(2), repeat(100, 2));
    m_engine->stopBackgroundMusic(true);
    testing::internal::CaptureStdout();
    m_engine->playBackgroundMusic(music, true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m_engine->isBackgroundMusicPlaying());
    EXPECT_NE(log.find("cannot load"), std::string::npos) << log;
}

TEST_F(SoundEngineTest, BadFilesAreLoggedOncePerPathAndPlayNothing) {
    writeFile("broken.m4a", std::string(2000, '\x11'));
    const std::string broken = path("broken.m4a");
    const std::string missing = path("missing.wav");

    testing::internal::CaptureStdout();
    m_engine->preloadEffect(broken);
    EXPECT_EQ(m_engine->playEffect(broken, false), 0u);
    EXPECT_EQ(m_engine->playEffect(broken, true), 0u);
    EXPECT_EQ(m_engine->playEffect(missing, false), 0u);
    m_engine->preloadEffect(missing);
    m_engine->playBackgroundMusic(missing, true);
    const std::string log = testing::internal::GetCapturedStdout();

    auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("'" + broken + "'"), 1u) << log;
    EXPECT_EQ(count("'" + missing + "'"), 1u) << log;
    EXPECT_FALSE(m_engine->isEffectLoaded(broken));
    EXPECT_EQ(left(2), repeat(0, 2));
}

TEST_F(SoundEngineTest, TheFacadePlaysPreloadedNotesThroughTheEngine) {
    std::filesystem::create_directories(path("res/sounds/piano"));
    test::writeWav(path("res/sounds/piano/soundA.wav"), 44100, 1, test::constantSamples(10, 1, 400));
    files()->addSearchPath("sounds");
    files()->addSearchPath("sounds/piano");

    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->preloadEffect("soundA.wav");
    m_engine->waitForPreloads();
    EXPECT_TRUE(m_engine->isEffectLoaded(path("res/sounds/piano/soundA.wav")));
    audio->setEffectsVolume(0.25f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.25f);
    const unsigned id = audio->playEffect("soundA.wav");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(left(2), repeat(100, 2));

    audio->pauseAllEffects();
    EXPECT_EQ(left(2), repeat(0, 2));
    audio->resumeAllEffects();
    EXPECT_EQ(left(2), repeat(100, 2));
    audio->stopAllEffects();
    EXPECT_FALSE(m_engine->isEffectActive(id));
}

// Decodes through the real decoder and records which thread decoded which file. Decoding
// `held` waits until open() is called, so a test can keep the loader busy on it.
class RecordingDecoder {
public:
    explicit RecordingDecoder(std::string held = "") : m_held(std::move(held)) {}

    KTSoundEngineLinux::DecodeFunction function() {
        return [this](const std::string& file, int rate, KTSoundPCM* out, std::string* error) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_threads[file].push_back(std::this_thread::get_id());
            if (file == m_held) {
                m_holding = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_open; });
            }
            lock.unlock();
            return decodeSoundFile(file, rate, out, error);
        };
    }
    void waitUntilHolding() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_holding; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::thread::id> threads(const std::string& file) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads[file];
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_held;
    bool m_holding = false;
    bool m_open = false;
    std::map<std::string, std::vector<std::thread::id>> m_threads;
};

// Preloads decode on the loader thread; a sound played before its preload came round is
// decoded at once on the playing thread and sounds, and nothing is decoded twice.
TEST_F(SoundEngineTest, PreloadsDecodeOnTheLoaderAndAnEarlyTapStillSounds) {
    const std::string a = sound("a.wav", 4, 1000);
    const std::string b = sound("b.wav", 4, 300);
    const std::string c = sound("c.wav", 4, 700);
    RecordingDecoder decoder(a);
    m_engine->setDecodeFunction(decoder.function());

    for (const std::string& file : {a, b, c}) m_engine->preloadEffect(file);
    decoder.waitUntilHolding();  // the loader is busy with a; b and c wait in the queue
    EXPECT_FALSE(m_engine->isEffectLoaded(c));
    const uint32_t tap = m_engine->playEffect(c, false);
    EXPECT_NE(tap, 0u);
    EXPECT_EQ(left(4), repeat(700, 4));
    ASSERT_EQ(decoder.threads(c).size(), 1u);
    EXPECT_EQ(decoder.threads(c)[0], std::this_thread::get_id());

    decoder.open();
    m_engine->waitForPreloads();
    for (const std::string& file : {a, b}) {
        EXPECT_TRUE(m_engine->isEffectLoaded(file)) << file;
        ASSERT_EQ(decoder.threads(file).size(), 1u) << file;
        EXPECT_NE(decoder.threads(file)[0], std::this_thread::get_id()) << file;
    }
    m_engine->preloadEffect(c);
    EXPECT_NE(m_engine->playEffect(a, false), 0u);
    EXPECT_NE(m_engine->playEffect(c, false), 0u);
    EXPECT_EQ(left(4), repeat(1700, 4));
    for (const std::string& file : {a, b, c}) EXPECT_EQ(decoder.threads(file).size(), 1u) << file;
}

// A sound played while the loader decodes it waits for that decoding instead of decoding it
// again, and an engine deleted with preloads still queued ends its loader.
TEST_F(SoundEngineTest, PlayingASoundTheLoaderDecodesWaitsForItAndTheEngineEndsWithPreloadsQueued) {
    const std::string a = sound("a.wav", 4, 500);
    const std::string b = sound("b.wav", 4, 300);
    RecordingDecoder decoder(a);
    m_engine->setDecodeFunction(decoder.function());
    m_engine->preloadEffect(a);
    m_engine->preloadEffect(b);
    decoder.waitUntilHolding();
    std::thread opener([&decoder] { decoder.open(); });
    EXPECT_NE(m_engine->playEffect(a, false), 0u);
    opener.join();
    EXPECT_EQ(left(2), repeat(500, 2));
    EXPECT_EQ(decoder.threads(a).size(), 1u);
    // b is still this engine's to decode, through `decoder`, which ends with this test's body
    // and before the engine does.
    m_engine->waitForPreloads();

    auto other = std::make_unique<KTSoundEngineLinux>(std::make_unique<KTSoundRecorder>(44100, 2, 256));
    RecordingDecoder held(b);
    other->setDecodeFunction(held.function());
    other->preloadEffect(b);
    other->preloadEffect(a);
    held.waitUntilHolding();
    std::thread late([&held] { held.open(); });
    other.reset();  // joins the loader once b is done; what is still queued is dropped
    late.join();
    EXPECT_EQ(held.threads(b).size(), 1u);
}

// Where no thread can start (one process allowed), a preload is left to the first play: said once,
// nothing waits for it, and the sound still plays, decoded then on the playing thread.
TEST_F(SoundEngineTest, PreloadsWithoutALoaderThreadAreDecodedWhenFirstPlayed) {
    const std::string a = sound("a.wav", 4, 400);
    const std::string b = sound("b.wav", 4, 200);
    ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);  // readable to the user the child becomes
    const int status = kite_test::inAChildWithOneProcess([&] {
        FILE* log = std::tmpfile();
        if (!log || dup2(fileno(log), 1) < 0) return 10;
        try {
            m_engine->preloadEffect(a);
            m_engine->preloadEffect(b);
            m_engine->preloadEffect(a);
        } catch (const std::exception&) {
            return 11;
        }
        m_engine->waitForPreloads();
        if (m_engine->isEffectLoaded(a) || m_engine->playEffect(a, false) == 0 || !m_engine->isEffectLoaded(a)) return 12;
        if (left(4) != repeat(400, 4)) return 13;
        std::fflush(stdout);
        std::string text(4096, '\0');
        text.resize(static_cast<size_t>(std::max<ssize_t>(pread(fileno(log), &text[0], text.size(), 0), 0)));
        size_t said = 0;
        for (size_t at = 0; (at = text.find("cannot start the thread that loads sounds", at)) != std::string::npos; ++at) {
            ++said;
        }
        return said == 1 ? 0 : 14;
    });
    if (status == kite_test::kNoProcessLimit) GTEST_SKIP() << "no way here to keep a process from starting threads";
    EXPECT_EQ(status, 0);
}

// Replaces an environment variable for one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

using PlatformSoundEngineTest = test::FileTestFolder;

TEST_F(PlatformSoundEngineTest, WithoutADeviceTheSilentEngineKeepsWhatWasSet) {
    ScopedVariable driver("SDL_AUDIODRIVER", "no-such-driver");
    testing::internal::CaptureStdout();
    std::unique_ptr<KTSoundEngine> engine(audio::createPlatformSoundEngine());
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isSilent());
    EXPECT_NE(log.find("without sound"), std::string::npos) << log;

    const std::string tone = path("tone.wav");
    test::writeWav(tone, 44100, 1, test::constantSamples(10, 1, 1));
    engine->preloadEffect(tone);
    const uint32_t first = engine->playEffect(tone, false);
    const uint32_t second = engine->playEffect(tone, true);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    engine->setEffectsVolume(0.4f);
    EXPECT_FLOAT_EQ(engine->effectsVolume(), 0.4f);
    engine->setBackgroundMusicVolume(0.7f);
    EXPECT_FLOAT_EQ(engine->backgroundMusicVolume(), 0.7f);
    engine->playBackgroundMusic(tone, true);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    engine->pauseBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->resumeBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    engine->stopBackgroundMusic(true);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->pauseAllEffects();
    engine->resumeAllEffects();
    engine->stopAllEffects();

    // A missing file still answers 0 and is logged once.
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine->playEffect(path("gone.m4a"), false), 0u);
    engine->preloadEffect(path("gone.m4a"));
    const std::string missing = testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing.find("gone.m4a"), missing.rfind("gone.m4a")) << missing;
    EXPECT_NE(missing.find("gone.m4a"), std::string::npos) << missing;
}

// The silent engine only where SDL_AUDIODRIVER names no driver SDL has by any of its names: one
// named by its other name, in any case, gives the mixing engine (silent until a device is there).
// In a child process: the engine asks for a PulseAudio server with the PulseAudio client library.
TEST_F(PlatformSoundEngineTest, TheSilentEngineOnlyWhereNoDriverSDLHasIsNamed) {
    setVariable("PULSE_SERVER", "unix:" + path("no-server"));
    const struct {
        const char* drivers;
        bool silent;
    } cases[] = {{"no-such-driver", true}, {"pulse ,puls,", true}, {"PULSE", false}, {"nope,Pulse", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drivers);
        const std::string engine = test::inChild([&]() -> std::string {
            setenv("SDL_AUDIODRIVER", c.drivers, 1);
            std::unique_ptr<KTSoundEngine> made(audio::createPlatformSoundEngine());
            return made ? made->isSilent() ? "silent" : "mixing" : "none";
        });
        EXPECT_EQ(engine, c.silent ? "silent" : "mixing");
    }
}

TEST_F(PlatformSoundEngineTest, TheDummyDriverGivesTheMixingEngine) {
    ScopedVariable driver("SDL_AUDIODRIVER", "dummy");
    std::unique_ptr<KTSoundEngine> engine(audio::createPlatformSoundEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_FALSE(engine->isSilent());
    auto* linux = static_cast<KTSoundEngineLinux*>(engine.get());
    EXPECT_GT(linux->output()->rate(), 0);
    EXPECT_EQ(linux->output()->channels(), 2);

    const std::string tone = path("tone.wav");
    test::writeWav(tone, 44100, 1, test::constantSamples(441000, 1, 1));
    const uint32_t id = engine->playEffect(tone, true);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(linux->isEffectActive(id));
    engine->stopAllEffects();
    EXPECT_FALSE(linux->isEffectActive(id));
    engine.reset();  // closes the device while its thread may be mixing
}

}  // namespace
