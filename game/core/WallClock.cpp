#include "game/core/WallClock.h"

namespace {
bool g_set = false;
std::time_t g_time = 0;
}  // namespace

std::time_t WallClock::now() { return g_set ? g_time : std::time(nullptr); }

void WallClock::set(std::time_t time) {
    g_set = true;
    g_time = time;
}

void WallClock::advance(std::time_t seconds) { set(now() + seconds); }

void WallClock::useSystemClock() { g_set = false; }

bool WallClock::isSet() { return g_set; }
