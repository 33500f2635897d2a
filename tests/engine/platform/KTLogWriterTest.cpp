#include "platform/linux/KTLogWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/KTLog.h"

#include "support/ProcessLimit.h"

using namespace kite;

// A launcher that reads the output only at the end: its pipe is full from the start. The log's
// lines queue up to the bound and the rest are dropped without waiting; once the reader takes
// lines again it gets those queued, then how many were dropped there, then the lines after.
TEST(LogWriter, ALineNeverWaitsOnAReaderThatTakesNothing) {
    int output[2], logged[2], go[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(logged), 0);
    ASSERT_EQ(pipe(go), 0);
    // Full before the child writes a line.
    const int flags = fcntl(output[1], F_GETFL);
    ASSERT_EQ(fcntl(output[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string block(4096, '.');
    size_t prefilled = 0;
    for (ssize_t n; (n = write(output[1], block.data(), block.size())) > 0;) prefilled += static_cast<size_t>(n);
    ASSERT_EQ(fcntl(output[1], F_SETFL, flags), 0);
    const std::string padding(90, 'p');
    const int lines = static_cast<int>(2 * kLogQueueBytes / 100);

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(output[1], STDOUT_FILENO) < 0) _exit(10);
        close(output[0]);
        writeLogWithoutWaiting();
        for (int line = 0; line < lines; ++line) engineLog("line %d %s", line, padding.c_str());
        if (write(logged[1], "L", 1) != 1 || !kite_test::readByte(go[0])) _exit(11);
        engineLog("after");
        _exit(waitForLogWritten(std::chrono::minutes(1)) ? 0 : 12);
    }
    close(output[1]);
    close(logged[1]);
    close(go[0]);
    const bool loggedWithoutReader = kite_test::readByte(logged[0]);
    EXPECT_TRUE(loggedWithoutReader) << "a log line waited on the reader";
    if (!loggedWithoutReader) kill(child, SIGKILL);
    // The reader takes lines again: what was queued, then the count; the line after that is written
    // as any line is.
    std::string text;
    char buffer[65536];
    bool toldToGoOn = false;
    for (pollfd ready{output[0], POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (!toldToGoOn && text.find("the output was not read\n") != std::string::npos) {
            toldToGoOn = true;
            ASSERT_EQ(write(go[1], "G", 1), 1);
        }
    }
    EXPECT_EQ(kite_test::waitForChild(child), 0);
    close(output[0]);
    close(logged[0]);
    close(go[1]);
    if (!loggedWithoutReader) return;

    ASSERT_GE(text.size(), prefilled);
    EXPECT_EQ(text.substr(0, prefilled), std::string(prefilled, '.'));
    // The lines in order, each once; where some were dropped, a line says how many, and the count
    // of lines written and dropped is every line logged. (How many the writer held when the flood
    // came depends on when its thread first ran.)
    size_t at = prefilled;
    int next = 0, written = 0, droppedLines = 0;
    std::string last;
    const std::string droppedSuffix = " log lines dropped here: the output was not read";
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "a line cut short";
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        last = line;
        if (line == "Kite: after") break;
        int number = 0, dropped = 0;
        if (line.size() > droppedSuffix.size() &&
            line.compare(line.size() - droppedSuffix.size(), droppedSuffix.size(), droppedSuffix) == 0 &&
            std::sscanf(line.c_str(), "Kite: %d", &dropped) == 1) {
            EXPECT_GT(dropped, 0);
            next += dropped;
            droppedLines += dropped;
            continue;
        }
        ASSERT_EQ(std::sscanf(line.c_str(), "Kite: line %d", &number), 1) << line;
        EXPECT_EQ(line, "Kite: line " + std::to_string(next) + " " + padding);
        next = number + 1;
        ++written;
    }
    EXPECT_EQ(last, "Kite: after");
    EXPECT_EQ(at, text.size()) << "more after the last line";
    EXPECT_EQ(next, lines);
    EXPECT_GT(written, 0);
    EXPECT_GT(droppedLines, 0);
    EXPECT_EQ(written + droppedLines, lines);
}
