// Armature benchmark: N armatures of 20 bones (a binary tree of bones, every bone showing a
// skin of one 64 x 64 sprite sheet), each looping a 60-frame movement eased with sine in-out,
// for a fixed number of frames of 1/60 s on a hidden 640 x 1136 window. Beside them, in the same
// run, N x 20 sprites of the same sheet in one batch node, each turned by a repeating action.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_armature && SDL_VIDEODRIVER=offscreen ./build-bench/tools/bench_armature [frames] [N...]
// Defaults: 600 frames, N = 100 200. Per case it prints the main thread's CPU time per frame
// (CLOCK_THREAD_CPUTIME_ID) for the update (armature updates / the action manager's step) and
// for drawing (visits; each frame ends with glFinish, outside the measured CPU time), draw calls
// per frame, the microseconds per bone (or per sprite) of update + draw, and the bone / sprite
// ratio. The goals checked at the end: one draw call per armature, a bone at most 3 times a
// sprite's cost, and 200 armatures at most 2.2 times the cost of 100.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "actions/KTActionInterval.h"
#include "actions/KTActionManager.h"
#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

#include "bench_frames.h"

using namespace kite;
using namespace kite::armature;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kBones = 20;
constexpr int kParts = 4;
constexpr float kFrame = 1.0f / 60.0f;

struct Result {
    double updateMs = 0.0;  // per frame
    double drawMs = 0.0;
    double draws = 0.0;
};

// The sheet: four 32 x 32 cells of one texture, frames p0.png .. p3.png.
KTTexture2D* makeSheet() {
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            unsigned char* t = &texels[static_cast<size_t>((y * 64 + x) * 4)];
            const int cell = (y / 32) * 2 + x / 32;
            t[0] = static_cast<unsigned char>(60 + cell * 60);
            t[1] = static_cast<unsigned char>(200 - cell * 40);
            t[2] = 120;
            t[3] = 255;
        }
    }
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(texels.data(), KTTexturePixelFormat::RGBA8888, 64, 64, KTSize(64.0f, 64.0f))) return nullptr;
    auto* frames = KTDictionary::create();
    for (int i = 0; i < kParts; ++i) {
        auto* frame = KTDictionary::create();
        auto put = [frame](const char* key, int value) {
            frame->setObject(KTString::create(std::to_string(value)), std::string(key));
        };
        put("x", (i % 2) * 32);
        put("y", (i / 2) * 32);
        put("width", 32);
        put("height", 8);
        put("offsetX", 0);
        put("offsetY", 0);
        put("originalWidth", 32);
        put("originalHeight", 8);
        frames->setObject(frame, "p" + std::to_string(i) + ".png");
    }
    auto* atlas = KTDictionary::create();
    atlas->setObject(frames, std::string("frames"));
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithDictionary(atlas, texture);
    return texture;
}

// "figure": bone i hangs from bone (i - 1) / 2, 24 units out, and turns by up to 0.3 rad.
void registerFigure() {
    auto* armature = KTArmatureData::create();
    armature->name = "figure";
    armature->dataVersion = 0.5f;
    auto* animation = KTAnimationData::create();
    animation->name = "figure";
    auto* movement = KTMovementData::create();
    movement->name = "loop";
    movement->duration = 60;
    movement->durationTween = 60;
    movement->loop = true;
    for (int i = 0; i < kBones; ++i) {
        auto* bone = KTBoneData::create();
        bone->name = "b" + std::to_string(i);
        bone->parentName = i == 0 ? "" : "b" + std::to_string((i - 1) / 2);
        bone->x = i == 0 ? 0.0f : 24.0f;
        bone->skewX = (i % 2 ? 0.6f : -0.6f);
        bone->skewY = -bone->skewX;
        bone->zOrder = i;
        auto* display = KTSpriteDisplayData::create();
        display->displayName = "p" + std::to_string(i % kParts) + ".png";
        bone->addDisplayData(display);
        armature->addBoneData(bone);

        auto* track = KTMovementBoneData::create();
        track->name = bone->name;
        track->duration = 60.0f;
        for (int key = 0; key <= 2; ++key) {
            auto* frame = KTFrameData::create();
            frame->frameIndex = key * 30;
            frame->skewX = key == 1 ? 0.3f : 0.0f;
            frame->skewY = -frame->skewX;
            frame->tweenEasing = 3;  // sine in-out
            track->addFrameData(frame);
        }
        movement->addTrack(track);
    }
    animation->addMovement(movement);
    KTArmatureDataManager::getInstance()->addArmatureData("figure", armature);
    KTArmatureDataManager::getInstance()->addAnimationData("figure", animation);
}

KTPoint placeOf(int i, int n) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(n * static_cast<double>(kWidth) / kHeight)));
    const int rows = (n + columns - 1) / columns;
    return KTPoint((i % columns + 0.5f) * kWidth / columns, (i / columns + 0.5f) * kHeight / rows);
}

Result runArmatures(KTSDLWindow* window, int n, int frames) {
    std::vector<KTArmature*> armatures;
    for (int i = 0; i < n; ++i) {
        KTArmature* armature = KTArmature::create("figure");
        armature->retain();
        armature->setPosition(placeOf(i, n));
        armature->getAnimation()->play("loop");
        armature->getAnimation()->playFromFrame(i % 60);
        armatures.push_back(armature);
    }
    Result result;
    double update = 0.0, draw = 0.0;
    unsigned long draws = 0;
    for (int f = 0; f < frames; ++f) {
        const double t0 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        for (KTArmature* armature : armatures) armature->update(kFrame);
        const double t1 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        const unsigned long before = drawCallCount;
        for (KTArmature* armature : armatures) armature->visit();
        const double t2 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        draws += drawCallCount - before;
        KT_GL(Finish());
        window->swapBuffers();
        update += t1 - t0;
        draw += t2 - t1;
        if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
    }
    for (KTArmature* armature : armatures) armature->release();
    result.updateMs = update * 1000.0 / frames;
    result.drawMs = draw * 1000.0 / frames;
    result.draws = static_cast<double>(draws) / frames;
    return result;
}

Result runSprites(KTSDLWindow* window, KTTexture2D* sheet, int n, int frames) {
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(sheet, static_cast<uint32_t>(n));
    batch->retain();
    for (int i = 0; i < n; ++i) {
        const std::string name = "p" + std::to_string(i % kParts) + ".png";
        KTSprite* sprite = KTSprite::createWithSpriteFrameName(name.c_str());
        sprite->setPosition(placeOf(i, n));
        batch->addChild(sprite);
        sprite->runAction(KTRepeatForever::create(KTRotateBy::create(1.0f, 90.0f)));
    }
    batch->onEnter();  // running: its sprites' actions start
    KTActionManager* actions = KTDirector::sharedDirector()->getActionManager();
    double update = 0.0, draw = 0.0;
    unsigned long draws = 0;
    for (int f = 0; f < frames; ++f) {
        const double t0 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        actions->update(kFrame);
        const double t1 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        const unsigned long before = drawCallCount;
        batch->visit();
        const double t2 = bench::seconds(CLOCK_THREAD_CPUTIME_ID);
        draws += drawCallCount - before;
        KT_GL(Finish());
        window->swapBuffers();
        update += t1 - t0;
        draw += t2 - t1;
        if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
    }
    batch->onExit();
    batch->cleanup();
    batch->release();
    Result result;
    result.updateMs = update * 1000.0 / frames;
    result.drawMs = draw * 1000.0 / frames;
    result.draws = static_cast<double>(draws) / frames;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    std::vector<int> counts;
    bool valid = bench::readCounts(argc, argv, 600, {100, 200}, &frames, &counts);
    for (int n : counts) valid = valid && n * kBones <= 16384;
    if (!valid) {
        std::fprintf(stderr, "usage: bench_armature [frames > 0] [armatures 1..819 ...]\n");
        return 2;
    }
    KTSDLWindow* window = bench::openWindow("bench_armature", kWidth, kHeight);
    if (!window) return 1;

    KTTexture2D* sheet = makeSheet();
    if (!sheet) return 1;
    registerFigure();

    std::printf("armatures of %d bones looping a 60-frame eased movement, beside as many batched sprites turned by "
                "actions; %d frames of 1/60 s at %d x %d; ms = main-thread CPU ms/frame\n",
                kBones, frames, kWidth, kHeight);
    std::printf("%5s %-10s %10s %10s %10s %8s %12s %8s\n", "N", "case", "update ms", "draw ms", "total ms", "draws",
                "us per bone", "ratio");
    std::vector<double> armatureTotals;
    bool oneDrawEach = true;
    bool boneCost = true;
    for (int n : counts) {
        const Result a = runArmatures(window, n, frames);
        const Result s = runSprites(window, sheet, n * kBones, frames);
        const double elements = static_cast<double>(n) * kBones;
        const double boneUs = (a.updateMs + a.drawMs) * 1000.0 / elements;
        const double spriteUs = (s.updateMs + s.drawMs) * 1000.0 / elements;
        std::printf("%5d %-10s %10.3f %10.3f %10.3f %8.1f %12.3f %8.2f\n", n, "armatures", a.updateMs, a.drawMs,
                    a.updateMs + a.drawMs, a.draws, boneUs, boneUs / spriteUs);
        std::printf("%5d %-10s %10.3f %10.3f %10.3f %8.1f %12.3f %8s\n", n * kBones, "sprites", s.updateMs, s.drawMs,
                    s.updateMs + s.drawMs, s.draws, spriteUs, "1.00");
        armatureTotals.push_back(a.updateMs + a.drawMs);
        oneDrawEach = oneDrawEach && std::lround(a.draws) == n;
        boneCost = boneCost && boneUs <= 3.0 * spriteUs;
    }
    std::printf("goal: one draw call per armature: %s\n", oneDrawEach ? "met" : "NOT met");
    std::printf("goal: a bone at most 3 x a batched sprite's cost: %s\n", boneCost ? "met" : "NOT met");
    if (counts.size() >= 2) {
        const double scale = armatureTotals[1] / armatureTotals[0];
        std::printf("goal: %d armatures at most 2.2 x the cost of %d: %.2f x, %s\n", counts[1], counts[0], scale,
                    scale <= 2.2 ? "met" : "NOT met");
    }
    sheet->release();
    KTArmatureDataManager::purgeSharedManager();
    KTAutoreleasePoolManager::purgeSharedManager();
    delete window;
    return 0;
}
