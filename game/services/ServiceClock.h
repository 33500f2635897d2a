#pragma once
// The clock of the platform services: wall seconds (since the epoch; may step back or jump when
// the system clock is set) and steady seconds (never go back). Rules about intervals use steady
// time. Tests replace both with a manual clock that moves only when told.

class ServiceClock {
public:
    static double wallSeconds();
    static double steadySeconds();

    // From now on both read the given values until advanced or set again.
    static void useManual(double wallSeconds, double steadySeconds);
    // Moves the manual clock on by seconds (both kinds of time).
    static void advance(double seconds);
    // Sets the manual wall time alone (a clock stepped back or forward).
    static void setWall(double wallSeconds);
    // Back to the system's clocks.
    static void useSystem();
    static bool isManual();
};
