#pragma once
// KTGridEffect: the hook through which a node with an active grid draws itself into a
// texture first and then shows that texture through the grid (`blit`) instead of drawing
// straight to the screen. KTNode::visit calls beforeDraw and afterDraw around the node's
// own drawing while the grid is active.
//
// A concrete grid derives from this class, builds its vertices and implements `blit`.
// The grid retains its texture and its frame grabber; a node retains its grid.

#include "base/KTObject.h"

namespace kite {

class KTFrameGrabber;
class KTNode;
class KTTexture2D;

class KTGridEffect : public KTObject {
public:
    ~KTGridEffect() override;

    // Retains `texture` and makes a grabber drawing into it. False, logged, when the
    // texture is null or cannot be a frame buffer's colour target.
    [[nodiscard]] bool initWithTexture(KTTexture2D* texture);

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    KTTexture2D* getTexture() const { return m_texture; }
    KTFrameGrabber* getGrabber() const { return m_grabber; }

    // A pixel-exact 2-D projection of the whole window: viewport, projection and model-view.
    void set2DProjection();
    // Switches to the 2-D projection and redirects drawing into the texture.
    void beforeDraw();
    // Ends the redirection, restores the director's projection, applies the target's camera
    // when it moved, and blits the texture (bound on unit 0).
    void afterDraw(KTNode* target);

    // Draws the grid with the texture bound.
    virtual void blit() = 0;

protected:
    KTGridEffect() = default;

    bool m_active = false;
    KTTexture2D* m_texture = nullptr;
    KTFrameGrabber* m_grabber = nullptr;
    int m_directorProjection = 0;
};

}  // namespace kite
