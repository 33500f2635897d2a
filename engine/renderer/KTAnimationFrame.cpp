/*
 * Wraps a sprite frame as one step of an animation, refusing a null one, so a step that create
 * returns has a frame.
 */
#include "renderer/KTAnimationFrame.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTSpriteFrame.h"

namespace kite {

KTAnimationFrame::~KTAnimationFrame() { KT_SAFE_RELEASE(m_spriteFrame); }

KTAnimationFrame* KTAnimationFrame::create(KTSpriteFrame* spriteFrame) {
    KTAnimationFrame* frame = new KTAnimationFrame();
    if (!frame->initWithSpriteFrame(spriteFrame)) {
        delete frame;
        return nullptr;
    }
    frame->autorelease();
    return frame;
}

bool KTAnimationFrame::initWithSpriteFrame(KTSpriteFrame* spriteFrame) {
    if (!spriteFrame) {
        engineLog("KTAnimationFrame: no sprite frame given");
        return false;
    }
    // Retained before the old frame is released: when both are the same object, the reverse order
    // could destroy it.
    spriteFrame->retain();
    KT_SAFE_RELEASE(m_spriteFrame);
    m_spriteFrame = spriteFrame;
    return true;
}

}  // namespace kite
