// Screen cost benchmark: what the game costs on screens left alone, for two builds side by side.
//
// Runs two Release builds of the game (this one and an earlier one) in turn on an X display of
// its own (Xvfb), puts each on a screen, leaves it alone and measures the CPU time of the
// whole process (all its threads, /proc/PID/stat) over the given seconds, and prints each
// build's share of one core per screen. The screens:
//   home       the home screen (a still grid of mode tiles)
//   more       the "More" screen (settings and links; a click on the home screen's "More" tile)
//   result     the result screen of a classic round lost at once (a light tile of its start row
//              clicked, then the popup's End Game)
//   round      a classic round started (its start tile clicked): its clock runs on every frame
//   scroll     the scrolling screen (`--scene scroll`), its text flung up and down once a second
//   particles  the particle screen (`--scene particles`)
// The window has the focus (xdotool gives it; there is no window manager).
//
// Build and run (from the repository root, in the benchmark folder build-bench, configured once
// as the README says: `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target tonvale bench_idle &&
//   ./build-bench/tools/bench_idle --new build-bench/game/tonvale --old OTHER/game/tonvale
//       [--seconds 20] [--display :N] [--screens home,more,...] [--shots DIR] [--sound DRIVER]
// Without --display, Xvfb takes a display number no server uses; a display given that another
// server already serves is refused. Needs Xvfb, xdotool and ImageMagick's `import` (it reads
// the tiles' colours before the clicks on a tile row, and saves a picture of each screen as
// measured for --shots). Each run gets fresh XDG folders under a temporary folder, made once
// for the benchmark and removed after it. The game's sound goes to SDL's "dummy" driver unless
// --sound names another (e.g. `--sound pulseaudio`, with PULSE_SERVER naming a server that
// takes anonymous clients, since HOME is the run's own).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A click in window coordinates as fractions of its width and height. On a tile row (`row`
// true), x is ignored: the click goes to the row's dark tile (`dark`) or to a light one.
struct Click {
    double x, y;
    bool row = false;
    bool dark = false;
    int waitMs = 300;  // after it
};

struct Screen {
    const char* name;
    std::vector<std::string> args;
    std::vector<Click> clicks;
    bool fling = false;  // while measured, the lower half is flung up and down, a fling a second
};

std::string g_display;  // empty: the one Xvfb takes
std::string g_root;
std::string g_sound = "dummy";  // SDL_AUDIODRIVER for the game

pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
    }
    return text;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// User and system time of the process and all its threads, in clock ticks.
long cpuTicks(pid_t pid) {
    const std::string stat = output("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        const size_t end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Fields after the name start at the state (field 3): utime is field 14, stime 15.
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

// Percent of one core the game took on the screen, or -1.
double measure(const std::string& binary, const Screen& screen, int seconds, const std::string& shot) {
    const std::string home = g_root + "/home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("DISPLAY", g_display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", g_sound.c_str(), 1);
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), screen.args.begin(), screen.args.end());
    const pid_t pid = spawn(argv, true);
    const std::string window =
        output("timeout 20 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -1");
    if (window.empty()) {
        stop(pid);
        return -1;
    }
    std::this_thread::sleep_for(5s);  // the first screen settles (a first start builds its programs)
    const std::string geometry = output("xdotool getwindowgeometry --shell " + window);
    int x = 0, y = 0, w = 0, h = 0;
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const size_t at = geometry.find(std::string("\n") + key);
        const int value = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 1 + std::strlen(key));
        if (key[0] == 'X') x = value;
        if (key[0] == 'Y') y = value;
        if (key[0] == 'W') w = value;
        if (key[0] == 'H') h = value;
    }
    output("xdotool windowfocus --sync " + window);
    for (const Click& click : screen.clicks) {
        int cx = x + static_cast<int>(click.x * w);
        const int cy = y + static_cast<int>(click.y * h);
        if (click.row) {
            // Each column, read above its label: the first one dark (or light) as asked.
            const int sy = cy - h / 20;
            for (int column = 0; column < 4; ++column) {
                const int px = x + (4 * column + 1) * w / 16;
                const std::string pixel = output("import -display " + g_display + " -window root -crop 1x1+" +
                                                 std::to_string(px) + "+" + std::to_string(sy) +
                                                 " -depth 8 txt:- 2>/dev/null | tail -1");
                const size_t hash = pixel.find('#');
                const long rgb = hash == std::string::npos ? 0 : std::strtol(pixel.c_str() + hash + 1, nullptr, 16);
                const bool dark = ((rgb >> 16) & 0xff) < 128;
                if (dark == click.dark) {
                    cx = px;
                    break;
                }
            }
        }
        output("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(click.waitMs));
    }
    std::this_thread::sleep_for(3s);  // the screen's entrance is over
    pid_t flinger = 0;
    if (screen.fling) {
        // Press, a quick drag, release: the content glides on and springs back at its ends.
        const std::string cx = std::to_string(x + w / 2);
        auto at = [&](double f) { return std::to_string(y + static_cast<int>(f * h)); };
        const std::string up = "xdotool mousemove " + cx + " " + at(0.9) + " mousedown 1 sleep 0.03 mousemove " + cx +
                               " " + at(0.8) + " sleep 0.03 mousemove " + cx + " " + at(0.65) + " mouseup 1";
        const std::string down = "xdotool mousemove " + cx + " " + at(0.6) + " mousedown 1 sleep 0.03 mousemove " +
                                 cx + " " + at(0.7) + " sleep 0.03 mousemove " + cx + " " + at(0.85) + " mouseup 1";
        flinger = spawn({"sh", "-c", "while :; do " + up + "; sleep 1; " + down + "; sleep 1; done"}, true);
    }
    const long before = cpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = cpuTicks(pid);
    if (flinger > 0) {
        kill(-flinger, SIGTERM);
        waitpid(flinger, nullptr, 0);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!shot.empty()) output("import -display " + g_display + " -window root '" + shot + "' 2>/dev/null");
    stop(pid);
    if (before < 0 || after < 0) return -1;
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

// Starts the benchmark's own Xvfb: on g_display when given (refused when a server serves it
// already), otherwise on the display number Xvfb finds free and reports, which g_display then
// names. The server's pid, or 0 after a message when it did not start.
pid_t startXvfb() {
    std::vector<std::string> args = {"Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    int report[2] = {-1, -1};
    if (!g_display.empty()) {
        const std::string socket = "/tmp/.X11-unix/X" + g_display.substr(1);
        if (access(socket.c_str(), F_OK) == 0) {
            std::fprintf(stderr, "bench_idle: display %s is served already\n", g_display.c_str());
            return 0;
        }
        args.insert(args.begin() + 1, g_display);
    } else {
        if (pipe(report) != 0) {
            std::perror("bench_idle: pipe");
            return 0;
        }
        args.insert(args.begin() + 1, {"-displayfd", std::to_string(report[1])});
    }
    const pid_t xvfb = spawn(args, true);
    std::string number;
    if (report[0] >= 0) {
        close(report[1]);
        // Xvfb writes the display number once it listens (or closes the pipe when it stops).
        pollfd ready{report[0], POLLIN, 0};
        char buf[32];
        while (number.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
            const ssize_t n = read(report[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(report[0]);
        if (number.find('\n') != std::string::npos) g_display = ":" + number.substr(0, number.find('\n'));
    } else {
        const std::string socket = "/tmp/.X11-unix/X" + g_display.substr(1);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0 && waitpid(xvfb, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        if (access(socket.c_str(), F_OK) == 0) number = g_display;
    }
    // The server that answers must be this one: it still lives.
    if (number.empty() || waitpid(xvfb, nullptr, WNOHANG) != 0) {
        std::fprintf(stderr, "bench_idle: Xvfb did not start%s%s\n", g_display.empty() ? "" : " on ",
                     g_display.c_str());
        stop(xvfb);
        return 0;
    }
    return xvfb;
}

}  // namespace

int main(int argc, char** argv) {
    std::string newBinary, oldBinary, shots, only;
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--new" && hasValue) {
            newBinary = argv[++i];
        } else if (a == "--old" && hasValue) {
            oldBinary = argv[++i];
        } else if (a == "--seconds" && hasValue) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--display" && hasValue) {
            g_display = argv[++i];
        } else if (a == "--shots" && hasValue) {
            shots = argv[++i];
        } else if (a == "--sound" && hasValue) {
            g_sound = argv[++i];
        } else if (a == "--screens" && hasValue) {
            only = "," + std::string(argv[++i]) + ",";
        } else {
            std::fprintf(stderr,
                         "usage: %s --new GAME --old GAME [--seconds N] [--display :N] [--screens a,b] [--shots DIR] [--sound DRIVER]\n",
                         argv[0]);
            return 2;
        }
    }
    if (newBinary.empty() || oldBinary.empty()) {
        std::fprintf(stderr, "bench_idle: give both games, --new and --old\n");
        return 2;
    }
    newBinary = std::filesystem::absolute(newBinary).string();
    oldBinary = std::filesystem::absolute(oldBinary).string();
    char folder[] = "/tmp/bench-idle-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_idle: mkdtemp");
        return 1;
    }
    g_root = folder;
    if (!shots.empty()) std::filesystem::create_directories(shots);

    const pid_t xvfb = startXvfb();
    if (xvfb <= 0) return 1;

    // The home screen's tiles: two columns of four rows over the whole window.
    const std::vector<Screen> screens = {
        {"home", {}, {}},
        {"more", {}, {{0.75, 0.875}}},
        // A classic round: the start row is the third of four; a light tile there ends it, and
        // the popup's End Game opens the result screen.
        {"result", {"--mode", "classic"}, {{0, 0.625, true, false, 2500}, {0.28, 0.62}}},
        // A classic round started: its clock runs on while nobody taps.
        {"round", {"--mode", "classic"}, {{0, 0.625, true, true}}},
        {"scroll", {"--scene", "scroll"}, {}, true},
        {"particles", {"--scene", "particles"}, {}},
    };
    std::printf("%-10s %14s %14s   (share of one core over %d s, the window focused, display %s)\n", "screen", "this build",
                "build before", seconds, g_display.c_str());
    int order = 0;
    for (const Screen& screen : screens) {
        if (!only.empty() && only.find("," + std::string(screen.name) + ",") == std::string::npos) continue;
        // The builds take turns going first.
        double cost[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int which = (k + order) % 2;
            const std::string shot =
                shots.empty() ? "" : shots + "/" + screen.name + (which == 0 ? "-new.png" : "-old.png");
            cost[which] = measure(which == 0 ? newBinary : oldBinary, screen, seconds, shot);
        }
        ++order;
        auto show = [](double v) {
            char text[32];
            if (v < 0) {
                std::snprintf(text, sizeof text, "failed");
            } else {
                std::snprintf(text, sizeof text, "%.1f %%", v);
            }
            return std::string(text);
        };
        std::printf("%-10s %14s %14s\n", screen.name, show(cost[0]).c_str(), show(cost[1]).c_str());
        std::fflush(stdout);
    }
    stop(xvfb);
    std::filesystem::remove_all(g_root);
    return 0;
}
