// The sound device output on fake devices: a device that goes away (its sound server stopped)
// is logged once, the sound plays on silently with the mixer keeping time, the default device
// is tried again (at once when the window tells of a change, and every retry interval), and
// music and effects are heard again on the new device. A device that does not answer holds up
// neither the start nor the end; the changes the output's own tries make, and devices that die
// as they open, do not make it try faster. SDL's devices: the look for a sound server's socket,
// and (where PulseAudio is installed, on servers of the test's own) each driver of the player's
// list tried in turn, under each name, past a server without a sink or that does not answer; a
// sink appearing on a running server; a server started later under the driver's other name.
// A quiet device's callback rests until a sound starts, and lets go for a close, a stop or the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/SoundTestSupport.h"
#include "platform/KTSharedLibrary.h"
#include "platform/linux/KTLibraryHome.h"
#include "platform/linux/KTLinuxShell.h"
#include "platform/linux/KTSoundEngineLinux.h"
#include "platform/linux/KTSoundOutput.h"
#include "support/FileTestFolder.h"
#include "support/SlowLink.h"

using namespace kite;

namespace {

// What the fake devices do and were asked, shared with the test.
struct FakeServer {
    std::mutex lock;
    bool available = true;  // a device opens
    bool lost = false;      // the open device has gone
    int deviceRate = 48000;
    int attempts = 0;  // opens asked for, failed ones included
    std::vector<std::chrono::steady_clock::time_point> attemptTimes;
    int closes = 0;
    uint32_t openId = 0;
    bool lastAnyRate = true;
    int lastRate = 0;
    KTSoundDevices::Callback callback = nullptr;
    void* context = nullptr;
    bool hold = false;            // opens wait until this is cleared (at most 3 s)
    int held = 0;                 // opens that waited so far
    std::condition_variable released;
    bool dieAtOnce = false;       // an opened device is gone at once
    bool listsOnOpen = false;     // each open tells of devices changing, as SDL does as its sound starts
    bool serverCameUp = false;    // the next look sees a server's socket
    bool goesOnWrite = false;     // the device goes, which its driver finds as the next period is written
    int inCallback = 0;           // pulls inside the output's callback
    std::condition_variable callbackLeft;
    int closesCutShort = 0;       // closes that gave up waiting (3 s) for the callback to return

    int attemptCount() {
        std::lock_guard<std::mutex> guard(lock);
        return attempts;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        released.notify_all();
    }

    // What the open device plays next: `frames` stereo frames from the output, as its thread
    // would ask; empty when no device plays.
    std::vector<int16_t> pull(int frames) {
        KTSoundDevices::Callback cb = nullptr;
        void* ctx = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!openId || lost) return {};
            cb = callback;
            ctx = context;
            ++inCallback;
        }
        std::vector<int16_t> block(static_cast<size_t>(frames) * 2, 0);
        cb(ctx, reinterpret_cast<uint8_t*>(block.data()), static_cast<int>(block.size() * sizeof(int16_t)));
        std::lock_guard<std::mutex> guard(lock);
        --inCallback;
        lost = lost || goesOnWrite;
        goesOnWrite = false;
        callbackLeft.notify_all();
        return block;
    }
};

class FakeDevices : public KTSoundDevices {
public:
    explicit FakeDevices(std::shared_ptr<FakeServer> server) : m_server(std::move(server)) {}
    bool open(int rate, int periodFrames, bool anyRate, Callback callback, void* context, Opened* out,
              std::string* error) override {
        bool lists = false;
        {
            std::lock_guard<std::mutex> guard(m_server->lock);
            lists = m_server->listsOnOpen;
        }
        if (lists) KTSoundDeviceOutput::noteDevicesChanged();
        std::unique_lock<std::mutex> guard(m_server->lock);
        if (m_server->hold) ++m_server->held;
        m_server->released.wait_for(guard, std::chrono::seconds(3), [&] { return !m_server->hold; });
        ++m_server->attempts;
        m_server->attemptTimes.push_back(std::chrono::steady_clock::now());
        m_server->lastAnyRate = anyRate;
        m_server->lastRate = rate;
        if (!m_server->available) {
            if (error) *error = "cannot open the sound device: Connection refused";
            return false;
        }
        m_server->lost = m_server->dieAtOnce;
        m_server->openId = static_cast<uint32_t>(m_server->attempts);
        m_server->callback = callback;
        m_server->context = context;
        out->id = m_server->openId;
        out->rate = anyRate ? m_server->deviceRate : rate;
        out->channels = 2;
        out->periodFrames = periodFrames;
        out->driver = "fake";
        return true;
    }
    void play(uint32_t) override {}
    bool isLost(uint32_t id) override {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return id == m_server->openId && m_server->lost;
    }
    void close(uint32_t id) override {
        // As SDL's: no callback runs once it returns, and it waits for the one running.
        std::unique_lock<std::mutex> guard(m_server->lock);
        if (!m_server->callbackLeft.wait_for(guard, std::chrono::seconds(3), [&] { return m_server->inCallback == 0; })) {
            ++m_server->closesCutShort;
        }
        if (id == m_server->openId) m_server->openId = 0;
        ++m_server->closes;
    }
    bool serverCameUp() override {
        std::lock_guard<std::mutex> guard(m_server->lock);
        const bool cameUp = m_server->serverCameUp;
        m_server->serverCameUp = false;
        return cameUp;
    }

private:
    std::shared_ptr<FakeServer> m_server;
};

// A device's thread as SDL runs it: pulls periods of `frames` frames from the fake device one after
// another, unpaced, and keeps the first left sample of each period handed out.
class Puller {
public:
    Puller(std::shared_ptr<FakeServer> server, int frames)
        : m_server(std::move(server)), m_thread([this, frames] { run(frames); }) {}
    ~Puller() {
        m_stop = true;
        m_thread.join();
    }
    size_t pulls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_first.size();
    }
    int16_t first(size_t period) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_first.at(period);
    }

private:
    void run(int frames) {
        while (!m_stop) {
            const std::vector<int16_t> block = m_server->pull(frames);
            if (block.empty()) {
                std::this_thread::yield();  // no device
                continue;
            }
            std::lock_guard<std::mutex> guard(m_lock);
            m_first.push_back(block[0]);
        }
    }
    std::shared_ptr<FakeServer> m_server;
    std::mutex m_lock;
    std::vector<int16_t> m_first;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;  // last: runs on what comes before
};

// Waits (at most 5 s) for the output's thread to get somewhere.
template <typename F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A window that draws nothing.
class QuietListener : public KTShellListener {
public:
    void onTouchesBegin(int, const intptr_t[], const float[], const float[]) override {}
    void onTouchesMove(int, const intptr_t[], const float[], const float[]) override {}
    void onTouchesEnd(int, const intptr_t[], const float[], const float[]) override {}
    void onTouchesCancel(int, const intptr_t[], const float[], const float[]) override {}
    void onResignActive() override {}
    void onBecomeActive() override {}
    void onEnterBackground() override {}
    void onEnterForeground() override {}
    void onMemoryWarning() override {}
    void onFrame() override {}
};

// Stdout while it lives (the output's thread logs at any time); what a failed assertion printed
// meanwhile comes out when it goes.
class CapturedLog {
public:
    CapturedLog() { testing::internal::CaptureStdout(); }
    ~CapturedLog() {
        if (!m_taken) std::fputs(testing::internal::GetCapturedStdout().c_str(), stdout);
    }
    std::string take() {
        m_taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_taken = false;
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SoundDeviceOutputTest : public test::FileTestFolder {
protected:
    std::string sound(const std::string& name, int frames, int16_t value) {
        const std::string full = path(name);
        test::writeWav(full, 48000, 1, test::constantSamples(frames, 1, value));
        return full;
    }
    static bool allLeft(const std::vector<int16_t>& block, int value) {
        if (block.empty()) return false;
        for (size_t i = 0; i < block.size(); i += 2) {
            if (block[i] != value) return false;
        }
        return true;
    }
    static KTSoundDeviceOutput::Timing retryEvery(std::chrono::milliseconds interval) {
        KTSoundDeviceOutput::Timing timing;
        timing.retryInterval = interval;
        return timing;
    }
    std::shared_ptr<FakeServer> m_server = std::make_shared<FakeServer>();
};

TEST_F(SoundDeviceOutputTest, ALostDeviceIsLoggedOnceAndTheSoundComesBackOnTheNextOne) {
    CapturedLog captured;
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> made = KTSoundDeviceOutput::open(
        std::make_unique<FakeDevices>(m_server), 44100, 256, &error, retryEvery(std::chrono::milliseconds(20)));
    KTSoundDeviceOutput* output = made.get();
    ASSERT_TRUE(output->hasDevice()) << error;
    EXPECT_TRUE(m_server->lastAnyRate);
    EXPECT_EQ(output->rate(), 48000);  // the device's own rate
    KTSoundEngineLinux engine(std::move(made));
    engine.playBackgroundMusic(sound("music.wav", 4800, 1000), true);
    EXPECT_TRUE(allLeft(m_server->pull(256), 1000));

    // The server goes away; the window tells of it.
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->available = false;
        m_server->lost = true;
    }
    KTSoundDeviceOutput::noteDevicesChanged();
    ASSERT_TRUE(eventually([&] { return !output->hasDevice(); }));
    // Closed once, just after it is seen as gone.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return m_server->closes == 1;
    }));

    // The game plays on: a 10 ms effect started now ends without any device pulling.
    const uint32_t tap = engine.playEffect(sound("tap.wav", 480, 500), false);
    ASSERT_NE(tap, 0u);
    EXPECT_TRUE(eventually([&] { return !engine.isEffectActive(tap); }));
    EXPECT_TRUE(engine.isBackgroundMusicPlaying());
    // The default device is tried again and again with no event, each try waiting longer than
    // the one before (20, 40, 80, 160 ms), so a machine without sound is not asked 30 times a minute.
    const int attempts = [&] {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return m_server->attempts;
    }();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return m_server->attempts >= attempts + 5;
    }));
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        // Without the spacing the last gap would be one 20 ms interval.
        const auto& times = m_server->attemptTimes;
        EXPECT_GE(times.back() - times[times.size() - 2], std::chrono::milliseconds(150));
    }

    // The server is back: the next try opens it at the mixer's rate and the music plays on.
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->available = true;
        m_server->deviceRate = 44100;
    }
    ASSERT_TRUE(eventually([&] { return output->hasDevice(); }));
    EXPECT_FALSE(m_server->lastAnyRate);
    EXPECT_EQ(m_server->lastRate, 48000);
    EXPECT_EQ(output->rate(), 48000);
    EXPECT_TRUE(allLeft(m_server->pull(256), 1000));
    const uint32_t second = engine.playEffect(path("tap.wav"), false);
    EXPECT_TRUE(allLeft(m_server->pull(64), 1500));
    EXPECT_TRUE(engine.isEffectActive(second));

    const std::string log = captured.take();
    EXPECT_EQ(count(log, "sound device is gone"), 1u) << log;
    EXPECT_EQ(count(log, "playing again"), 1u) << log;
    EXPECT_EQ(count(log, "Connection refused"), 0u) << log;  // the retries are quiet
}

// With no device at the start the output plays silently at the rate asked, and takes the device
// that comes later: the window's event makes it try at once.
TEST_F(SoundDeviceOutputTest, AGameStartedBeforeTheSoundServerTakesItWhenItComes) {
    m_server->available = false;
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> made = KTSoundDeviceOutput::open(
        std::make_unique<FakeDevices>(m_server), 44100, 256, &error, retryEvery(std::chrono::hours(1)));
    KTSoundDeviceOutput* output = made.get();
    EXPECT_FALSE(output->hasDevice());
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
    EXPECT_EQ(output->rate(), 44100);
    EXPECT_EQ(output->channels(), 2);
    KTSoundEngineLinux engine(std::move(made));
    engine.playBackgroundMusic(sound("music.wav", 4800, 700), true);
    EXPECT_TRUE(engine.isBackgroundMusicPlaying());

    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->available = true;
    }
    // The window's pump passes SDL's news of a new device on.
    KTLinuxShell shell;
    QuietListener listener;
    if (shell.open("Tonvale test", 64, 64, &error)) {
        shell.setListener(&listener);
        SDL_Event added{};
        added.type = SDL_AUDIODEVICEADDED;
        SDL_PushEvent(&added);
        shell.startMainLoop();
        shell.runLoop(1);
    } else {
        KTSoundDeviceOutput::noteDevicesChanged();
    }
    ASSERT_TRUE(eventually([&] { return output->hasDevice(); }));
    EXPECT_EQ(m_server->lastRate, 44100);
    EXPECT_TRUE(allLeft(m_server->pull(128), 700));
}

// A sound server that takes the connection but never answers: the game's start goes on silently
// at the rate asked, keeps time, takes the device when it answers at last (opened again at the
// mixer's rate), and its end does not wait for a device still held up.
TEST_F(SoundDeviceOutputTest, ADeviceThatDoesNotAnswerHoldsUpNeitherTheStartNorTheEnd) {
    CapturedLog captured;
    m_server->hold = true;
    KTSoundDeviceOutput::Timing timing = retryEvery(std::chrono::milliseconds(20));
    timing.firstOpenWait = std::chrono::milliseconds(50);
    timing.endWait = std::chrono::milliseconds(50);
    std::string error;
    const auto began = std::chrono::steady_clock::now();
    std::unique_ptr<KTSoundDeviceOutput> made =
        KTSoundDeviceOutput::open(std::make_unique<FakeDevices>(m_server), 44100, 256, &error, timing);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    KTSoundDeviceOutput* output = made.get();
    EXPECT_FALSE(output->hasDevice());
    EXPECT_NE(error.find("did not open"), std::string::npos) << error;
    EXPECT_EQ(output->rate(), 44100);
    auto engine = std::make_unique<KTSoundEngineLinux>(std::move(made));
    engine->playBackgroundMusic(sound("music.wav", 4800, 900), true);
    const uint32_t tap = engine->playEffect(sound("tap.wav", 480, 500), false);
    EXPECT_TRUE(eventually([&] { return !engine->isEffectActive(tap); }));

    // It answers at last, with a device at its own rate: that one is closed, and the next opens
    // at the mixer's rate.
    m_server->release();
    ASSERT_TRUE(eventually([&] { return output->hasDevice(); }));
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        EXPECT_EQ(m_server->attempts, 2);
        EXPECT_EQ(m_server->closes, 1);
        EXPECT_FALSE(m_server->lastAnyRate);
        EXPECT_EQ(m_server->lastRate, 44100);
    }
    EXPECT_TRUE(allLeft(m_server->pull(128), 900));

    // It stops answering while the device is being opened again: the end comes at once.
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->hold = true;
        m_server->lost = true;
    }
    KTSoundDeviceOutput::noteDevicesChanged();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return m_server->held == 2;  // the next try is under way
    }));
    const auto ending = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(1));
    // Once it answers, the device thread closes what it opened, unplayed.
    m_server->release();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(m_server->lock);
        return m_server->attempts == 3 && m_server->openId == 0;
    }));
}

// SDL tells of every device it lists each time its sound starts, so each failed try is followed
// by news of devices: that is no reason to try again at once.
TEST_F(SoundDeviceOutputTest, TheChangesItsOwnTriesMakeDoNotHurryTheNextTry) {
    m_server->available = false;
    m_server->listsOnOpen = true;
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> output = KTSoundDeviceOutput::open(
        std::make_unique<FakeDevices>(m_server), 44100, 256, &error, retryEvery(std::chrono::milliseconds(20)));
    // Tries 20, 40, 80 and 160 ms apart (one try per 20 ms otherwise).
    ASSERT_TRUE(eventually([&] { return m_server->attemptCount() >= 5; }));
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        const auto& times = m_server->attemptTimes;
        EXPECT_GE(times[4] - times[0], std::chrono::milliseconds(280));
    }
    // News from elsewhere still has it try at once.
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->listsOnOpen = false;
        m_server->available = true;
    }
    KTSoundDeviceOutput::noteDevicesChanged();
    EXPECT_TRUE(eventually([&] { return output->hasDevice(); }));
}

// A device that dies as soon as it opens counts as a failed try: the tries space out.
TEST_F(SoundDeviceOutputTest, ADeviceThatDiesAsItOpensIsNotReopenedWithoutEnd) {
    CapturedLog captured;
    m_server->dieAtOnce = true;
    KTSoundDeviceOutput::Timing timing = retryEvery(std::chrono::milliseconds(20));
    timing.checkInterval = std::chrono::milliseconds(5);
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> output =
        KTSoundDeviceOutput::open(std::make_unique<FakeDevices>(m_server), 44100, 256, &error, timing);
    ASSERT_TRUE(eventually([&] { return m_server->attemptCount() >= 5; }));
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        times = m_server->attemptTimes;
    }
    output.reset();
    const std::string log = captured.take();
    // Opened again 20, 40, 80 and 160 ms after each loss (at once otherwise: every 5-10 ms).
    EXPECT_GE(times[4] - times[0], std::chrono::milliseconds(280));
    EXPECT_LE(count(log, "sound device is gone"), times.size()) << log;
}

// A sound server's socket appearing has the output try at once, however far off its next try.
TEST_F(SoundDeviceOutputTest, ASoundServersSocketAppearingIsTriedAtOnce) {
    m_server->available = false;
    KTSoundDeviceOutput::Timing timing = retryEvery(std::chrono::hours(1));
    timing.checkInterval = std::chrono::milliseconds(5);
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> output =
        KTSoundDeviceOutput::open(std::make_unique<FakeDevices>(m_server), 44100, 256, &error, timing);
    EXPECT_FALSE(output->hasDevice());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        std::lock_guard<std::mutex> guard(m_server->lock);
        m_server->available = true;
        m_server->serverCameUp = true;
    }
    EXPECT_TRUE(eventually([&] { return output->hasDevice(); }));
}

using Tone = std::shared_ptr<const KTSoundPCM>;

// A 100 ms mono tone of `value` at 48 kHz.
Tone tone(int16_t value) {
    auto pcm = std::make_shared<KTSoundPCM>();
    pcm->rate = 48000;
    pcm->channels = 1;
    pcm->samples = test::constantSamples(4800, 1, value);
    return pcm;
}

// A device whose mixer stays quiet (a paused sound is quiet) rests: after a quarter of a second
// of silent periods its callback waits, handing the driver nothing, and the period that waited
// is the one a sound starting or resuming plays in. The rest's bound (the check interval) is far
// off: only the wake ends the wait within the test's.
TEST_F(SoundDeviceOutputTest, AQuietDeviceRestsUntilASoundStarts) {
    using Change = void (*)(KTSoundMixer&, const Tone&);
    const struct {
        const char* what;
        Change before;  // the mixer stays quiet
        Change wake;
        bool another = false;  // wake changes a second mixer, then handed to start()
    } cases[] = {
        {"an effect started", [](KTSoundMixer&, const Tone&) {},
         [](KTSoundMixer& mixer, const Tone& sound) { mixer.startEffect(sound, false); }},
        {"a paused effect resumed",
         [](KTSoundMixer& mixer, const Tone& sound) {
             mixer.startEffect(sound, false);
             mixer.pauseAllEffects();
         },
         [](KTSoundMixer& mixer, const Tone&) { mixer.resumeAllEffects(); }},
        {"music started", [](KTSoundMixer&, const Tone&) {},
         [](KTSoundMixer& mixer, const Tone& sound) { mixer.startMusic(sound, false); }},
        {"paused music resumed",
         [](KTSoundMixer& mixer, const Tone& sound) {
             mixer.startMusic(sound, true);
             mixer.pauseMusic();
         },
         [](KTSoundMixer& mixer, const Tone&) { mixer.resumeMusic(); }},
        {"another mixer that sounds started", [](KTSoundMixer&, const Tone&) {},
         [](KTSoundMixer& mixer, const Tone& sound) { mixer.startEffect(sound, false); }, true},
    };
    const Tone sound = tone(1200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = std::make_shared<FakeServer>();
        std::optional<Puller> puller;  // pulls from the start of the mixer on, and ends after the output
        KTSoundMixer mixer(48000, 2);
        KTSoundMixer other(48000, 2);
        c.before(mixer, sound);
        KTSoundDeviceOutput::Timing timing;
        timing.checkInterval = std::chrono::seconds(10);
        std::string error;
        std::unique_ptr<KTSoundDeviceOutput> output =
            KTSoundDeviceOutput::open(std::make_unique<FakeDevices>(server), 48000, 256, &error, timing);
        ASSERT_TRUE(output->hasDevice()) << error;
        output->start(&mixer);
        puller.emplace(server, 256);
        ASSERT_TRUE(eventually([&] { return output->isResting(); }));
        const size_t rested = puller->pulls();
        if (c.another) {
            c.wake(other, sound);
            output->start(&other);
        } else {
            // As the engine does it: the sound changes with the output locked.
            output->lock();
            c.wake(mixer, sound);
            output->unlock();
        }
        // 250 ms of quiet 256-frame periods at 48 kHz were handed out, and no more.
        EXPECT_LE(rested, 48u);
        ASSERT_TRUE(eventually([&] { return puller->pulls() > rested; }));
        EXPECT_EQ(puller->first(rested), 1200);
    }
}

// A resting callback lets go at once when its device is closed (SDL's close waits for it), lost
// or not, when the output stops and when it goes; and it comes back each check interval, so a
// loss that the driver finds only as it writes a period is found all the same.
TEST_F(SoundDeviceOutputTest, ARestingDeviceLetsGoForItsCloseItsStopAndItsEnd) {
    enum class End { Lost, LostUnseen, Stopped, Gone };
    const struct {
        const char* what;
        End end;
        std::chrono::milliseconds checkInterval;
    } cases[] = {
        {"lost, the window telling", End::Lost, std::chrono::seconds(10)},
        {"lost, found by the driver at the next period", End::LostUnseen, std::chrono::milliseconds(30)},
        {"the output stopped", End::Stopped, std::chrono::seconds(10)},
        {"the output gone", End::Gone, std::chrono::seconds(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = std::make_shared<FakeServer>();
        std::optional<Puller> puller;  // pulls from the start of the mixer on, and ends after the output
        KTSoundMixer mixer(48000, 2);
        KTSoundDeviceOutput::Timing timing = retryEvery(std::chrono::milliseconds(20));
        timing.checkInterval = c.checkInterval;
        timing.endWait = std::chrono::seconds(5);
        std::string error;
        std::unique_ptr<KTSoundDeviceOutput> output =
            KTSoundDeviceOutput::open(std::make_unique<FakeDevices>(server), 48000, 256, &error, timing);
        ASSERT_TRUE(output->hasDevice()) << error;
        output->start(&mixer);
        puller.emplace(server, 256);
        ASSERT_TRUE(eventually([&] { return output->isResting(); }));
        const auto reopened = [&] {
            {
                std::lock_guard<std::mutex> guard(server->lock);
                if (server->attempts < 2) return false;
            }
            return output->hasDevice();
        };
        switch (c.end) {
            case End::Lost: {
                {
                    std::lock_guard<std::mutex> guard(server->lock);
                    server->lost = true;
                }
                KTSoundDeviceOutput::noteDevicesChanged();
                EXPECT_TRUE(eventually(reopened));
                break;
            }
            case End::LostUnseen: {
                {
                    std::lock_guard<std::mutex> guard(server->lock);
                    server->goesOnWrite = true;
                }
                EXPECT_TRUE(eventually(reopened));
                break;
            }
            case End::Stopped: {
                const size_t rested = puller->pulls();
                output->stop();
                EXPECT_TRUE(eventually([&] { return puller->pulls() > rested; }));
                break;
            }
            case End::Gone:
                output.reset();
                break;
        }
        std::lock_guard<std::mutex> guard(server->lock);
        EXPECT_EQ(server->closesCutShort, 0);
        if (c.end == End::Gone) {
            EXPECT_EQ(server->closes, 1);
            EXPECT_EQ(server->openId, 0u);
        }
    }
}

// Makes a listening unix socket at `path` (its folder made); the descriptor, or -1.
int listenAt(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// SDL's devices see a PulseAudio server's socket come up where clients look for it, without
// connecting: once when it appears, again when a new server replaces it.
TEST_F(SoundDeviceOutputTest, SDLDevicesSeeASoundServersSocketComeUp) {
    struct Case {
        const char* pulseServer;  // %s: the socket
        const char* socket;       // under the test folder
    };
    const Case cases[] = {
        {"", "run/pulse/native"},
        {"unix:%s", "elsewhere/server"},
        {"{0123abcd}unix:%s tcp:localhost:4713", "elsewhere/server"},
        {"%s", "elsewhere/server"},
    };
    for (const Case& c : cases) {
        const std::string socketPath = path(c.socket);
        std::string server = c.pulseServer;
        const size_t at = server.find("%s");
        if (at != std::string::npos) server.replace(at, 2, socketPath);
        SCOPED_TRACE(server);
        setVariable("PULSE_SERVER", server);
        setVariable("XDG_RUNTIME_DIR", path("run"));
        std::error_code ignored;
        std::filesystem::remove(socketPath, ignored);
        std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
        EXPECT_FALSE(devices->serverCameUp());
        int fd = listenAt(socketPath);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(devices->serverCameUp());
        EXPECT_FALSE(devices->serverCameUp());
        // The server restarts: its socket is made again.
        close(fd);
        std::filesystem::remove(socketPath, ignored);
        EXPECT_FALSE(devices->serverCameUp());
        fd = listenAt(socketPath);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(devices->serverCameUp());
        close(fd);
        std::filesystem::remove(socketPath, ignored);
    }
}

// A PulseAudio server of the test's own, on a socket in `folder`, started with only the native
// protocol (and a null sink when asked); stopped when it goes.
class PulseServer {
public:
    PulseServer(const std::string& folder, bool withSink) : m_socket(folder + "/pulse.sock") {
        const std::string script = folder + (withSink ? "/sink.pa" : "/bare.pa");
        std::filesystem::create_directories(folder);
        {
            std::FILE* out = std::fopen(script.c_str(), "w");
            if (!out) return;
            std::fprintf(out, "load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n", m_socket.c_str());
            if (withSink) std::fputs("load-module module-null-sink\n", out);
            std::fclose(out);
        }
        std::filesystem::create_directories(folder + "/home");
        std::filesystem::create_directories(folder + "/xdg");
        std::fflush(stdout);
        m_pid = fork();
        if (m_pid == 0) {
            setenv("HOME", (folder + "/home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (folder + "/xdg").c_str(), 1);
            // Nothing of the user's: the server keeps its state in its own home.
            for (const char* name : {"XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH"}) {
                unsetenv(name);
            }
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "-F", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_pid > 0 && !std::filesystem::exists(m_socket) && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PulseServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove(m_socket, ignored);
    }
    bool running() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    void pause() { kill(m_pid, SIGSTOP); }
    const std::string& socket() const { return m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

bool pulseAudioInstalled() { return std::system("command -v pulseaudio > /dev/null 2>&1") == 0; }

// Waits (at most 10 s) in a child for `done`.
template <typename F>
bool awaited(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A child's sound set-up: the test's PulseAudio server (or the path where one would be), ALSA
// with or without a default device that plays (a null device of the test's own configuration),
// and nothing else of the machine's that a driver could reach.
void useSoundOf(const std::string& folder, const std::string& pulseSocket, bool alsaDevice) {
    const std::string alsa = folder + (alsaDevice ? "/alsa-null.conf" : "/alsa-none.conf");
    if (std::FILE* out = std::fopen(alsa.c_str(), "w")) {
        if (alsaDevice) std::fputs("pcm.!default { type null }\n", out);
        std::fclose(out);
    }
    setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + pulseSocket).c_str(), 1);
    setenv("PIPEWIRE_REMOTE", (folder + "/no-pipewire").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (folder + "/disk.raw").c_str(), 1);
}

void silence(void*, uint8_t* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

// SDL's devices on PulseAudio servers of the test's own, under each name of PulseAudio's driver
// and in each order: the drivers are tried one by one in the player's order (SDL's own when
// unset), and the first that can play plays. PulseAudio's driver is passed over on a server
// without a sink (where it would crash) as a driver without a device, and the next is tried;
// on a server that does not answer so are it and ALSA's (whose default device would wait on
// the server); on a server with a sink it plays.
TEST_F(SoundDeviceOutputTest, SDLDevicesTryEachDriverInTurnPassingOverAServerWithoutASink) {
    if (!pulseAudioInstalled()) GTEST_SKIP() << "no pulseaudio here";
    struct Case {
        const char* drivers;  // SDL_AUDIODRIVER; null: unset
        bool alsaDevice;      // ALSA's default device plays
        const char* opensOn;  // the driver that plays; empty: none
        const char* error;    // part of the error when none plays
    };
    struct Server {
        const char* name;
        bool withSink;
        bool stopped;
        std::vector<Case> cases;
    };
    const Server servers[] = {
        {"nosink", false, false,
         {
             {"pulse", true, "", "pulseaudio: the PulseAudio server has no sink"},
             {"PULSE", false, "", "has no sink"},
             {"PulseAudio", false, "", "has no sink"},
             {"pulse,alsa", true, "alsa", ""},
             {"alsa,pulseaudio", true, "alsa", ""},
             {"pulseaudio,disk", false, "disk", ""},
             {nullptr, true, "alsa", ""},
             {nullptr, false, "", "has no sink"},
         }},
        {"stopped", true, true,
         {
             {"pulse,dummy", true, "dummy", ""},
             {"alsa,pulseaudio", true, "", "does not answer"},
             {nullptr, true, "", "does not answer"},
         }},
        {"sink", true, false,
         {
             {"pulse", false, "pulseaudio", ""},
             {"Pulse,alsa", true, "pulseaudio", ""},
             {"alsa,pulse", true, "alsa", ""},
             {nullptr, true, "pulseaudio", ""},
         }},
    };
    for (const Server& s : servers) {
        PulseServer server(path(s.name), s.withSink);
        if (!server.running()) GTEST_SKIP() << "pulseaudio does not start here";
        if (s.stopped) server.pause();
        for (const Case& c : s.cases) {
            SCOPED_TRACE(std::string(s.name) + ", SDL_AUDIODRIVER " + (c.drivers ? c.drivers : "unset") +
                         (c.alsaDevice ? ", ALSA plays" : ""));
            const std::string folder = path(s.name);
            const std::string wrong = test::inChild([&]() -> std::string {
                useSoundOf(folder, server.socket(), c.alsaDevice);
                if (c.drivers) {
                    setenv("SDL_AUDIODRIVER", c.drivers, 1);
                } else {
                    unsetenv("SDL_AUDIODRIVER");
                }
                std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
                KTSoundDevices::Opened opened;
                std::string error;
                const bool ok = devices->open(44100, 256, true, silence, nullptr, &opened, &error);
                if (ok) devices->close(opened.id);
                const bool right = ok ? opened.driver == c.opensOn : !*c.opensOn && error.find(c.error) != std::string::npos;
                return right ? "" : ok ? "opened on " + opened.driver : error;
            });
            EXPECT_EQ(wrong, "");
        }
    }
}

// A server far away (each answer 250 ms late, the check's questions taking a second or more in
// all) answers: it is used, as one near is. A server that says nothing is passed over (above).
TEST_F(SoundDeviceOutputTest, AFarServerThatAnswersIsUsed) {
    if (!pulseAudioInstalled()) GTEST_SKIP() << "no pulseaudio here";
    PulseServer server(path("far"), true);
    if (!server.running()) GTEST_SKIP() << "pulseaudio does not start here";
    kite_test::SlowLink link(server.socket(), std::chrono::milliseconds(250));
    ASSERT_NE(link.port(), 0);
    const std::string wrong = test::inChild([&]() -> std::string {
        useSoundOf(path("far"), server.socket(), false);
        setenv("PULSE_SERVER", ("tcp:127.0.0.1:" + std::to_string(link.port())).c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
        KTSoundDevices::Opened opened;
        std::string error;
        if (!devices->open(44100, 256, true, silence, nullptr, &opened, &error)) return error;
        devices->close(opened.id);
        return opened.driver == "pulseaudio" ? "" : "opened on " + opened.driver;
    });
    EXPECT_EQ(wrong, "");
}

// With no sound at all and SDL's own order, sndio's library writes a line on stderr each time it
// finds no card: its devices are tried at the first open only (its server is looked for after).
// ALSA's library, which it opens a card through, writes nothing, also where ALSA's own driver is
// passed over (a PulseAudio server that does not answer). Where PulseAudio's client library
// refuses the runtime folder (another user's, with a line at each connection), the drivers that
// meet a PulseAudio server are likewise tried at the first open only.
TEST_F(SoundDeviceOutputTest, RetriesWithoutASoundDeviceWriteNoLineEachOnStandardError) {
    enum class Server { None, Silent, Refused };
    const struct {
        const char* what;
        Server server;
        int opens;
        int firstLines;  // at most; -1: any
    } cases[] = {
        {"no server", Server::None, 3, 1},
        {"a server that does not answer", Server::Silent, 1, 1},
        {"another user's runtime folder", Server::Refused, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = path(std::string("nothing") + std::to_string(static_cast<int>(c.server)));
        std::filesystem::create_directories(folder);
        std::unique_ptr<PulseServer> server;
        std::string socket = folder + "/no-server.sock";
        std::string runtime = folder;
        if (c.server == Server::Silent) {
            if (!pulseAudioInstalled()) continue;
            server = std::make_unique<PulseServer>(folder + "/silent", true);
            if (!server->running()) continue;
            server->pause();
            socket = server->socket();
        } else if (c.server == Server::Refused) {
            // A folder of another user's: root gives one away; anyone else has the root folder.
            runtime = folder + "/theirs";
            std::filesystem::create_directories(runtime);
            if (getuid() != 0 || chown(runtime.c_str(), 65534, 65534) != 0) runtime = "/";
            struct stat info {};
            if (stat(runtime.c_str(), &info) != 0 || info.st_uid == getuid()) continue;
            if (std::filesystem::exists("/var/run/pulse/native")) continue;  // a system-wide server
        }
        const std::string said = folder + "/stderr";
        const std::string wrong = test::inChild([&]() -> std::string {
            useSoundOf(folder, socket, false);
            unsetenv("SDL_AUDIODRIVER");
            if (c.server == Server::Refused) {
                unsetenv("PULSE_SERVER");
                unsetenv("PULSE_RUNTIME_PATH");
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                // No server started on demand by the library.
                const std::string settings = folder + "/client.conf";
                if (std::FILE* out = std::fopen(settings.c_str(), "w")) {
                    std::fputs("autospawn = no\n", out);
                    std::fclose(out);
                }
                setenv("PULSE_CLIENTCONFIG", settings.c_str(), 1);
            }
            const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return "no stderr file";
            std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
            std::string first;
            for (int attempt = 0; attempt < c.opens; ++attempt) {
                KTSoundDevices::Opened opened;
                std::string error;
                if (devices->open(44100, 256, true, silence, nullptr, &opened, &error)) return "opened on " + opened.driver;
                if (attempt == 0) first = std::to_string(lseek(STDERR_FILENO, 0, SEEK_CUR));
            }
            return first;
        });
        const long firstSize = std::atol(wrong.c_str());
        EXPECT_EQ(wrong, std::to_string(firstSize));
        const std::string lines = test::readFile(said);
        ASSERT_LE(static_cast<size_t>(firstSize), lines.size());
        const std::string later = lines.substr(static_cast<size_t>(firstSize));
        EXPECT_EQ(later, "") << "at the first open:\n" << lines.substr(0, static_cast<size_t>(firstSize));
        if (c.firstLines >= 0) {
            EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), c.firstLines) << lines;
        }
    }
}

// Every file under `folder` with its contents, by path.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files[entry.path().string()] = entry.is_regular_file() ? test::readFile(entry.path().string()) : "(folder)";
    }
    return files;
}

// Connects to the test's server through SDL's PulseAudio driver; what went wrong, or empty.
std::string playOnPulse() {
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
    KTSoundDevices::Opened opened;
    std::string error;
    if (!devices->open(44100, 256, true, silence, nullptr, &opened, &error)) return error;
    devices->close(opened.id);
    return "";
}

// Where the game keeps nothing in the home (another user's), connecting to a sound server makes
// nothing there, nor overwrites a cookie the library would take for a short one, wherever the
// library looks for its cookie (XDG_CONFIG_HOME's folder first); and neither does a program the
// game started that plays after the game has gone. A whole cookie the home has is read, and a
// PULSE_COOKIE the user set stands. In the game's own home the library makes its cookie.
TEST_F(SoundDeviceOutputTest, ASoundServerLeavesNothingInAHomeTheGameDoesNotUse) {
    if (!pulseAudioInstalled()) GTEST_SKIP() << "no pulseaudio here";
    PulseServer server(path("home-server"), true);
    if (!server.running()) GTEST_SKIP() << "pulseaudio does not start here";
    const std::string whole(256, 'c');
    const struct {
        const char* what;
        bool refused;
        std::vector<std::pair<const char*, std::string>> files;  // in the home beforehand
        const char* configHome;  // XDG_CONFIG_HOME in the home; null: unset
        const char* userCookie;  // PULSE_COOKIE in the home; null: unset
        bool zeroCookie;         // the game sets PULSE_COOKIE to /dev/zero
    } cases[] = {
        {"the game's home", false, {}, nullptr, nullptr, false},
        {"another's home", true, {}, nullptr, nullptr, true},
        {"another's home with a cookie", true, {{".config/pulse/cookie", whole}}, nullptr, nullptr, false},
        {"a short cookie", true, {{".config/pulse/cookie", "0123456789"}}, nullptr, nullptr, true},
        {"an empty cookie", true, {{".config/pulse/cookie", ""}}, nullptr, nullptr, true},
        {"a cookie in ~/.config, XDG_CONFIG_HOME elsewhere", true, {{".config/pulse/cookie", whole}, {"settings/x", ""}},
         "settings", nullptr, true},
        {"a cookie in XDG_CONFIG_HOME", true, {{"settings/pulse/cookie", whole}}, "settings", nullptr, false},
        {"a short cookie in XDG_CONFIG_HOME, a whole old one", true,
         {{"settings/pulse/cookie", "short"}, {".pulse-cookie", whole}}, "settings", nullptr, false},
        {"PULSE_COOKIE set", true, {}, nullptr, "user-cookie", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "home" + std::to_string(n++);
        const std::string home = path(name);
        std::filesystem::create_directories(home);
        for (const auto& file : c.files) writeFile(name + "/" + file.first, file.second);
        const std::map<std::string, std::string> before = filesUnder(home);
        // A program the game starts reports through this pipe once it has played.
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const std::string wrong = test::inChild([&]() -> std::string {
            close(report[0]);
            useSoundOf(path("home-server"), server.socket(), false);
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            if (c.configHome) setenv("XDG_CONFIG_HOME", (home + "/" + c.configHome).c_str(), 1);
            unsetenv("PULSE_COOKIE");
            unsetenv("PULSE_CLIENTCONFIG");
            if (c.userCookie) setenv("PULSE_COOKIE", (home + "/" + c.userCookie).c_str(), 1);
            if (keepLibraryFilesOutOfHome(c.refused) != c.zeroCookie) return "PULSE_COOKIE set: " + std::to_string(!c.zeroCookie);
            // The started program (a link's browser) inherits the environment, and plays once the
            // game has gone (the write end of `gone` closes with it).
            int gone[2];
            if (pipe(gone) != 0) return "no pipe";
            const pid_t started = fork();
            if (started == 0) {
                close(gone[1]);
                char byte = 0;
                while (read(gone[0], &byte, 1) > 0) {
                }
                const std::string said = "started program: " + playOnPulse();
                if (write(report[1], said.data(), said.size()) < 0) _exit(1);
                _exit(0);
            }
            close(gone[0]);
            if (started < 0) return "cannot start a program";
            const std::string played = playOnPulse();
            return played.empty() ? "" : "game: " + played;
        });
        close(report[1]);
        EXPECT_EQ(wrong, "");
        std::string said;
        char buffer[256];
        for (;;) {
            pollfd in{report[0], POLLIN, 0};
            if (poll(&in, 1, 20000) <= 0) break;
            const ssize_t got = read(report[0], buffer, sizeof buffer);
            if (got <= 0) break;
            said.append(buffer, static_cast<size_t>(got));
        }
        close(report[0]);
        EXPECT_EQ(said, "started program: ");
        std::map<std::string, std::string> expected = before;
        if (!c.refused) {
            const std::map<std::string, std::string> after = filesUnder(home);
            EXPECT_TRUE(after.count(home + "/.config/pulse/cookie"));
            continue;
        }
        if (c.userCookie) expected[home + "/" + c.userCookie] = filesUnder(home)[home + "/" + c.userCookie];
        EXPECT_EQ(filesUnder(home), expected);
    }
}

// Trying a driver that cannot play says why in the game's log, and nothing on standard error: ALSA's
// library would write several lines for each device it cannot open, at every try of every driver.
// A handler the program set in that library before is left to it.
namespace alsa_lines {
int g_told = 0;
void count(const char*, int, const char*, int, const char*, ...) { ++g_told; }
}  // namespace alsa_lines

TEST_F(SoundDeviceOutputTest, ADriverThatCannotPlayWritesNothingOnStandardError) {
    for (const bool ownHandler : {false, true}) {
        SCOPED_TRACE(ownHandler ? "the program's own handler" : "the library's default");
        const std::string folder = path(ownHandler ? "quiet-own" : "quiet");
        std::filesystem::create_directories(folder);
        const std::string said = folder + "/stderr";
        const std::string wrong = test::inChild([&]() -> std::string {
            // ALSA's default device goes through a PulseAudio server that is not there.
            const std::string alsa = folder + "/alsa-pulse.conf";
            if (std::FILE* out = std::fopen(alsa.c_str(), "w")) {
                std::fputs("pcm.!default { type pulse }\nctl.!default { type pulse }\n", out);
                std::fclose(out);
            }
            useSoundOf(folder, folder + "/no-server.sock", false);
            setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "alsa", 1);
            if (ownHandler) {
                std::string reason;
                void* library = openSharedLibrary("libasound.so.2", &reason);
                using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
                int (*setHandler)(Handler) = nullptr;
                if (!library || !resolveSharedFunction(library, "snd_lib_error_set_handler", setHandler)) return "";
                setHandler(&alsa_lines::count);
            }
            const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return "no stderr file";
            std::unique_ptr<KTSoundDevices> devices = sdlSoundDevices();
            KTSoundDevices::Opened opened;
            std::string error;
            if (devices->open(44100, 256, true, silence, nullptr, &opened, &error)) return "opened on " + opened.driver;
            if (ownHandler && alsa_lines::g_told == 0) return "the program's handler was replaced";
            return error.empty() ? "no reason given" : "";
        });
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(test::readFile(said), "");
    }
}

// A sink that appears on a server the game found without one (a headset switched on) is taken
// at once, however far off the next try: the server is asked again while it has none.
TEST_F(SoundDeviceOutputTest, ASinkAppearingOnARunningServerIsTakenAtOnce) {
    if (!pulseAudioInstalled() || std::system("command -v pactl > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no pulseaudio here";
    }
    PulseServer server(path("later"), false);
    if (!server.running()) GTEST_SKIP() << "pulseaudio does not start here";
    const std::string wrong = test::inChild([&]() -> std::string {
        useSoundOf(path("later"), server.socket(), false);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        KTSoundDeviceOutput::Timing timing;
        timing.retryInterval = std::chrono::hours(1);
        timing.firstOpenWait = std::chrono::seconds(10);
        std::string error;
        std::unique_ptr<KTSoundDeviceOutput> output =
            KTSoundDeviceOutput::open(sdlSoundDevices(), 44100, 256, &error, timing);
        if (output->hasDevice() || error.find("has no sink") == std::string::npos) return "first open: " + error;
        const std::string load = "pactl -s unix:" + server.socket() + " load-module module-null-sink > /dev/null";
        if (std::system(load.c_str()) != 0) return "cannot load a sink";
        if (!awaited([&] { return output->hasDevice(); })) return "no device after the sink came";
        return output->describe().find("'pulseaudio'") != std::string::npos ? "" : output->describe();
    });
    EXPECT_EQ(wrong, "");
}

// SDL_AUDIODRIVER naming PulseAudio's driver by its other name, with no server at the start: the
// game plays silently (it does not give up the sound) and takes the server started later.
TEST_F(SoundDeviceOutputTest, AServerStartedLaterIsTakenUnderTheDriversOtherName) {
    if (!pulseAudioInstalled()) GTEST_SKIP() << "no pulseaudio here";
    const std::string folder = path("started-later");
    const std::string wrong = test::inChild([&]() -> std::string {
        useSoundOf(folder, folder + "/pulse.sock", false);
        setenv("SDL_AUDIODRIVER", "Pulse", 1);
        std::unique_ptr<audio::KTSoundEngine> engine(audio::createPlatformSoundEngine());
        if (!engine || engine->isSilent()) return "the sound was given up";
        auto* output = static_cast<KTSoundDeviceOutput*>(static_cast<KTSoundEngineLinux*>(engine.get())->output());
        PulseServer server(folder, true);
        if (!server.running()) return "";  // nothing to find
        const bool found = awaited([&] { return output->hasDevice(); });
        const std::string described = output->describe();
        engine.reset();
        return found && described.find("'pulseaudio'") != std::string::npos ? "" : described;
    });
    EXPECT_EQ(wrong, "");
}

}  // namespace
