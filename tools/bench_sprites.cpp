// Sprite drawing benchmark: N sprites of one texture drawn through batch nodes and the
// same N drawn one by one, for a fixed number of frames on a hidden 640 x 1136 window.
// One batch node holds at most kTextureAtlasMaxQuads (16384) sprites, so larger counts are
// spread over as many batch nodes as they need (one draw call each).
//
// Run (from the repository root):
//   cmake --build build --target bench_sprites && SDL_VIDEODRIVER=offscreen ./build/tools/bench_sprites [sprites] [frames]
// Defaults: 2000 sprites, 300 frames. For each case it prints the main thread's CPU time per
// frame, the wall time per frame (the frame is finished with glFinish) and draw calls per frame.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

KTTexture2D* makeTexture() {
    std::vector<unsigned char> pixels(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((y * 32 + x) * 4)];
            p[0] = static_cast<unsigned char>(x * 8);
            p[1] = static_cast<unsigned char>(y * 8);
            p[2] = 128;
            p[3] = 255;
        }
    }
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(pixels.data(), KTTexturePixelFormat::RGBA8888, 32, 32, KTSize(32.f, 32.f))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

// Adds `count` sprites spread over the screen to `parent`, the `first`-th sprite onwards of
// one fixed sequence of positions.
void addSprites(KTNode* parent, KTTexture2D* texture, int first, int count, std::vector<KTSprite*>* sprites) {
    unsigned seed = 12345;
    for (int i = 0; i < first; ++i) seed = seed * 1103515245u + 12345u;
    for (int i = first; i < first + count; ++i) {
        seed = seed * 1103515245u + 12345u;
        KTSprite* sprite = KTSprite::createWithTexture(texture);
        sprite->setPosition(KTPoint(static_cast<float>(seed % kWidth), static_cast<float>((seed >> 12) % kHeight)));
        sprite->setRotation(static_cast<float>(i % 360));
        parent->addChild(sprite);
        sprites->push_back(sprite);
    }
}

struct Result {
    double cpuMsPerFrame;
    double wallMsPerFrame;
    double drawCallsPerFrame;
};

Result run(KTSDLWindow* window, KTNode* root, const std::vector<KTSprite*>& sprites, int frames, bool moving) {
    auto* pools = KTAutoreleasePoolManager::sharedManager();
    const unsigned long callsBefore = drawCallCount;
    const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
    const double wall0 = seconds(CLOCK_MONOTONIC);
    for (int frame = 0; frame < frames; ++frame) {
        if (moving) {
            const float dy = (frame % 2 == 0) ? 1.f : -1.f;
            for (KTSprite* sprite : sprites) sprite->setPositionY(sprite->getPositionY() + dy);
        }
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        root->visit();
        KT_GL(Finish());
        window->swapBuffers();
        pools->getCurrentPool()->clear();
    }
    const double cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const double wall = seconds(CLOCK_MONOTONIC) - wall0;
    return Result{cpu * 1000.0 / frames, wall * 1000.0 / frames,
                  static_cast<double>(drawCallCount - callsBefore) / frames};
}

}  // namespace

int main(int argc, char** argv) {
    const int spriteCount = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    if (spriteCount <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: %s [sprites > 0] [frames > 0]\n", argv[0]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    std::string error;
    KTSDLWindow* window = KTSDLWindow::create("bench_sprites", kWidth, kHeight, true, &error);
    if (!window) {
        std::fprintf(stderr, "bench_sprites: no GL window: %s\n", error.c_str());
        return 1;
    }
    KTAutoreleasePoolManager::sharedManager()->push();
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    KTDirector::sharedDirector();
    KTShaderCache::sharedShaderCache();

    KT_GL(Viewport(0, 0, kWidth, kHeight));
    KT_GL(ClearColor(0.f, 0.f, 0.f, 1.f));
    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0.f, static_cast<float>(kWidth), 0.f, static_cast<float>(kHeight), -1024.f,
                               1024.f);
    matrixMode(kMatrixModeProjection);
    loadIdentity();
    multiplyMatrix(&ortho);
    matrixMode(kMatrixModeModelView);
    loadIdentity();

    KTTexture2D* texture = makeTexture();
    if (!texture) {
        std::fprintf(stderr, "bench_sprites: cannot make the texture\n");
        return 1;
    }

    KTNode* batch = KTNode::create();
    batch->retain();
    std::vector<KTSprite*> batched;
    int batchNodes = 0;
    for (int first = 0; first < spriteCount; first += static_cast<int>(kTextureAtlasMaxQuads)) {
        const int count = std::min(spriteCount - first, static_cast<int>(kTextureAtlasMaxQuads));
        KTSpriteBatchNode* node = KTSpriteBatchNode::createWithTexture(texture, static_cast<uint32_t>(count));
        batch->addChild(node);
        addSprites(node, texture, first, count, &batched);
        ++batchNodes;
    }

    KTNode* plain = KTNode::create();
    plain->retain();
    std::vector<KTSprite*> alone;
    addSprites(plain, texture, 0, spriteCount, &alone);
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();

    std::printf("%d sprites of one 32 x 32 texture (%d batch node%s), %d frames at %d x %d\n", spriteCount,
                batchNodes, batchNodes == 1 ? "" : "s", frames, kWidth, kHeight);
    std::printf("%-22s %16s %16s %16s\n", "case", "cpu ms/frame", "wall ms/frame", "draw calls/frame");
    struct Case {
        const char* name;
        KTNode* root;
        const std::vector<KTSprite*>* sprites;
        bool moving;
    };
    const Case cases[] = {
        {"batched, static", batch, &batched, false},
        {"batched, moving", batch, &batched, true},
        {"unbatched, static", plain, &alone, false},
        {"unbatched, moving", plain, &alone, true},
    };
    for (const Case& c : cases) {
        run(window, c.root, *c.sprites, 5, c.moving);  // warm-up
        const Result r = run(window, c.root, *c.sprites, frames, c.moving);
        std::printf("%-22s %16.3f %16.3f %16.1f\n", c.name, r.cpuMsPerFrame, r.wallMsPerFrame, r.drawCallsPerFrame);
    }

    plain->release();
    batch->release();
    texture->release();
    KTAutoreleasePoolManager::purgeSharedManager();
    delete window;
    return 0;
}
