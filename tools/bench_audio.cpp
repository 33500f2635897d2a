// Sound benchmark: how long the 42 note samples take to decode at start, how long a tap takes
// from its touch handler to the first samples of its note in the device buffer, and, on a
// PulseAudio server, whether a note after the device's rest is heard later than one on a device
// fed all the time.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_audio
//   ./build-bench/tools/bench_audio [--driver dummy|disk|pulseaudio] [--taps N] [--after-rest | --heard]
//                                   [--samples DIR]
// Defaults: SDL's "dummy" driver, 200 taps (30 pairs with --heard), the notes in res/sounds/piano
// ("sound" + symbol + ".m4a"); without them, 42 test tones of the same shape (1.5 s mono AAC at
// 44.1 kHz) are made with the ffmpeg program in a temporary folder. The engine asks for a
// 256-frame period. The taps begin once the device has called back (a sound server's device can
// take a second or more after the engine is made; it prints how long when the decoding did not
// cover it).
//
// Decoding: the 42 files are preloaded one after another on the main thread (FFmpeg's decoders
// run single-threaded here); it prints the thread's CPU time and the wall time. Goal: < 150 ms.
//
// Latency: each tap waits a random 0-12 ms (so taps fall anywhere within a period), takes the
// time, calls SimpleAudioEngine::playEffect as the game's touch handler does, and the mixer
// reports (from the audio callback, by sound id, so a note mixed before playEffect returns
// counts too) once the note's first frames are written to the device buffer. It prints min / median / 95th percentile / max. Goal: <= 12 ms.
//
// --after-rest: before each tap the sounds are stopped and the device left quiet for 0.5 s and
// then until it rests (its callback waiting for a sound, KTSoundDeviceOutput::isResting; at
// most 3 s more), so each tap has to wake it; it prints how many taps woke a resting device and
// the same figures. Goal: <= 12 ms too. Built against an output fed all the time (one without
// isResting, which the file checks at compile time), the taps come after the 0.5 s of quiet.
//
// --heard (the pulseaudio driver; needs parec and pacat, Debian's pulseaudio-utils): with
// PULSE_SERVER naming the server, records the default sink's monitor (parec, 44.1 kHz mono,
// 5 ms latency, read into memory by a thread) while it makes pairs of taps of a test sound
// (30 ms of a loud 1 kHz square wave, written as a WAV file in a temporary folder, so its onset
// is one frame): first on a fed device (30-42 ms into a silent sound), then, after the sounds
// stop, 0-300 ms into the device's rest (or into the quiet after 0.5 s, on an output without a
// rest). Each pair is 150+ ms of silence apart from the next, so no tail runs into an onset.
// The recording's start is not known to the wall clock, so each pair is compared with itself:
// extra delay = (onset of the rested tap - onset of the fed tap) / rate / pace - (time of the
// rested tap - time of the fed tap), where pace is the recording's against the wall clock (a
// server's sink keeps its own time; a line fitted to the fed taps' onsets gives it, about 1 ms
// per second here). It prints min / median / max of that in ms: negative means the note after
// the rest is heard sooner than a fed one. Goal: <= 0 (no later than fed). It also prints both
// kinds of taps' tap-to-buffer figures, the pace, and how far the fed taps' onsets stray from
// the line (the fed note's own jitter). With the server or parec starved of CPU the recording
// loses time (it is then shorter than the run, and the onsets after a gap come early): a pair
// whose next fed tap is heard over 20 ms sooner than its own, against the wall clock, may hold
// a gap and is set aside (the count is printed). A null sink's monitor may stop advancing while
// no stream plays into the sink (an idle sink can be suspended), which would take the resting
// time out of the recording: a pacat playing zeros (from /dev/zero) into the default sink runs
// alongside, so the recording keeps the wall clock's pace whatever the server does with an idle
// sink.
//   PULSE_SERVER=unix:/path/to/native ./build-bench/tools/bench_audio --heard

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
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

// The audio thread's record of effect starts: a slot per id (modulo the slots), the time written
// before the id. The id is only known once playEffect returns, and the callback may mix the note
// before that (a resting device's at once), so the tap looks its id up afterwards.
struct TapWatch {
    static constexpr size_t kSlots = 64;
    struct Slot {
        std::atomic<uint32_t> id{0};
        std::atomic<int64_t> at{0};  // steady-clock ticks
    };
    Slot slots[kSlots];

    // The time the sound's first frames were mixed, or 0 when not yet.
    int64_t startOf(uint32_t soundId) const {
        const Slot& slot = slots[soundId % kSlots];
        if (slot.id.load(std::memory_order_acquire) != soundId) return 0;
        return slot.at.load(std::memory_order_relaxed);
    }
};

void onStart(uint32_t soundId, void* context) {
    auto* watch = static_cast<TapWatch*>(context);
    TapWatch::Slot& slot = watch->slots[soundId % TapWatch::kSlots];
    slot.id.store(0, std::memory_order_relaxed);
    slot.at.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    slot.id.store(soundId, std::memory_order_release);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void printFigures(const char* what, const std::vector<double>& v, const char* goal) {
    if (v.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    std::printf("%s: min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms%s\n", what,
                *std::min_element(v.begin(), v.end()), percentile(v, 0.5), percentile(v, 0.95),
                *std::max_element(v.begin(), v.end()), goal);
}

// Whether the device's callback rests, on builds whose output can tell (an output fed all the
// time has no isResting): the same file builds against both.
template <typename Output>
auto restingOf(const Output* output, int) -> decltype(output->isResting(), std::optional<bool>()) {
    return output->isResting();
}
template <typename Output>
std::optional<bool> restingOf(const Output*, long) {
    return std::nullopt;
}

// Stops the sounds and lets the device be quiet: at least 0.5 s, and, on a build whose device
// rests, until it does (at most 3 s more). Returns whether it rests.
bool quietUntilRest(audio::SimpleAudioEngine* audio, const KTSoundDeviceOutput* device) {
    audio->stopAllEffects();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!restingOf(device, 0)) return false;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(3);
    while (!*restingOf(device, 0) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return *restingOf(device, 0);
}

struct Tap {
    Clock::time_point touched;
    double toBuffer = -1;  // ms from the touch to the note's first frames in the device buffer; -1: not seen
};

// One tap as the game's touch handler makes it.
Tap tap(audio::SimpleAudioEngine* audio, KTSoundEngineLinux* engine, TapWatch& watch, const std::string& name) {
    Tap result;
    result.touched = Clock::now();
    const unsigned id = audio->playEffect(name.c_str());
    if (id == 0) return result;
    int64_t heard = 0;
    const Clock::time_point giveUp = result.touched + std::chrono::seconds(1);
    while ((heard = watch.startOf(id)) == 0 && Clock::now() < giveUp && engine->isEffectActive(id)) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (heard == 0) heard = watch.startOf(id);  // a short sound may have ended already
    if (heard != 0) result.toBuffer = ms(Clock::duration(heard) - result.touched.time_since_epoch());
    return result;
}

// The heard measure's test sound: 30 ms of a 1 kHz square wave at 3/4 of full scale, so its
// first frame is loud and its onset exact; and a silent sound that keeps the device fed.
constexpr int kToneRate = 44100;
constexpr int kClickFrames = kToneRate * 30 / 1000;
constexpr int kClickLevel = 24000;

bool writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put32 = [f](uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto put16 = [f](uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kToneRate);
    put32(kToneRate * 2);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(dataBytes);
    for (int16_t v : samples) put16(static_cast<uint16_t>(v));
    return std::fclose(f) == 0;
}

bool haveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts `args` with its standard input from `in` (a path) and its output to `outFd` (or
// /dev/null when -1). Returns the process id, or -1.
pid_t spawn(const std::vector<std::string>& args, const char* in, int outFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_addclose(&actions, outFd);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void endProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The default sink's monitor, recorded by parec into memory by a thread.
class MonitorRecording {
public:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        m_pid = spawn({"parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                       "--latency-msec=5"},
                      "/dev/null", fds[1]);
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] {
            std::vector<char> chunk(4096);
            ssize_t n = 0;
            while ((n = read(m_fd, chunk.data(), chunk.size())) > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.begin() + n);
                }
            }
        });
        return true;
    }

    size_t frames() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bytes.size() / 2;
    }

    // Stops parec and returns what it recorded.
    std::vector<int16_t> finish() {
        endProcess(m_pid);
        m_pid = -1;
        if (m_reader.joinable()) m_reader.join();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        std::vector<int16_t> samples(m_bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(m_bytes[2 * i]) |
                                              (static_cast<uint8_t>(m_bytes[2 * i + 1]) << 8));
        }
        return samples;
    }

    ~MonitorRecording() { finish(); }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_lock;
    std::vector<char> m_bytes;
};

// Frames where a click begins: the first frame over a quarter of the click's level after at
// least 100 ms under it.
std::vector<size_t> onsets(const std::vector<int16_t>& samples) {
    std::vector<size_t> found;
    const size_t gap = kToneRate / 10;
    size_t quietSince = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) < kClickLevel / 4) continue;
        if (i - quietSince >= gap) found.push_back(i);
        quietSince = i + 1;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    std::string driver = "dummy";
    bool driverGiven = false;
    std::string samples;
    int taps = 0;
    bool afterRest = false;
    bool heard = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--driver") && i + 1 < argc) {
            driver = argv[++i];
            driverGiven = true;
        } else if (!std::strcmp(argv[i], "--taps") && i + 1 < argc) {
            taps = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--after-rest")) {
            afterRest = true;
        } else if (!std::strcmp(argv[i], "--heard")) {
            heard = true;
        } else if (!std::strcmp(argv[i], "--samples") && i + 1 < argc) {
            samples = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--driver dummy|disk|pulseaudio] [--taps N] [--after-rest | --heard] "
                         "[--samples DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (heard && afterRest) {
        std::fprintf(stderr, "--heard times taps after a rest already; give one of --heard and --after-rest\n");
        return 2;
    }
    if (heard) {
        if (driverGiven && driver != "pulseaudio") {
            std::fprintf(stderr, "--heard records a PulseAudio server: it needs the pulseaudio driver\n");
            return 2;
        }
        driver = "pulseaudio";
        if (!haveProgram("parec") || !haveProgram("pacat")) {
            std::fprintf(stderr, "--heard needs the parec and pacat programs (Debian package pulseaudio-utils)\n");
            return 1;
        }
    }
    if (taps == 0) taps = heard ? 30 : 200;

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

    const Clock::time_point opened0 = Clock::now();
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

    // A sound server's device may take a while to call back the first time: the taps wait for
    // that (at most 5 s), so it is not counted as a tap's latency.
    if (device->callbackCount() == 0) {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
        while (device->callbackCount() == 0 && Clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::printf("the device's first callback came %.0f ms after the engine was made (the taps waited for it)\n",
                    ms(Clock::now() - opened0));
    }
    TapWatch watch;
    engine->setStartObserver(&onStart, &watch);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pause(0, 12000);
    int status = 0;
    if (!heard) {
        // Taps.
        std::vector<double> latencies;
        const uint64_t callbacks0 = device->callbackCount();
        const Clock::time_point run0 = Clock::now();
        int rested = 0;
        for (int i = 0; i < taps; ++i) {
            if (afterRest && quietUntilRest(audio, device)) ++rested;
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            const Tap t = tap(audio, engine, watch, std::string("sound") + kNoteSymbols[i % 42] + ".m4a");
            if (t.toBuffer >= 0) latencies.push_back(t.toBuffer);
        }
        const double runSeconds = ms(Clock::now() - run0) / 1000.0;
        const double callbacksPerSecond = static_cast<double>(device->callbackCount() - callbacks0) / runSeconds;
        std::printf("output: %s; %.0f callbacks/s (a paced device gives %.0f)\n", device->describe().c_str(),
                    callbacksPerSecond, device->rate() / static_cast<double>(device->periodFrames()));
        if (afterRest) {
            if (restingOf(device, 0)) {
                std::printf("%d of %d taps woke a resting device\n", rested, taps);
            } else {
                std::printf("this build's device has no rest (fed all the time): each tap came after 0.5 s of quiet\n");
            }
        }
        if (latencies.empty()) {
            std::fprintf(stderr, "no tap was heard\n");
            status = 1;
        } else {
            const std::string what = "tap to device buffer, " + std::to_string(latencies.size()) + " of " +
                                     std::to_string(taps) + " taps heard" + (afterRest ? " (after a rest)" : "");
            printFigures(what.c_str(), latencies, " (goal <= 12 ms)");
        }
    } else {
        // Pairs of taps, one on a fed device and one after a rest, heard on the sink's monitor.
        std::vector<int16_t> click(kClickFrames);
        for (int i = 0; i < kClickFrames; ++i) {
            click[static_cast<size_t>(i)] = static_cast<int16_t>((i / 22) % 2 ? -kClickLevel : kClickLevel);
        }
        char folder[] = "/tmp/kite-bench-heard-XXXXXX";
        if (!mkdtemp(folder)) {
            std::perror("mkdtemp");
            return 1;
        }
        const std::string heardDir = folder;
        struct RemoveFolder {
            std::string path;
            ~RemoveFolder() { std::filesystem::remove_all(path); }
        } removeHeardDir{heardDir};
        const std::string clickFile = heardDir + "/click.wav";
        const std::string hushFile = heardDir + "/hush.wav";
        if (!writeWav(clickFile, click) || !writeWav(hushFile, std::vector<int16_t>(kToneRate * 3 / 10, 0))) {
            std::fprintf(stderr, "cannot write the test sounds in %s\n", heardDir.c_str());
            return 1;
        }
        audio->preloadEffect(clickFile.c_str());
        audio->preloadEffect(hushFile.c_str());
        engine->waitForPreloads();

        // Zeros played alongside keep the null sink's clock running, so its monitor's timeline
        // is the wall clock's even while the engine's device hands it nothing.
        const pid_t zeros =
            spawn({"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=1"}, "/dev/zero", -1);
        MonitorRecording recording;
        if (zeros < 0 || !recording.start()) {
            std::fprintf(stderr, "cannot start pacat and parec\n");
            endProcess(zeros);
            return 1;
        }
        const Clock::time_point recordGiveUp = Clock::now() + std::chrono::seconds(3);
        while (recording.frames() < kToneRate / 2 && Clock::now() < recordGiveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (recording.frames() == 0) {
            std::fprintf(stderr, "parec records nothing from the default sink's monitor\n");
            endProcess(zeros);
            return 1;
        }

        std::uniform_int_distribution<int> restPause(0, 300000);
        std::vector<Clock::time_point> fedAt, restedAt;
        std::vector<double> fedBuffer, restedBuffer;
        int rested = 0;
        for (int p = 0; p < taps; ++p) {
            // Fed: a silent sound plays, and the tap comes 30-42 ms into it.
            audio->playEffect(hushFile.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(30) + std::chrono::microseconds(pause(random)));
            const Tap a = tap(audio, engine, watch, clickFile);
            // After a rest: anywhere within the rest's check interval.
            quietUntilRest(audio, device);
            std::this_thread::sleep_for(std::chrono::microseconds(restPause(random)));
            if (restingOf(device, 0).value_or(false)) ++rested;
            const Tap b = tap(audio, engine, watch, clickFile);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            fedAt.push_back(a.touched);
            restedAt.push_back(b.touched);
            if (a.toBuffer >= 0) fedBuffer.push_back(a.toBuffer);
            if (b.toBuffer >= 0) restedBuffer.push_back(b.toBuffer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<int16_t> recorded = recording.finish();
        endProcess(zeros);

        std::printf("output: %s\n", device->describe().c_str());
        if (restingOf(device, 0)) {
            std::printf("%d of %d taps after quiet woke a resting device\n", rested, taps);
        } else {
            std::printf("this build's device has no rest (fed all the time): the rested taps came 0.5-0.8 s into "
                        "quiet\n");
        }
        printFigures("tap to device buffer, fed", fedBuffer, "");
        printFigures("tap to device buffer, after a rest", restedBuffer, "");

        // Each tap's onset: the first onset within 150 ms of where the last matched fed tap's
        // offset (recording time minus wall time) puts it.
        const std::vector<size_t> found = onsets(recorded);
        std::vector<double> extra;
        size_t next = 0;
        std::optional<double> offset;  // s
        const Clock::time_point t0 = fedAt.front();
        auto wall = [t0](Clock::time_point t) { return ms(t - t0) / 1000.0; };
        auto match = [&](Clock::time_point t) -> std::optional<size_t> {
            while (next < found.size()) {
                const double at = static_cast<double>(found[next]) / kToneRate;
                if (!offset) return found[next++];
                const double off = at - wall(t) - *offset;
                if (off < -0.15) {
                    ++next;  // a stray onset
                    continue;
                }
                if (off > 0.15) return std::nullopt;
                return found[next++];
            }
            return std::nullopt;
        };
        int unmatched = 0;
        struct Pair {
            double fedWall, restedWall, fedHeard, restedHeard;  // s
        };
        std::vector<Pair> pairs;
        for (size_t p = 0; p < fedAt.size(); ++p) {
            const std::optional<size_t> a = match(fedAt[p]);
            if (a) offset = static_cast<double>(*a) / kToneRate - wall(fedAt[p]);
            const std::optional<size_t> b = match(restedAt[p]);
            if (!a || !b) {
                ++unmatched;
                continue;
            }
            pairs.push_back({wall(fedAt[p]), wall(restedAt[p]), static_cast<double>(*a) / kToneRate,
                             static_cast<double>(*b) / kToneRate});
        }
        std::printf("recorded %.1f s, %zu onsets for %d taps; %d pairs not matched\n",
                    static_cast<double>(recorded.size()) / kToneRate, found.size(), 2 * taps, unmatched);
        // The recording's pace against the wall clock (a server's sink keeps its own time), fitted
        // to the fed taps; a pair's recorded distance is taken at that pace. How far the fed taps
        // stray from the fit is the fed note's own jitter.
        double pace = 1;
        if (pairs.size() >= 2) {
            double mw = 0, mh = 0;
            for (const Pair& q : pairs) {
                mw += q.fedWall;
                mh += q.fedHeard;
            }
            mw /= static_cast<double>(pairs.size());
            mh /= static_cast<double>(pairs.size());
            double sww = 0, swh = 0;
            for (const Pair& q : pairs) {
                sww += (q.fedWall - mw) * (q.fedWall - mw);
                swh += (q.fedWall - mw) * (q.fedHeard - mh);
            }
            if (sww > 0) pace = swh / sww;
            double low = 0, high = 0;
            for (const Pair& q : pairs) {
                const double off = (q.fedHeard - mh - pace * (q.fedWall - mw)) * 1000.0;
                low = std::min(low, off);
                high = std::max(high, off);
            }
            std::printf("the recording ran %+.2f ms per wall second; fed taps heard within %+.2f..%+.2f ms of that "
                        "line\n",
                        (pace - 1) * 1000.0, low, high);
        }
        // A starved server or parec loses time from the recording (the onsets after the gap come
        // early): a pair whose next pair's fed tap is heard over 20 ms sooner, against the wall
        // clock, may hold such a gap and is set aside.
        int skipped = 0;
        for (size_t p = 0; p < pairs.size(); ++p) {
            const Pair& q = pairs[p];
            if (p + 1 < pairs.size()) {
                const Pair& n = pairs[p + 1];
                if ((n.fedHeard - q.fedHeard) / pace - (n.fedWall - q.fedWall) < -0.020) {
                    ++skipped;
                    continue;
                }
            }
            extra.push_back(((q.restedHeard - q.fedHeard) / pace - (q.restedWall - q.fedWall)) * 1000.0);
        }
        if (skipped) std::printf("%d pairs set aside: the recording lost time near them\n", skipped);
        if (extra.empty()) {
            std::fprintf(stderr, "no pair of taps was heard\n");
            status = 1;
        } else {
            std::printf("heard after a rest minus heard when fed, %zu pairs: min %.2f ms, median %.2f ms, max %.2f ms "
                        "(goal <= 0: no later than fed)\n",
                        extra.size(), *std::min_element(extra.begin(), extra.end()), percentile(extra, 0.5),
                        *std::max_element(extra.begin(), extra.end()));
        }
    }

    audio::KTSoundEngine::purgeSharedEngine();
    KTFileUtils::purgeFileUtils();
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
    if (driver == "disk") std::filesystem::remove(diskFile);
    return status;
}
