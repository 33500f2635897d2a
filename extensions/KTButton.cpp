#include "extensions/KTButton.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite {

namespace {

KTButton* finish(KTButton* button) {
    button->autorelease();
    return button;
}

// The display frame of a sprite made from the file, or null when the file cannot be loaded.
KTSpriteFrame* frameFromFile(const char* file) {
    if (!file) return nullptr;
    KTSprite* sprite = KTSprite::createWithFile(file);
    return sprite ? sprite->getDisplayFrame() : nullptr;
}

// The whole texture; a label's texture keeps the label's size (KTSpriteFrame::createWhole).
KTSpriteFrame* frameFromTexture(KTTexture2D* texture) { return KTSpriteFrame::createWhole(texture); }

KTSpriteFrame* frameFromCache(const char* name) {
    return name ? KTSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name) : nullptr;
}

// Retains the new frame before releasing the old one (they may be the same).
void storeFrame(KTSpriteFrame*& slot, KTSpriteFrame* frame) {
    KT_SAFE_RETAIN(frame);
    KT_SAFE_RELEASE(slot);
    slot = frame;
}

}  // namespace

KTButton::KTButton(int rectOnly) : m_rectOnly(rectOnly) {}

KTButton::~KTButton() {
    KT_SAFE_RELEASE(m_normalFrame);
    KT_SAFE_RELEASE(m_selectedFrame);
    KT_SAFE_RELEASE(m_disabledFrame);
}

KTButton* KTButton::create(const char* normalFile, const char* selectedFile, const char* disabledFile,
                           int rectOnly) {
    auto* button = new KTButton(rectOnly);
    (void)button->initWithFiles(normalFile, selectedFile, disabledFile);
    return finish(button);
}

KTButton* KTButton::createWithTextures(KTTexture2D* normal, KTTexture2D* selected, KTTexture2D* disabled) {
    auto* button = new KTButton();
    (void)button->initWithTextures(normal, selected, disabled);
    return finish(button);
}

KTButton* KTButton::createWithSpriteFrames(KTSpriteFrame* normal, KTSpriteFrame* selected, KTSpriteFrame* disabled) {
    auto* button = new KTButton();
    (void)button->initWithFrames(normal, selected, disabled);
    return finish(button);
}

// ---- initialisers ----

bool KTButton::init() { return KTSprite::init(); }

bool KTButton::initWithFiles(const char* normal, const char* selected, const char* disabled) {
    (void)initWithFrames(frameFromFile(normal), frameFromFile(selected), frameFromFile(disabled));
    return true;
}

bool KTButton::initWithTextures(KTTexture2D* normal, KTTexture2D* selected, KTTexture2D* disabled) {
    return initWithFrames(frameFromTexture(normal), frameFromTexture(selected), frameFromTexture(disabled));
}

bool KTButton::initWithFrameNames(const char* normal, const char* selected, const char* disabled) {
    return initWithFrames(frameFromCache(normal), frameFromCache(selected), frameFromCache(disabled));
}

bool KTButton::initWithFrames(KTSpriteFrame* normal, KTSpriteFrame* selected, KTSpriteFrame* disabled) {
    if (!KTSprite::init()) return false;
    if (normal) setNormalFrame(normal);
    if (selected) setSelectedFrame(selected);
    if (disabled) setDisabledFrame(disabled);
    m_hitRect = KTRect(0.0f, 0.0f, m_contentSize.width, m_contentSize.height);
    return true;
}

// ---- configuration ----

void KTButton::setTarget(KTObject* target, MenuSelector callback) {
    m_target = target;
    m_callback = callback;
}

void KTButton::clearTarget() {
    m_target = nullptr;
    m_callback = nullptr;
}

bool KTButton::isToggled() const { return m_mode == kModeToggle && m_fired; }

void KTButton::setHitRect(const KTRect& rect) {
    m_hitRect = rect;
    m_hitRadius = 0.0f;
}

void KTButton::setHitRadius(float radius) {
    m_hitRadius = radius;
    m_hitRect = rectZero;
}

void KTButton::show(KTSpriteFrame* frame) {
    if (frame) setDisplayFrame(frame);
}

void KTButton::setNormalFrame(KTSpriteFrame* frame) {
    storeFrame(m_normalFrame, frame);
    if (m_enabled && !m_selected) show(frame);
}

void KTButton::setSelectedFrame(KTSpriteFrame* frame) {
    storeFrame(m_selectedFrame, frame);
    if (m_enabled && m_selected) show(frame);
}

void KTButton::setDisabledFrame(KTSpriteFrame* frame) {
    storeFrame(m_disabledFrame, frame);
    if (!m_enabled) show(frame);
}

void KTButton::setTextureRect(const KTRect& rect) {
    KTSprite::setTextureRect(rect);
    if (m_normalFrame) {
        // The stored frame may be the sprite-frame cache's own: change a copy of it.
        auto* changed = static_cast<KTSpriteFrame*>(m_normalFrame->copy());
        changed->setRect(rect);
        KT_SAFE_RELEASE(m_normalFrame);
        m_normalFrame = changed;
    }
    if (!(m_hitRadius > 0.0f)) m_hitRect.size = rect.size;
}

// ---- state ----

void KTButton::stopRepeat() { unschedule(schedule_selector(KTButton::onRepeatTick)); }

void KTButton::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    // Disabling a held button ends the hold at once, without a release: otherwise its pressed
    // frame would outlive the touch and show again once it is enabled.
    const bool wasHeld = !enabled && m_selected;
    if (wasHeld) m_selected = false;
    if (m_disabledFrame) {
        show(enabled ? m_normalFrame : m_disabledFrame);
    } else if (wasHeld && m_normalFrame) {
        show(m_normalFrame);
    }
    if (enabled) {
        if (m_delegate) m_delegate->onButtonEnabled(this);
    } else {
        // A held hold-to-repeat button would otherwise keep firing while disabled.
        stopRepeat();
        if (m_delegate) m_delegate->onButtonDisabled(this);
    }
}

void KTButton::setSelected(bool selected) {
    m_selected = selected;
    // Whatever the mode or state is now, a repeat must not outlive the hold.
    if (!selected) stopRepeat();
    if (!m_enabled) return;

    if (selected) {
        show(m_selectedFrame);
        if (m_mode == kModeRepeat) {
            fire();
            scheduleWithInterval(schedule_selector(KTButton::onRepeatTick), m_repeatInterval);
        }
        if (m_delegate) m_delegate->onButtonPressed(this);
    } else {
        // A fired toggle, or a repeat button dragged off while fired, keeps showing its
        // selected frame. A click button also sets the fired flag and nothing clears it, so in
        // click mode the flag must not hold the selected frame after release.
        const bool keepSelected = m_fired && m_mode != kModeClick;
        if (m_normalFrame && !keepSelected && !isFrameDisplayed(m_normalFrame)) show(m_normalFrame);
        if (m_delegate) m_delegate->onButtonReleased(this);
    }
}

void KTButton::fire() {
    m_fired = true;
    if (m_target && m_callback) (m_target->*m_callback)(this);
    if (m_delegate) m_delegate->onButtonClicked(this);
}

void KTButton::onRepeatTick(float /*elapsed*/) {
    if (!m_enabled) return;
    fire();
}

void KTButton::endRepeat() {
    if (!m_fired) return;
    m_fired = false;
    if (m_delegate) m_delegate->onButtonRepeatEnded(this);
}

// ---- touches ----

bool KTButton::isShownInTree() const {
    if (!m_visible) return false;
    for (KTNode* node = getParent(); node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

bool KTButton::containsTouch(KTTouch* touch) {
    const KTPoint p = convertToNodeSpace(touch->getLocation());
    if (m_hitRadius > 0.0f && m_rectOnly == 0) {
        const float dx = p.x - m_contentSize.width * 0.5f;
        const float dy = p.y - m_contentSize.height * 0.5f;
        return dx * dx + dy * dy < m_hitRadius * m_hitRadius;
    }
    return m_hitRect.containsPoint(p);
}

bool KTButton::onTouchBegan(KTTouch* touch, KTEvent* /*event*/) {
    if (!m_enabled || !isShownInTree()) return false;
    if (!(m_hitRadius > 0.0f) && m_hitRect.equals(rectZero)) return false;
    if (!containsTouch(touch)) return false;
    setSelected(true);
    return true;
}

void KTButton::onTouchMoved(KTTouch* touch, KTEvent* /*event*/) {
    if (!m_enabled) return;
    const bool inside = containsTouch(touch);
    if (m_selected && !inside) {
        setSelected(false);
    } else if (!m_selected && inside) {
        setSelected(true);
    }
}

void KTButton::onTouchEnded(KTTouch* /*touch*/, KTEvent* /*event*/) {
    if (!m_selected) return;
    // A button disabled while held lets go without firing.
    if (m_enabled) {
        if (m_mode == kModeClick) {
            fire();
        } else if (m_fired) {
            endRepeat();
        } else {
            fire();
        }
    }
    setSelected(false);
}

void KTButton::onTouchCancelled(KTTouch* touch, KTEvent* event) { onTouchEnded(touch, event); }

void KTButton::onEnter() {
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    if (m_touchEnabled && !m_registered && dispatcher) {
        dispatcher->addTargetedDelegate(this, m_touchPriority, true);
        m_registered = true;
    }
    KTSprite::onEnter();
}

void KTButton::onExit() {
    if (m_registered) {
        if (KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher()) {
            dispatcher->removeDelegate(this);
        }
        m_registered = false;
    }
    KTSprite::onExit();
}

}  // namespace kite
