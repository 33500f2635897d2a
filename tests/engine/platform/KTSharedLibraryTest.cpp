/*
 * Opens the C library by name and calls a function looked up in it, then checks how a missing
 * library and a missing function are reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/KTSharedLibrary.h"

using namespace kite;

TEST(KTSharedLibraryTest, ResolvesACallableFunctionOfALoadedLibrary) {
    std::string reason = "untouched";
    void* libc = openSharedLibrary("libc.so.6", &reason);
    ASSERT_NE(libc, nullptr) << reason;
    EXPECT_EQ(reason, "untouched");

    decltype(&::strlen) length = nullptr;
    ASSERT_TRUE(resolveSharedFunction(libc, "strlen", length));
    EXPECT_EQ(length("kite"), 4u);
}

TEST(KTSharedLibraryTest, MissingLibraryOrFunctionIsReported) {
    std::string reason;
    EXPECT_EQ(openSharedLibrary("libkite-no-such-library.so.3", &reason), nullptr);
    EXPECT_NE(reason.find("libkite-no-such-library.so.3"), std::string::npos) << reason;

    void* libc = openSharedLibrary("libc.so.6", nullptr);
    ASSERT_NE(libc, nullptr);
    // Starts out pointing at a real function, so the null found afterwards can only come from the
    // failed lookup.
    decltype(&::strlen) missing = &::strlen;
    EXPECT_FALSE(resolveSharedFunction(libc, "kite_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
}
