// Frame recorder benchmark: N sprites drawn one by one as the director draws a frame (the
// recording begun, the scene cleared and visited, the recording ended, the frame presented when
// it was sent), beside the same frames drawn straight on the driver with the recorder left out
// (its table not in front of the calls), on a hidden 640 x 1136 window.
//
// Cases: every sprite moving each frame (no two frames alike: what recording may add to a frame
// that changes), and the same sprites still (what a frame the recorder leaves out costs). Per
// case it prints the main thread's CPU time per frame (CLOCK_THREAD_CPUTIME_ID; the driver's
// threads are not counted), mean and median, for both sides and their ratio, the frames
// presented and the frames the recorder recorded (the others went straight through). The sides take turns in blocks of 100 frames (the recorder's knowledge of GL is
// started anew at each of its turns, as for a new context); on a loaded machine compare the
// ratios.
// Then the memory the process keeps (the heap in use) after one frame of many sprites, once
// those sprites are gone and frames of the first N went on, less what it held before that
// frame, with the recorder and without.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_recorder && SDL_VIDEODRIVER=offscreen ./build-bench/tools/bench_recorder [frames] [N...]
// Defaults: 400 frames a side, N = 1000 5000; the big frame has 50000 sprites.

#include <malloc.h>

#include <cstdio>
#include <vector>

#include "renderer/KTGLFrameRecorder.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"

#include "bench_frames.h"

using namespace kite;
using namespace kite::bench;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
// Frames per turn of a side: long enough for the recorder to settle into what it does with a
// picture that keeps changing.
constexpr int kBlockFrames = 100;
constexpr int kBigFrame = 50000;

KTTexture2D* makeTexture() {
    std::vector<unsigned char> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<unsigned char>(i * 7);
        pixels[i + 1] = static_cast<unsigned char>(i / 13);
        pixels[i + 2] = 128;
        pixels[i + 3] = 255;
    }
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(pixels.data(), KTTexturePixelFormat::RGBA8888, 32, 32, KTSize(32.f, 32.f))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

// One frame; with `recorded`, as the director draws it. True when it was presented.
bool drawFrame(KTSDLWindow* window, KTNode* root, bool recorded) {
    if (recorded) KTGLFrameRecorder::beginFrame();
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    root->visit();
    const bool sent = !recorded || KTGLFrameRecorder::endFrame(false);
    KT_GL(Finish());
    if (sent) window->swapBuffers();
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    if (recorded) KTGLFrameRecorder::frameDone();
    return sent;
}

// The recorder in front of the calls or left out. Its knowledge of GL is started anew when it
// comes back, as for a new context: the frames drawn without it went past it.
void useRecorder(bool on) {
    installGLFunctions(on ? nullptr : &driverGLFunctions());
    if (on) KTGLFrameRecorder::contextChanged();
}

size_t heapInUse() { return mallinfo2().uordblks; }

void runCase(KTSDLWindow* window, KTTexture2D* texture, int frames, int count, bool moving) {
    KTNode* root = KTNode::create();
    root->retain();
    std::vector<KTSprite*> sprites;
    bench::addSprites(root, texture, 0, count, kWidth, kHeight, &sprites);
    Samples with, without;
    int presented = 0;
    const KTGLFrameRecorder::Counts before = KTGLFrameRecorder::counts();
    for (int block = 0; block * kBlockFrames < 2 * frames; ++block) {
        const bool recorded = block % 2 == 0;
        useRecorder(recorded);
        Samples* out = recorded ? &with : &without;
        FrameClock clock(out);
        for (int frame = 0; frame < kBlockFrames; ++frame) {
            if (moving) {
                const float dy = frame % 2 == 0 ? 1.f : -1.f;
                for (KTSprite* sprite : sprites) sprite->setPositionY(sprite->getPositionY() + dy);
            }
            const bool sent = drawFrame(window, root, recorded);
            clock.frameDone();
            if (recorded) presented += sent;
        }
    }
    useRecorder(true);
    const KTGLFrameRecorder::Counts after = KTGLFrameRecorder::counts();
    const auto recordedFrames = (after.sent + after.flushed + after.dropped) - (before.sent + before.flushed + before.dropped);
    std::printf("%6d %-7s %10.3f %10.3f %10.3f %10.3f %8.3f %8.3f %6d/%d %8lu\n", count, moving ? "moving" : "still",
                with.meanCpuMs(), with.medianCpuMs(), without.meanCpuMs(), without.medianCpuMs(),
                with.meanCpuMs() / without.meanCpuMs(), with.medianCpuMs() / without.medianCpuMs(), presented,
                with.frames(), static_cast<unsigned long>(recordedFrames));
    root->release();
}

// The heap kept after a frame of kBigFrame moving sprites, once they are gone and `count`
// sprites went on moving for some frames, less what it held before.
long keptAfterBigFrame(KTSDLWindow* window, KTTexture2D* texture, int count, bool recorded) {
    useRecorder(recorded);
    KTNode* root = KTNode::create();
    root->retain();
    std::vector<KTSprite*> sprites;
    bench::addSprites(root, texture, 0, count, kWidth, kHeight, &sprites);
    const auto frames = [&](int n) {
        for (int frame = 0; frame < n; ++frame) {
            for (KTSprite* sprite : sprites) sprite->setPositionY(sprite->getPositionY() + (frame % 2 ? -1.f : 1.f));
            drawFrame(window, root, recorded);
        }
    };
    frames(60);
    malloc_trim(0);
    const size_t before = heapInUse();
    KTNode* big = KTNode::create();
    std::vector<KTSprite*> many;
    bench::addSprites(big, texture, 0, kBigFrame, kWidth, kHeight, &many);
    root->addChild(big);
    for (KTSprite* sprite : many) sprite->setPositionY(sprite->getPositionY() + 1.f);
    drawFrame(window, root, recorded);
    root->removeChildWithCleanup(big, true);
    many.clear();
    frames(120);
    malloc_trim(0);
    const long kept = static_cast<long>(heapInUse()) - static_cast<long>(before);
    root->release();
    useRecorder(true);
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    std::vector<int> counts;
    if (!readCounts(argc, argv, 400, {1000, 5000}, &frames, &counts)) {
        std::fprintf(stderr, "usage: %s [frames] [N...]\n", argv[0]);
        return 2;
    }
    KTSDLWindow* window = openWindow("bench_recorder", kWidth, kHeight);
    if (!window) return 1;
    KTTexture2D* texture = makeTexture();
    if (!texture) return 1;
    std::printf("main-thread CPU ms per frame, %d frames a side, sprites drawn one by one\n", frames);
    std::printf("%6s %-7s %10s %10s %10s %10s %8s %8s %8s %8s\n", "N", "scene", "rec mean", "rec median", "off mean",
                "off median", "ratio", "ratio md", "shown", "recorded");
    for (int count : counts) {
        for (bool moving : {true, false}) runCase(window, texture, frames, count, moving);
    }
    // Each side twice, in turns: the first turn also pays for what the process makes once.
    long kept[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
        for (int side = 0; side < 2; ++side) kept[side] = keptAfterBigFrame(window, texture, counts.front(), side == 0);
    }
    std::printf("heap kept after one frame of %d sprites, then %d sprites: recorder %.2f MB, without %.2f MB\n",
                kBigFrame, counts.front(), static_cast<double>(kept[0]) / 1e6, static_cast<double>(kept[1]) / 1e6);
    texture->release();
    return 0;
}
