#include <gtest/gtest.h>

#include <cstring>

// The umbrella header must compile on its own and give the whole public API.
#include "kite.h"

TEST(KiteHeaderTest, UmbrellaHeaderGivesThePublicApi) {
    EXPECT_STREQ(kite::engineVersion(), "kite 1.0.0");
    kite::KTPoint p(1, 2);
    EXPECT_FLOAT_EQ(p.y, 2);
}
