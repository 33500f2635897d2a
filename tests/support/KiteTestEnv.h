#pragma once
// Shared test support: a fixture that proves a test leaves no live objects behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTObject.h"

namespace kite::test {

// Pushes a bottom pool for the whole test program, so every ObjectTest pushes (and pops) a
// pool of its own on top of it.
// Links handed to the desktop (KTDesktop) during the test program, in order: the environment
// records them instead of opening them, and the opener answers `desktopTakesLinks()` (true
// unless a test sets it false).
std::vector<std::string>& desktopLinks();
bool& desktopTakesLinks();
// Puts that recording opener in the desktop's place (again).
void recordDesktopLinks();

class KiteTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Pushes a pool for the test, drains it at the end and checks the live-object count
// is back where it started.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Clears the current pool, as the director does after a frame.
    void drainPool();

    long m_liveAtStart = 0;
};

}  // namespace kite::test
