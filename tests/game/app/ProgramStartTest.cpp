#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"
#include "support/SlowLink.h"

using namespace kite;

namespace {

class ProgramStartTest : public test::FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        setVariable("KITE_RES_DIR", KITE_TEST_RES_DIR);
        setVariable("SDL_VIDEODRIVER", "offscreen");
        setVariable("SDL_AUDIODRIVER", "dummy");
    }

    // Starts `program` (the game) for 10 frames, after `prepare` ran in its process (a status
    // other than 0 ends it there with that status), its standard error going to the file "said" in
    // the test folder; answers its exit status, or 128 + the signal that ended it, or -1 when it had
    // not ended after a minute (it is killed then).
    int run(const std::string& program, const std::function<int()>& prepare) const {
        const std::string said = path("said");
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(122);
            close(fd);
            if (const int status = prepare()) _exit(status);
            execl(program.c_str(), program.c_str(), "--frames", "10", static_cast<char*>(nullptr));
            _exit(121);
        }
        if (child < 0) return -2;
        return kite_test::waitForChild(child);
    }

    // Starts the game for 10 frames with the standard descriptors in `closed` (bits 0-2) closed and
    // at most `fileSize` bytes to a file (0: no limit); answers as run does.
    int play(int closed, rlim_t fileSize) const {
        return run(KITE_TONVALE, [&] {
            const rlimit limit{fileSize, fileSize};
            if (fileSize && setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
            for (int fd = 0; fd < 3; ++fd) {
                if (closed & (1 << fd)) close(fd);
            }
            return 0;
        });
    }

    // A copy of the game and its resources in the test folder, which any user may read and run,
    // for a user who may not reach the build (a checkout in a folder only its owner enters, as
    // root's home). A file any user may read (and run) already is linked where the file system
    // allows. Answers the copy's path, or empty text (`why` says why).
    std::string gameCopy(std::string* why) const {
        const auto share = [&](const std::string& from, const std::string& to) {
            struct stat info {};
            if (stat(from.c_str(), &info) != 0) return false;
            const mode_t mode = S_ISDIR(info.st_mode) || (info.st_mode & S_IXUSR) ? 0755 : 0644;
            if (S_ISDIR(info.st_mode)) return mkdir(to.c_str(), mode) == 0 && chmod(to.c_str(), mode) == 0;
            if ((info.st_mode & mode) == mode && link(from.c_str(), to.c_str()) == 0) return true;
            std::error_code error;
            return std::filesystem::copy_file(from, to, error) && chmod(to.c_str(), mode) == 0;
        };
        const std::string resources = KITE_TEST_RES_DIR;
        bool shared = mkdir(path("game").c_str(), 0755) == 0 && chmod(path("game").c_str(), 0755) == 0 &&
                      share(KITE_TONVALE, path("game/tonvale")) && share(resources, path("game/res"));
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(resources, error);
             shared && !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            shared = share(entry->path().string(), path("game/res/") + entry->path().lexically_relative(resources).string());
        }
        if (!shared || error) {
            *why = "cannot copy the game into " + path("game");
            return std::string();
        }
        return path("game/tonvale");
    }

    // The files under the test folder that hold a log line.
    std::string filesWithLogLines() const {
        std::string found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, error)) {
            if (entry.is_regular_file() && test::readFile(entry.path()).find("Kite: ") != std::string::npos) {
                found += entry.path().string() + " ";
            }
        }
        return found;
    }
};

// A launcher or a service may start the game with its standard streams closed or under a limit on
// the size of files: it plays its frames and ends as usual, and its log lands in no file it opens.
// Under the limit the driver's shader cache cannot be written in full and is left aside.
TEST_F(ProgramStartTest, TheGamePlaysWithClosedStandardStreamsAndUnderAFileSizeLimit) {
    const struct {
        int closed;
        rlim_t fileSize;
    } cases[] = {
        {0b111, 0},
        {0b000, 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.closed) + " closed, limit " + std::to_string(c.fileSize));
        std::filesystem::remove_all(path("data"));
        std::filesystem::remove_all(path("cache"));
        EXPECT_EQ(play(c.closed, c.fileSize), 0);
        EXPECT_EQ(filesWithLogLines(), "");
    }
}

// With one process allowed no thread can start: the game plays without the threads it would start
// (the GL driver draws on the game's thread, the sound stays silent, the settings are written on the
// game's thread) and ends as usual instead of waiting in the driver for threads that never started.
TEST_F(ProgramStartTest, TheGamePlaysAndEndsWhenNoThreadCanStart) {
    std::error_code error;
    std::filesystem::create_directories(path("data"));
    std::filesystem::create_directories(path("cache"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root, error)) {
        if (chown(entry.path().c_str(), 65534, 65534) != 0) break;
    }
    if (getuid() == 0 && chown(m_root.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the folder away";
    // The build may lie where that user cannot reach it: the user runs a copy.
    std::string why;
    const std::string game = gameCopy(&why);
    if (game.empty()) GTEST_SKIP() << why;
    const std::string resources = path("game/res");
    const int status = run(game, [&] {
        // As root, only after giving up root, which the kernel does not hold to the limit.
        if (!kite_test::limitProcesses(1)) return 77;
        unsetenv("LP_NUM_THREADS");                   // what the tests set: the driver's own choice
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak check needs a thread of its own
        setenv("KITE_RES_DIR", resources.c_str(), 1);
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no way here to keep a process from starting threads";
    EXPECT_EQ(status, 0) << test::readFile(path("said"));
}

// A start that cannot succeed says why on stderr, naming what is missing, and ends with status 1
// (not with a black window, nor with a wrong cause).
TEST_F(ProgramStartTest, AStartThatCannotSucceedSaysWhatIsMissing) {
    // A display number no server answers on here.
    const std::string sockets = test::readFile("/proc/net/unix");
    int free = 990;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free)) ||
           sockets.find("/tmp/.X11-unix/X" + std::to_string(free) + "\n") != std::string::npos) {
        ++free;
    }
    const std::string display = ":" + std::to_string(free);
    const std::string missing = path("missing\nres");
    // The game alone, as a package that left its resources out would install it.
    std::filesystem::create_directories(path("bare"));
    std::error_code error;
    if (link(KITE_TONVALE, path("bare/tonvale").c_str()) != 0) {
        ASSERT_TRUE(std::filesystem::copy_file(KITE_TONVALE, path("bare/tonvale"), error)) << error.message();
        chmod(path("bare/tonvale").c_str(), 0755);
    }
    const std::string named = "; KITE_RES_DIR names it, and must name the game's res folder";
    const std::string res = KITE_TEST_RES_DIR;
    // Display servers that take the connection and never answer (a frozen server, a dead forwarded
    // display): X on a port of 127.0.0.1, Wayland on a socket named by its path.
    const int silentX = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof loopback;
    ASSERT_EQ(bind(silentX, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(silentX, 4), 0);
    ASSERT_EQ(getsockname(silentX, reinterpret_cast<sockaddr*>(&loopback), &length), 0);
    const std::string silentDisplay = "127.0.0.1:" + std::to_string(ntohs(loopback.sin_port) - 6000);
    const std::string silentWayland = path("wayland-silent");
    const int silentWaylandSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(silentWayland.size(), sizeof address.sun_path);
    silentWayland.copy(address.sun_path, silentWayland.size());
    ASSERT_EQ(bind(silentWaylandSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silentWaylandSocket, 4), 0);
    const auto noDisplayVariables = [] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
    };
    const struct {
        const char* what;
        std::function<void()> set;
        std::string said;
        std::string program = KITE_TONVALE;
    } cases[] = {
        {"no resource folder", [&] { setenv("KITE_RES_DIR", missing.c_str(), 1); },
         "the game's resource folder " + path("missing\\x0ares/") + " cannot be read: No such file or directory" + named},
        {"no resource folder beside the game", [] { unsetenv("KITE_RES_DIR"); },
         "the game's resource folder " + path("bare/res/") +
             " cannot be read: No such file or directory; KITE_RES_DIR may name the game's res folder",
         path("bare/tonvale")},
        // A folder that is there but not the game's, or without its files: a window of one colour.
        {"an empty resource folder", [&] { setenv("KITE_RES_DIR", path("res").c_str(), 1); },
         "the game's resource folder " + path("res/") + " has no textures/whiteBlock.png" + named},
        {"the folder above the resources", [&] { setenv("KITE_RES_DIR", (res + "/..").c_str(), 1); },
         "the game's resource folder " + res + "/../ has no textures/whiteBlock.png" + named},
        {"a folder of the resources", [&] { setenv("KITE_RES_DIR", (res + "/textures").c_str(), 1); },
         "the game's resource folder " + res + "/textures/ has no textures/whiteBlock.png" + named},
        {"no display server on DISPLAY",
         [&] {
             unsetenv("SDL_VIDEODRIVER");
             unsetenv("WAYLAND_DISPLAY");
             setenv("DISPLAY", display.c_str(), 1);
         },
         "no display available (cannot connect to the display " + display + ")"},
        {"an X display that never answers",
         [&] {
             noDisplayVariables();
             setenv("DISPLAY", silentDisplay.c_str(), 1);
         },
         "no display available (the display " + silentDisplay + " did not answer within 5 seconds)"},
        {"a Wayland display that never answers",
         [&] {
             noDisplayVariables();
             setenv("WAYLAND_DISPLAY", silentWayland.c_str(), 1);
         },
         "no display available (the Wayland display " + silentWayland + " did not answer within 5 seconds)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = run(c.program, [&] {
            c.set();
            return 0;
        });
        const std::string said = test::readFile(path("said"));
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find("Tonvale cannot start: " + c.said), std::string::npos) << said;
    }
    close(silentX);
    close(silentWaylandSocket);
}

// An Xvfb of the test's own, as a kiosk or a script starts one: no window manager, no client, and
// its default reset when its last client goes; not started where Xvfb is missing or does not start.
class OwnXServer {
public:
    OwnXServer() {
        if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) return;
        const std::string sockets = test::readFile("/proc/net/unix");
        int number = 970;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
               sockets.find("/tmp/.X11-unix/X" + std::to_string(number) + "\n") != std::string::npos) {
            ++number;
        }
        m_socket = "/tmp/.X11-unix/X" + std::to_string(number);
        std::fflush(stdout);
        m_pid = fork();
        if (m_pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string display = ":" + std::to_string(number);
            execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "800x900x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_pid > 0 && !std::filesystem::exists(m_socket) && std::chrono::steady_clock::now() < end &&
               waitpid(m_pid, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~OwnXServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool started() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    const std::string& socketPath() const { return m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

// The game on an X display reached through `link` (the display 127.0.0.1:port - 6000).
std::function<int()> onDisplayOf(const kite_test::SlowLink& link) {
    const std::string display = "127.0.0.1:" + std::to_string(link.port() - 6000);
    return [display] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display.c_str(), 1);
        return 0;
    };
}

// A display far away, answering every request but each answer 80 ms late (the video's start then
// takes longer than the 5 s a silent display gets): the game waits for it, opens its window there
// and plays. The display is an Xvfb of the test's own, reached through a slow link.
TEST_F(ProgramStartTest, AFarDisplayThatAnswersIsWaitedFor) {
    const OwnXServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb here, or it does not start";
    kite_test::SlowLink link(server.socketPath(), std::chrono::milliseconds(80));
    ASSERT_GT(link.port(), 6000);
    EXPECT_EQ(run(KITE_TONVALE, onDisplayOf(link)), 0) << test::readFile(path("said"));
}

// A bare X server that reads each new connection's start a second late (a busy or slowed server):
// while the game's own connection waits there, no connection of the game's has gone from the server
// (the server would reset, cutting the game's connection: "cannot start"). Such a cut needs the
// game's connection to come after another of the game's: a few starts, each of which must play.
TEST_F(ProgramStartTest, ABareDisplayServerKeepsTheStartsConnection) {
    const OwnXServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb here, or it does not start";
    kite_test::SlowLink link(server.socketPath(), std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
    ASSERT_GT(link.port(), 6000);
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_EQ(run(KITE_TONVALE, onDisplayOf(link)), 0) << test::readFile(path("said"));
    }
}

// A display that answers the start of the game's connection and then falls silent while the game
// starts on it (the link holds the X request named and all after it): the start is refused within
// the silence's bound as a display silent from the first is, and the data folder is free for the
// next start.
TEST_F(ProgramStartTest, ADisplayFallingSilentDuringTheStartIsRefused) {
    const OwnXServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb here, or it does not start";
    const struct {
        const char* when;
        int request;
    } cases[] = {
        {"as the window is made (CreateWindow)", 1},
        {"as the window is shown, before its context and first frame (MapWindow)", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        kite_test::SlowLink link(server.socketPath(), std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                 c.request);
        ASSERT_GT(link.port(), 6000);
        const std::string display = "127.0.0.1:" + std::to_string(link.port() - 6000);
        const int status = run(KITE_TONVALE, onDisplayOf(link));
        const std::string said = test::readFile(path("said"));
        EXPECT_TRUE(link.frozen()) << said;
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find("Tonvale cannot start: no display available (the display " + display +
                            " did not answer within 5 seconds)"),
                  std::string::npos)
            << said;
        EXPECT_EQ(play(0, 0), 0) << test::readFile(path("said"));
    }
}

// A launcher that reads the game's output only at the end (its pipe full from the start): the game
// draws its frames all the same, and SIGTERM ends it as closing the window does.
TEST_F(ProgramStartTest, AnOutputNobodyReadsHoldsNeitherTheFramesNorTheQuit) {
    int output[2], presented[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(presented), 0);
    const int flags = fcntl(output[1], F_GETFL);
    ASSERT_EQ(fcntl(output[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string block(4096, '.');
    while (write(output[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(fcntl(output[1], F_SETFL, flags), 0);
    const std::string said = path("said");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0) _exit(122);
        close(output[0]);
        close(presented[0]);
        setenv("KITE_FIRST_PRESENT_FD", std::to_string(presented[1]).c_str(), 1);
        execl(KITE_TONVALE, KITE_TONVALE, static_cast<char*>(nullptr));
        _exit(121);
    }
    close(output[1]);
    close(presented[1]);
    EXPECT_TRUE(kite_test::readByte(presented[0])) << "no frame drawn: " << test::readFile(said);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    EXPECT_EQ(kite_test::waitForChild(child), 0) << test::readFile(said);
    close(output[0]);
    close(presented[0]);
}

// A GL driver that cannot start on an X display (GALLIUM_DRIVER naming none there is) makes the
// display server refuse its request: the start says so and which variable chose the driver, rather
// than ending in Xlib's own report of the error.
TEST_F(ProgramStartTest, AGLDriverThatCannotStartOnTheDisplayIsNamed) {
    const char* display = std::getenv("DISPLAY");
    const std::string number = display && display[0] == ':' ? std::string(display + 1) : std::string();
    if (number.empty() || !std::filesystem::exists("/tmp/.X11-unix/X" + number.substr(0, number.find('.')))) {
        GTEST_SKIP() << "no X display here (DISPLAY names none on this machine)";
    }
    const int status = run(KITE_TONVALE, [] {
        unsetenv("SDL_VIDEODRIVER");
        setenv("GALLIUM_DRIVER", "nonsense", 1);
        return 0;
    });
    const std::string said = test::readFile(path("said"));
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("Tonvale cannot start: "), std::string::npos) << said;
    EXPECT_NE(said.find("the GL driver is chosen by GALLIUM_DRIVER=nonsense)"), std::string::npos) << said;
    EXPECT_EQ(said.find("X Error of failed request"), std::string::npos) << said;
}

}  // namespace
