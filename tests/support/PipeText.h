#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace kite_test {

// What a pipe holds until every write end is closed (a minute at most).
inline std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (pollfd ready{fd, POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace kite_test
