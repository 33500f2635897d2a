#include <gtest/gtest.h>

#include <string>

#include "base/KTLog.h"
#include "base/KTLogText.h"

using namespace kite;

TEST(LogTest, LongMessageIsCutAndEndsTheLine) {
    const std::string longText(20000, 'x');
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        {"hello 42", "Kite: hello 42\n"},
        {longText, "Kite: " + std::string(16383, 'x') + "\n"},
        {"", "Kite: \n"},
        // Whatever the message carries, one line: a path with a line break forges none.
        {"data folder '/tmp/a\nKite: forged\r\x1b[2J'", "Kite: data folder '/tmp/a\\x0aKite: forged\\x0d\\x1b[2J'\n"},
        {"Zo\xc3\xab \xff\\x0a\t", "Kite: Zo\xc3\xab \\xff\\x0a\\x09\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        engineLog("%s", c.message.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << "message of " << c.message.size();
    }
}

// Outside text cannot end a log line, forge another or drive the terminal; readable text of any
// script stays as it is.
TEST(LogTest, OutsideTextShowsItsControlCharactersEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"name\r\nKite: forged", "name\\x0d\\x0aKite: forged"},
        {std::string("a\0b\x1b[31m\x7f", 9), "a\\x00b\\x1b[31m\\x7f"},
        {"\xc2\x85\xc2\x9b" "1m", "\\xc2\\x85\\xc2\\x9b1m"},                     // C1: next line, CSI
        {"a\xe2\x80\xa8" "b\xe2\x80\xae" "c\xe2\x81\xa6", "a\\xe2\\x80\\xa8b\\xe2\\x80\\xaec\\xe2\\x81\\xa6"},
        {"\xff\xc3(\xe2\x80\xed\xa0\x80", "\\xff\\xc3(\\xe2\\x80\\xed\\xa0\\x80"},  // no UTF-8
        {"Zoë 東京 مرحبا ไทย 🎹 \\x0a", "Zoë 東京 مرحبا ไทย 🎹 \\x0a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(loggableText(c.text), c.shown) << c.shown;
}

TEST(LogTest, Version) { EXPECT_STREQ(engineVersion(), "kite 1.0.0"); }
