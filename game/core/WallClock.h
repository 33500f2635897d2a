#pragma once
// The game's calendar clock: what day stamps (daily bests, daily awards) are taken from. It
// reads the system clock unless a test has set it; a set clock stands still until it is set
// or advanced again, so a test can cross midnight at will.
//
// Main thread only.

#include <ctime>

class WallClock {
public:
    // Seconds since the epoch: the set time, else the system's.
    static std::time_t now();
    // From now on now() returns `time`.
    static void set(std::time_t time);
    // Moves a set clock on by `seconds` (starting from the system's time when none was set).
    static void advance(std::time_t seconds);
    // Back to the system clock.
    static void useSystemClock();
    static bool isSet();
    // The day stamp of a local time: tm_year x 10000 + tm_mon x 100 + tm_yday (one per
    // calendar day; later days give larger stamps).
    static int dayStamp(const std::tm& local);
    // The day stamp of now() in local time.
    static int today();

    WallClock() = delete;
};
