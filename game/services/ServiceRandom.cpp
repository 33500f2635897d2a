/*
 * Draws integers and fractions from one std::mt19937 shared by every call, engine() included.
 */
#include "game/services/ServiceRandom.h"

namespace {
std::mt19937& generator() {
    static std::mt19937 g{std::random_device{}()};
    return g;
}
}  // namespace

int64_t ServiceRandom::between(int64_t low, int64_t high) {
    // Needed before the draw: std::uniform_int_distribution requires low not to exceed high.
    if (high <= low) return low;
    return std::uniform_int_distribution<int64_t>(low, high)(generator());
}

double ServiceRandom::unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator()); }

void ServiceRandom::seed(uint32_t seed) { generator().seed(seed); }

std::mt19937& ServiceRandom::engine() { return generator(); }
