/*
 * Turns a thumb drag into a value between the bounds and lays out the track and thumb from it. The
 * initial value and drags both go through setValue, which clamps, resizes the track, puts the
 * thumb at its end and tells the delegate. The slider's own content size is the fixed scale for
 * layout and drags. onEnter and onExit pair the registration with the touch dispatcher.
 */
#include "extensions/KTSlider.h"

#include "base/KTLog.h"
#include "extensions/KTScale9Sprite.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

KTSlider* KTSlider::create(KTScale9Sprite* thumb, KTScale9Sprite* progress, KTScale9Sprite* background) {
    auto* slider = new KTSlider();
    if (!slider->initWithSprites(thumb, progress, background)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool KTSlider::initWithSprites(KTScale9Sprite* thumb, KTScale9Sprite* progress, KTScale9Sprite* background) {
    if (!thumb || !progress || !background) {
        engineLog("KTSlider: needs a thumb, a progress and a background sprite");
        return false;
    }
    if (!init()) return false;
    setCascadeOpacityEnabled(true);

    // Taken before setValue first resizes the progress sprite, because m_contentSize must keep the
    // full length of the track.
    setContentSize(progress->getContentSize());
    setAnchorIgnoredForPosition(false);
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    progress->setAnchorPoint(KTPoint(0.0f, 0.5f));
    progress->setPosition(KTPoint(0.0f, m_contentSize.height * 0.5f));
    thumb->setPositionY(progress->getPositionY());
    background->setPosition(KTPoint(m_contentSize.width * 0.5f, m_contentSize.height * 0.5f));

    addChildAtZ(background, -1);
    addChild(progress);
    addChild(thumb);
    m_thumb = thumb;
    m_progress = progress;
    // Comes after both sprite fields are set, or the value would be stored without a layout. The
    // step from the initial 0 to 1 gets it past the unchanged test.
    setValue(1.0f);
    return true;
}

void KTSlider::setValue(float value) {
    const float clamped = clampFloat(value, m_minimum, m_maximum);
    if (clamped == m_value) return;
    m_value = clamped;
    const float width = m_contentSize.width;
    const float height = m_contentSize.height;
    // With width 256 and margin 28, value 0 gives a track of 28, 0.5 gives 128 and 1 gives 228.
    if (m_progress) m_progress->setContentSize(KTSize(m_margin + clamped * (width - 2.0f * m_margin), height));
    if (m_thumb && m_progress) m_thumb->setPositionX(m_progress->getContentSize().width);
    if (m_delegate) m_delegate->onSliderValueChanged(this, clamped);
}

bool KTSlider::onTouchBegan(KTTouch* touch, KTEvent* /*event*/) {
    if (!m_thumb) return false;
    const KTPoint p = convertToNodeSpace(touch->getLocation());
    if (!m_thumb->getBoundingBox().containsPoint(p)) return false;
    if (m_delegate) m_delegate->onSliderTouchBegan(this);
    return true;
}

void KTSlider::onTouchMoved(KTTouch* touch, KTEvent* /*event*/) {
    const KTPoint now = convertToNodeSpace(touch->getLocation());
    // Only the step between two touch points counts, so the thumb does not jump to the finger when
    // it is grabbed off centre.
    const KTPoint before = convertToNodeSpace(touch->getPreviousLocation());
    // A slider without width has no scale to turn a drag into a value.
    if (m_contentSize.width > 0.0f) setValue(m_value + (now.x - before.x) / m_contentSize.width);
    if (m_delegate) m_delegate->onSliderTouchMoved(this);
}

void KTSlider::onTouchEnded(KTTouch* /*touch*/, KTEvent* /*event*/) {
    if (m_delegate) m_delegate->onSliderTouchEnded(this);
}

void KTSlider::onTouchCancelled(KTTouch* touch, KTEvent* event) { onTouchEnded(touch, event); }

void KTSlider::onEnter() {
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    // m_registered keeps a repeated onEnter from adding the slider twice.
    if (dispatcher && !m_registered) {
        dispatcher->addTargetedDelegate(this, kTouchPriority, true);
        m_registered = true;
    }
    KTNodeRGBA::onEnter();
}

void KTSlider::onExit() {
    if (m_registered) {
        if (KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher()) {
            dispatcher->removeDelegate(this);
        }
        m_registered = false;
    }
    KTNodeRGBA::onExit();
}

}  // namespace kite::extension
