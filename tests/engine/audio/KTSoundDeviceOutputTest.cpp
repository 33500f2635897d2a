// The sound device output on fake devices: a device that goes away (its sound server stopped)
// is logged once, the sound plays on silently with the mixer keeping time, the default device
// is tried again (at once when the window tells of a change, and every retry interval), and
// music and effects are heard again on the new device.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/SoundTestSupport.h"
#include "platform/linux/KTLinuxShell.h"
#include "platform/linux/KTSoundEngineLinux.h"
#include "platform/linux/KTSoundOutput.h"
#include "support/FileTestFolder.h"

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
        }
        std::vector<int16_t> block(static_cast<size_t>(frames) * 2, 0);
        cb(ctx, reinterpret_cast<uint8_t*>(block.data()), static_cast<int>(block.size() * sizeof(int16_t)));
        return block;
    }
};

class FakeDevices : public KTSoundDevices {
public:
    explicit FakeDevices(std::shared_ptr<FakeServer> server) : m_server(std::move(server)) {}
    bool open(int rate, int periodFrames, bool anyRate, Callback callback, void* context, Opened* out,
              std::string* error) override {
        std::lock_guard<std::mutex> guard(m_server->lock);
        ++m_server->attempts;
        m_server->attemptTimes.push_back(std::chrono::steady_clock::now());
        m_server->lastAnyRate = anyRate;
        m_server->lastRate = rate;
        if (!m_server->available) {
            if (error) *error = "cannot open the sound device: Connection refused";
            return false;
        }
        m_server->lost = false;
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
        std::lock_guard<std::mutex> guard(m_server->lock);
        if (id == m_server->openId) m_server->openId = 0;
        ++m_server->closes;
    }

private:
    std::shared_ptr<FakeServer> m_server;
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
    std::shared_ptr<FakeServer> m_server = std::make_shared<FakeServer>();
};

}  // namespace

TEST_F(SoundDeviceOutputTest, ALostDeviceIsLoggedOnceAndTheSoundComesBackOnTheNextOne) {
    CapturedLog captured;
    std::string error;
    std::unique_ptr<KTSoundDeviceOutput> made = KTSoundDeviceOutput::open(
        std::make_unique<FakeDevices>(m_server), 44100, 256, &error, std::chrono::milliseconds(20));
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
        std::make_unique<FakeDevices>(m_server), 44100, 256, &error, std::chrono::hours(1));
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
