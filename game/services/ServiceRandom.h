#pragma once
// The random source of the platform services: one seeded generator, seeded from the system at
// the first use unless a test seeds it first.

#include <cstdint>
#include <random>

class ServiceRandom {
public:
    // An integer from low to high, both included (low when high < low).
    static int64_t between(int64_t low, int64_t high);
    // A number in [0, 1).
    static double unit();
    // Restarts the sequence from seed (tests: a repeatable sequence).
    static void seed(uint32_t seed);
    // The generator itself, for distributions of the caller's own.
    static std::mt19937& engine();
};
