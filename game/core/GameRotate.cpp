#include "game/core/GameRotate.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "text/KTLabelTTF.h"

using namespace kite;

GameRotate* GameRotate::create() {
    auto* layer = new GameRotate();
    if (!layer->initRotate()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameRotate::initRotate() {
    if (!initDouble()) return false;
    m_subMode = 7;
    setInterval(15, 30);
    return true;
}

bool GameRotate::isTurning() const { return m_boardContainer && m_boardContainer->getNumberOfRunningActions() > 0; }

void GameRotate::startGame() {
    GameDouble::startGame();
    m_boardContainer->setRotation(0);
    m_startLabel->setRotation(0);
}

void GameRotate::addTwoTileRow() {
    // An ordinary row, counted once by the special-row step that called this.
    const int counted = m_rowsAdded;
    GameLayer::addRow();
    m_rowsAdded = counted;
    if (!m_boostRunning && !m_over) turnBoard();
}

void GameRotate::turnBoard() {
    auto* turn = KTEaseExponentialOut::create(KTRotateTo::create(kTurnTime, m_boardContainer->getRotation() + 180));
    m_boardContainer->runAction(
        KTSequence::create(turn, KTCallFunc::create(this, callfunc_selector(GameRotate::resumeGame)), nullptr));
    pauseGame();
}

void GameRotate::pauseGame() {
    GameDouble::pauseGame();
    // Touches are ignored while the board turns (or shakes).
    if (isTurning()) m_over = true;
}

void GameRotate::resumeGame() {
    GameDouble::resumeGame();
    // The call at the end of a turn comes while its sequence still runs: play goes on.
    if (isTurning()) m_over = false;
}
