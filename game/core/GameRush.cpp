/*
 * Scores a scrolling game by its top speed. initWithLevel() sets the speeds and the level's twist,
 * the first tap schedules a label update that also records the top speed, and failAt() turns the
 * speed into an integer score. Speeds stay in design units per frame until tilesPerSecond()
 * converts them.
 */
#include "game/core/GameRush.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "text/KTLabelTTF.h"

using namespace kite;

GameRush* GameRush::create(int level) {
    auto* layer = new GameRush();
    if (!layer->initArcade(level, 3)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameRush::initWithLevel(int level) {
    if (!GameArcade::initWithLevel(level)) return false;
    m_startSpeed = 15;
    m_maxSpeed = FLT_MAX;
    m_speedStep = level == 1 ? 0.0025f : 0.005f;
    if (level == 1) {
        m_boardContainer->setRotation(180);
        m_startLabel->setRotation(180);
    } else {
        m_boardContainer->setRotation(0);
        m_startLabel->setRotation(0);
    }
    if (level == 2) m_maxColumnRepeats = 0;
    if (m_tileHeight < 284) {
        // At 142 units the start speed becomes 7.5, the same 3.169 tiles per second as 15 at 284.
        // The top speed is unbounded already and needs no scaling.
        const float k = m_tileHeight / 284;
        m_startSpeed *= k;
        m_speedStep *= k;
    }
    return true;
}

float GameRush::tilesPerSecond(float speed) const { return m_tileHeight > 0 ? speed * 60 / m_tileHeight : 0; }

void GameRush::startGame() {
    GameLayer::startGame();
    setScoreText("0.000/s");
    m_topSpeed = 0;
    m_currentSpeed = 0;
    clearBoostState();
}

void GameRush::onFirstTap() {
    if (m_boostRunning) return;
    GameArcade::onFirstTap();
    scheduleWithInterval(schedule_selector(GameRush::updateSpeedLabel), clockInterval());
}

void GameRush::updateSpeedLabel(float) {
    // During play the label does not go down: after a drop in speed it waits until the old top is
    // passed.
    if (m_currentSpeed < m_startSpeed || m_currentSpeed <= m_topSpeed) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f/s", static_cast<double>(tilesPerSecond(m_currentSpeed)));
    setScoreText(text);
    m_topSpeed = m_currentSpeed;
}

void GameRush::onTileTapped(KTSprite* tile) { GameLayer::onTileTapped(tile); }

void GameRush::failAt(const KTPoint& point, const KTColor3B& colour) {
    // Only a game without any accepted tap has no speed; a wrong tap after a continue keeps the
    // top speed reached before it.
    if (!m_started && m_taps == 0) m_currentSpeed = m_topSpeed = 0;
    GameResult result;
    result.mode = kModeRush;
    result.subMode = m_subMode;
    // The label update runs at intervals, so the current speed may be above the recorded top. The
    // cast cuts to thousandths: 3.1699 becomes 3169.
    result.score = static_cast<int>(tilesPerSecond(std::max(m_currentSpeed, m_topSpeed)) * 1000);
    result.failedTileColour = colour;
    result.failPosition = point;
    GameLayer::finishGame(result);
    char text[32];
    // Written from the score, so the label reads 3.169 as recorded, where the raw 3.1699 would
    // round to 3.170.
    std::snprintf(text, sizeof text, "%.3f/s", static_cast<double>(result.score) / 1000);
    setScoreText(text);
}
