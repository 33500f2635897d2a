// Sound benchmark: how long the 42 note samples take to decode at start, and how long a tap
// takes from its touch handler to the first samples of its note in the device buffer.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_audio && ./build-bench/tools/bench_audio [--driver dummy|disk] [--taps N] [--samples DIR]
// Defaults: SDL's "dummy" driver, 200 taps, the notes in res/sounds/piano ("sound" + symbol +
// ".m4a"); without them, 42 test tones of the same shape (1.5 s mono AAC at 44.1 kHz) are made
// with the ffmpeg program in a temporary folder. The engine asks for a 256-frame period.
//
// Decoding: the 42 files are preloaded one after another on the main thread (FFmpeg's decoders
// run single-threaded here); it prints the thread's CPU time and the wall time. Goal: < 150 ms.
// Latency: each tap waits a random 0-12 ms (so taps fall anywhere within a period), takes the
// time, calls SimpleAudioEngine::playEffect as the game's touch handler does, and the mixer
// reports (from the audio callback) once the note's first frames are written to the device
// buffer. It prints min / median / 95th percentile / max. Goal: <= 12 ms.

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/KTSoundEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "platform/KTFileUtils.h"
#include "platform/linux/KTSoundEngineLinux.h"

using namespace kite;
using Clock = std::chrono::steady_clock;

namespace {

// The 42 note symbols, in the song alphabet's order.
const char* const kNoteSymbols[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
                                    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1",
                                    "2", "3", "4", "5", "6", "7", "8", "9", "[", "]", "_", "-", "@", "^"};

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// CPU time of the first write to `bytes` of freshly mapped memory: what keeping the decoded
// samples costs by itself. Virtual machines that back guest memory lazily make this large.
double freshMemoryWriteMs(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return -1;
    const double start = threadSeconds();
    std::memset(block, 1, bytes);
    const double spent = (threadSeconds() - start) * 1000.0;
    munmap(block, bytes);
    return spent;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string noteFile(const std::string& dir, const char* symbol) { return dir + "/sound" + symbol + ".m4a"; }

bool haveAllNotes(const std::string& dir) {
    for (const char* s : kNoteSymbols) {
        if (!std::filesystem::is_regular_file(noteFile(dir, s))) return false;
    }
    return true;
}

// 42 tones like the real notes; returns false when ffmpeg is missing or fails.
bool makeTestTones(const std::string& dir) {
    int index = 0;
    for (const char* s : kNoteSymbols) {
        const double frequency = 110.0 * std::pow(2.0, index++ / 12.0);
        const std::string out = noteFile(dir, s);
        std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=" +
                              std::to_string(frequency) +
                              ":sample_rate=44100:duration=1.5' -ac 1 -c:a aac -b:a 96k '" + out + "'";
        if (std::system(command.c_str()) != 0) return false;
    }
    return true;
}

struct TapWatch {
    std::atomic<uint32_t> waitingFor{0};
    std::atomic<int64_t> heardAt{0};  // steady-clock ticks
};

void onStart(uint32_t soundId, void* context) {
    auto* watch = static_cast<TapWatch*>(context);
    if (soundId == watch->waitingFor.load(std::memory_order_acquire)) {
        watch->heardAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    std::string driver = "dummy";
    std::string samples;
    int taps = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--driver") && i + 1 < argc) {
            driver = argv[++i];
        } else if (!std::strcmp(argv[i], "--taps") && i + 1 < argc) {
            taps = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--samples") && i + 1 < argc) {
            samples = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--driver dummy|disk] [--taps N] [--samples DIR]\n", argv[0]);
            return 2;
        }
    }

    std::string tempDir;
    if (samples.empty() && haveAllNotes("res/sounds/piano")) samples = "res/sounds/piano";
    if (samples.empty()) {
        char pattern[] = "/tmp/kite-bench-audio-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        tempDir = samples = pattern;
        std::printf("res/sounds/piano has not all 42 notes; making test tones in %s\n", samples.c_str());
        if (!makeTestTones(samples)) {
            std::fprintf(stderr, "cannot make the test tones (is the ffmpeg program installed?)\n");
            std::filesystem::remove_all(tempDir);
            return 1;
        }
    } else if (!haveAllNotes(samples)) {
        std::fprintf(stderr, "%s does not hold the 42 note files\n", samples.c_str());
        return 1;
    }
    samples = std::filesystem::absolute(samples).string();

    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    const std::string diskFile = (std::filesystem::temp_directory_path() / "kite-bench-audio.raw").string();
    if (driver == "disk") setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);

    audio::KTSoundEngine* platform = audio::KTSoundEngine::sharedEngine();
    if (platform->isSilent()) {
        std::fprintf(stderr, "no sound device opened with the '%s' driver\n", driver.c_str());
        return 1;
    }
    auto* engine = static_cast<KTSoundEngineLinux*>(platform);
    auto* device = static_cast<KTSoundDeviceOutput*>(engine->output());
    KTFileUtils::sharedFileUtils()->addSearchPath(samples.c_str());
    audio::SimpleAudioEngine* audio = audio::SimpleAudioEngine::sharedEngine();

    // Decoding the notes, as the game does before a game.
    const long faults0 = minorFaults();
    const double cpu0 = threadSeconds();
    const Clock::time_point wall0 = Clock::now();
    double firstCpu = 0;
    for (const char* s : kNoteSymbols) {
        audio->preloadEffect((std::string("sound") + s + ".m4a").c_str());
        if (firstCpu == 0) firstCpu = (threadSeconds() - cpu0) * 1000.0;
    }
    // The notes decode on the engine's loader thread; the figures are of the main thread
    // until they are all in.
    engine->waitForPreloads();
    const double decodeCpu = (threadSeconds() - cpu0) * 1000.0;
    const double decodeWall = ms(Clock::now() - wall0);
    const long decodeFaults = minorFaults() - faults0;
    for (const char* s : kNoteSymbols) {
        if (!engine->isEffectLoaded(noteFile(samples, s))) {
            std::fprintf(stderr, "note %s did not load\n", s);
            return 1;
        }
    }
    std::printf("decode 42 notes from %s (on the loader thread): %.1f ms main-thread CPU (first preload %.1f ms), %.1f ms wall "
                "(goal < 150 ms)\n",
                samples.c_str(), decodeCpu, firstCpu, decodeWall);
    const size_t bytes = engine->effectBytes();
    std::printf("  they hold %.1f MB of samples (%ld page faults); writing that much fresh memory alone takes %.1f ms "
                "CPU here\n",
                static_cast<double>(bytes) / (1024.0 * 1024.0), decodeFaults, freshMemoryWriteMs(bytes));

    // Taps.
    TapWatch watch;
    engine->setStartObserver(&onStart, &watch);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 12000);
    std::vector<double> latencies;
    const uint64_t callbacks0 = device->callbackCount();
    const Clock::time_point run0 = Clock::now();
    for (int i = 0; i < taps; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        const std::string name = std::string("sound") + kNoteSymbols[i % 42] + ".m4a";
        watch.heardAt.store(0);
        // The id is only known once playEffect returns, so the first period may already have
        // mixed the note: take the time first and let the observer match on the next id.
        const Clock::time_point touched = Clock::now();
        watch.waitingFor.store(0);
        const unsigned id = audio->playEffect(name.c_str());
        watch.waitingFor.store(id, std::memory_order_release);
        int64_t heard = 0;
        const Clock::time_point giveUp = touched + std::chrono::seconds(1);
        while ((heard = watch.heardAt.load(std::memory_order_acquire)) == 0 && Clock::now() < giveUp) {
            if (!engine->isEffectActive(id)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (heard == 0) continue;
        latencies.push_back(ms(Clock::duration(heard) - touched.time_since_epoch()));
    }
    const double runSeconds = ms(Clock::now() - run0) / 1000.0;
    const double callbacksPerSecond = static_cast<double>(device->callbackCount() - callbacks0) / runSeconds;
    std::printf("output: %s; %.0f callbacks/s (a paced device gives %.0f)\n", device->describe().c_str(),
                callbacksPerSecond, device->rate() / static_cast<double>(device->periodFrames()));
    if (latencies.empty()) {
        std::fprintf(stderr, "no tap was heard\n");
        return 1;
    }
    std::printf("tap to device buffer, %zu of %d taps heard: min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms "
                "(goal <= 12 ms)\n",
                latencies.size(), taps, *std::min_element(latencies.begin(), latencies.end()),
                percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));

    audio::KTSoundEngine::purgeSharedEngine();
    KTFileUtils::purgeFileUtils();
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
    if (driver == "disk") std::filesystem::remove(diskFile);
    return 0;
}
