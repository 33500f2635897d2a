/*
 * Turns a finished round's result into a full screen with texts, buttons, sharing and the notes'
 * flight. createWithResult builds the neutral parts in init, then applyResult picks the layout by
 * mode, adds the buttons and, for the dress mode, replaces the labels. The entrance ends in
 * afterEntrance, which starts the notes display, may ask for a rating and plays the cheer. Text
 * colour, titles and the record mark are shared state that later steps read, so the order within
 * the show methods matters. Sharing runs asynchronously: the picture is taken from the next frame
 * and a callback completes the share.
 */
#include "game/screens/GameOver.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "audio/SimpleAudioEngine.h"
#include "base/KTLog.h"
#include "extensions/KTEaseSinExp.h"
#include "game/core/GameConfig.h"
#include "game/core/GameLayer.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/TextFormat.h"
#include "game/core/UserData.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/RoundEnd.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ScreenLayout.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "game/screens/NewAdLayer.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTGL.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
const KTColor3B kFailedRed{252, 62, 57};
const KTColor3B kDarkTile{32, 32, 32};
const char kNoteIcon[] = "yin1_white.png";
const char kRateKey[] = "rate";
constexpr int kPulseTag = 0x5053;  // the record pulse on a button
// The index doubles as the button's tag and has to match the order of `targets` in addMenuButtons.
const char* const kButtonKeys[3] = {"Share", "Exit", "Again"};

// Shared by all result screens and kept until it is set again.
bool s_screenshotFails = false;

// The absolute value keeps the size positive for a mirrored node, and null counts as 0, so callers
// can pass a label that was never created.
float shownWidth(KTNode* node) { return node ? node->getContentSize().width * std::fabs(node->getScaleX()) : 0; }
float shownHeight(KTNode* node) { return node ? node->getContentSize().height * std::fabs(node->getScaleY()) : 0; }
bool sameColour(const KTColor3B& a, const KTColor3B& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
KTSize winSize() { return KTDirector::sharedDirector()->getWinSize(); }
}  // namespace

void GameOver::setScreenshotFailsForTesting(bool fails) { s_screenshotFails = fails; }


GameOver* GameOver::createWithResult(const GameResult& result) {
    auto* screen = new GameOver();
    if (!screen->init()) {
        screen->release();
        return nullptr;
    }
    screen->autorelease();
    // Comes after init because it tints the background and adds to the layer that init has set up.
    screen->applyResult(result);
    return screen;
}

bool GameOver::init() {
    if (!KTLayerRGBA::init()) return false;
    const KTSize size = getContentSize();
    setCascadeOpacityEnabled(true);
    // Anchored and placed at the centre so that animateIn's scaling grows the screen from its
    // middle.
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    setAnchorIgnoredForPosition(false);
    setPosition(KTPoint(size.width / 2, size.height / 2));

    KTTexture2D* block = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    // One texture covers the whole screen and gets its colour later through setColor. It is the
    // one part the screen can't do without: the labels and the promotion may be missing.
    m_background = block ? KTSprite::createWithTextureRect(block, KTRect(0, 0, size.width, size.height)) : nullptr;
    if (!m_background) return false;
    m_background->setAnchorPoint(KTPoint(0, 0));
    addChild(m_background);

    m_productLabel = ScreenKit::label(ScreenKit::localized("Tonvale"), 25, ktWHITE);
    if (m_productLabel) {
        m_productLabel->setAnchorPoint(KTPoint(1, 1));
        // The right edge is the anchor, so the label's own width is added: at 90 wide it ends at
        // 100 and its left edge is 10 from the border.
        m_productLabel->setPosition(KTPoint(shownWidth(m_productLabel) + 10, size.height - 20));
        addChildAtZ(m_productLabel, 1);
    }
    m_versionLabel = ScreenKit::label(std::string(GameConfig::kPlatformName) + " v" + GameConfig::kVersion, "Arial",
                                      20, ktWHITE);
    if (m_versionLabel) {
        m_versionLabel->setAnchorPoint(KTPoint(0, 0));
        m_versionLabel->setPosition(KTPoint(20, 20));
        addChildAtZ(m_versionLabel, 1);
    }

    const std::string image = NewAdLayer::resultImage();
    if (!image.empty()) {
        KTMenuItemImage* item = KTMenuItemImage::createWithNormalSelected(image.c_str(), image.c_str(), this,
                                                                          menu_selector(GameOver::onResultPromotion));
        // The width is divided by below, so an item without a picture is dropped here. A 600 wide
        // picture on a 640 wide screen gets the scale 576 / 600 = 0.96.
        if (item && item->getContentSize().width > 0) {
            item->setScale(0.9f * size.width / item->getContentSize().width);
            KTMenu* menu = KTMenu::createWithItems(item, nullptr);
            if (menu) {
                menu->setPosition(KTPoint(size.width / 2, 0.3f * size.height));
                item->setPosition(KTPoint(0, 0));
                menu->setTouchPriority(TouchPriority::kResultPromotion);
                addChildAtZWithTag(menu, 100, ScreenTag::kResultPromotion);
            }
        }
    }
    return true;
}

void GameOver::applyResult(const GameResult& result) {
    // Stored first, since the show methods read the record kind from m_result.
    m_result = result;
    m_dress = result.dressMode;
    if (result.mode == kModeRush) {
        // Scores of the two timed modes are kept in thousandths: 12345 is shown from 12.345.
        showSpeedResult(result.subMode, result.failedTileColour, static_cast<float>(result.score) * 0.001f);
    } else if (result.mode == kModeClassic) {
        showClassicResult(result.subMode, static_cast<float>(result.score) * 0.001f);
    } else {
        showCountResult(result.mode, result.subMode, result.score, result.failedTileColour, result.dressMode);
    }
    // Needs the text colour and the record mark that the show methods have set. The dress layout
    // follows last because it rebuilds labels that must already exist.
    addMenuButtons();
    if (result.dressMode) applyDressLayout();
    if (result.quietResult || result.mode == kModeMusic) return;
    // The round's analytics level and page view end here, under the name they were opened with.
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (auto* game = scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(ScreenTag::kGameLayer)) : nullptr) {
        game->finishAnalyticsLevel();
    }
    MobClickCpp::event("gameover_page_show", RoundEnd::resultLabel(result).c_str());
}

// ---- result and best ----

KTLabelTTF* GameOver::textLabel(const std::string& text, float size, float maxWidth) {
    // Uses the text colour of this moment, so setColours has to run before the label is made;
    // existing labels don't follow a later change.
    KTLabelTTF* label = ScreenKit::label(text, size, m_ink);
    if (label) ScreenKit::fitLabel(label, maxWidth);
    return label;
}

void GameOver::setModeTitles(int mode, int level, bool dress) {
    m_mode = mode;
    m_level = level;
    const KTSize size = getContentSize();
    // Besides being shown, this text is a storage key under which showTimedResult and
    // showCountResult look for older best values.
    m_titleText = dress ? ScreenKit::localized("The Dress Mode") : RoundEnd::modeTitle(mode);
    const std::string subtitle = dress ? std::string() : RoundEnd::levelTitle(mode, level);
    if (m_titleText.empty()) return;
    m_titleLabel = ScreenKit::label(m_titleText, 80, ktWHITE);
    if (!m_titleLabel) return;
    const float scale = ScreenKit::fitLabel(m_titleLabel, size.width - 100);
    m_titleLabel->setPosition(KTPoint(size.width / 2, 0.8f * size.height));
    addChildAtZ(m_titleLabel, 1);
    if (subtitle.empty()) return;
    m_subtitleLabel = ScreenKit::label(subtitle, 25, ktWHITE);
    if (!m_subtitleLabel) return;
    m_subtitleLabel->setAnchorPoint(KTPoint(1, 0));
    // As a child the subtitle is scaled along with the title, and this cancels it. If the title is
    // drawn at 0.4 with a display scale of 2, the factor is 1 / 0.8 = 1.25, and 0.4 * 1.25 leaves
    // 0.5, which is 1 / displayScale.
    m_subtitleLabel->setScale(1 / (scale * ScreenKit::displayScale()));
    const KTSize title = m_titleLabel->getContentSize();
    // The lower right corner is the anchor, so the subtitle sits on the title's top edge, flush
    // with its right end.
    m_subtitleLabel->setPosition(KTPoint(title.width, title.height));
    m_titleLabel->addChild(m_subtitleLabel);
}

void GameOver::setResultText(const std::string& text) {
    const KTSize size = getContentSize();
    // Created once and shared with the best line. setBestText gives up without it, so the result
    // text has to be set first.
    if (!m_container) {
        m_container = KTNode::create();
        m_container->setContentSize(size);
        m_container->setAnchorPoint(KTPoint(0.5f, 0.5f));
        m_container->setPosition(KTPoint(size.width / 2, size.height / 2));
        addChildAtZ(m_container, 1);
    }
    m_resultLabel = textLabel(text, 200, size.width - 200);
    if (!m_resultLabel) return;
    m_resultLabel->setPosition(KTPoint(size.width / 2, size.height / 2));
    m_container->addChild(m_resultLabel);
}

void GameOver::setBestText(const std::string& text, bool mark) {
    // Remembered before the early returns: the button pulse and the cheer don't depend on whether
    // the label could be made.
    if (mark) m_recordMark = true;
    if (!m_container || !m_resultLabel) return;
    const KTSize size = getContentSize();
    m_bestLabel = textLabel(text, 50, size.width - 200);
    if (!m_bestLabel) return;
    m_container->addChild(m_bestLabel);
    // The pair is centred on a, the best line below with the boxes overlapping by 15 units.
    const float a = size.height / 2 + 20;
    const float d = shownHeight(m_resultLabel);
    const float f = shownHeight(m_bestLabel);
    const float h = (d + f - 15) / 2;
    m_resultLabel->setAnchorPoint(KTPoint(0.5f, 0));
    m_resultLabel->setPositionY(a - d + h);
    m_bestLabel->setAnchorPoint(KTPoint(0.5f, 1));
    m_bestLabel->setPosition(KTPoint(size.width / 2, f + a - h));
}

void GameOver::setColours(const KTColor3B& failedTile) {
    // The match must be exact in all three channels. The dark tile gives white text on black, any
    // other colour becomes the background itself with black text.
    if (sameColour(failedTile, kDarkTile)) {
        m_background->setColor(ktBLACK);
        m_ink = ktWHITE;
    } else {
        m_background->setColor(failedTile);
        m_ink = ktBLACK;
    }
}

void GameOver::showClassicResult(int level, float seconds) {
    setModeTitles(kModeClassic, level, false);
    // An exact comparison works here: the value is an integer score times 0.001, so only a score
    // of 0 gives 0. It marks the failed round.
    if (seconds == 0) {
        m_background->setColor(kFailedRed);
        setResultText(ScreenKit::localized("Failed!"));
        const std::string key = ModeKeys::bestKey(ModeKeys::modeIndex(kModeClassic, level));
        // The default of -1 tells "nothing saved" apart from a real time, and no best line is
        // added then.
        const float best = KTUserDefault::sharedUserDefault()->getFloatForKey(key.c_str(), -1.0f);
        if (best > 0) setBestText(RoundEnd::bestText(formatPlayTime(best)), false);
        return;
    }
    // The finished board stays visible behind the texts.
    setAnchorIgnoredForPosition(true);
    setPosition(KTPoint(0, 0));
    m_background->setVisible(false);
    showTimedResult(true, seconds);
    // Called directly because this branch starts no entrance animation. It has to follow
    // showTimedResult, which sets the record mark for the cheer and the result label the notes fly
    // from.
    afterEntrance();
}

void GameOver::showTimedResult(bool lowerIsBetter, float v) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int index = ModeKeys::modeIndex(m_mode, m_level);
    const std::string bestKey = ModeKeys::bestKey(index);
    // Chosen so that a missing value loses the comparison: FLT_MAX can't win a minimum, and 0
    // can't beat a positive speed. With 12.5 under one key and nothing under the other, min gives
    // 12.5.
    const float fallback = lowerIsBetter ? FLT_MAX : 0.0f;
    const float e = store->getFloatForKey(bestKey.c_str(), fallback);
    // Values saved under the title's text still count.
    const float g = m_titleText.empty() ? fallback : store->getFloatForKey(m_titleText.c_str(), fallback);
    const float best = lowerIsBetter ? std::min(e, g) : std::max(e, g);
    setResultText(lowerIsBetter ? formatPlayTime(v) : RoundEnd::speedText(v));
    // Both kinds of record replace the best value with a caption and set the record mark; any
    // other kind shows the saved best without it.
    if (m_result.bestKind == 2) {
        setBestText(ScreenKit::localized("DAILY BEST"), true);
    } else if (m_result.bestKind == 1) {
        setBestText(ScreenKit::localized("NEW BEST"), true);
    } else {
        setBestText(RoundEnd::bestText(lowerIsBetter ? formatPlayTime(best) : RoundEnd::speedText(best)), false);
    }
}

void GameOver::showSpeedResult(int level, const KTColor3B& colour, float speed) {
    setModeTitles(kModeRush, level, false);
    // Before the texts, which take their colour from it.
    setColours(colour);
    showTimedResult(false, speed);
}

void GameOver::showCountResult(int mode, int level, int score, const KTColor3B& colour, bool dress) {
    setModeTitles(mode, level, dress);
    setColours(colour);
    setResultText(RoundEnd::countText(score));
    if (m_result.bestKind == 2) {
        setBestText(ScreenKit::localized("DAILY BEST"), true);
    } else if (m_result.bestKind == 1) {
        setBestText(ScreenKit::localized("NEW BEST"), true);
    } else {
        KTUserDefault* store = KTUserDefault::sharedUserDefault();
        const int saved = store->getIntegerForKey(ModeKeys::bestKey(ModeKeys::modeIndex(mode, level)).c_str(), 0);
        const int titled = m_titleText.empty() ? 0 : store->getIntegerForKey(m_titleText.c_str(), 0);
        // The larger of the two saved counts is shown, so a best stored under either key is
        // honoured; a missing one counts as 0.
        setBestText(RoundEnd::bestText(std::to_string(std::max(saved, titled))), false);
    }
}

void GameOver::applyDressLayout() {
    const KTSize size = getContentSize();
    if (m_productLabel) m_productLabel->setVisible(false);
    if (m_versionLabel) m_versionLabel->setVisible(false);
    // Replaces the tile colour set by setColours, as this layout is always white on black.
    m_background->setColor(ktBLACK);
    const int taps = m_result.taps;
    // The limits are inclusive: 50 taps still give the first title, 51 the second, 250 the fourth
    // and 251 the last. Taps decide here, whereas the share text goes by the score.
    const char* title = taps <= 50    ? "Normal sight W&G"
                        : taps <= 100 ? "Sharp-eyed W&G"
                        : taps <= 150 ? "20/20 vision B&B"
                        : taps <= 250 ? "Hawk eyes B&B"
                                      : "God's eyes B&B";
    m_titleText = ScreenKit::localized(title);
    if (m_titleLabel) m_titleLabel->removeFromParentWithCleanup(true);
    // The subtitle was a child of the title removed just above. Clearing the pointer keeps
    // shareText from reading a label that is gone.
    m_subtitleLabel = nullptr;
    m_titleLabel = ScreenKit::label(m_titleText, 60, ktWHITE);
    if (m_titleLabel) {
        ScreenKit::fitLabel(m_titleLabel, 0.9f * size.width);
        m_titleLabel->setPosition(KTPoint(size.width / 2, 0.457f * size.height));
        addChildAtZ(m_titleLabel, 1);
    }
    if (m_resultLabel) {
        // The new label copies the text before the old one is removed, because the string belongs
        // to the old label. The pointer then moves to the new one, which shareText and the notes'
        // flight use.
        KTLabelTTF* result = ScreenKit::label(m_resultLabel->getString(), 100, ktWHITE);
        m_resultLabel->removeFromParentWithCleanup(true);
        m_resultLabel = result;
        if (result) {
            result->setFontFillColor(KTColor3B{77, 77, 77});
            result->setPosition(KTPoint(size.width / 2, 0.3285f * size.height));
            m_container->addChild(result);
        }
    }
    if (m_bestLabel) {
        KTLabelTTF* best = ScreenKit::label(m_bestLabel->getString(), 30, ktWHITE);
        m_bestLabel->removeFromParentWithCleanup(true);
        m_bestLabel = best;
        if (best) {
            best->setAnchorPoint(KTPoint(0, 1));
            best->setPosition(KTPoint(10, size.height - 20));
            m_container->addChild(best);
        }
    }
    if (KTLabelTTF* name = ScreenKit::label(ScreenKit::localized("Tonvale-The Dress"), "Arial", 36, ktWHITE)) {
        ScreenKit::fitLabel(name, 0.9f * size.width);
        name->setAnchorPoint(KTPoint(0.5f, 0));
        name->setPosition(KTPoint(size.width / 2, 10));
        addChildAtZ(name, 1);
    }
    if (KTSprite* dress = KTSprite::createWithFile("wuse.jpg")) {
        // Scaled by height alone, to 0.403 of the screen's, so the proportions are kept. A picture
        // without height stays unscaled, which avoids a division by zero.
        if (dress->getContentSize().height > 0) dress->setScale(0.403f * size.height / dress->getContentSize().height);
        dress->setPosition(KTPoint(size.width / 2, 0.72f * size.height));
        addChildAtZ(dress, 1);
    }
}

// ---- entrance ----

void GameOver::animateIn(float delay) {
    const KTSize size = getContentSize();
    // Hidden at once and not by the sequence, so nothing shows while the delay runs.
    setScale(0);
    setOpacity(0);
    // All three parts last 0.5 s and end together. The move ends at the centre, so a caller may
    // give the screen another starting point.
    auto* grow = KTSpawn::create(KTFadeIn::create(0.5f), KTScaleTo::create(0.5f, 1.0f),
                                 KTMoveTo::create(0.5f, KTPoint(size.width / 2, size.height / 2)), nullptr);
    runAction(KTSequence::create(KTDelayTime::create(delay),
                                 KTCallFunc::create(this, callfunc_selector(GameOver::showInterstitialIfDue)),
                                 KTEaseExponentialOut::create(grow),
                                 KTCallFunc::create(this, callfunc_selector(GameOver::afterEntrance)), nullptr));
}

void GameOver::showInterstitialIfDue() { RoundEnd::showInterstitialIfDue(m_result, false); }

// ---- buttons ----

KTButton* GameOver::getButton(int tag) const {
    KTNode* row = getChildByTag(ScreenTag::kResultButtons);
    // Null before the row is built, and also when a button was left out because its label could
    // not be made.
    return row ? dynamic_cast<KTButton*>(row->getChildByTag(tag)) : nullptr;
}

void GameOver::addMenuButtons() {
    // The row is built once; a later call only starts the pulse if it is due and not yet running.
    if (!getChildByTag(ScreenTag::kResultButtons)) {
        const KTSize size = getContentSize();
        const float ds = ScreenKit::displayScale();
        KTNode* row = KTNode::create();
        row->setAnchorPoint(KTPoint(0.5f, 0.5f));
        row->setPosition(KTPoint(size.width / 2, 0.2f * size.height));
        const MenuSelector targets[3] = {menu_selector(GameOver::onShareButton), menu_selector(GameOver::onExitButton),
                                         menu_selector(GameOver::onAgainButton)};
        for (int i = 0; i < 3; ++i) {
            KTLabelTTF* label = ScreenKit::label(ScreenKit::localized(kButtonKeys[i]), m_dress ? 42 : 50, m_ink);
            if (!label || !label->getTexture()) continue;
            KTTexture2D* texture = label->getTexture();
            // The label serves only to render the text. Its texture becomes the button's face in
            // all three states, so press feedback comes from scaling in onButtonPressed.
            KTButton* button = KTButton::createWithTextures(texture, texture, texture);
            button->setColor(m_dress ? ktWHITE : m_ink);
            // The texture carries the display scale, and this brings it back to layout units. The
            // same 1 / ds is the resting scale in the pulse and in the press and release handlers.
            button->setScale(1 / ds);
            button->setTarget(this, targets[i]);
            button->setDelegate(this);
            button->setTag(i);
            // Three times the text's height: easy to hit on a phone.
            const KTSize text = button->getContentSize();
            // Reaches one text height below and one above the text. For a height of 60 the area
            // runs from -60 to 120.
            button->setHitRect(KTRect(0, -text.height, text.width, 3 * text.height));
            row->addChild(button);
        }
        const float total = alignChildrenHorizontally(row, m_dress ? 56 : 40);
        // Shrinks a row that is too wide and never enlarges one: on a screen 640 wide the limit is
        // 540, so a row of 720 gets 0.75 and one of 400 stays at 1. An empty row is skipped, as
        // its width is the divisor.
        if (total > 0) row->setScale(std::min(1.0f, (size.width - 100) / total));
        addChildAtZWithTag(row, 2, ScreenTag::kResultButtons);
    }
    startPulse();
}

void GameOver::startPulse() {
    if (!m_recordMark) return;
    KTButton* button = getButton(m_dress ? kAgain : kShare);
    // The tag reveals a pulse that is already running; a second one would compete with it for the
    // button's scale.
    if (!button || button->getActionByTag(kPulseTag)) return;
    const float ds = ScreenKit::displayScale();
    // One cycle takes 1.5 s: a quarter up to 1.1 times the resting size, a quarter back, then a
    // second of rest.
    KTAction* pulse = KTRepeatForever::create(KTSequence::create(
        KTEaseSineOut::create(KTScaleTo::create(0.25f, 1.1f / ds)), KTEaseSineIn::create(KTScaleTo::create(0.25f, 1 / ds)),
        KTDelayTime::create(1.0f), nullptr));
    pulse->setTag(kPulseTag);
    button->runAction(pulse);
}

void GameOver::onButtonPressed(KTButton* button) {
    // Ends the pulse as well, not just an earlier press animation. Neither this nor the release
    // starts it again.
    button->stopAllActions();
    button->runAction(KTEaseExponentialOut::create(KTScaleTo::create(0.15f, 1.2f / ScreenKit::displayScale())));
}

void GameOver::onButtonReleased(KTButton* button) {
    button->stopAllActions();
    button->runAction(KTEaseExponentialOut::create(KTScaleTo::create(0.15f, 1 / ScreenKit::displayScale())));
}

void GameOver::setButtonsEnabled(bool enabled) {
    for (int i = 0; i < 3; ++i) {
        if (KTButton* button = getButton(i)) button->setEnabled(enabled);
    }
    // The layer and the promotion menu are switched along with the row, so nothing else on the
    // screen can be triggered once Exit or Again has been chosen.
    setTouchEnabled(enabled);
    if (auto* menu = dynamic_cast<KTMenu*>(getChildByTag(ScreenTag::kResultPromotion))) menu->setEnabled(enabled);
}

std::string GameOver::shareText() const {
    std::string text;
    if (m_dress) {
        text = ScreenKit::localized(m_result.score <= 100 ? "I see white and gold, and you? Test now!"
                                                          : "I see blue and black, and you? Test now!");
    } else {
        const char* format = "%s! %s %s!! Awesome! Who can beat me in # Tonvale #";
        const std::string subtitle = m_subtitleLabel ? m_subtitleLabel->getString() : "";
        const std::string name = subtitle + " " + RoundEnd::modeTitle(m_mode);
        const std::string unit =
            m_mode == kModeClassic || m_mode == kModeRush ? std::string() : ScreenKit::localized("pts");
        const std::string result = m_resultLabel ? m_resultLabel->getString() : "";
        // The arguments follow the order of the English format, which is passed next to its
        // translation. Title, a result of 120 and the unit give "title! 120 pts!!" and so on.
        text = fillFormat(ScreenKit::localized(format), format, {name, result, unit});
    }
    return text + " -> " + GameConfig::kDownloadUrl;
}

void GameOver::onShareButton(KTObject* sender) {
    if (auto* button = dynamic_cast<KTButton*>(sender)) {
        // The picture is taken from the next frame, so the button is first put back to its resting
        // size; otherwise the pulse or press would be frozen in the picture.
        button->stopAllActions();
        button->setScale(1 / ScreenKit::displayScale());
    }
    captureScreenshot();
    // The first Share goes out once its picture is written.
    if (m_screenshotPending) {
        m_shareWhenSaved = true;
    } else {
        shareResult();
    }
    Sharer* sharer = Sharer::sharedSharer();
    if (sharer->getUserData()->getAdKind(m_mode) == UserData::kAdBanner) sharer->getHelper()->showAd(false, false);
    MobClickCpp::event("share", "event_share");
    MobClickCpp::event("share_click", RoundEnd::resultLabel(m_result).c_str());
}

void GameOver::shareResult() { Sharer::sharedSharer()->getHelper()->share(shareText(), m_screenshotPath); }

bool GameOver::captureScreenshot() {
    KTDirector* director = KTDirector::sharedDirector();
    if (!director->getRunningScene()) return false;
    // A screen takes one picture in its lifetime. Further calls repeat the flash and the sound and
    // leave the file alone.
    if (m_screenshotTaken) {
        flash();
    } else {
        m_screenshotTaken = true;
        m_screenshotPending = true;
        // No folder of the game's for this run: no path, and the save fails as any other.
        // Written through the folder held now, whatever is at its path when the picture is saved.
        auto folder = std::make_shared<const KTHeldFolder>(KTFileUtils::sharedFileUtils()->openWritableFolder());
        const std::string path = folder->path().empty() ? std::string() : folder->path() + kScreenshotName;
        const KTSize size = winSize();
        const float scale = director->getContentScaleFactor();
        // Kept until the picture is written, even when the screen goes away before.
        retain();
        KTFrameCapture::Request request;
        request.path = path;
        if (!path.empty()) {
            request.folder = folder;
            request.name = kScreenshotName;
        }
        // Layout units become pixels here: a width of 640 at a content scale of 2 requests 1280.
        request.width = static_cast<int>(size.width * scale);
        request.height = static_cast<int>(size.height * scale);
        // The flash comes after the read-back, so it is not in the picture.
        request.captured = [this] { flash(); };
        request.saved = [this, path](bool saved) {
            onScreenshotSaved(path, saved);
            // Balances the retain above and must stay last: it may destroy this screen, after
            // which no member can be touched.
            release();
        };
        KTFrameCapture::saveNextFrame(std::move(request));
    }
    if (Sharer::sharedSharer()->getSoundMode() != 0) kite::audio::SimpleAudioEngine::sharedEngine()->playEffect("camera.wav");
    // True when a picture is on its way or already saved; false after a failed save.
    return m_screenshotPending || !m_screenshotPath.empty();
}

void GameOver::flash() {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    KTTexture2D* white = scene ? KTTextureCache::sharedTextureCache()->addImage("share_white.png") : nullptr;
    const KTSize size = winSize();
    if (KTSprite* sprite = white ? KTSprite::createWithTextureRect(white, KTRect(0, 0, size.width, size.height)) : nullptr) {
        sprite->setAnchorPoint(KTPoint(0, 0));
        // Added to the scene and not to this layer, so the flash covers everything on screen and
        // is independent of the layer's scale and opacity.
        scene->addChildAtZ(sprite, ScreenZ::kFlash);
        sprite->runAction(KTSequence::create(KTEaseSineOut::create(KTFadeOut::create(1.5f)), KTRemoveSelf::create(true),
                                            nullptr));
    }
}

void GameOver::onScreenshotSaved(const std::string& path, bool saved) {
    // Cleared on success and failure alike, so a later Share no longer waits for a callback.
    m_screenshotPending = false;
    if (saved && !s_screenshotFails) {
        m_screenshotPath = path;
    } else {
        // An older round's picture must never go out with this result. Only a picture the game
        // saved goes: a link the player put in its place (into a drive not mounted) stays.
        struct stat info;
        // lstat looks at the entry itself without following links, so a link is not a regular file
        // here and is kept. m_screenshotPath stays empty, which makes the share go out as text.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
        engineLog("result: the screenshot '%s' could not be saved; sharing the text alone", path.c_str());
    }
    if (m_shareWhenSaved) {
        m_shareWhenSaved = false;
        // The callback may come after the screen has left the scene, since the capture keeps it
        // alive. Nothing is shared then.
        if (isRunning()) shareResult();
    }
}

// The back key goes through the Exit button, so leaving follows one path with the same sound and
// event.
void GameOver::goBack() { BackKeyRouter::press(getButton(kExit)); }

void GameOver::onExitButton(KTObject*) {
    SongSequencer::playTapSound(false);
    setButtonsEnabled(false);
    MobClickCpp::event("gameover_exit_click", RoundEnd::resultLabel(m_result).c_str());
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    // The calls below may drop the last reference to this screen while the handler is still
    // running. The extra reference lasts until the autorelease pool is emptied.
    retain();
    autorelease();
    // With a post-game panel both screens go at once; a new home screen's entrance removes
    // them when it ends.
    const bool panel = scene->getChildByTag(ScreenTag::kPostGamePanel) != nullptr;
    if (HomeLayer::returnFromGame(scene) <= 0 || panel) {
        removeFromParentWithCleanup(true);
        scene->removeChildByTagWithCleanup(ScreenTag::kGameLayer, true);
    }
}

void GameOver::onAgainButton(KTObject* sender) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    auto* game = scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(ScreenTag::kGameLayer)) : nullptr;
    // Without a game to restart, Again leaves as Exit does.
    if (!game) {
        onExitButton(sender);
        return;
    }
    // Disabled before the restart, because the screen stays in the scene for another 0.1 s.
    setButtonsEnabled(false);
    SongSequencer::playTapSound(false);
    MobClickCpp::event("gameover_again_click", RoundEnd::resultLabel(m_result).c_str());
    game->startGame();
    setVisible(false);
    // The removal waits in an action so that it does not happen inside the button's own callback.
    // Meanwhile the screen is only hidden, with the new game already started behind it.
    runAction(KTSequence::create(KTDelayTime::create(0.1f),
                                 KTCallFunc::create(this, callfunc_selector(GameOver::removeSelfFromScene)), nullptr));
}

void GameOver::removeSelfFromScene() {
    if (KTScene* scene = KTDirector::sharedDirector()->getRunningScene()) {
        // Looks for the tag and not for this object, so the screen has to be in the running scene
        // under kResult.
        scene->removeChildByTagWithCleanup(ScreenTag::kResult, true);
    }
}

void GameOver::onResultPromotion(KTObject*) {
    Sharer::sharedSharer()->getHelper()->openUrl(NewAdLayer::resultLink());
    MobClickCpp::event("AD_result_click_ios");
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setIntegerForKey("kx2_click_ios", store->getIntegerForKey("kx2_click_ios", 0) + 1);
    store->flush();
}

void GameOver::onExit() {
    Sharer* sharer = Sharer::sharedSharer();
    // Pop-up ads are handled as the screen leaves, banner ads already when Share is tapped.
    if (sharer->getUserData()->getAdKind(m_mode) == UserData::kAdPopUp) sharer->getHelper()->showAd(false, false);
    KTLayerRGBA::onExit();
}

// ---- after the entrance ----

void GameOver::afterEntrance() {
    // May be reached more than once; grantNotes guards itself with m_notesGranted.
    grantNotes();
    Sharer* sharer = Sharer::sharedSharer();
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int plays = sharer->getUserData()->getTotalPlays();
    // Asks at 50, 100, 150 plays and so on. The first test is needed because 0 % 50 is 0 as well.
    if (plays > 0 && plays % 50 == 0) {
        if (!store->getBoolForKey(kRateKey, false)) {
            PopupLayer* popup = PopupLayer::create(ScreenKit::localized("Rate 5 if you like the game.").c_str(), nullptr,
                                                   this, ScreenKit::localized("toRate").c_str(),
                                                   ScreenKit::localized("Later").c_str());
            // The back key counts as button 1, "Later", and so never opens the rating.
            if (popup) popup->setBackButton(1);
            if (popup) popup->show(ScreenTag::kRatePopup);
            // Saved as soon as the question is put, whatever the answer, so it comes once. At a
            // later multiple of 50 the second question takes over, unless the version key is set
            // by then.
            store->setBoolForKey(kRateKey, true);
            store->flush();
        } else if (!store->getBoolForKey(GameConfig::kRateVersionKey, false)) {
            PopupLayer* popup = PopupLayer::create(ScreenKit::localized("Rate 5 for new update.").c_str(), nullptr, this,
                                                   ScreenKit::localized("toRate").c_str(),
                                                   ScreenKit::localized("Never Show Again").c_str());
            if (popup) popup->show(ScreenTag::kNoticePopup);
        }
    }
    const int sound = sharer->getSoundMode();
    if (m_recordMark && sound != 0 && sound != 4) kite::audio::SimpleAudioEngine::sharedEngine()->playEffect("cheer.m4a");
}

void GameOver::onPopupButton(PopupLayer* popup, int buttonTag) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    if (buttonTag == 0) {
        if (popup && popup->getTag() == ScreenTag::kRatePopup) store->setBoolForKey(kRateKey, true);
        Sharer::sharedSharer()->getHelper()->rateGame();
    }
    // Any answer to either popup sets this key, which keeps the second question away from then on.
    store->setBoolForKey(GameConfig::kRateVersionKey, true);
    store->flush();
}

void GameOver::grantNotes() {
    // This method only displays; running it twice would start a second flight for the same notes.
    if (m_notesGranted) return;
    const KTSize size = getContentSize();
    UserData* data = Sharer::sharedSharer()->getUserData();
    // With a balance of 530 of which 30 were earned in this round, the counter starts at 500 and
    // onNotesArrived changes it to 530.
    if (!m_notesCounter) {
        m_notesCounter = KTNodeRGBA::create();
        m_notesCounter->setCascadeOpacityEnabled(true);
        m_notesCounter->setCascadeColorEnabled(true);
        m_notesCounter->setAnchorPoint(KTPoint(0.5f, 1));
        // The round's end has credited the notes; the counter shows the balance before them
        // until they arrive.
        m_notesLabel = ScreenKit::label(std::to_string(std::max(0, data->getNotes() - std::max(0, m_result.taps))), 30,
                                        ktWHITE);
        KTSprite* icon = KTSprite::createWithFile(kNoteIcon);
        if (m_notesLabel) m_notesCounter->addChild(m_notesLabel);
        if (icon) {
            icon->setScale(0.6f);
            m_notesCounter->addChild(icon);
        }
        const float total = alignChildrenHorizontally(m_notesCounter, 10);
        // Keeps the right end 10 units from the border: with a total of 80 on a screen 640 wide,
        // the centre is at 590 and the end at 630.
        m_notesCounter->setPosition(
            KTPoint(size.width - total / 2 - 10, size.height - 20 - shownHeight(m_productLabel) / 2));
        m_notesCounter->setOpacity(128);
        m_notesCounter->setColor(ktWHITE);
        addChildAtZ(m_notesCounter, 3);
    }
    const int taps = m_result.taps;
    // Without taps nothing flies and the counter already shows the full balance. The result label
    // is needed for the scale and the path.
    if (taps > 0 && m_resultLabel) {
        const float resultScale = m_resultLabel->getScale();
        const float ds = ScreenKit::displayScale();
        m_flight = KTNodeRGBA::create();
        m_flight->setCascadeOpacityEnabled(true);
        m_flight->setScale(0.5f * resultScale);
        if (KTLabelTTF* plus = ScreenKit::label("+" + std::to_string(taps), 50, m_dress ? ktWHITE : m_ink)) {
            // Cancels the group's share of resultScale. At a resultScale of 0.4 and ds = 2 the
            // group has 0.2 and the text 1.25, together 0.25, or half of 1 / ds. The icon gets 2.5
            // and ends at 0.5. The size in flight thus does not depend on how far the result text
            // was shrunk.
            plus->setScale(1 / (resultScale * ds));
            m_flight->addChild(plus);
        }
        if (KTSprite* icon = KTSprite::createWithFile(kNoteIcon)) {
            icon->setScale(1 / resultScale);
            icon->setAnchorPoint(KTPoint(0.5f, 0.5f));
            m_flight->addChild(icon);
        }
        alignChildrenHorizontally(m_flight, 10);
        m_flight->setPosition(KTPoint(size.width / 2, (m_dress ? 0.3285f : 0.5f) * size.height));
        m_flight->setOpacity(0);
        const KTPoint from = m_resultLabel->getPosition();
        // The end point comes first, then the two control points. From (320, 480) they are (480,
        // 576) and (576, 624), which bends the path to the right and upwards towards the counter.
        BezierConfig path{m_notesCounter->getPosition(), KTPoint(1.5f * from.x, 1.2f * from.y),
                          KTPoint(1.8f * from.x, 1.3f * from.y)};
        // The notes arrive after 0.35 + 1.5 + 0.5 = 2.35 s; the fade-in covers only the first 0.5
        // s of the curve.
        m_flight->runAction(KTSequence::create(
            KTDelayTime::create(0.35f),
            KTSpawn::create(KTEaseSinExpOut::create(KTFadeIn::create(0.5f)),
                            KTEaseSinExpOut::create(KTBezierTo::create(1.5f, path)), nullptr),
            KTEaseSineOut::create(KTFadeOut::create(0.5f)), KTHide::create(),
            KTCallFunc::create(this, callfunc_selector(GameOver::onNotesArrived)), nullptr));
        addChildAtZ(m_flight, 4);
    }
    m_notesGranted = true;
}

void GameOver::onNotesArrived() {
    UserData* data = Sharer::sharedSharer()->getUserData();
    if (m_notesLabel) m_notesLabel->setString(std::to_string(data->getNotes()).c_str());
    // The new number may have more digits, 99 turning into 100 for instance, so the row is aligned
    // again and moved to keep its distance from the right border.
    const float total = alignChildrenHorizontally(m_notesCounter, 10);
    m_notesCounter->setPositionX(getContentSize().width - total / 2 - 10);
    m_notesCounter->runAction(KTSequence::create(KTEaseSineIn::create(KTScaleTo::create(0.2f, 1.3f)),
                                                 KTEaseSineOut::create(KTScaleTo::create(0.2f, 1.0f)), nullptr));
    // The round's notes are now part of the number shown, so none are left to add.
    m_result.taps = 0;
}
