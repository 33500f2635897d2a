#pragma once
// Runs a fixed step (a sixtieth of a second of play, say) as many times as the frames' time
// holds: one step a frame at that rate, more in a slower frame, so what moves by steps keeps its
// pace in wall time at any frame rate. What a frame holds beyond whole steps (at most half a
// step, either way) is carried to the next.

#include <algorithm>
#include <cmath>

class FixedSteps {
public:
    explicit FixedSteps(float stepSeconds) : m_stepSeconds(stepSeconds) {}

    // The steps to run for a frame of `dt` seconds.
    int take(float dt) {
        m_debt += dt / m_stepSeconds;
        const int steps = std::max(0, static_cast<int>(std::lround(m_debt)));
        m_debt -= static_cast<float>(steps);
        return steps;
    }
    // Forgets what earlier frames carried over (a new run of steps starts).
    void reset() { m_debt = 0; }

private:
    float m_stepSeconds;
    float m_debt = 0;
};
