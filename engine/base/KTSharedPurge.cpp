/*
 * Keeps two lists of plain functions, one for shutdown and one for cached data, each sorted by
 * stage as functions are added. Running the shutdown list empties it, while the cached-data list
 * stays for the next call.
 */
#include "base/KTSharedPurge.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kite {

namespace {
template <typename Stage>
using HookList = std::vector<std::pair<Stage, KTPurgeFunction>>;

HookList<KTPurgeStage>& sharedHooks() {
    // Built on first use, so a registration made during static initialisation finds a ready list.
    static HookList<KTPurgeStage> hooks;
    return hooks;
}

HookList<KTCachePurgeStage>& cacheHooks() {
    static HookList<KTCachePurgeStage> hooks;
    return hooks;
}

template <typename Stage>
void add(HookList<Stage>& hooks, Stage stage, KTPurgeFunction function) {
    if (!function) return;
    for (const auto& hook : hooks) {
        // The first registration wins: the same function given again with another stage keeps its
        // old place.
        if (hook.second == function) return;
    }
    hooks.emplace_back(stage, function);
    // A stable sort keeps functions of equal stage in the order they were registered.
    std::stable_sort(hooks.begin(), hooks.end(),
                     [](const auto& a, const auto& b) { return static_cast<int>(a.first) < static_cast<int>(b.first); });
}
}  // namespace

void registerSharedPurge(KTPurgeStage stage, KTPurgeFunction function) { add(sharedHooks(), stage, function); }

void registerCachedDataPurge(KTCachePurgeStage stage, KTPurgeFunction function) { add(cacheHooks(), stage, function); }

void runSharedPurges() {
    // A purged singleton registers again when it is next created, so run a snapshot.
    HookList<KTPurgeStage> hooks;
    hooks.swap(sharedHooks());
    for (const auto& hook : hooks) hook.second();
}

void runCachedDataPurges(bool haveGLView) {
    // Works on a copy, so a hook that registers another one cannot invalidate this loop.
    HookList<KTCachePurgeStage> hooks = cacheHooks();
    for (const auto& hook : hooks) {
        bool needsView = hook.first == KTCachePurgeStage::SpriteFrames || hook.first == KTCachePurgeStage::UnusedTextures;
        if (needsView && !haveGLView) continue;
        hook.second();
    }
}

}  // namespace kite
