// Sound file cost: how long each file takes to decode (or to be refused), and how much memory
// the decoding takes beyond what the program held before it.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_sound_files
//   ./build-bench/tools/bench_sound_files [--rate N] [--runs N] <file or folder>...
// Defaults: the mixer's 44100 Hz, 5 runs per file. Every file is decoded as the game decodes its
// sounds (one decoder kept from file to file, FFmpeg loaded beforehand by a first tiny file).
// Per file it prints the median and the worst wall time, the peak resident memory added by
// the decoding (the process's high-water mark reset before each file), the decoder's largest
// work buffer, and the result. Goal: at most 100 ms and 64 MiB over the file's own size.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/KTSoundDecoder.h"

using namespace kite;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The process's resident high-water mark, in KiB (VmHWM).
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Starts the high-water mark afresh from the present resident size.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// A 0.1 s mono WAV, decoded first so that loading FFmpeg is not counted.
std::string warmUpFile() {
    const std::string path = (fs::temp_directory_path() / ("bench_sound_files." + std::to_string(getpid()) + ".wav")).string();
    const uint32_t frames = 4410, bytes = frames * 2;
    std::string h = "RIFF";
    auto le32 = [&h](uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i))); };
    auto le16 = [&h](uint16_t v) { h.push_back(static_cast<char>(v)); h.push_back(static_cast<char>(v >> 8)); };
    le32(36 + bytes);
    h += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(44100);
    le32(88200);
    le16(2);
    le16(16);
    h += "data";
    le32(bytes);
    h.append(bytes, '\0');
    std::ofstream(path, std::ios::binary) << h;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 44100;
    int runs = 5;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else if (fs::is_regular_file(argv[i])) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "bench_sound_files: \"%s\" is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--rate N] [--runs N] <file or folder>...\n", argv[0]);
        return 2;
    }
    std::sort(files.begin(), files.end());

    KTSoundDecoder decoder;
    {
        const std::string warm = warmUpFile();
        KTSoundPCM pcm;
        std::string error;
        const bool ok = decoder.decode(warm, rate, &pcm, &error);
        std::remove(warm.c_str());
        if (!ok) {
            std::fprintf(stderr, "bench_sound_files: the warm-up file does not decode: %s\n", error.c_str());
            return 1;
        }
    }

    std::printf("%-40s %9s %9s %9s %10s %12s  %s\n", "file", "bytes", "median ms", "worst ms", "peak MiB",
                "work samples", "result");
    bool allWithin = true;
    for (const fs::path& file : files) {
        const auto bytes = static_cast<double>(fs::file_size(file));
        std::vector<double> ms;
        long added = 0;
        size_t work = 0;
        std::string result;
        for (int run = 0; run < runs; ++run) {
            KTSoundPCM pcm;
            std::string error;
            const bool reset = resetPeakResident();
            const long before = peakResidentKiB();
            const auto start = Clock::now();
            const bool ok = decoder.decode(file.string(), rate, &pcm, &error);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (reset) added = std::max(added, peakResidentKiB() - before);
            work = std::max(work, decoder.peakSamples());
            result = ok ? "decoded, " + std::to_string(pcm.frames()) + " frames of " + std::to_string(pcm.channels) +
                              " channel(s)"
                        : "refused: " + error;
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2], worst = ms.back();
        const double mib = static_cast<double>(added) / 1024.0;
        const bool within = worst <= 100.0 && mib <= 64.0 + bytes / (1024.0 * 1024.0);
        allWithin = allWithin && within;
        std::printf("%-40s %9.0f %9.2f %9.2f %10.2f %12zu  %s%s\n", file.filename().c_str(), bytes, median, worst, mib,
                    work, result.c_str(), within ? "" : "  [over the goal]");
    }
    std::printf("%s\n", allWithin ? "every file within 100 ms and 64 MiB over its size"
                                  : "some files over 100 ms or 64 MiB over their size");
    return allWithin ? 0 : 1;
}
