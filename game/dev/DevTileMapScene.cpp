/*
 * Shows a tile map that is dragged about by touch, on a layer put over whatever scene is running.
 * Opening builds the layer straight away, holds a reference to it and tries on each tick to attach
 * it until a scene runs; then the other screens are hidden and the scene takes over the layer. A
 * map that fails to load does not fail the layer: m_map stays null, a message takes its place, and
 * the touch handlers check for that.
 */
#include "game/dev/DevTileMapScene.h"

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "effects/KTTMXTiledMap.h"
#include "platform/KTFileUtils.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDelegate.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {

constexpr const char* kTileMapFont = "SourceSansPro-Bold.ttf";
constexpr const char* kDemoMap = "demo.tmx";
constexpr int kTileMapZOrder = 1000;

}  // namespace

DevTileMapLayer* DevTileMapLayer::createWithMap(const std::string& mapFile) {
    auto* layer = new DevTileMapLayer();
    if (layer->initWithMap(mapFile)) {
        layer->autorelease();
        return layer;
    }
    // Reached only when the colour layer itself cannot be set up, as initWithMap() counts a
    // missing map as success.
    delete layer;
    return nullptr;
}

void DevTileMapLayer::openAtNextFrame(const std::string& mapFile) {
    DevTileMapLayer* layer = createWithMap(mapFile);
    if (!layer) return;
    layer->retain();  // released once it is in the scene
    KTDirector::sharedDirector()->getScheduler()->scheduleSelector(
        schedule_selector(DevTileMapLayer::attachToRunningScene), layer, 0.0f, false);
}

void DevTileMapLayer::attachToRunningScene(float) {
    // The first scene starts after the first frame's timers: wait for it.
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    KTDirector::sharedDirector()->getScheduler()->unscheduleSelector(
        schedule_selector(DevTileMapLayer::attachToRunningScene), this);
    // The screens below would take the touches and show through: hide them.
    KTArray* children = scene->getChildren();
    // This runs before the layer is added, or the layer would hide itself along with the others.
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        static_cast<KTNode*>(children->objectAtIndex(i))->setVisible(false);
    }
    scene->addChildAtZ(this, kTileMapZOrder);
    release();  // the scene holds it now
}

bool DevTileMapLayer::initWithMap(const std::string& mapFile) {
    if (!initWithColor(KTColor4B{16, 18, 34, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    std::string file = mapFile;
    if (file.empty()) {
        // Only the demo map needs this folder; a name passed in is looked up with the paths
        // already set.
        KTFileUtils::sharedFileUtils()->addSearchPath("res/tilemaps");
        file = kDemoMap;
    }
    m_map = KTTMXTiledMap::createWithFile(file.c_str());
    if (m_map) {
        KTColor4B background{16, 18, 34, 255};
        if (m_map->getBackgroundColor(&background)) {
            setColor(KTColor3B{background.r, background.g, background.b});
        }
        // The top-left corner of the map's picture at the window's top-left corner.
        const KTRect canvas = m_map->canvasRect();
        // For a picture with origin (-100, -50) and height 600 in a window 960 high, the map goes
        // to (100, 410): its left edge is at 0 and its top at 410 - 50 + 600 = 960.
        m_map->setPosition(KTPoint(-canvas.origin.x, win.height - canvas.origin.y - canvas.size.height));
        addChild(m_map);
    } else {
        engineLog("DevTileMapLayer: the map \"%s\" cannot be loaded", file.c_str());
        if (KTLabelTTF* label = KTLabelTTF::createWithString("The map cannot be loaded", kTileMapFont, 26.0f)) {
            label->setPosition(KTPoint(win.width / 2, win.height / 2));
            addChild(label);
        }
    }
    setTouchMode(kTouchesOneByOne);
    setTouchEnabled(true);
    return true;
}

bool DevTileMapLayer::onTouchBegan(KTTouch*, KTEvent*) { return m_map != nullptr; }

void DevTileMapLayer::onTouchMoved(KTTouch* touch, KTEvent*) {
    if (m_map) m_map->setPosition(m_map->getPosition() + touch->getDelta());
}
