/*
 * Builds the continue card once, then leaves it by one of two exits. initWithResult fixes the card
 * width and strip height first, because the title, buttons and strip are all laid out from those
 * two numbers. Play On and the free strip meet in closeAndContinue, which shrinks the card and
 * then hands the round to the parent GameLayer; End Game, the back key and a closed popup go
 * through endGame, which saves the round and puts up GameOver. m_leaving shuts the other inputs
 * once an exit is chosen, while a failed payment only sets m_notEnough, so End Game still works.
 */
#include "game/screens/GameScore.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "actions/KTActionTween.h"
#include "extensions/KTControlButton.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/ModeKeys.h"
#include "game/core/RoundRecord.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/core/WallClock.h"
#include "game/screens/GameOver.h"
#include "game/screens/RoundEnd.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/services/AdSetting.h"
#include "game/services/MobClickCpp.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

// Each entry is also the key passed to ScreenKit::localized. The order matters: buildTitle almost
// never reaches the last one.
const char* const GameScore::kPhrases[kPhraseCount] = {
    "Get revived! Get higher!", "Come on! U can do better!", "Go for another new best!", "Faster! Faster! Faster!",
    "One more shot!",           "Superman never die!",       "Never give up!",           "Break your limit!"};

namespace {
const KTColor3B kEndGameGrey{166, 166, 166};
const KTColor3B kStripInk{58, 90, 149};
const char kScoreNoteIcon[] = "yin1_white.png";

// Passes a null label through, so callers must test the result before placing it.
KTLabelTTF* fitted(const std::string& text, float size, const KTColor3B& ink, float width) {
    KTLabelTTF* label = ScreenKit::label(text, size, ink);
    if (label) ScreenKit::fitLabel(label, width);
    return label;
}

// The width as drawn: content size times the horizontal scale, with the sign dropped so that a
// mirrored node still measures positive. A null node counts as 0.
float scoreShownWidth(KTNode* node) { return node ? node->getContentSize().width * std::fabs(node->getScaleX()) : 0; }
}  // namespace

// The new object holds one reference. On success the autorelease pool takes it over, so a parent
// must retain the screen; on failure release destroys the half-built screen along with the
// children it already has.
GameScore* GameScore::create(const GameResult& result) {
    auto* screen = new GameScore();
    if (screen->initWithResult(result)) {
        screen->autorelease();
        return screen;
    }
    screen->release();
    return nullptr;
}

int GameScore::todayStamp() { return WallClock::today(); }

bool GameScore::initWithResult(const GameResult& result) {
    if (!KTLayerColor::initWithColor(KTColor4B{0, 0, 0, 0})) return false;
    // A copy, so endGame can clear canContinue without touching the caller's result.
    m_result = result;
    m_failWorld = result.failPosition;
    const KTSize size = getContentSize();
    // Every measure on the card is a fraction of this width. On a layer 640 wide, c is 583.
    const float c = size.width - 57;
    m_cardWidth = c;

    const std::string label = RoundEnd::analyticsLabel(result, result.dressMode ? "Happy New Year" : nullptr);
    MobClickCpp::event("is_play_show", label.c_str());

    m_panel = KTNodeRGBA::create();
    m_panel->setCascadeOpacityEnabled(true);
    m_panel->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_panel->setPosition(KTPoint(size.width / 2, size.height / 2));
    addChild(m_panel);

    // A missing key reads as 0, which no present-day stamp equals, so a new player gets the offer.
    // The test is for a different day, not a later one: setting the clock back brings the strip up
    // again.
    const int stamp = KTUserDefault::sharedUserDefault()->getIntegerForKey(kFreeContinueKey, 0);
    m_freeContinue = stamp != todayStamp();
    // Must be known before anything is placed, since the strip lies at the bottom of the card and
    // lifts the rest by its height. With c = 583 it is about 94, making the card 583 by 677;
    // without the offer it is 0 and the card is square.
    m_stripHeight = m_freeContinue ? 0.162f * c : 0;
    const float f = m_stripHeight;
    m_card = KTScale9Sprite::create("score_bg.png");
    if (!m_card) return false;
    m_card->setPreferredSize(KTSize(c, c + f));
    m_card->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_card->setPosition(KTPoint(0, 0));
    m_panel->addChild(m_card);

    buildTitle(c);

    // The result and the best line.
    std::string resultText;
    if (result.mode == kModeClassic) {
        resultText = ScreenKit::localized("Failed!");
    } else if (result.mode == kModeRush) {
        // The Rush score is a whole number of thousandths: 5250 is shown as a speed of 5.25.
        resultText = RoundEnd::speedText(static_cast<float>(result.score) * 0.001f);
    } else {
        resultText = RoundEnd::countText(result.score);
    }
    m_resultLabel = fitted(resultText, 0.25f * c, ktBLACK, 0.8f * c);
    if (m_resultLabel) {
        m_resultLabel->setPosition(KTPoint(c / 2, 0.626f * c + f));
        m_card->addChild(m_resultLabel);
    }
    std::string bestLine;
    // Any kind other than 0, 1 or 2 leaves the line empty, and then m_bestLabel stays null.
    if (result.bestKind == 2) {
        bestLine = ScreenKit::localized("DAILY BEST");
    } else if (result.bestKind == 1) {
        bestLine = ScreenKit::localized("NEW BEST");
    } else if (result.bestKind == 0) {
        KTUserDefault* store = KTUserDefault::sharedUserDefault();
        const int index = ModeKeys::modeIndex(result.mode, result.subMode);
        const std::string key = ModeKeys::bestKey(index);
        // Classic and Rush keep their best as a float, the other modes as an integer, so the
        // getter must match the mode. A best that was never saved reads as -1 and is raised to 0
        // for display.
        if (result.mode == kModeClassic || result.mode == kModeRush) {
            const float best = std::max(0.0f, store->getFloatForKey(key.c_str(), -1.0f));
            bestLine = RoundEnd::bestText(result.mode == kModeClassic ? formatPlayTime(best)
                                                                       : RoundEnd::speedText(best));
        } else {
            bestLine = RoundEnd::bestText(std::to_string(std::max(0, store->getIntegerForKey(key.c_str(), -1))));
        }
    }
    if (!bestLine.empty()) {
        m_bestLabel = fitted(bestLine, 0.06f * c, ktBLACK, 0.8f * c);
        if (m_bestLabel) {
            m_bestLabel->setPosition(KTPoint(c / 2, 0.4f * c + f));
            m_card->addChild(m_bestLabel);
        }
    }

    buildButtons(c);
    // buildButtons returns nothing and stops early when a button cannot be made, so these two
    // pointers tell whether it succeeded. Later code uses both buttons without testing them again,
    // which is why the screen is refused here.
    if (!m_endGame || !m_playOn) return false;
    if (m_freeContinue) buildStrip(c);

    // The price pulses only when the balance covers it. One cycle takes 1.5 s: a second at rest,
    // then a quarter second up to 1.1 and a quarter second back. Only the content node scales, so
    // the button behind it keeps its size.
    if (Sharer::sharedSharer()->getUserData()->getNotes() >= result.playOnCost) {
        if (KTNode* content = m_playOnContainer->getChildByTag(ScreenTag::kPlayOnContent)) {
            content->runAction(KTRepeatForever::create(
                KTSequence::create(KTDelayTime::create(1.0f), KTEaseSineOut::create(KTScaleTo::create(0.25f, 1.1f)),
                                   KTEaseSineIn::create(KTScaleTo::create(0.25f, 1.0f)), nullptr)));
        }
    }

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kContinueScreen);
    setTouchEnabled(true);
    return true;
}

void GameScore::buildTitle(float c) {
    const float f = m_stripHeight;
    m_title = KTNode::create();
    m_title->setPosition(KTPoint(c / 2, 0.88f * c + f));
    m_card->addChild(m_title);
    if (KTScale9Sprite* back = KTScale9Sprite::create("score_title_bg.png")) {
        back->setPreferredSize(KTSize(848, 80));
        back->setPreferredSize(KTSize(0.882f * c, 0.12f * c));
        m_title->addChild(back);
    }
    // r in [0, 1] in single precision: the first seven phrases evenly, the eighth only at r = 1.
    const float r = static_cast<float>(ScreenRandom::next()) / 2147483648.0f;
    // r = 0.5 gives 3.5 and so index 3; r = 1 gives 7, the last entry. The min keeps the index
    // inside the table.
    const int index = std::min(kPhraseCount - 1, static_cast<int>(r * 7.0f));
    // The phrase may fill 80% of the title bar, which is itself 0.882 of the card's width.
    m_phrase = fitted(ScreenKit::localized(kPhrases[index]), 32, ktBLACK, 0.8f * 0.882f * c);
    if (m_phrase) m_title->addChild(m_phrase);
}

// The two buttons take 0.824 of the card's width, and the rest is split into three equal spaces of
// two gaps each: left margin, middle and right margin. With c = 1000, b is 412, gap about 29.3 and
// each space about 58.7.
void GameScore::buildButtons(float c) {
    const float f = m_stripHeight;
    const float b = 0.412f * c;
    const float h = 0.205f * c;
    const float font = 0.065f * c;
    const float gap = (c - 2 * b) / 6;
    KTNode* row = KTNode::create();
    row->setPosition(KTPoint(c / 2, 0.183f * c + f));
    m_card->addChild(row);

    KTLabelTTF* endLabel = fitted(ScreenKit::localized("End Game"), font, kEndGameGrey, 0.8f * b);
    KTScale9Sprite* endBack = KTScale9Sprite::create("give_up_normal.9.png");
    m_endGame = endLabel && endBack ? _KTControlButton::create(endLabel, endBack) : nullptr;
    if (!m_endGame) return;
    m_endGame->setTitleColorForState(kEndGameGrey, kControlStateNormal);
    m_endGame->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_endGame->setPreferredSize(KTSize(b, h));
    m_endGame->setPosition(KTPoint(-b / 2 - gap, 0));
    m_endGame->setTouchPriority(TouchPriority::kContinueButtons);
    m_endGame->addTargetForEvents(this, cccontrol_selector(GameScore::onEndGame), kControlEventTouchUpInside);
    row->addChild(m_endGame);

    // The container's origin sits on the right edge of Play On, and its children are shifted left
    // by half a button. showNotEnoughNotes relies on this: scaling the container's width to 0
    // folds the button into its right edge.
    m_playOnContainer = KTNode::create();
    m_playOnContainer->setPosition(KTPoint(b + gap, 0));
    row->addChild(m_playOnContainer);
    KTLabelTTF* empty = ScreenKit::label("", 20, ktWHITE);
    KTScale9Sprite* playBack = KTScale9Sprite::create("play_on_normal.png");
    m_playOn = empty && playBack ? KTControlButton::create(empty, playBack) : nullptr;
    if (!m_playOn) return;
    // The pressed state needs a sprite of its own even though the picture is the same, as a node
    // can have only one parent.
    if (KTScale9Sprite* selected = KTScale9Sprite::create("play_on_normal.png")) {
        m_playOn->setBackgroundSpriteForState(selected, kControlStateSelected);
    }
    m_playOn->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_playOn->setPreferredSize(KTSize(b, h));
    m_playOn->setPosition(KTPoint(-b / 2, 0));
    m_playOn->setTouchPriority(TouchPriority::kContinueButtons);
    m_playOn->addTargetForEvents(this, cccontrol_selector(GameScore::onPlayOn), kControlEventTouchUpInside);
    m_playOnContainer->addChild(m_playOn);

    // The content: "Play On" over the note icon and the price, centred together.
    KTNode* content = KTNode::create();
    // The same point as the button's centre, so the pulse grows evenly around it. The tag lets
    // initWithResult find this node again.
    content->setPosition(KTPoint(-b / 2, 0));
    m_playOnContainer->addChildAtZWithTag(content, 1, ScreenTag::kPlayOnContent);
    if (KTLabelTTF* title = fitted(ScreenKit::localized("Play On"), font, ktWHITE, 0.8f * b)) {
        title->setPosition(KTPoint(0, 20));
        content->addChild(title);
    }
    KTSprite* icon = KTSprite::createWithFile(kScoreNoteIcon);
    KTLabelTTF* price = ScreenKit::label(" " + std::to_string(m_result.playOnCost), font / 1.5f, ktWHITE);
    if (icon && price) {
        icon->setScale(0.6f);
        const float iconWidth = scoreShownWidth(icon);
        // Icon and price are anchored at their centres, so each is placed at its left edge plus
        // half its width. With an icon 30 wide and a price 42 wide, the total is 80: the icon goes
        // to -25 and the price to 19, together covering -40 to 40.
        const float total = iconWidth + 8 + scoreShownWidth(price);
        icon->setPosition(KTPoint(-total / 2 + iconWidth / 2, -20));
        price->setPosition(KTPoint(-total / 2 + iconWidth + 8 + scoreShownWidth(price) / 2, -20));
        content->addChild(icon);
        content->addChild(price);
    }
}

void GameScore::buildStrip(float c) {
    const float f = m_stripHeight;
    MobClickCpp::event("playon_facebook_show");
    if (KTSprite* line = KTSprite::createWithFile("line.png")) {
        line->setAnchorPoint(KTPoint(0, 1));
        // Stretches the line across the card; the test avoids dividing by the width of an empty
        // image.
        if (line->getContentSize().width > 0) line->setScaleX(c / line->getContentSize().width);
        line->setPosition(KTPoint(0, f));
        m_card->addChild(line);
    }
    KTSprite* icon = KTSprite::createWithFile("facebook.png");
    KTLabelTTF* text = fitted(ScreenKit::localized("Like us & play without using notes"), 0.3f * f, kStripInk, 0.7f * c);
    if (!icon || !text) return;
    if (icon->getContentSize().height > 0) icon->setScale(0.5f * f / icon->getContentSize().height);
    icon->setAnchorPoint(KTPoint(0, 0.5f));
    text->setAnchorPoint(KTPoint(0, 0.5f));
    // Unlike the price row, these two are anchored at their left edges, so the positions below are
    // starting points with no half widths added.
    const float total = scoreShownWidth(icon) + 10 + scoreShownWidth(text);
    icon->setPosition(KTPoint(c / 2 - total / 2, f / 2));
    text->setPosition(KTPoint(c / 2 - total / 2 + scoreShownWidth(icon) + 10, f / 2));
    m_card->addChild(icon);
    m_card->addChild(text);
}

// The world point is kept because closing and the result screen need it later. Without a parent
// there is nothing to convert against, so the raw point is used until onEnter corrects it.
void GameScore::setPanelPosition(const KTPoint& world) {
    m_failWorld = world;
    m_panel->setPosition(getParent() ? convertToNodeSpace(world) : world);
}

void GameScore::onEnter() {
    KTLayerColor::onEnter();
    // The card was placed before the screen had a parent: now the world point can be converted.
    if (!m_placed) {
        // Done on the first entry only, so entering the scene again does not throw a centred card
        // back to the failed tile.
        m_placed = true;
        m_panel->setPosition(convertToNodeSpace(m_failWorld));
    }
}

void GameScore::animateIn(float delay) {
    const KTSize size = getContentSize();
    m_panel->setScale(0);
    m_panel->setOpacity(0);
    auto* grow = KTSpawn::create(KTFadeIn::create(0.5f), KTScaleTo::create(0.5f, 1.0f),
                                 KTMoveTo::create(0.5f, KTPoint(size.width / 2, size.height / 2)), nullptr);
    // The ad call is the last step of the panel's own sequence. Leaving before the card has
    // finished growing stops that sequence and so skips the ad.
    m_panel->runAction(KTSequence::create(KTDelayTime::create(delay), KTEaseExponentialOut::create(grow),
                                          KTCallFunc::create(this, callfunc_selector(GameScore::showInterstitial)),
                                          nullptr));
    // The layer itself is the dimmer, and fades separately from the panel: 128 of 255 is about
    // half.
    setOpacity(0);
    runAction(KTSequence::create(KTDelayTime::create(delay), KTFadeTo::create(0.5f, 128), nullptr));
}

void GameScore::showInterstitial() { RoundEnd::showInterstitialIfDue(m_result, true); }

bool GameScore::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (m_freeContinue && !m_leaving) {
        // In the card's own space the origin is its bottom left corner, so the strip is simply the
        // area from 0 to m_stripHeight. That holds while the card is still moving or scaling.
        const KTPoint p = m_card->convertTouchToNodeSpace(touch);
        if (p.x >= 0 && p.x <= m_cardWidth && p.y >= 0 && p.y <= m_stripHeight) {
            // Set at the tap, not when the round resumes, so that neither button nor a second tap
            // can act during the one-second wait.
            m_leaving = true;
            MobClickCpp::event("playon_facebook_click");
            runAction(KTSequence::create(KTDelayTime::create(1.0f),
                                         KTCallFunc::create(this, callfunc_selector(GameScore::onFreeContinue)),
                                         nullptr));
        }
    }
    return true;  // modal: every touch that reaches the screen stops here
}

// The day is marked as used only now, after the wait, and flushed before the round resumes. A
// screen removed during the wait leaves the day's offer unspent.
void GameScore::onFreeContinue() {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setIntegerForKey(kFreeContinueKey, todayStamp());
    store->flush();
    closeAndContinue();
}

void GameScore::onPlayOn(KTObject*, ControlEvent) {
    if (m_leaving || m_notEnough) return;
    const std::string label = m_result.dressMode ? std::string("The Dress Mode-Normal") : RoundEnd::analyticsLabel(m_result);
    MobClickCpp::event("is_play_Click", label.c_str());
    Sharer* sharer = Sharer::sharedSharer();
    UserData* data = sharer->getUserData();
    // spendNotes both checks and pays; a false result leads to the not-enough view. Reporting
    // after closeAndContinue is fine because that call only starts actions, and the screen is
    // still in place.
    if (data->spendNotes(m_result.playOnCost, true)) {
        m_leaving = true;
        closeAndContinue();
        if (data->getAdKind(m_result.mode) == UserData::kAdPopUp) sharer->getAdSetting()->addPlays(1);
        report(1);
    } else {
        showNotEnoughNotes();
        report(3);
    }
}

void GameScore::goBack() {
    // Goes through the button rather than calling endGame, so a disabled or hidden End Game also
    // blocks the back key, and onEndGame's own m_leaving test still applies.
    if (m_endGame && m_endGame->isEnabled() && m_endGame->isVisible()) {
        m_endGame->sendActionsForEvents(kControlEventTouchUpInside);
    }
}

void GameScore::onEndGame(KTObject*, ControlEvent) {
    if (m_leaving) return;
    report(0);
    endGame();
}

void GameScore::onPopupClosed(PopupLayer*) {
    if (m_leaving) return;
    report(0);
    endGame();
}

// Kind 0 is ending the round, 1 a paid continue, 3 too few notes. Only the first is sent: a player
// who fails to pay and then ends the round is counted as 3, not 0. The free strip has its own
// event and does not come here.
void GameScore::report(int kind) {
    if (m_reported) return;
    m_reported = true;
    MobClickCpp::event("is_play_on", std::to_string(kind).c_str());
}

void GameScore::closeAndContinue() {
    m_leaving = true;
    const KTPoint target = getParent() ? convertToNodeSpace(m_failWorld) : m_failWorld;
    // An entrance still running would fight the closing actions over scale, opacity and position.
    m_panel->stopAllActions();
    m_panel->runAction(KTEaseSinExpOut::create(KTSpawn::create(
        KTFadeOut::create(0.35f), KTScaleTo::create(0.35f, 0), KTMoveTo::create(0.35f, target), nullptr)));
    // Runs on the layer and fires at 0.25 s, a little before the panel's 0.35 s close is over, so
    // the round resumes without waiting for its tail.
    runAction(KTSequence::create(KTDelayTime::create(0.25f),
                                 KTCallFunc::create(this, callfunc_selector(GameScore::onCloseDone)), nullptr));
}

void GameScore::onCloseDone() {
    // Has to be read before the removal, which clears the parent. Under any other kind of parent
    // the screen just goes away.
    auto* game = dynamic_cast<GameLayer*>(getParent());
    // Kept alive across the removal and the game's continue; it goes with the frame's pool.
    retain();
    autorelease();
    removeFromParentWithCleanup(false);
    // Without a parent the position is the world point the game looks up.
    setPosition(m_failWorld);
    if (game) game->continueGame(this);
    // The removal above kept the actions, so they are stopped here, once the game has finished
    // with this object.
    cleanup();
}

void GameScore::endGame() {
    m_leaving = true;
    // This runs inside a handler of the screen's own button, and the removal below drops the
    // parent's reference. The extra one keeps both alive until the call has returned.
    retain();
    autorelease();
    // Cleared before the two uses of m_result below, so the record and the result screen both see
    // a round that cannot go on.
    m_result.canContinue = false;
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    // The round ends here without a continue: what it earns is saved before the result shows.
    RoundRecord::finish(m_result);
    GameOver* screen = scene ? GameOver::createWithResult(m_result) : nullptr;
    if (screen) {
        screen->setPosition(m_failWorld);
        screen->animateIn(0);
    }
    // Cleanup also stops the panel's sequence, including an ad call still waiting. With no running
    // scene the round is still saved and this screen still goes, but no result screen follows.
    removeFromParentWithCleanup(true);
    if (screen) scene->addChildAtZWithTag(screen, ScreenZ::kResultScreen, ScreenTag::kResult);
}

// Turns the card into a one-button notice. m_notEnough makes further Play On taps do nothing,
// while m_leaving stays false so that End Game still answers.
void GameScore::showNotEnoughNotes() {
    m_notEnough = true;
    for (KTNode* label : {static_cast<KTNode*>(m_phrase), static_cast<KTNode*>(m_resultLabel),
                          static_cast<KTNode*>(m_bestLabel)}) {
        if (label) label->runAction(KTEaseSineOut::create(KTFadeOut::create(0.25f)));
    }
    const float c = m_cardWidth;
    const float b = 0.412f * c;
    // End Game widens until only the two outer margins of the old layout remain: with c = 1000 and
    // b = 412 that is 1000 - 2 x 58.7, about 883.
    const float wide = c - 2 * (c - 2 * b) / 3;
    // The string is the name under which the tween hands each width to the button, so it must
    // match what the button listens for.
    m_endGame->runAction(KTEaseSineOut::create(KTSpawn::create(KTActionTween::create(0.5f, "m_preferredSize", b, wide),
                                                               KTMoveTo::create(0.5f, KTPoint(0, 0)), nullptr)));
    m_playOnContainer->runAction(KTEaseSineOut::create(KTScaleTo::createXY(0.5f, 0, 1)));
    // Waits as long as the old texts take to fade, so the new ones do not overlap them.
    runAction(KTSequence::create(KTDelayTime::create(0.25f),
                                 KTCallFunc::create(this, callfunc_selector(GameScore::showNotEnoughTexts)), nullptr));
}

void GameScore::showNotEnoughTexts() {
    // Opacity is set to 0 by hand first; otherwise the node could be drawn once at full strength
    // before the fade's first step.
    auto fadeIn = [](KTNode* node) {
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(node)) rgba->setOpacity(0);
        node->runAction(KTEaseSineOut::create(KTFadeIn::create(0.5f)));
    };
    // The balance and the note icon, centred at the phrase's height.
    auto* balance = KTNodeRGBA::create();
    // Both cascades are needed because the black tint and the fade are applied to this parent
    // only, while the visible parts are its white children.
    balance->setCascadeOpacityEnabled(true);
    balance->setCascadeColorEnabled(true);
    KTLabelTTF* count = ScreenKit::label(std::to_string(Sharer::sharedSharer()->getUserData()->getNotes()), 32, ktWHITE);
    KTSprite* icon = KTSprite::createWithFile(kScoreNoteIcon);
    if (count && icon) {
        count->setAnchorPoint(KTPoint(0, 0.5f));
        icon->setAnchorPoint(KTPoint(0, 0.5f));
        icon->setScale(0.6f);
        const float w = scoreShownWidth(count);
        const float left = -(w + 0.4f * icon->getContentSize().width + 10) / 2;
        count->setPosition(KTPoint(left, 0));
        icon->setPosition(KTPoint(left + w + 10, -1));
        balance->addChild(count);
        balance->addChild(icon);
    }
    balance->setColor(ktBLACK);
    m_title->addChild(balance);
    fadeIn(balance);
    const KTPoint at = m_resultLabel ? m_resultLabel->getPosition() : KTPoint(m_cardWidth / 2, 0.626f * m_cardWidth);
    if (KTLabelTTF* title = ScreenKit::label(ScreenKit::localized("Not enough notes"), 38, ktBLACK)) {
        title->setPosition(at);
        m_card->addChild(title);
        fadeIn(title);
    }
    if (KTLabelTTF* hint = ScreenKit::label(ScreenKit::localized("Play more rounds to collect more notes"), "Arial", 24,
                                            ktBLACK)) {
        hint->setPosition(KTPoint(at.x, at.y - 100));
        m_card->addChild(hint);
        fadeIn(hint);
    }
}
