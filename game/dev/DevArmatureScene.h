#pragma once
// A developer screen for looking at skeletal figures in the window (`tonvale --scene armature`):
// a walker (XML data), a crane (JSON) and a crawler (binary .klb), all cut from one sprite sheet
// in res/dev/armature. The JSON and binary figures are made through the render component from
// component records. Each figure plays its movements in turn (a loop for two passes, a movement
// that plays once to its end); a click moves the figure nearest to it on to its next movement,
// the Menu key shows or hides the collision polygons, and movement and key-frame events go to
// the log.

#include <vector>

#include "scene/KTLayer.h"

namespace kite::armature {
class KTArmature;
class KTBone;
}  // namespace kite::armature

class DevArmatureLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevArmatureLayer)
    ~DevArmatureLayer() override;
    bool init() override;
    void onEnter() override;

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onMenuKey() override;

    // Puts a new developer screen in place of the running scene's screens once a scene runs.
    static void openAtNextFrame();

    // The figures shown (for tests).
    const std::vector<kite::armature::KTArmature*>& figures() const { return m_figures; }
    bool showsCollisionPolygons() const;
    // Starts the figure's next movement.
    void playNext(size_t figure);

private:
    void addFigure(kite::armature::KTArmature* armature, const char* caption, const kite::KTPoint& at,
                   float captionBelow);
    void onMovementEvent(kite::armature::KTArmature* armature, int type, const char* movement);
    void onFrameEvent(kite::armature::KTBone* bone, const char* event, int originFrame, int currentFrame);

    std::vector<kite::armature::KTArmature*> m_figures;  // retained
    std::vector<int> m_nextMovement;
    std::vector<int> m_loops;
    kite::KTNode* m_polygons = nullptr;  // the collision overlay, a child
};
