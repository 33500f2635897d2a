#pragma once
// A developer screen for looking at the particle emitters in the window (`tonvale --scene
// particles`): the exploding ring from its property list (fired again every two seconds with
// a different spark), a radius-mode spiral, a gravity fountain, and snow over all of them.

#include "scene/KTLayer.h"

class DevParticlesLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevParticlesLayer)
    bool init() override;
    void onEnter() override;

    // Puts a new developer screen in place of the running scene's screens once a scene runs.
    static void openAtNextFrame();

private:
    void fireRing(float dt);

    int m_nextSpark = 0;
};
