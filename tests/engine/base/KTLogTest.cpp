#include <gtest/gtest.h>

#include <string>

#include "base/KTLog.h"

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
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        engineLog("%s", c.message.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << "message of " << c.message.size();
    }
}

TEST(LogTest, Version) { EXPECT_STREQ(engineVersion(), "kite 1.0.0"); }
