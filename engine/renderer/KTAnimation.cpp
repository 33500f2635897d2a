#include "renderer/KTAnimation.h"

#include "base/KTArray.h"
#include "base/KTMacros.h"

namespace kite {

KTAnimation::~KTAnimation() { KT_SAFE_RELEASE(m_frames); }

KTAnimation* KTAnimation::create(KTArray* frames) {
    KTAnimation* animation = new KTAnimation();
    if (!animation->initWithAnimationFrames(frames)) {
        delete animation;
        return nullptr;
    }
    animation->autorelease();
    return animation;
}

bool KTAnimation::initWithAnimationFrames(KTArray* frames) {
    // A list of our own, so that the caller changing its array later leaves the animation as made.
    KTArray* own = new KTArray();
    if (frames) own->addObjectsFromArray(frames);
    KT_SAFE_RELEASE(m_frames);
    m_frames = own;
    return true;
}

}  // namespace kite
