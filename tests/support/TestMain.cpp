#include <gtest/gtest.h>

#include <cstdlib>

#include "support/KiteTestEnv.h"

int main(int argc, char** argv) {
    // Headless GL on Mesa and no sound card; the repository's resources.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KITE_RES_DIR", KITE_TEST_RES_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kite::test::KiteTestEnvironment());
    return RUN_ALL_TESTS();
}
