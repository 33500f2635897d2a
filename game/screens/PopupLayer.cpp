/*
 * Builds and runs a message box with one or two buttons. create() makes the fixed parts in init()
 * and fills and sizes them in fill(); show() puts the box into the running scene and animates it
 * in. Touches keep the button under the finger in m_pressed, and its release, like Escape, goes
 * through choose(), which tells the delegate and starts close(). The delegate hears again after
 * the fade, just before the layer removes itself. Actions running on m_panel serve as the lock:
 * during them touches and Escape choose nothing.
 */
#include "game/screens/PopupLayer.h"

#include <algorithm>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "extensions/KTScale9Sprite.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
// The box is cut from this one picture: the upper half for the text background, the lower half for
// a single button, the two lower quarters for a pair. The cuts need a picture of 32 by 32.
const char kImage[] = "white_circle.png";
const char kTitleFont[] = "Arial";
const char kMessageFont[] = "Helvetica Neue";
const char kButtonFont[] = "Helvetica";
const KTColor3B kPressed{232, 232, 232};
const KTColor3B kLine{166, 166, 166};
const KTColor3B kFirstInk{40, 140, 255};
const KTColor3B kSecondInk{40, 130, 255};
constexpr float kMargin = 44;  // above the title and below the message
constexpr float kGap = 30;     // between title and message

bool empty(const char* text) { return !text || !*text; }

// The centre pixel of the image: the separator lines.
KTSprite* line() {
    KTSprite* sprite = KTSprite::createWithFileRect(kImage, KTRect(16, 16, 1, 1));
    if (sprite) sprite->setColor(kLine);
    return sprite;
}

// The content size leaves out the label's own scale, so it is applied here to get the height taken
// up in the panel.
float labelHeight(KTLabelTTF* label) { return label->getContentSize().height * label->getScaleY(); }
}  // namespace

// ---- construction ----

PopupLayer* PopupLayer::create(const char* title, const char* message, PopupDelegate* delegate,
                               const char* firstText, const char* secondText) {
    auto* popup = new PopupLayer();
    if (!popup->init()) {
        popup->KTObject::release();
        return nullptr;
    }
    // A plain pointer, not owned; the delegate's destructor clears it through detachDelegate().
    popup->m_delegate = delegate;
    popup->fill(title, message, firstText, secondText);
    popup->autorelease();
    return popup;
}

bool PopupLayer::init() {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 0})) return false;
    const KTSize size = getContentSize();
    const float s = ScreenKit::displayScale();

    m_panel = KTNodeRGBA::create();
    if (!m_panel) return false;
    // With no width, x 0 in the panel is the middle of the screen, and the children are laid out
    // around it. The height starts as the button row plus an equally high text area.
    m_panel->setContentSize(KTSize(0, 2 * kButtonHeight));
    m_panel->setCascadeOpacityEnabled(true);
    m_panel->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_panel->setPosition(KTPoint(size.width / 2, size.height / 2));
    addChild(m_panel);

    m_title = ScreenKit::label("", kTitleFont, 36, KTColor3B{0, 0, 0});
    m_message = ScreenKit::label("", kMessageFont, 30, KTColor3B{64, 64, 64});
    if (!m_title || !m_message) return false;
    for (KTLabelTTF* label : {m_title, m_message}) {
        label->setDimensions(KTSize(kTextWidth * s, 0));
        label->setAnchorPoint(KTPoint(0.5f, 1));
        m_panel->addChildAtZ(label, 1);
    }

    if (KTSprite* separator = line()) {
        separator->setScaleX(kPanelWidth);
        separator->setScaleY(1 / s);
        separator->setPosition(KTPoint(0, kButtonHeight));
        m_panel->addChild(separator);
    }

    m_textBackground = _KTScale9Sprite::create(kImage, KTRect(0, 0, 32, 16));
    if (!m_textBackground) return false;
    // Only one column and one row stretch, so the corners keep their shape at any size.
    m_textBackground->setCapInsets(KTRect(15, 15, 1, 1));
    m_textBackground->setPreferredSize(KTSize(kPanelWidth, kButtonHeight));
    m_textBackground->setAnchorPoint(KTPoint(0.5f, 0));
    m_textBackground->setPosition(KTPoint(0, kButtonHeight));
    m_textBackground->setOpacityModifyRGB(true);
    m_textBackground->setCascadeOpacityEnabled(true);
    m_textBackground->setColor(ktWHITE);
    m_panel->addChild(m_textBackground);

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kPopup);
    setTouchEnabled(true);
    return true;
}

void PopupLayer::fill(const char* title, const char* message, const char* firstText, const char* secondText) {
    const float s = ScreenKit::displayScale();
    // Both grow by the same amount, which keeps the panel exactly one button row higher than the
    // background.
    auto grow = [this](float by) {
        const KTSize background = m_textBackground->getPreferredSize();
        m_textBackground->setPreferredSize(KTSize(background.width, background.height + by));
        const KTSize panel = m_panel->getContentSize();
        m_panel->setContentSize(KTSize(panel.width, panel.height + by));
    };
    // The title hangs from the panel's top, so it must be placed again after each grow().
    auto placeTitle = [this] { m_title->setPosition(KTPoint(0, m_panel->getContentSize().height - kMargin)); };

    if (!empty(title)) {
        m_title->setString(title);
        grow(labelHeight(m_title));
        placeTitle();
    }
    if (!empty(message)) {
        m_message->setString(message);
        // The text is set first because its wrapped height is read here; grow() then counts the
        // height with the 5 added.
        m_message->setDimensions(KTSize(kTextWidth * s, m_message->getContentSize().height + 5));
        grow(labelHeight(m_message) + kGap);
        placeTitle();
        const float titleBottom = m_title->getPositionY() - labelHeight(m_title);
        // With h for kButtonHeight, a title 40 high and a message 100 high make the panel 2h +
        // 170. The title spans 2h + 126 down to 2h + 86 and the message 2h + 56 down to 2h - 44,
        // leaving h - 44 above the buttons.
        m_message->setPosition(KTPoint(0, titleBottom - kGap));
    }

    // Only null selects the default: an empty first text gives a blank caption, and an empty
    // second text still makes a second button.
    const char* first = firstText ? firstText : "OK";
    if (!secondText) {
        // addButton() sets no position, so a button stands at the panel's bottom middle and its
        // anchor alone decides the side: 0.5 centres it, 1 puts it left, 0 right.
        m_first = addButton(KTRect(0, 16, 32, 16), KTRect(16, 0, 1, 1), kPanelWidth, KTPoint(0.5f, 0), 0, first,
                            kFirstInk);
        return;
    }
    const float half = kPanelWidth / 2;
    m_first = addButton(KTRect(0, 16, 16, 16), KTRect(15, 0, 1, 1), half, KTPoint(1, 0), 0, first, kFirstInk);
    // Matches neither button in goBack(), so Escape makes no choice between two.
    m_backButton = -1;
    m_second = addButton(KTRect(16, 16, 16, 16), KTRect(0, 0, 1, 1), half, KTPoint(0, 0), 1, secondText, kSecondInk);
    if (KTSprite* separator = line()) {
        separator->setAnchorPoint(KTPoint(0, 0));
        separator->setScaleX(1 / s);
        separator->setScaleY(kButtonHeight);
        m_panel->addChildAtZ(separator, 1);
    }
}

_KTScale9Sprite* PopupLayer::addButton(const KTRect& region, const KTRect& insets, float width,
                                       const KTPoint& anchor, int tag, const char* text, const KTColor3B& ink) {
    _KTScale9Sprite* button = _KTScale9Sprite::create(kImage, region);
    if (!button) return nullptr;
    button->setCapInsets(insets);
    button->setPreferredSize(KTSize(width, kButtonHeight));
    button->setAnchorPoint(anchor);
    button->setOpacityModifyRGB(true);
    button->setCascadeOpacityEnabled(true);
    button->setColor(ktWHITE);
    // The tag is the number that choose() hands to the delegate.
    m_panel->addChildAtZWithTag(button, 0, tag);
    if (KTLabelTTF* caption = ScreenKit::label(text, kButtonFont, 32, ink)) {
        // A long text shrinks to leave 25 units at each side; wrapped, its lines stay on the button.
        ScreenKit::fitLabelWrapping(caption, width - 50, kButtonHeight - 16);
        caption->setPosition(KTPoint(width / 2, kButtonHeight / 2));
        button->addChild(caption);
    }
    return button;
}

KTLabelTTF* PopupLayer::getButtonLabel(int buttonTag) const {
    _KTScale9Sprite* button = buttonTag == 0 ? m_first : buttonTag == 1 ? m_second : nullptr;
    if (!button) return nullptr;
    KTArray* children = button->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        if (auto* label = dynamic_cast<KTLabelTTF*>(children->objectAtIndex(i))) return label;
    }
    return nullptr;
}

// ---- showing and closing ----

void PopupLayer::show(int tag) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    setTag(tag);
    // create() returns the popup autoreleased; from here the scene holds it, so show it before the
    // pool empties or retain it.
    scene->addChildAtZWithTag(this, ScreenZ::kPopup, tag);
    runAction(KTFadeTo::create(kAnimationSeconds, 128));
    m_panel->setScale(1.25f);
    m_panel->setOpacity(64);
    m_panel->runAction(KTEaseSineOut::create(KTSpawn::create(KTScaleTo::create(kAnimationSeconds, 1.0f),
                                                             KTFadeTo::create(kAnimationSeconds, 255), nullptr)));
}

void PopupLayer::close() {
    runAction(KTSequence::create(KTFadeTo::create(kAnimationSeconds, 0),
                                 KTCallFunc::create(this, callfunc_selector(PopupLayer::notifyClosed)),
                                 KTRemoveSelf::create(true), nullptr));
    // Starts at once and so turns isAnimating() true, which keeps a second tap from choosing again
    // during the fade.
    m_panel->runAction(KTEaseSineOut::create(KTSpawn::create(KTScaleTo::create(kAnimationSeconds, 0.75f),
                                                             KTFadeOut::create(kAnimationSeconds), nullptr)));
}

void PopupLayer::notifyClosed() {
    if (m_delegate) m_delegate->onPopupClosed(this);
}

void PopupLayer::detachDelegate(PopupDelegate* delegate) {
    // A delegate may be destroyed after the director, which must not be asked for then.
    if (!delegate || !KTDirector::hasSharedDirector()) return;
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    KTArray* children = scene ? scene->getChildren() : nullptr;
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        auto* popup = dynamic_cast<PopupLayer*>(children->objectAtIndex(i));
        // The loop goes on after a match, since several popups may share a delegate; a cleared
        // popup still closes, reporting to nobody.
        if (popup && popup->m_delegate == delegate) popup->m_delegate = nullptr;
    }
}

PopupLayer* PopupLayer::getVisiblePopup(int tag) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    auto* popup = scene ? dynamic_cast<PopupLayer*>(scene->getChildByTag(tag)) : nullptr;
    return popup && popup->isVisible() ? popup : nullptr;
}

// ---- touches ----

bool PopupLayer::isAnimating() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(m_panel) > 0;
}

_KTScale9Sprite* PopupLayer::buttonAt(KTTouch* touch) const {
    for (_KTScale9Sprite* button : {m_second, m_first}) {
        if (!button) continue;
        const KTPoint p = button->convertToNodeSpace(touch->getLocation());
        const KTSize size = button->getContentSize();
        // The edges count as outside, so a touch exactly on the border between two buttons hits
        // neither.
        if (p.x > 0 && p.x < size.width && p.y > 0 && p.y < size.height) return button;
    }
    return nullptr;
}

bool PopupLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    // Claimed always: nothing under the popup gets a touch while it is up.
    if (isAnimating()) return true;
    m_pressed = buttonAt(touch);
    if (m_pressed) m_pressed->setColor(kPressed);
    return true;
}

void PopupLayer::onTouchMoved(KTTouch* touch, KTEvent*) {
    if (isAnimating()) return;
    // The press follows the finger: sliding to the other button moves the highlight and the
    // choice, sliding off drops both, and a touch begun beside the buttons can still slide onto
    // one.
    _KTScale9Sprite* under = buttonAt(touch);
    if (under == m_pressed) return;
    if (m_pressed) m_pressed->setColor(ktWHITE);
    if (under) under->setColor(kPressed);
    m_pressed = under;
}

void PopupLayer::onTouchEnded(KTTouch*, KTEvent*) {
    if (isAnimating()) return;
    finishTouch();
}

void PopupLayer::onTouchCancelled(KTTouch*, KTEvent*) {
    if (isAnimating()) return;
    finishTouch();
}

void PopupLayer::finishTouch() {
    if (!m_pressed) return;
    _KTScale9Sprite* button = m_pressed;
    // Cleared before choose(), so no press is left over while the delegate runs.
    m_pressed = nullptr;
    button->setColor(ktWHITE);
    choose(button);
}

void PopupLayer::choose(_KTScale9Sprite* button) {
    // close() follows whatever the delegate does, so the delegate need not close the popup but
    // must leave it alive through this call.
    if (m_delegate) m_delegate->onPopupButton(this, button->getTag());
    close();
}

// A finger already holding a button wins over Escape, so the popup does not report two choices.
void PopupLayer::goBack() {
    _KTScale9Sprite* button = m_backButton == 0 ? m_first : m_backButton == 1 ? m_second : nullptr;
    // A second Escape while it closes finds it animating too.
    if (!button || isAnimating() || m_pressed) return;
    choose(button);
}
