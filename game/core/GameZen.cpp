/*
 * Runs two games against a clock: one with a single span of time, and one that refills the clock
 * after each lap of tiles. The first tap schedules countdownStep, which lowers m_timeLeft and at
 * zero fails the game at the next tile to tap. The relay game builds on the same countdown but
 * shows the time where the first shows the tap count, and uses its progress for the lap. Its
 * startGame therefore runs after the base one and overwrites the text and bar set there.
 */
#include "game/core/GameZen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/KTLabelBMF.h"
#include "game/core/LocalizedString.h"
#include "game/core/ProgressBar.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
const char kLabelFont[] = "SourceSansPro-Bold.ttf";
}

// ---------------------------------------------------------------------------------------------
// Zen

GameZen* GameZen::create(int level) {
    auto* layer = new GameZen();
    if (layer->initWithLevel(level)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool GameZen::initWithLevel(int level) {
    if (!GameLayer::initWithLevel(level)) return false;
    m_totalTime = level == 0 ? 15.0f : 30.0f;
    m_timeLeft = m_totalTime;
    if (level == 2) m_maxColumnRepeats = 0;
    return true;
}

void GameZen::startGame() {
    GameLayer::startGame();
    setScoreText("00");
    m_progressBar->setVisible(true);
    m_progressBar->stopAllActions();
    m_progressBar->setPercentage(1.0f);
    m_timeLeft = m_totalTime;
    if (m_timeOutLabel) {
        m_timeOutLabel->stopAllActions();
        m_timeOutLabel->setVisible(false);
    }
}

void GameZen::onFirstTap() {
    GameLayer::onFirstTap();
    // The clock starts with the first tap, so waiting on the start screen costs no time.
    scheduleWithInterval(schedule_selector(GameZen::countdownStep), clockInterval());
}

void GameZen::finishGame(GameResult& result) {
    // The exact comparison works because countdownStep clamps the time to 0. A game lost to the
    // clock cannot be continued, while one lost at a wrong tile with time left is not barred here.
    result.noContinue = m_timeLeft == 0;
    GameLayer::finishGame(result);
}

void GameZen::onTileTapped(KTSprite* tile) {
    GameLayer::onTileTapped(tile);
    if (!tile) return;
    char text[16];
    std::snprintf(text, sizeof text, "%02d", m_taps);
    setScoreText(text);
}

void GameZen::countdownStep(float dt) {
    m_timeLeft = std::max(m_timeLeft - dt, 0.0f);
    if (sceneMode() == kModeZen) m_progressBar->setPercentage(m_timeLeft / m_totalTime);
    if (m_timeLeft == 0) {
        // The failure needs a tile to point at. Without one this step ends, and a later step finds
        // the time still at 0 and tries again.
        KTSprite* tile = getTappableTile(0);
        if (!tile) return;
        GameLayer::failAt(tile->getPosition(), tile->getColor());
        showTimeOut();
        return;
    }
    // A tick sounds when the time passes a whole second: going from 5.02 to 4.97 changes the floor
    // from 5 to 4. The first comes on dropping below 6, the last on dropping below 1, since zero
    // has returned above.
    if (m_timeLeft < 6 && std::floor(m_timeLeft) != std::floor(m_timeLeft + dt)) playCountdownTick();
}

void GameZen::playCountdownTick() { SongSequencer::playEffectIfSoundOn("tick.m4a"); }

void GameZen::showTimeOut() {
    if (!m_timeOutLabel) {
        const float s = viewScaleX();
        std::string text = Sharer::sharedSharer()->getLocalizedString()->getString("Time Out");
        // The text is drawn s times larger and scaled back by 1 / s, so it keeps size 65 in the
        // layer but stays sharp on a scaled view. With s = 2 it is drawn at 130 and halved.
        m_timeOutLabel = KTLabelTTF::createWithString(text.c_str(), kLabelFont, 65 * s);
        if (m_timeOutLabel) {
            m_timeOutLabel->setScale(1 / s);
            m_timeOutLabel->enableShadow(KTSize(2.5f, -5), 192, 1);
            m_timeOutLabel->setAnchorPoint(m_scoreLabel->getAnchorPoint());
            m_timeOutLabel->setPosition(m_scoreLabel->getPosition());
            m_timeOutLabel->setColor(m_scoreLabel->getColor());
            addChildAtZ(m_timeOutLabel, 1);
        }
    }
    if (m_timeOutLabel) {
        m_timeOutLabel->setVisible(true);
        m_timeOutLabel->runAction(KTBlink::create(0.6f, 3));
    }
    m_scoreLabel->setVisible(false);
    m_scoreShadow->setVisible(false);
    SongSequencer::playEffectIfSoundOn("beep.m4a");
}

// ---------------------------------------------------------------------------------------------
// Relay

GameRelay* GameRelay::create(int level) {
    auto* layer = new GameRelay();
    if (layer->initWithLevel(level)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool GameRelay::initWithLevel(int level) {
    if (!GameZen::initWithLevel(level)) return false;
    m_totalTime = level == 0 ? 8.0f : level == 2 ? 12.0f : 10.0f;
    if (level == 2) m_maxColumnRepeats = 0;
    // The base class has filled the clock with its own 15 or 30 seconds, so it is set again from
    // the relay's total.
    m_timeLeft = m_totalTime;
    m_progressTarget = m_lapTiles;
    m_progressBar->setVisible(true);
    const float s = viewScaleX();
    char text[16];
    std::snprintf(text, sizeof text, "%d\"", static_cast<int>(m_totalTime));
    m_lapLabel = KTLabelTTF::createWithString(text, kLabelFont, 130 * s);
    if (!m_lapLabel) return false;
    m_lapLabel->setScale(1 / s);
    m_lapLabel->enableShadow(KTSize(5, -10), 192, 1);
    m_lapLabel->setColor(KTColor3B{0, 255, 0});
    m_lapLabel->setVisible(false);
    m_lapLabel->setPositionX(getContentSize().width / 2);
    addChildAtZ(m_lapLabel, 1);
    return true;
}

KTColor3B GameRelay::timeColour(float f) {
    f = std::min(1.0f, std::max(0.0f, f));
    // Green fades to yellow over the first half of the time and yellow to red over the second. A
    // fraction of 0.75 gives (127, 255, 0), 0.5 gives (255, 255, 0) and 0.25 gives (255, 127, 0);
    // the clamp above keeps the channels within a byte.
    if (f > 0.5f) return KTColor3B{static_cast<uint8_t>((1 - 2 * (f - 0.5f)) * 255), 255, 0};
    return KTColor3B{255, static_cast<uint8_t>(f * 510), 0};
}

void GameRelay::startGame() {
    GameZen::startGame();
    setScoreText(formatPlayTime(m_totalTime).c_str());
    m_scoreLabel->setColor(KTColor3B{0, 255, 0});
    m_lapLabel->stopAllActions();
    m_lapLabel->setVisible(false);
    m_progressBar->setVisible(true);
    m_progressBar->setPercentage(0);
}

// GameZen's version is passed over on purpose of the display: it would write the tap count over
// the remaining time.
void GameRelay::onTileTapped(KTSprite* tile) { GameLayer::onTileTapped(tile); }

void GameRelay::updateProgress() {
    // The remainder restarts the progress with each lap: with laps of 50 tiles, 120 taps give 20 /
    // 50 = 0.4, and 100 taps give 0.
    setProgress(static_cast<float>(m_taps % m_lapTiles) / static_cast<float>(m_lapTiles));
}

void GameRelay::countdownStep(float dt) {
    GameZen::countdownStep(dt);
    // Text and colour follow the base step because that is where m_timeLeft changes.
    setScoreText(formatPlayTime(m_timeLeft).c_str());
    m_scoreLabel->setColor(timeColour(m_timeLeft / m_totalTime));
}

bool GameRelay::onTouchBegan(KTTouch* touch, KTEvent* event) {
    const int before = m_taps;
    bool claimed = GameZen::onTouchBegan(touch, event);
    // Only a touch that tapped the lap's last tile completes the lap; a wrong touch after it
    // leaves the count where it was and refills nothing.
    if (claimed && m_taps > before && m_taps > 0 && m_taps % m_lapTiles == 0) {
        // The clock is set to the full time, not raised by it, so seconds saved in one lap do not
        // carry over.
        m_timeLeft = m_totalTime;
        // A lap finished within a second of the last would otherwise have the old animation still
        // moving the label, and its final hide would cut the new one short. The height is reset
        // because each run ends 50 higher.
        m_lapLabel->stopAllActions();
        m_lapLabel->setOpacity(0);
        m_lapLabel->setPositionY(getContentSize().height * 0.75f);
        m_lapLabel->setVisible(true);
        auto* fade = KTEaseSineIn::create(KTFadeOut::create(1.0f));
        auto* rise = KTEaseSineOut::create(KTMoveBy::create(1.0f, KTPoint(0, 50)));
        m_lapLabel->runAction(KTSequence::create(KTSpawn::create(fade, rise, nullptr), KTHide::create(), nullptr));
    }
    return claimed;
}
