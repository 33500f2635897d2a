// Frame timing shared by the drawing benchmarks: clock readings, one side's per-frame
// figures (main-thread CPU of each frame, wall time, draw calls) and their mean and median.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

namespace kite {
namespace bench {

// The clock's reading in seconds (CLOCK_MONOTONIC for wall time, CLOCK_THREAD_CPUTIME_ID for
// the calling thread's CPU time).
inline double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One side's figures over all frames of a case: the main thread's CPU time of each frame,
// and totals.
struct Samples {
    std::vector<double> cpuMs;  // per frame
    double wallMs = 0.0;
    unsigned long drawCalls = 0;

    int frames() const { return static_cast<int>(cpuMs.size()); }
    double meanCpuMs() const {
        double sum = 0.0;
        for (double ms : cpuMs) sum += ms;
        return cpuMs.empty() ? 0.0 : sum / frames();
    }
    // The median frame: a few frames that the system interrupts (a page reclaimed, another
    // process scheduled) move the mean but not the median.
    double medianCpuMs() const {
        if (cpuMs.empty()) return 0.0;
        std::vector<double> sorted = cpuMs;
        std::sort(sorted.begin(), sorted.end());
        const size_t mid = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    }
    // A total (wall milliseconds, draw calls) per frame of these samples.
    double perFrame(double total) const { return cpuMs.empty() ? 0.0 : total / frames(); }
};

// Times a frame's main-thread CPU from the end of the one before.
class FrameClock {
public:
    explicit FrameClock(Samples* samples) : m_samples(samples), m_last(seconds(CLOCK_THREAD_CPUTIME_ID)) {}
    void frameDone() {
        const double now = seconds(CLOCK_THREAD_CPUTIME_ID);
        m_samples->cpuMs.push_back((now - m_last) * 1000.0);
        m_last = now;
    }

private:
    Samples* m_samples;
    double m_last;
};

}  // namespace bench
}  // namespace kite
