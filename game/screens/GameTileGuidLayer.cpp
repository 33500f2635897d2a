#include "game/screens/GameTileGuidLayer.h"

#include <map>

#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace {
GameTileGuidLayer* g_layer = nullptr;  // retained
const char kEvent[] = "must_boost_start_show";
}  // namespace

GameTileGuidLayer* GameTileGuidLayer::sharedLayer() {
    if (!g_layer) {
        g_layer = new GameTileGuidLayer();
        if (!g_layer->init()) {
            g_layer->release();
            g_layer = nullptr;
        }
    }
    return g_layer;
}

void GameTileGuidLayer::showIn(KTNode* parent) {
    GameTileGuidLayer* layer = sharedLayer();
    if (!layer || !parent || layer->getParent()) return;
    logEvent("show");
    parent->addChildAtZ(layer, 5);
}

void GameTileGuidLayer::hide() {
    if (g_layer && g_layer->getParent()) g_layer->removeFromParentWithCleanup(true);
    KTUserDefault::sharedUserDefault()->setBoolForKey("is_first_use_boost_start", false);
}

void GameTileGuidLayer::logEvent(const char* text) {
    MobClickCpp::event(kEvent, {{"click_type", text ? text : ""}}, 0);
}

bool GameTileGuidLayer::isShown() { return g_layer && g_layer->getParent(); }

void GameTileGuidLayer::purge() {
    if (!g_layer) return;
    if (g_layer->getParent()) g_layer->removeFromParentWithCleanup(true);
    g_layer->release();
    g_layer = nullptr;
}
