// Settings flush cost on the main thread: how long one flush holds its caller when the settings
// file is written on the caller's thread, against KTUserDefault::flush, which hands the write to
// the store's writer thread.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_settings
//   ./build-bench/tools/bench_settings [--flushes N] [--keys N] [--dir FOLDER]
// Defaults: 200 flushes of 300 settings (integers, floats, short texts and one 4 KiB text, about
// what the game keeps), in a fresh folder made in the current directory, so that the writes
// reach this disk rather than a memory-backed /tmp; FOLDER names another place (its disk is what
// is measured; made when not there yet, and removed again when the run leaves it empty). Each
// flush follows one changed value, and the next starts once the write before it has ended, as
// the game's flushes do (seconds apart).
//
// Rows, each with the main thread's wall time per flush (median, 90th percentile, worst):
// - "caller's thread": the cheapest correct durable write done where the flush is asked for:
//   the same property list printed with plain appends, written to a temporary file, fdatasync,
//   rename, fsync of the folder.
// - "writer thread": KTUserDefault::flush (a copy of the values and the hand-over; printing and
//   writing happen on the store's writer thread).
// - "writer thread, bursts": the same with ten flushes in a row (the writer turns what queues
//   behind a running write into one write).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/KTUserDefault.h"

using namespace kite;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Setting {
    enum Kind { Integer, Float, Text } kind;
    std::string key;
    int integer = 0;
    float real = 0;
    std::string text;
};

std::vector<Setting> makeSettings(int count) {
    std::vector<Setting> settings;
    for (int i = 0; i < count; ++i) {
        Setting s;
        s.kind = static_cast<Setting::Kind>(i % 3);
        s.key = "setting_" + std::to_string(i);
        s.integer = i * 37;
        s.real = static_cast<float>(i) * 0.25f;
        s.text = "song state " + std::to_string(i);
        settings.push_back(s);
    }
    if (!settings.empty()) {
        settings.back().kind = Setting::Text;
        settings.back().text.assign(4096, 'j');  // the ad settings' JSON
    }
    return settings;
}

void appendEscaped(std::string* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            default: *out += c;
        }
    }
}

std::string plistText(const std::vector<Setting>& settings) {
    std::string out =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n    <dict>\n";
    char number[32];
    for (const Setting& s : settings) {
        out += "        <key>";
        appendEscaped(&out, s.key);
        out += "</key>\n        ";
        switch (s.kind) {
            case Setting::Integer:
                std::snprintf(number, sizeof number, "<integer>%d</integer>\n", s.integer);
                out += number;
                break;
            case Setting::Float:
                std::snprintf(number, sizeof number, "<real>%.9g</real>\n", static_cast<double>(s.real));
                out += number;
                break;
            case Setting::Text:
                out += "<string>";
                appendEscaped(&out, s.text);
                out += "</string>\n";
                break;
        }
    }
    out += "    </dict>\n</plist>\n";
    return out;
}

bool durableWrite(const std::string& folder, const std::string& path, const std::string& contents) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const bool synced = fdatasync(fd) == 0;
    if (close(fd) != 0 || !synced || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool dirSynced = fsync(dir) == 0;
    close(dir);
    return dirSynced;
}

void store(KTUserDefault* defaults, const Setting& s) {
    switch (s.kind) {
        case Setting::Integer: defaults->setIntegerForKey(s.key.c_str(), s.integer); break;
        case Setting::Float: defaults->setFloatForKey(s.key.c_str(), s.real); break;
        case Setting::Text: defaults->setStringForKey(s.key.c_str(), s.text); break;
    }
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void printRow(const char* name, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("%-24s %10.1f %10.1f %10.1f %8zu\n", name, median, p90, times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    int flushes = 200;
    int keys = 300;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(argv[i], "--flushes") == 0 && value) {
            flushes = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--keys") == 0 && value) {
            keys = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--dir") == 0 && value) {
            dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--flushes N] [--keys N] [--dir FOLDER]\n", argv[0]);
            return 2;
        }
    }
    if (flushes < 1 || keys < 1) {
        std::fprintf(stderr, "%s: --flushes and --keys take a number above 0\n", argv[0]);
        return 2;
    }
    // A FOLDER not there yet is made (with its parents), and goes again at the end when the run
    // left it empty.
    std::vector<fs::path> made;
    if (!dir.empty()) {
        std::error_code error;
        for (fs::path at = fs::absolute(dir, error); !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
            made.push_back(at);
            if (at == at.parent_path()) break;
        }
        fs::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", argv[0], dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    std::string pattern = (dir.empty() ? fs::current_path() : fs::path(dir)).string() + "/bench_settings.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::fprintf(stderr, "%s: cannot make a folder like %s: %s\n", argv[0], pattern.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string root = pattern;
    fs::create_directories(root + "/reference");
    fs::create_directories(root + "/data/tonvale");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    std::printf("%d flushes of %d settings in %s\n", flushes, keys, root.c_str());

    std::vector<Setting> settings = makeSettings(keys);
    int failures = 0;

    // The caller's thread.
    std::vector<double> caller;
    const std::string referencePath = root + "/reference/UserDefaults.plist";
    for (int i = 0; i < flushes; ++i) {
        settings[0].integer = i;
        const Clock::time_point start = Clock::now();
        failures += !durableWrite(root + "/reference", referencePath, plistText(settings));
        caller.push_back(micros(Clock::now() - start));
    }

    // The store's writer thread.
    KTUserDefault* defaults = KTUserDefault::sharedUserDefault();
    for (const Setting& s : settings) store(defaults, s);
    failures += !defaults->flushAndWait();
    std::vector<double> writer;
    for (int i = 0; i < flushes; ++i) {
        defaults->setIntegerForKey(settings[0].key.c_str(), i);
        const Clock::time_point start = Clock::now();
        failures += !defaults->flush();
        writer.push_back(micros(Clock::now() - start));
        defaults->waitForWrites();
        failures += defaults->hasUnsavedChanges();
    }
    std::vector<double> bursts;
    for (int i = 0; i < flushes; ++i) {
        defaults->setIntegerForKey(settings[0].key.c_str(), -i);
        const Clock::time_point start = Clock::now();
        failures += !defaults->flush();
        bursts.push_back(micros(Clock::now() - start));
        if (i % 10 == 9) defaults->waitForWrites();
    }
    failures += !defaults->flushAndWait();
    KTUserDefault::purgeSharedUserDefault();

    std::printf("%-24s %10s %10s %10s %8s\n", "main thread per flush", "median us", "p90 us", "worst us", "flushes");
    printRow("caller's thread", caller);
    printRow("writer thread", writer);
    printRow("writer thread, bursts", bursts);
    std::printf("file: %zu bytes\n", static_cast<size_t>(fs::file_size(referencePath)));

    std::error_code ignored;
    fs::remove_all(root, ignored);
    for (const fs::path& folder : made) fs::remove(folder, ignored);  // only an empty one goes
    if (failures) std::fprintf(stderr, "%d writes failed\n", failures);
    return failures ? 1 : 0;
}
