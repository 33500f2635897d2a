#pragma once
// The game's random sources. Each is a seeded Park-Miller sequence that a test can script
// draw by draw; they never touch the C library's rand(), which the engine keeps.
//
// GameRandom: the game core's one source (dark columns, theme colours, special rows, the
// variants' choices), so a game can be replayed from a seed.
// ScreenRandom: the screens' own stream (the home screen's shuffle and later screens' picks),
// so a screen's draw never shifts the boards of the game that follows it.
//
// Main thread only, like the rest of the game.

#include <functional>
#include <random>

class RandomStream {
public:
    static constexpr unsigned int kMax = 0x7fffffff;

    // The next draw, 0..kMax.
    unsigned int next();
    // 0..bound-1; 0 when bound <= 0 (nothing is drawn then).
    int below(int bound);
    // next() & 1.
    bool coin();
    // [0, 1).
    float unit();
    // Restarts the default sequence: the same seed always gives the same draws.
    void seed(unsigned int seed);
    // Tests: every later draw returns source() (masked to kMax); null restores the default
    // sequence, which continues where it stopped.
    void setSource(std::function<unsigned int()> source);

private:
    std::minstd_rand m_engine{1u};
    std::function<unsigned int()> m_script;
};

// One process-wide stream per Owner, reached through static calls.
template <class Owner>
class RandomSource {
public:
    static constexpr unsigned int kMax = RandomStream::kMax;

    static unsigned int next() { return stream().next(); }
    static int below(int bound) { return stream().below(bound); }
    static bool coin() { return stream().coin(); }
    static float unit() { return stream().unit(); }
    static void seed(unsigned int seed) { stream().seed(seed); }
    static void setSource(std::function<unsigned int()> source) { stream().setSource(std::move(source)); }

    RandomSource() = delete;

private:
    static RandomStream& stream() {
        static RandomStream s;
        return s;
    }
};

class GameRandom : public RandomSource<GameRandom> {};
class ScreenRandom : public RandomSource<ScreenRandom> {};
