#include "game/core/GameRandom.h"

#include <random>
#include <utility>

namespace {

// The Park-Miller generator: small, the same on every platform, values 1..2^31-2.
std::minstd_rand& engine() {
    static std::minstd_rand generator(1u);
    return generator;
}

std::function<unsigned int()>& scripted() {
    static std::function<unsigned int()> source;
    return source;
}

}  // namespace

unsigned int GameRandom::next() {
    if (scripted()) return scripted()() & kMax;
    return static_cast<unsigned int>(engine()()) & kMax;
}

int GameRandom::below(int bound) {
    if (bound <= 0) return 0;
    return static_cast<int>(next() % static_cast<unsigned int>(bound));
}

bool GameRandom::coin() { return (next() & 1u) != 0; }

float GameRandom::unit() {
    // 24 bits: every value is exact in a float and stays below 1.
    return static_cast<float>(next() >> 7) / 16777216.0f;
}

void GameRandom::seed(unsigned int seed) {
    // minstd_rand maps a seed of 0 (mod 2^31-1) to 1 itself; the sequence is still fixed.
    engine().seed(seed);
}

void GameRandom::setSource(std::function<unsigned int()> source) { scripted() = std::move(source); }
