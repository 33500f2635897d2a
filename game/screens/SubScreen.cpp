/*
 * Gives the settings sub-screens a common frame, small building parts and a sideways slide.
 * showFrom moves the previous screen out to the left while this one enters from the right, and
 * keeps the previous one as the user object; close needs it to play the move back. When the slide
 * out ends, the settings menu is enabled again, the subclass hook runs and the layer leaves its
 * parent. The tagged slide-in action and the closing flag keep the back button from starting a
 * second move.
 */
#include "game/screens/SubScreen.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/KTButton.h"
#include "extensions/KTEaseSinExp.h"
#include "game/core/SongSequencer.h"
#include "game/screens/MoreLayer.h"
#include "game/ui/ScreenKit.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;

const KTColor3B SubScreen::kScreenColour{229, 229, 229};
const KTColor3B SubScreen::kLineColour{178, 178, 178};
const KTColor3B SubScreen::kBackTint{21, 126, 252};
const KTColor3B SubScreen::kRowPressed{21, 126, 251};

namespace {
constexpr int kSlideInTag = 0x511de;

KTActionInterval* slide(float dx) {
    return KTEaseSinExpOut::create(KTMoveBy::create(SubScreen::kSlideSeconds, KTPoint(dx, 0)));
}
}  // namespace

KTSprite* SubScreen::block(const KTSize& size, const KTColor3B& colour) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    // The size comes from the texture rectangle, not from a scale, so children placed on the block
    // are not stretched.
    KTSprite* sprite = texture ? KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width, size.height)) : nullptr;
    if (!sprite) return nullptr;
    sprite->setColor(colour);
    sprite->setAnchorPoint(KTPoint(0, 0));
    return sprite;
}

// Dividing by the display scale gives a line one pixel high: at scale 2 it is 0.5 design points.
KTSprite* SubScreen::line(float width) { return block(KTSize(width, 1 / ScreenKit::displayScale()), kLineColour); }

KTButton* SubScreen::backButton(KTObject* target, MenuSelector selector, const KTColor3B& tint) {
    KTButton* button = KTButton::create("back.png", nullptr, nullptr);
    button->setColor(tint);
    button->setHitRadius(60);
    button->setTag(kBackTag);
    button->setTarget(target, selector);
    return button;
}

KTButton* SubScreen::textButton(const std::string& text, KTObject* target, MenuSelector selector) {
    KTLabelTTF* label = ScreenKit::label(text, ScreenKit::kFont, 30, KTColor3B{255, 255, 255});
    KTButton* button = KTButton::createWithTextures(label ? label->getTexture() : nullptr, nullptr, nullptr);
    // The label's texture has the view's pixels: the whole label answers, and a margin of 30
    // design points around it, at any scale of the view.
    const float s = ScreenKit::displayScale();
    button->setScale(1 / s);
    button->setColor(kBackTint);
    const KTSize size = button->getContentSize();
    const float margin = 30 * s;
    // At scale 2 a texture of 200 by 80 gets a margin of 60 and a hit rectangle of 320 by 200. The
    // button's own scale of 0.5 turns that into 160 by 100 design points, 30 more than the text on
    // each side.
    button->setHitRect(KTRect(-margin, -margin, size.width + 2 * margin, size.height + 2 * margin));
    button->setAnchorPoint(KTPoint(1, 0.5f));
    button->setTarget(target, selector);
    return button;
}

KTButton* SubScreen::rowButton(float width, float top, int tag) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    KTButton* row = KTButton::createWithSpriteFrames(
        texture ? KTSpriteFrame::create(texture, KTRect(0, 0, width, kRowHeight)) : nullptr, nullptr, nullptr);
    // The anchor is the upper left corner, so the row reaches from top down to top - kRowHeight,
    // and the next row starts there.
    row->setAnchorPoint(KTPoint(0, 1));
    row->setPosition(KTPoint(0, top));
    row->setTag(tag);
    return row;
}

// A finished action is dropped from the node, so the lookup finds the tag only while the slide in
// is running.
bool SubScreen::isSlidingIn() { return getActionByTag(kSlideInTag) != nullptr; }

void SubScreen::leaveBy(KTObject* sender) {
    if (isSlidingIn() || isClosing()) return;
    auto* button = dynamic_cast<KTButton*>(sender);
    // A sender that is not a button stands for the back button, so that one is disabled instead.
    if (!button) button = m_back;
    if (button) button->setEnabled(false);
    SongSequencer::playTapSound(false);
    close();
}

void SubScreen::pressRow(KTNode* background, const KTColor3B& colour) {
    auto* sprite = dynamic_cast<KTSprite*>(background);
    if (!sprite) return;
    // A release fade still running would paint over the pressed colour in the next frame.
    sprite->stopAllActions();
    sprite->setColor(colour);
}

void SubScreen::releaseRow(KTNode* background) {
    if (!background) return;
    background->stopAllActions();
    background->runAction(KTEaseSineOut::create(KTTintTo::create(0.35f, 255, 255, 255)));
}

// The ground at z -1 and the bar at z 1 leave z 0 to the subclass, whose content can pass under
// the bar. Title and back button lie above both at z 2.
bool SubScreen::buildFrame(const char* titleKey, MenuSelector onBack) {
    const KTSize size = getContentSize();
    const float w = size.width, h = size.height;
    KTSprite* ground = block(size, kScreenColour);
    KTSprite* bar = block(KTSize(w, kTitleBarHeight), KTColor3B{255, 255, 255});
    KTSprite* barLine = line(w);
    if (!ground || !bar || !barLine) return false;
    addChildAtZ(ground, -1);
    bar->setAnchorPoint(KTPoint(0, 1));
    bar->setPosition(KTPoint(0, h));
    addChildAtZ(bar, 1);
    barLine->setPosition(KTPoint(0, h - kTitleBarHeight));
    addChildAtZ(barLine, 1);
    m_title = ScreenKit::label(ScreenKit::localized(titleKey), ScreenKit::kFont, 42, KTColor3B{0, 0, 0});
    if (!m_title) return false;
    // Centred and at most w - 200 wide, the title leaves 100 points free on both sides, which
    // keeps room for the back button at x 40.
    ScreenKit::fitLabel(m_title, w - 200);
    m_title->setPosition(KTPoint(w / 2, h - kTitleBarHeight / 2));
    addChildAtZ(m_title, 2);
    m_back = backButton(this, onBack, kBackTint);
    m_back->setPosition(KTPoint(40, h - kTitleBarHeight / 2));
    addChildAtZ(m_back, 2);
    return true;
}

// Null before showFrom and again after slideOutDone.
KTNode* SubScreen::getPrevious() const { return dynamic_cast<KTNode*>(getUserObject()); }

void SubScreen::showFrom(KTNode* previous) {
    if (!previous || !previous->getParent() || getParent()) return;
    const float w = getContentSize().width;
    previous->runAction(KTSequence::create(slide(-w), KTHide::create(), nullptr));
    // The resting place can still be read here, because runAction only registers the slide and the
    // first step comes with a later frame.
    m_previousX = previous->getPositionX();
    setPosition(KTPoint(w, 0));
    previous->getParent()->addChildAtZ(this, previous->getZOrder() + 1);
    // From x = w a move by -w ends at 0: with a width of 640 this screen goes from 640 to 0, the
    // previous one from 0 to -640.
    KTAction* in = slide(-w);
    in->setTag(kSlideInTag);
    runAction(in);
    setUserObject(previous);
}

void SubScreen::close() {
    KTNode* previous = getPrevious();
    // A screen not put up by showFrom has no previous one to return to and ignores the call.
    if (m_closing || !previous) return;
    m_closing = true;
    const float w = getContentSize().width;
    stopAllActions();
    // To one width right of its place, also when closed while it slides back into view.
    KTActionInterval* out = KTEaseSinExpOut::create(KTMoveTo::create(kSlideSeconds, KTPoint(w, getPositionY())));
    runAction(KTSequence::create(out, KTCallFunc::create(this, callfunc_selector(SubScreen::slideOutDone)),
                                 KTRemoveSelf::create(true), nullptr));
    // An unfinished slide out has to stop here, or its KTHide would hide the previous screen
    // again.
    previous->stopAllActions();
    // Set to the exact start of the way back, wherever it was stopped: with a resting x of 0 and a
    // width of 640 it moves from -640 to 0.
    previous->setPositionX(m_previousX - w);
    previous->setVisible(true);
    previous->runAction(slide(w));
}

void SubScreen::slideOutDone() {
    // The previous screen has slid back with the same move: the settings take taps again.
    if (auto* more = dynamic_cast<MoreLayer*>(getPrevious())) more->setMenuEnabled(true);
    // The hook runs while getPrevious still answers and before KTRemoveSelf, the next step of the
    // sequence.
    onSlidOut();
    setUserObject(nullptr);
}

void RowButtonScreen::onButtonPressed(KTButton* button) {
    if (button) button->setColor(kBackTint);
}

// Returns to white at once, without the 0.35 second fade of releaseRow.
void RowButtonScreen::onButtonReleased(KTButton* button) {
    if (button) button->setColor(KTColor3B{255, 255, 255});
}
