#include "game/core/GameUnstable.h"

#include <algorithm>
#include <cmath>

using namespace kite;

GameUnstable* GameUnstable::create() {
    auto* layer = new GameUnstable();
    if (!layer->initUnstable()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameUnstable::initUnstable() {
    if (!initArcade(0, 5)) return false;
    m_upperCap = m_maxSpeed * 1.275f;
    m_lowerCap = m_startSpeed * 1.275f;
    m_baseStep = m_speedStep;
    m_speedStep = 6 * m_baseStep;
    m_subMode = kVariant;
    resetBounds();
    return true;
}

void GameUnstable::resetBounds() {
    m_upperBound = m_maxSpeed;
    m_lowerBound = m_startSpeed;
}

void GameUnstable::raiseBounds() {
    m_lowerBound = std::min(m_lowerCap, m_lowerBound * 1.05f);
    m_upperBound = std::min(m_upperCap, m_upperBound * 1.05f);
}

void GameUnstable::startGame() {
    GameArcade::startGame();
    resetBounds();
    m_speedStep = std::fabs(m_speedStep);
}

void GameUnstable::onFirstTap() {
    if (m_boostRunning) return;
    GameArcade::onFirstTap();
}

void GameUnstable::continueGame(KTNode* node) {
    // Only the game layer's continue: the speed to regain is the lower bound, not the speed at
    // the failure.
    GameLayer::continueGame(node);
    showTileToTap();
    m_resumeSpeed = std::min(m_maxSpeed, m_lowerBound);
    m_speedStep = std::fabs(m_speedStep);
}

void GameUnstable::scrollStep(float dt) {
    if (m_resumeSpeed > 0) {
        // Catching up: the arcade's own climb, at the arcade's step.
        const float step = m_speedStep;
        m_speedStep = m_baseStep;
        GameArcade::scrollStep(dt);
        m_speedStep = step;
        return;
    }
    const float v = m_currentSpeed;
    const float step = std::fabs(m_speedStep);
    if (v > m_upperBound) {
        raiseBounds();
        m_speedStep = -step;
    } else if (v < m_lowerBound) {
        m_speedStep = step;
    }
    GameArcade::scrollStep(dt);
    // The swing replaces the arcade's capped climb: the top speed does not limit this mode.
    m_currentSpeed = v + m_speedStep;
}

void GameUnstable::endBoostRun() {
    GameArcade::endBoostRun();
    resetBounds();
    for (int threshold : kBoostThresholds) {
        if (m_taps < threshold) break;
        raiseBounds();
    }
}
