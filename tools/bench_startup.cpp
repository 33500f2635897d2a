// Start-up benchmark: runs a command N times, taking turns with a minimal reference program
// (tools/startup_reference: opens the window the game opens with its GLES 2 context, clears,
// presents once and exits), and prints for each the median and spread of
//   - wall time from just before exec to the first present,
//   - the process's CPU time (all its threads) at the first present,
//   - its peak resident set at the first present,
// and the ratios game / reference (the peak resident set as a difference).
//
// The first present is reported by the program itself: KTSDLWindow writes one line to the
// file descriptor named by KITE_FIRST_PRESENT_FD at its first swap (see KTSDLWindow.cpp), so
// any program of the engine can be measured.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target tonvale startup_reference bench_startup &&
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./build-bench/tools/bench_startup [--runs N]
//       [--reference PROGRAM] [--verbose] [-- COMMAND ARGS...]
// Defaults: 5 runs each after one warm-up pair (not counted); COMMAND is the game of the
// same build, `game/tonvale --frames 1`. Every run gets the same fresh XDG data and cache
// folders (made for this run of the benchmark, before the warm-up, as a player's are, and
// removed after), so the game starts as it does for a player from the second launch on
// (its saved programs and Mesa's shader cache in place; both depend on the number of CPUs
// the process may use, so a run under another taskset compiles again). The two programs
// take turns in both orders (game first in one pair, the reference first in the next), so
// neither always runs right after the other's exit. The programs' output goes to /dev/null unless --verbose.

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kReportTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 30000;

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    double rssMb = 0;
};

struct Stats {
    double median = 0, low = 0, high = 0;
};

Stats statsOf(std::vector<double> values) {
    Stats s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    s.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
    s.low = values.front();
    s.high = values.back();
    return s;
}

long long monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string ownFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string text(path);
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Waits for the child to end, at most `timeoutMs`; then kills it. Its exit status, or -1.
int reap(pid_t pid, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (waited >= timeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
}

// Runs the command once; false (with a message) when it never presented a frame.
bool runOnce(const std::vector<std::string>& command, bool verbose, Run* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("bench_startup: pipe");
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const long long start = monotonicNs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_startup: fork");
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The write end stays open across exec under a fixed number.
        const int reportFd = 3;
        if (fds[1] != reportFd) {
            dup2(fds[1], reportFd);
        } else {
            fcntl(reportFd, F_SETFD, 0);
        }
        setenv("KITE_FIRST_PRESENT_FD", "3", 1);
        if (!verbose) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);

    std::string line;
    pollfd poller{fds[0], POLLIN, 0};
    const long long deadline = start + static_cast<long long>(kReportTimeoutMs) * 1000000LL;
    while (line.find('\n') == std::string::npos) {
        const int left = static_cast<int>((deadline - monotonicNs()) / 1000000LL);
        if (left <= 0 || poll(&poller, 1, left) <= 0) break;
        char buffer[256];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    const int status = reap(pid, line.empty() ? 0 : kExitTimeoutMs);

    long long presentNs = 0, cpuNs = 0;
    long rssKb = 0;
    if (std::sscanf(line.c_str(), "present %lld %lld %ld", &presentNs, &cpuNs, &rssKb) != 3) {
        std::fprintf(stderr, "bench_startup: %s presented no frame (exit status %d)\n", command[0].c_str(), status);
        return false;
    }
    if (status != 0) std::fprintf(stderr, "bench_startup: %s exited with status %d\n", command[0].c_str(), status);
    out->wallMs = static_cast<double>(presentNs - start) / 1e6;
    out->cpuMs = static_cast<double>(cpuNs) / 1e6;
    out->rssMb = static_cast<double>(rssKb) / 1024.0;
    return true;
}

void printRow(const char* name, const std::vector<Run>& runs) {
    std::vector<double> wall, cpu, rss;
    for (const Run& r : runs) {
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        rss.push_back(r.rssMb);
    }
    const Stats w = statsOf(wall), c = statsOf(cpu), m = statsOf(rss);
    std::printf("%-10s %8.1f (%6.1f-%6.1f) %8.1f (%6.1f-%6.1f) %8.1f (%6.1f-%6.1f)\n", name, w.median, w.low, w.high,
                c.median, c.low, c.high, m.median, m.low, m.high);
}

double medianOf(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(r.*field);
    return statsOf(values).median;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return std::remove(path); }

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool verbose = false;
    const std::string folder = ownFolder();
    std::string reference = folder + "/startup_reference";
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--reference" && i + 1 < argc) {
            reference = argv[++i];
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) command.push_back(argv[i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--reference PROGRAM] [--verbose] [-- COMMAND ARGS...]\n"
                         "  (default command: %s/../game/tonvale --frames 1)\n",
                         argv[0], folder.c_str());
            return 2;
        }
    }
    if (runs < 1) runs = 1;
    if (command.empty()) command = {folder + "/../game/tonvale", "--frames", "1"};
    for (const std::string* program : {&command[0], &reference}) {
        if (access(program->c_str(), X_OK) != 0) {
            std::fprintf(stderr, "bench_startup: cannot run %s\n", program->c_str());
            return 2;
        }
    }

    char home[] = "/tmp/bench_startup.XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    for (const char* kind : {"DATA", "CACHE"}) {
        const std::string folder = std::string(home) + (kind[0] == 'D' ? "/data" : "/cache");
        if (mkdir(folder.c_str(), 0700) != 0) {
            std::perror("bench_startup: mkdir");
            return 1;
        }
        setenv((std::string("XDG_") + kind + "_HOME").c_str(), folder.c_str(), 1);
    }

    std::vector<Run> game, ref;
    bool ok = true;
    for (int round = -1; round < runs && ok; ++round) {
        Run g, r;
        if (round % 2 == 0) {
            ok = runOnce(command, verbose, &g) && runOnce({reference}, verbose, &r);
        } else {
            ok = runOnce({reference}, verbose, &r) && runOnce(command, verbose, &g);
        }
        if (ok && round >= 0) {
            game.push_back(g);
            ref.push_back(r);
        }
    }
    nftw(home, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (!ok) return 1;

    std::printf("exec to first present, %d runs each, taking turns in both orders (after one warm-up pair)\n", runs);
    std::printf("%-10s %-24s %-24s %-24s\n", "program", "wall ms median (min-max)", "cpu ms median (min-max)",
                "peak RSS MB median (min-max)");
    printRow("game", game);
    printRow("reference", ref);
    std::printf("game / reference: wall %.2fx, cpu %.2fx, peak RSS %+.1f MB\n",
                medianOf(game, &Run::wallMs) / medianOf(ref, &Run::wallMs),
                medianOf(game, &Run::cpuMs) / medianOf(ref, &Run::cpuMs),
                medianOf(game, &Run::rssMb) - medianOf(ref, &Run::rssMb));
    return 0;
}
