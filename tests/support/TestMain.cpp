#include <gtest/gtest.h>

#include "support/KiteTestEnv.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kite::test::KiteTestEnvironment());
    return RUN_ALL_TESTS();
}
