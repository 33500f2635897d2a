#pragma once
// The home screen: the first and only scene's root layer. Its menus, mode buttons and
// entrance are built with the screens; for now it is an empty screen in the scene.

#include "scene/KTLayer.h"
#include "scene/KTScene.h"

class HomeLayer : public kite::KTLayer {
public:
    static constexpr int kTag = 98;
    static constexpr int kZOrder = 3;

    // A new autoreleased scene holding a new home screen at z 3 with tag 98.
    static kite::KTScene* scene();
    KT_CREATE_FUNC(HomeLayer)
    bool init() override;
};
