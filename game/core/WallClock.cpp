/*
 * Keeps an optional override time in two file-level variables; now() chooses between it and the
 * system clock, and advance() and today() both read through now().
 */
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

// 1 March 2023 gives 1230000 + 200 + 59 = 1230259.
int WallClock::dayStamp(const std::tm& local) { return local.tm_year * 10000 + local.tm_mon * 100 + local.tm_yday; }

int WallClock::today() {
    const std::time_t time = now();
    std::tm local{};
    localtime_r(&time, &local);
    return dayStamp(local);
}
