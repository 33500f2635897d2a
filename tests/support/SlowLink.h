#pragma once
// A server made far away: a port of 127.0.0.1 that passes each connection on to a server's unix
// socket, handing each piece of the server's answers to the client `delay` after it came (the
// client's requests go at once), as a link with that much latency would. As an X server busy or
// about to stop, it may also hold each connection's requests for `held` after the connection came
// (the server has taken the connection but not yet read its start), and fall silent for good
// (every connection kept open, none answered, new ones left waiting) when a client sends the X
// request `freezeAt` (its major opcode), which it holds with all that comes after.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace kite_test {

class SlowLink {
public:
    SlowLink(const std::string& serverSocket, std::chrono::milliseconds delay,
             std::chrono::milliseconds held = std::chrono::milliseconds(0), int freezeAt = -1)
        : m_server(serverSocket), m_delay(delay), m_held(held), m_freezeAt(freezeAt) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SlowLink() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) close(m_listener);
    }
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    // The port the link takes connections on; 0 when it could not be made.
    int port() const { return m_port; }
    // True once the request `freezeAt` came.
    bool frozen() const { return m_frozen; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point came;
        std::string bytes;
    };
    struct Link {
        int client = -1;
        int server = -1;
        std::string requests;        // for the server, at once (from `heldUntil`)
        std::deque<Piece> answers;   // for the client, each when due
        bool serverDone = false;
        Clock::time_point heldUntil;
        std::string unread;          // the client's bytes not yet split into X requests
        bool started = false;        // the connection's start was split off
    };

    // Splits the X requests off the client's bytes (little-endian clients); true when the request
    // `freezeAt` came, which is then taken out of what goes to the server with all after it.
    bool freezes(Link& link, const char* bytes, size_t size) const {
        if (m_freezeAt < 0) return false;
        link.unread.append(bytes, size);
        const auto word = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(link.unread[at])) |
                   static_cast<size_t>(static_cast<unsigned char>(link.unread[at + 1])) << 8;
        };
        size_t at = 0;
        for (;;) {
            size_t length = 0;
            if (!link.started) {
                if (link.unread.size() < 12) break;
                length = 12 + (word(6) + 3) / 4 * 4 + (word(8) + 3) / 4 * 4;
            } else {
                if (link.unread.size() - at < 4) break;
                if (static_cast<unsigned char>(link.unread[at]) == m_freezeAt) {
                    const size_t kept = link.unread.size() - at;
                    link.requests.resize(link.requests.size() > kept ? link.requests.size() - kept : 0);
                    return true;
                }
                length = word(at + 2) * 4;
                if (length == 0) {  // the big requests' length
                    if (link.unread.size() - at < 8) break;
                    length = (word(at + 4) | word(at + 6) << 16) * 4;
                }
            }
            if (length == 0 || link.unread.size() - at < length) break;
            at += length;
            link.started = true;
        }
        link.unread.erase(0, at);
        return false;
    }

    // Moves what it can between the two ends, never waiting on either; false once a link is over.
    bool pass(Link& link, short clientEvents, short serverEvents) {
        char buffer[65536];
        if (clientEvents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = recv(link.client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
            if (got > 0) link.requests.append(buffer, static_cast<size_t>(got));
            if (got > 0 && freezes(link, buffer, static_cast<size_t>(got))) m_frozen = true;
        }
        if (m_frozen) return true;
        if (!link.requests.empty() && Clock::now() >= link.heldUntil) {
            const ssize_t sent = send(link.server, link.requests.data(), link.requests.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (sent > 0) link.requests.erase(0, static_cast<size_t>(sent));
        }
        if (!link.serverDone && (serverEvents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = recv(link.server, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) link.answers.push_back({Clock::now(), std::string(buffer, static_cast<size_t>(got))});
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) link.serverDone = true;
        }
        return true;
    }

    bool sendDue(Link& link) {
        while (!link.answers.empty() && link.answers.front().came + m_delay <= Clock::now()) {
            std::string& bytes = link.answers.front().bytes;
            const ssize_t sent = send(link.client, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0) return errno == EAGAIN || errno == EINTR;
            bytes.erase(0, static_cast<size_t>(sent));
            if (!bytes.empty()) return true;
            link.answers.pop_front();
        }
        return !(link.serverDone && link.answers.empty());
    }

    void run() {
        std::vector<Link> links;
        while (!m_stop) {
            if (m_frozen) {
                poll(nullptr, 0, 20);
                continue;
            }
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            int wait = 20;
            const Clock::time_point now = Clock::now();
            for (const Link& link : links) {
                const bool held = now < link.heldUntil;
                if (held && !link.requests.empty()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(link.heldUntil - now);
                    wait = std::max(0, std::min(wait, static_cast<int>(left.count()) + 1));
                }
                bool due = false;
                if (!link.answers.empty()) {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(link.answers.front().came + m_delay - now);
                    due = left.count() <= 0;
                    wait = std::max(0, std::min(wait, static_cast<int>(left.count()) + 1));
                }
                fds.push_back({link.client, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0});
                fds.push_back({link.server,
                               static_cast<short>((link.serverDone ? 0 : POLLIN) | (link.requests.empty() || held ? 0 : POLLOUT)), 0});
            }
            poll(fds.data(), fds.size(), wait);
            if (fds[0].revents & POLLIN) accept(&links);
            for (size_t i = 0; i < links.size() && 2 + 2 * i < fds.size() && !m_frozen; ++i) {
                Link& link = links[i];
                if (!pass(link, fds[1 + 2 * i].revents, fds[2 + 2 * i].revents) || (!m_frozen && !sendDue(link))) {
                    close(link.client);
                    close(link.server);
                    link.client = -1;
                }
            }
            std::vector<Link> open;
            for (Link& link : links) {
                if (link.client >= 0) open.push_back(std::move(link));
            }
            links.swap(open);
        }
        for (Link& link : links) {
            close(link.client);
            close(link.server);
        }
    }

    void accept(std::vector<Link>* links) {
        Link link;
        link.heldUntil = Clock::now() + m_held;
        link.client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        link.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        m_server.copy(address.sun_path, sizeof address.sun_path - 1);
        if (link.client < 0 || link.server < 0 ||
            connect(link.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (link.client >= 0) close(link.client);
            if (link.server >= 0) close(link.server);
            return;
        }
        links->push_back(std::move(link));
    }

    std::string m_server;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_held;
    int m_freezeAt;
    std::atomic<bool> m_frozen{false};
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace kite_test
