#pragma once
// GameRandom: the game core's one random source (dark columns, theme colours, special rows,
// the variants' choices). The engine keeps the C library's rand(); the game core draws only
// here, so a game can be replayed from a seed and tests can script every draw.
//
// Main thread only, like the rest of the game core.

#include <functional>

class GameRandom {
public:
    static constexpr unsigned int kMax = 0x7fffffff;

    // The next draw, 0..kMax.
    static unsigned int next();
    // 0..bound-1; 0 when bound <= 0 (nothing is drawn then).
    static int below(int bound);
    // next() & 1.
    static bool coin();
    // [0, 1).
    static float unit();
    // Restarts the default source: the same seed always gives the same sequence.
    static void seed(unsigned int seed);
    // Tests: every later draw returns source() (masked to kMax); null restores the default
    // source, which continues where it stopped.
    static void setSource(std::function<unsigned int()> source);

    GameRandom() = delete;
};
