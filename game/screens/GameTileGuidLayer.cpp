/*
 * Builds one dimming overlay lazily and moves that same node in and out of the scene until purge
 * drops it. Having a parent is the whole shown state: showIn acts only without one, hide only with
 * one, so repeated calls neither log a second event nor store the flag again.
 */
#include "game/screens/GameTileGuidLayer.h"

#include <map>

#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTDrawNode.h"
#include "scene/KTClippingNode.h"
#include "scene/KTDirector.h"

using namespace kite;

namespace {
// The reference from new is kept here, so the layer outlives its removal from a parent and the
// next showIn reuses it.
GameTileGuidLayer* g_layer = nullptr;  // retained
const char kEvent[] = "must_boost_start_show";
}  // namespace

GameTileGuidLayer* GameTileGuidLayer::sharedLayer() {
    if (!g_layer) {
        g_layer = new GameTileGuidLayer();
        if (!g_layer->init()) {
            // A failed build is dropped and the pointer cleared, so the next call tries again from
            // scratch.
            g_layer->release();
            g_layer = nullptr;
        }
    }
    return g_layer;
}

bool GameTileGuidLayer::init() {
    if (!KTLayer::init()) return false;
    KTDirector* director = KTDirector::sharedDirector();
    const KTSize win = director->getWinSize();
    const KTPoint origin = director->getVisibleOrigin();
    const KTSize visible = director->getVisibleSize();

    KTLayerColor* veil = KTLayerColor::createWithColorAndSize(KTColor4B{0, 0, 0, 200}, win.width, win.height);
    KTNode* stencil = KTNode::create();
    KTDrawNode* square = KTDrawNode::create();
    if (!veil || !stencil || !square) return false;
    const KTPoint corners[4] = {{0, 0}, {kWindowSize, 0}, {kWindowSize, kWindowSize}, {0, kWindowSize}};
    const KTColor4F white{1, 1, 1, 1};
    square->drawPolygon(corners, 4, white, 1, white);
    square->setPosition(KTPoint(origin.x + visible.width / 2, origin.y + visible.height / 2));
    stencil->addChild(square);

    m_clipper = KTClippingNode::create(stencil);
    if (!m_clipper) return false;
    m_clipper->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_clipper->setInverted(true);
    m_clipper->setAlphaThreshold(0);
    // The veil hangs under the clipper rather than the layer, because the inverted stencil cuts
    // its hole only into the clipper's own children.
    m_clipper->addChild(veil);
    addChild(m_clipper);

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    return true;
}

void GameTileGuidLayer::showIn(KTNode* parent) {
    GameTileGuidLayer* layer = sharedLayer();
    if (!layer || !parent || layer->getParent()) return;
    logEvent("show");
    parent->addChildAtZ(layer, 0);
}

void GameTileGuidLayer::hide() {
    if (!g_layer || !g_layer->getParent()) return;
    g_layer->removeFromParentWithCleanup(true);
    KTUserDefault::sharedUserDefault()->setBoolForKey("is_first_use_boost_start", false);
}

void GameTileGuidLayer::logEvent(const char* text) {
    // A null text is sent as an empty string, since a std::string must not be built from null.
    MobClickCpp::event(kEvent, {{"click_type", text ? text : ""}}, 0);
}

bool GameTileGuidLayer::isShown() { return g_layer && g_layer->getParent(); }

void GameTileGuidLayer::purge() {
    if (!g_layer) return;
    // The parent holds a reference of its own; releasing alone would leave the overlay in the
    // scene with g_layer already cleared.
    if (g_layer->getParent()) g_layer->removeFromParentWithCleanup(true);
    g_layer->release();
    g_layer = nullptr;
}

// Every touch that reaches the overlay stops here, inside the clear square too: the square
// only shows where to look.
bool GameTileGuidLayer::onTouchBegan(KTTouch*, KTEvent*) { return true; }
