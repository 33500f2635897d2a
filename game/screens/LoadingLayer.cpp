/*
 * Puts a single waiting overlay over the running scene and takes it away again. The static
 * functions reach the live overlay through g_shown, which show sets once the layer is in the scene
 * and which hide or the destructor clears. A cancel target can therefore be set only between those
 * two moments. The dots run by themselves on endless actions, while a tap on the cancel button or
 * the back key ends in cancel, which calls the target and then hides the overlay.
 */
#include "game/screens/LoadingLayer.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
const char kDotImage[] = "loading_dot.png";
const char kCancelImage[] = "loading_cancel.png";
const char kFont[] = "SourceSansPro-Bold.ttf";
constexpr int kLoadingZOrder = ScreenZ::kLoading;
constexpr float kBarHeight = 0.08f;  // of the window's width
// Opacity of the cancel button at rest, about half; it goes to 255 while pressed.
constexpr uint8_t kCancelIdle = 128;

LoadingLayer* g_shown = nullptr;  // not retained: the scene holds the overlay
}  // namespace

// ---- the static operations ----

bool LoadingLayer::show(int style) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (g_shown || !scene) return false;
    auto* layer = new LoadingLayer();
    if (!layer->initWithStyle(style)) {
        layer->release();
        return false;
    }
    scene->addChildAtZWithTag(layer, kLoadingZOrder, kTag);
    layer->release();  // the scene's reference is the only one
    // Set last, so an overlay that failed to build is never reachable through current().
    g_shown = layer;
    return true;
}

bool LoadingLayer::showDefault() { return show(kBar); }

bool LoadingLayer::showWithCancel(const std::string& text, KTObject* target, CallFuncSelector callback) {
    // When an overlay is already up, this returns before its text or its callback is touched.
    if (!show(kFullScreen)) return false;
    if (g_shown->m_label) g_shown->m_label->setString(text.c_str());
    setCancelCallback(target, callback);
    return true;
}

void LoadingLayer::setCancelCallback(KTObject* target, CallFuncSelector callback) {
    LoadingLayer* layer = g_shown;
    if (!layer) return;
    // The new target is retained before the old one is released: if both are the same object, the
    // other order could destroy it in between.
    if (target) target->retain();
    if (layer->m_cancelTarget) layer->m_cancelTarget->release();
    layer->m_cancelTarget = target;
    layer->m_cancelCallback = callback;
    // A later call just swaps target and callback and keeps the button. With a null target or
    // callback an existing button stays too, and pressing it merely hides the overlay.
    if (!target || !callback || layer->m_cancel) return;
    layer->m_cancel = KTSprite::createWithFile(kCancelImage);
    if (!layer->m_cancel) return;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    layer->m_cancel->setAnchorPoint(KTPoint(1, 0));
    layer->m_cancel->setPosition(KTPoint(win.width - 30, 30));
    layer->m_cancel->setOpacity(kCancelIdle);
    layer->addChild(layer->m_cancel);
}

void LoadingLayer::hide() {
    LoadingLayer* layer = g_shown;
    if (!layer) return;
    // Cleared before the removal, which may destroy the layer, so that code running meanwhile
    // finds no overlay.
    g_shown = nullptr;
    layer->stopAllActions();
    layer->removeFromParentWithCleanup(true);
}

LoadingLayer* LoadingLayer::current() { return g_shown; }

LoadingLayer::~LoadingLayer() {
    // The comparison matters when a cancel callback hides this overlay and shows another: this one
    // dies later, at the end of cancel, and must not clear the pointer to its successor.
    if (g_shown == this) g_shown = nullptr;
    if (m_cancelTarget) m_cancelTarget->release();
}

// ---- building ----

bool LoadingLayer::initWithStyle(int style) {
    if (!initWithColor(KTColor4B{0, 0, 0, 180})) return false;
    // Any value other than kFullScreen becomes the bar.
    m_style = style == kFullScreen ? kFullScreen : kBar;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    if (m_style == kBar) {
        setContentSize(KTSize(win.width, kBarHeight * win.width));
        // In a window 640 wide and 1136 high the bar is 51.2 high and starts at y 1084.8, so its
        // top meets the window's edge.
        setPosition(KTPoint(0, win.height - kBarHeight * win.width));
        setTouchEnabled(false);
    } else {
        setContentSize(win);
        // Mode and priority are set before touches are enabled, so that the layer registers with
        // them.
        setTouchMode(kTouchesOneByOne);
        setTouchPriority(kTouchPriority);
        setTouchEnabled(true);
    }
    // The reference writes each sprite into m_dots. One missing image fails the whole overlay, and
    // show then returns false.
    for (KTSprite*& dot : m_dots) {
        dot = KTSprite::createWithFile(kDotImage);
        if (!dot) return false;
        dot->setAnchorPoint(KTPoint(0.5f, 0.5f));
        dot->setVisible(false);
        addChild(dot);
    }
    if (m_style == kFullScreen) {
        m_label = KTLabelTTF::createWithString("", kFont, 36);
        if (!m_label) return false;
        m_label->setAnchorPoint(KTPoint(0.5f, 0.5f));
        m_label->setPosition(KTPoint(win.width / 2, 0.45f * win.height));
        addChild(m_label);
    }
    // Comes last because it reads the style, the content size and the finished dots.
    startDots();
    return true;
}

// Each dot enters from the left 0.2 s after the one before, rests near the middle in a row and
// leaves to the right; every cycle lasts 3.61 s, so the five stay in step for ever.
void LoadingLayer::startDots() {
    const KTSize size = getContentSize();
    const float w = size.width;
    const float y = (m_style == kFullScreen ? 0.53f : 0.5f) * size.height;
    for (int i = 0; i < kDotCount; ++i) {
        // Keeps the dots 0.05 of the width apart: they rest at 0.6, 0.55, 0.5, 0.45 and 0.4 of it.
        const float shift = 0.05f * i;
        // The last delay makes up for the first: dot 0 waits 0 s and then 1.3 s, dot 4 waits 0.8 s
        // and then 0.5 s. With 2.31 s for the moves and the rest, both come to 3.61 s, so changing
        // one delay means changing the other.
        auto* cycle = KTSequence::create(
            KTMoveTo::create(0.01f, KTPoint(w * (-0.02f - shift), y)), KTShow::create(),
            KTDelayTime::create(0.2f * i),
            KTEaseElasticOut::createWithPeriod(KTMoveTo::create(1.0f, KTPoint(w * (0.6f - shift), y)), 5.0f),
            KTDelayTime::create(0.3f),
            KTEaseElasticIn::createWithPeriod(KTMoveTo::create(1.0f, KTPoint(w * (1.25f - shift), y)), 5.0f),
            KTHide::create(), KTDelayTime::create(0.2f * (4 - i) + 0.5f), nullptr);
        m_dots[i]->runAction(KTRepeatForever::create(cycle));
    }
}

// ---- touches (full-screen style) ----

bool LoadingLayer::inCancelBox(KTTouch* touch) {
    if (!m_cancel) return false;
    // Grown on all four sides: a 60 x 60 button with its left bottom corner at (550, 30) reacts
    // from (520, 0) over 120 x 120. The box and the converted touch are both in this layer's
    // coordinates.
    KTRect box = m_cancel->getBoundingBox();
    box.origin.x -= kCancelMargin;
    box.origin.y -= kCancelMargin;
    box.size.width += 2 * kCancelMargin;
    box.size.height += 2 * kCancelMargin;
    return box.containsPoint(convertTouchToNodeSpace(touch));
}

bool LoadingLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (inCancelBox(touch)) m_cancel->setOpacity(255);
    // Claims touches outside the button as well, which keeps them from the screens below.
    return true;
}

void LoadingLayer::onTouchEnded(KTTouch* touch, KTEvent*) {
    if (!m_cancel) return;
    // Dimmed before the test, so a finger that slid off the button lets go without cancelling.
    m_cancel->setOpacity(kCancelIdle);
    if (!inCancelBox(touch)) return;
    cancel();
}

void LoadingLayer::goBack() {
    if (m_cancel && m_cancel->isVisible()) cancel();
}

void LoadingLayer::cancel() {
    retain();  // the callback or hide may remove the overlay
    KTObject* target = m_cancelTarget;
    CallFuncSelector callback = m_cancelCallback;
    // Held during the call, because the callback may replace the cancel target or destroy the
    // overlay, and either drops the overlay's own reference.
    if (target) target->retain();
    if (target && callback) (target->*callback)();
    if (target) target->release();
    // The callback may have hidden this overlay and even shown a new one, which has to stay.
    if (g_shown == this) hide();
    release();
}

void LoadingLayer::onTouchCancelled(KTTouch*, KTEvent*) {
    if (m_cancel) m_cancel->setOpacity(kCancelIdle);
}
