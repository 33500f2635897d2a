#pragma once
// The HTTP tests' server: tests/support/http_test_server.py on 127.0.0.1, started and stopped
// by the test, answering each path from a script the test writes and logging every request.
// start() also points every transfer of the process at it (a connect-to rule), so no test
// transfer can leave the machine whatever host its URL names.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kite::test {

struct LoggedRequest {
    std::string method, path, query, body;
    std::map<std::string, std::string> headers;
    int peerPort = 0;  // the client's port: requests with the same one came on one connection
};

// The certificates made for this test program (made once, by make_test_certs.sh): ca.pem,
// local.pem/.key (127.0.0.1 and localhost, signed by the CA), self.pem/.key (self-signed),
// other.pem/.key (another host, signed by the CA).
const std::string& testCertificateFolder();

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Starts the server (https with the named certificate of testCertificateFolder, e.g.
    // "local"; plain http when empty). False when it did not report its port within 10 s.
    bool start(const std::string& certificate = "");
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https://localhost:<port>).
    std::string base() const;

    // Sets the action of a path (a JSON object, see the server's usage).
    void script(const std::string& path, const std::string& action);
    // Lets requests held under name go on.
    void release(const std::string& name);
    // Requests logged so far, in arrival order.
    std::vector<LoggedRequest> requests() const;
    int count(const std::string& path) const;

private:
    void writeScript();

    std::string m_folder;
    std::map<std::string, std::string> m_actions;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = false;
};

// Runs frames (scheduler update at 1/60 s, then the autorelease pool drained) until done()
// is true or seconds have passed; between frames it waits briefly for a transfer to end.
// True when done() became true.
bool pumpFrames(const std::function<bool()>& done, double seconds = 10.0);
// Runs exactly n frames without waiting.
void runFrames(int n);

}  // namespace kite::test

#include "support/FileTestFolder.h"

namespace kite::test {

// A private file folder, the director's scheduler made before the object count starts, a
// server object (not started), and at the end no worker left and every request released.
class HttpTest : public FileTestFolder {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after the workers are gone and before the leak check: release what the test kept.
    virtual void releaseFixtures() {}
    HttpTestServer server;
};

}  // namespace kite::test
