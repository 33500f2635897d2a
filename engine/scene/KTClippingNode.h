#pragma once
// KTClippingNode: draws its children only where its stencil node draws (inverted: only where
// it does not), using one bit of the GL stencil buffer per nesting level.
//
//     KTDrawNode* shape = KTDrawNode::create();
//     shape->drawPolygon(star, 10, ccc4f(1, 1, 1, 1), 0, ccc4f(0, 0, 0, 0));
//     KTClippingNode* clip = KTClippingNode::create(shape);
//     clip->addChild(picture);            // shows only inside the star
//
// The stencil is not a child: the clipping node retains it, enters and exits it with itself
// and draws it (under the clipping node's transform) into the stencil buffer before the
// children. With an alpha threshold below 1, textured stencil nodes cut along their
// transparency: only pixels whose alpha exceeds the threshold count. Without a stencil
// buffer, or nested deeper than it has bits, the children are drawn unclipped (logged once).

#include "scene/KTNode.h"

namespace kite {

class KTClippingNode : public KTNode {
public:
    KTClippingNode();
    ~KTClippingNode() override;

    // Autoreleased node without (or with) a stencil; null when initialisation fails.
    static KTClippingNode* create();
    static KTClippingNode* create(KTNode* stencil);

    // Keeps `stencil` (retained; null for none); alpha threshold 1, not inverted.
    virtual bool initWithStencil(KTNode* stencil);

    KTNode* getStencil() const { return m_stencil; }
    // Retains the new stencil and releases the old one; on a running node the old one exits
    // and the new one enters.
    void setStencil(KTNode* stencil);
    float getAlphaThreshold() const { return m_alphaThreshold; }
    void setAlphaThreshold(float threshold) { m_alphaThreshold = threshold; }
    bool isInverted() const { return m_inverted; }
    void setInverted(bool inverted) { m_inverted = inverted; }

    void onEnter() override;
    void onEnterTransitionFinished() override;
    void onExitTransitionStarted() override;
    void onExit() override;
    // The stencil is no child, so its actions and schedules end here with the node's own.
    void cleanup() override;
    void visit() override;

    // The warning logged the first time a clipping node is nested deeper than the stencil has
    // bits (formatted with the bit count).
    static const char* const kNestingWarning;

private:
    KTNode* m_stencil = nullptr;
    float m_alphaThreshold = 0.0f;
    bool m_inverted = false;
};

}  // namespace kite
