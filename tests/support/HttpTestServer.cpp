/*
 * Runs a Python HTTP server as a child process and steps the engine's frames while transfers go
 * on. Test and server talk through files in a temporary folder: script.json holds the actions,
 * log.jsonl the requests, and an empty file per name releases held ones. The port comes back once,
 * as the first line of the child's standard output. start() needs the folder and script that the
 * constructor makes, and base() is useful only after start() returned true. HttpTest lets the
 * workers finish before it stops the server and checks for leaks.
 */
#include "support/HttpTestServer.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "extensions/ZHttpRequest.h"
#include "base/KTAutoreleasePool.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

extern char** environ;

namespace kite::test {

namespace {
// mkdtemp writes the chosen name over the X's in place, so pattern is the real path afterwards;
// the result is empty when no folder could be made.
std::string makeTempFolder(const char* what) {
    std::string pattern = std::string("/tmp/kite-") + what + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

std::string sourceFile(const char* name) { return std::string(KITE_TEST_SUPPORT_DIR) + "/" + name; }
}  // namespace

const std::string& testCertificateFolder() {
    // The static's initializer runs once per process, at first use, so later callers share the
    // same certificates. A failing script only prints a message, and the path is returned all the
    // same.
    static const std::string folder = [] {
        const std::string dir = makeTempFolder("certs");
        const std::string command = "bash '" + sourceFile("make_test_certs.sh") + "' '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "test certificates not made\n");
        return dir;
    }();
    return folder;
}

// The script file exists, as an empty object, before any start() hands its path to the server.
HttpTestServer::HttpTestServer() : m_folder(makeTempFolder("http")) { writeScript(); }

HttpTestServer::~HttpTestServer() {
    stop();
    std::system(("rm -rf '" + m_folder + "'").c_str());
}

bool HttpTestServer::start(const std::string& certificate) {
    // Makes start() usable as a restart: an earlier child is ended first, while the scripted
    // actions and the folder stay.
    stop();
    m_tls = !certificate.empty();
    const std::string server = sourceFile("http_test_server.py");
    const std::string scriptPath = m_folder + "/script.json";
    const std::string logPath = m_folder + "/log.jsonl";
    std::vector<std::string> args = {"python3", server, scriptPath, logPath};
    if (m_tls) {
        const std::string& certs = testCertificateFolder();
        args.push_back(certs + "/" + certificate + ".pem");
        args.push_back(certs + "/" + certificate + ".key");
    }
    // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // null ends the list, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both pipe ends close by themselves in the child; only the copy made on descriptor 1 lacks
    // the close-on-exec flag and survives.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int rc = posix_spawnp(&m_pid, access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report end of file when the child
    // dies early and the loop would wait out its 10 seconds.
    close(out[1]);
    if (rc != 0) {
        // After a failed spawn the pid's value is unspecified, and stop() must not signal it.
        m_pid = -1;
        close(out[0]);
        return false;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The line may arrive in pieces, so text is gathered up to the newline. Each poll waits at
    // most 100 ms, which keeps the deadline checked.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // atoi gives 0 for missing or non-numeric text, so a child that died or stayed silent counts
    // as a failed start.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        stop();
        return false;
    }
    extension::ZHttpRequest::setConnectTo("::127.0.0.1:" + std::to_string(m_port));
    return true;
}

void HttpTestServer::stop() {
    // Only a real child is signalled: kill with -1 would reach every process the user may signal.
    // waitpid then reaps the child, so none is left as a zombie.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    m_port = 0;
}

std::string HttpTestServer::base() const {
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port);
}

void HttpTestServer::script(const std::string& path, const std::string& action) {
    m_actions[path] = action;
    writeScript();
}

// Writes all actions again as one JSON object. Paths are quoted and escaped by cJSON, but actions
// are pasted in as they are and must be valid JSON: "/a" with {} gives {"/a":{}}.
void HttpTestServer::writeScript() {
    std::string text = "{";
    bool first = true;
    for (const auto& entry : m_actions) {
        if (!first) text += ",";
        first = false;
        cJSON* key = cJSON_CreateString(entry.first.c_str());
        char* quoted = cJSON_PrintUnformatted(key);
        text += quoted;
        text += ":" + entry.second;
        cJSON_free(quoted);
        cJSON_Delete(key);
    }
    text += "}";
    const std::string path = m_folder + "/script.json";
    {
        // The inner block closes and flushes the stream before the rename. The rename replaces the
        // old script in one step, so a reader sees either the old or the new one whole.
        std::ofstream out(path + ".tmp", std::ios::binary);
        out << text;
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
}

void HttpTestServer::release(const std::string& name) {
    // Opening the stream creates the file, and its name alone is the signal.
    std::ofstream out(m_folder + "/script.json.release." + name);
}

std::vector<LoggedRequest> HttpTestServer::requests() const {
    std::vector<LoggedRequest> result;
    std::ifstream in(m_folder + "/log.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        cJSON* root = cJSON_Parse(line.c_str());
        // A line that does not parse, such as one still being written, is left out; a later call
        // reads the log anew and can find it whole.
        if (!root) continue;
        LoggedRequest r;
        // A missing key or a value that is not a string gives empty text.
        auto text = [root](const char* key) {
            const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
            return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
        };
        r.method = text("method");
        r.path = text("path");
        r.query = text("query");
        r.body = text("body");
        const cJSON* port = cJSON_GetObjectItemCaseSensitive(root, "peer_port");
        r.peerPort = cJSON_IsNumber(port) ? port->valueint : 0;
        const cJSON* headers = cJSON_GetObjectItemCaseSensitive(root, "headers");
        const cJSON* header = nullptr;
        cJSON_ArrayForEach(header, headers) {
            if (cJSON_IsString(header)) r.headers[header->string] = header->valuestring;
        }
        result.push_back(r);
        cJSON_Delete(root);
    }
    return result;
}

int HttpTestServer::count(const std::string& path) const {
    int n = 0;
    for (const auto& r : requests()) n += r.path == path ? 1 : 0;
    return n;
}

void runFrames(int n) {
    for (int i = 0; i < n; ++i) {
        KTDirector::sharedDirector()->getScheduler()->update(1.0f / 60.0f);
        if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
    }
}

// Runs a frame before it asks done(), so even a condition that already holds costs one frame. With
// seconds at 0 no frame runs and the result is false.
bool pumpFrames(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        runFrames(1);
        if (done()) return true;
        extension::ZHttpRequest::waitForWorkerEnd(0.002);
    }
    return false;
}

}  // namespace kite::test

namespace kite::test {

void HttpTest::SetUp() {
    KTDirector::sharedDirector();
    FileTestFolder::SetUp();
}

void HttpTest::TearDown() {
    // The server must still be up here, so that transfers under way can get their answers. The
    // check does not abort, so the cleanup below runs even after a timeout.
    const bool idle = pumpFrames([] { return extension::ZHttpRequest::liveWorkers() == 0; }, 40.0);
    EXPECT_TRUE(idle) << "a transfer worker is still alive";
    runFrames(2);  // the workers' references go one frame after they end
    server.stop();
    extension::ZHttpRequest::setConnectTo("");
    extension::ZHttpRequest::setCaFile("");
    releaseFixtures();
    FileTestFolder::TearDown();
}

}  // namespace kite::test
