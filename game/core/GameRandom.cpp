#include "game/core/GameRandom.h"

#include <utility>

unsigned int RandomStream::next() {
    if (m_script) return m_script() & kMax;
    return static_cast<unsigned int>(m_engine()) & kMax;
}

int RandomStream::below(int bound) {
    if (bound <= 0) return 0;
    return static_cast<int>(next() % static_cast<unsigned int>(bound));
}

bool RandomStream::coin() { return (next() & 1u) != 0; }

float RandomStream::unit() {
    // 24 bits: every value is exact in a float and stays below 1.
    return static_cast<float>(next() >> 7) / 16777216.0f;
}

void RandomStream::seed(unsigned int seed) {
    // minstd_rand maps a seed of 0 (mod 2^31-1) to 1 itself; the sequence is still fixed.
    m_engine.seed(seed);
}

void RandomStream::setSource(std::function<unsigned int()> source) { m_script = std::move(source); }
