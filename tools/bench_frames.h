// What the drawing benchmarks share: the command line of a frame count and object counts, the
// hidden window with the engine's GL state, clock readings, one side's per-frame figures
// (main-thread CPU of each frame, wall time, draw calls) and their mean and median.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"

namespace kite {
namespace bench {

// Sprites `first` to `first + count` of one fixed scatter over a width x height picture, each
// turned by its number's degrees, added to `parent` and to `sprites`.
inline void addSprites(KTNode* parent, KTTexture2D* texture, int first, int count, int width, int height,
                       std::vector<KTSprite*>* sprites) {
    unsigned seed = 12345;
    for (int i = 0; i < first; ++i) seed = seed * 1103515245u + 12345u;
    for (int i = first; i < first + count; ++i) {
        seed = seed * 1103515245u + 12345u;
        KTSprite* sprite = KTSprite::createWithTexture(texture);
        sprite->setPosition(KTPoint(static_cast<float>(seed % static_cast<unsigned>(width)),
                                    static_cast<float>((seed >> 12) % static_cast<unsigned>(height))));
        sprite->setRotation(static_cast<float>(i % 360));
        parent->addChild(sprite);
        sprites->push_back(sprite);
    }
}

// "[frames] [count ...]" from argv[1] on: the defaults where none is given. False when the frame
// count or any object count is not positive.
inline bool readCounts(int argc, char** argv, int defaultFrames, std::vector<int> defaultCounts, int* frames,
                       std::vector<int>* counts) {
    *frames = argc > 1 ? std::atoi(argv[1]) : defaultFrames;
    counts->clear();
    for (int i = 2; i < argc; ++i) counts->push_back(std::atoi(argv[i]));
    if (counts->empty()) *counts = std::move(defaultCounts);
    bool valid = *frames > 0;
    for (int n : *counts) valid = valid && n > 0;
    return valid;
}

// The projection of one unit a pixel of a width x height window (origin at the bottom left).
inline Mat4 projection(int width, int height) {
    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0.f, static_cast<float>(width), 0.f, static_cast<float>(height), -1024.f,
                               1024.f);
    return ortho;
}

// The hidden window a benchmark draws in (the offscreen driver unless SDL_VIDEODRIVER names
// another), with the engine's GL state made, an autorelease pool pushed and a projection of one
// unit a pixel. Null, after a message, when there is no GL window.
inline KTSDLWindow* openWindow(const char* name, int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    KTSDLWindow* window = KTSDLWindow::create(name, width, height, true, &error);
    if (!window) {
        std::fprintf(stderr, "%s: no GL window: %s\n", name, error.c_str());
        return nullptr;
    }
    KTAutoreleasePoolManager::sharedManager()->push();
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    KTDirector::sharedDirector();
    KTShaderCache::sharedShaderCache();
    KT_GL(Viewport(0, 0, width, height));
    KT_GL(ClearColor(0.f, 0.f, 0.f, 1.f));
    const Mat4 ortho = projection(width, height);
    matrixMode(kMatrixModeProjection);
    loadIdentity();
    multiplyMatrix(&ortho);
    matrixMode(kMatrixModeModelView);
    loadIdentity();
    return window;
}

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
