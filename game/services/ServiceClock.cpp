/*
 * Reads the system's wall and steady clocks as seconds, or two stored numbers once useManual has
 * been called. Both readers test the same flag in g_manual, so the two kinds of time switch over
 * together.
 */
#include "game/services/ServiceClock.h"

#include <chrono>

namespace {
struct ManualTime {
    bool on = false;
    double wall = 0;
    double steady = 0;
};

ManualTime g_manual;
}  // namespace

double ServiceClock::wallSeconds() {
    if (g_manual.on) return g_manual.wall;
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double ServiceClock::steadySeconds() {
    if (g_manual.on) return g_manual.steady;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ServiceClock::useManual(double wallSeconds, double steadySeconds) {
    g_manual.on = true;
    g_manual.wall = wallSeconds;
    g_manual.steady = steadySeconds;
}

void ServiceClock::advance(double seconds) {
    g_manual.wall += seconds;
    g_manual.steady += seconds;
}

// Steady time stays as it was, so intervals measured with it do not change.
void ServiceClock::setWall(double wallSeconds) { g_manual.wall = wallSeconds; }

void ServiceClock::useSystem() { g_manual = ManualTime(); }

bool ServiceClock::isManual() { return g_manual.on; }
