#pragma once
// A developer screen for looking at tile maps in the window (`tonvale --scene tilemap [--map
// FILE]`): the demo map of res/tilemaps, or the map file given, on a dark ground, dragged with
// the mouse (or a finger). A map that cannot be loaded leaves a line of text saying so.

#include <string>

#include "scene/KTLayer.h"

namespace kite {
class KTTMXTiledMap;
}

class DevTileMapLayer : public kite::KTLayerColor {
public:
    static DevTileMapLayer* createWithMap(const std::string& mapFile);
    bool initWithMap(const std::string& mapFile);

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchMoved(kite::KTTouch* touch, kite::KTEvent* event) override;

    // Puts a new developer screen in place of the running scene's screens once a scene runs;
    // an empty name shows the demo map.
    static void openAtNextFrame(const std::string& mapFile);

    kite::KTTMXTiledMap* getMap() const { return m_map; }

private:
    void attachToRunningScene(float dt);

    kite::KTTMXTiledMap* m_map = nullptr;  // a child
};
