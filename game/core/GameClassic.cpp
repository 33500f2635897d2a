/*
 * Runs a timed round over a fixed count of dark tiles on top of GameLayer's scrolling board. The
 * first tap starts the clock, and a correct tap reaches advanceBoard, which scrolls like the base
 * class until enough rows exist, then adds no more and lets the board run out under the finish
 * area. The end of the last slide, or a touch during it, leads to onNoTappableRow, which records
 * the time and shows the finish screen. A wrong tap ends the round through failAt instead.
 */
#include "game/core/GameClassic.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/KTLabelBMF.h"
#include "game/core/ProgressBar.h"
#include "game/core/RoundRecord.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/core/ScreensDelegate.h"
#include "game/core/AdsScoresDelegate.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

GameClassic* GameClassic::create(int level) {
    auto* layer = new GameClassic();
    if (layer->initWithLevel(level)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

bool GameClassic::initWithLevel(int level) {
    if (!GameLayer::initWithLevel(level)) return false;
    m_targetTiles = level == 0 ? 25 : 50;
    m_progressTarget = m_targetTiles;
    // With no repeats allowed, chooseDarkColumn shifts a column equal to the last one, so
    // neighbouring rows of this level have their dark tiles in different columns.
    if (level == 2) m_maxColumnRepeats = 0;
    return true;
}

void GameClassic::startGame() {
    GameLayer::startGame();
    // The batch owns the finish area, so the pointer has to be cleared along with the removal;
    // advanceBoard makes a new one when this round needs it.
    m_tileBatch->removeChildByTagWithCleanup(kFinishLineTag, true);
    m_finishLine = nullptr;
    m_elapsedTime = 0;
    setScoreText("0.000\"");
    // advanceBoard hides the bar when the finish area appears, so a replay on the same layer must
    // show it again.
    m_progressBar->setVisible(true);
    m_progressBar->stopAllActions();
    m_progressBar->setPercentage(0);
}

void GameClassic::onFirstTap() {
    GameLayer::onFirstTap();
    scheduleWithInterval(schedule_selector(GameClassic::updateTime), clockInterval());
}

void GameClassic::updateTime(float dt) {
    m_elapsedTime += dt;
    setScoreText(formatPlayTime(m_elapsedTime).c_str());
}

void GameClassic::failAt(const KTPoint& point, const KTColor3B& colour) {
    GameResult result;
    result.mode = kModeClassic;
    result.subMode = m_subMode;
    result.score = 0;  // a failed classic game has no time
    result.failedTileColour = colour;
    result.failPosition = point;
    GameLayer::finishGame(result);
}

void GameClassic::recycleTileN(KTNode* tile) { recycleTile(dynamic_cast<KTSprite*>(tile)); }

void GameClassic::finishSlideDone() { onNoTappableRow(); }

void GameClassic::advanceBoard() {
    // On a 4-row board with a target of 25, m_rowsAdded starts at 3. Taps 1 to 22 bring it to 25
    // through the base class; taps 23 to 25 take the path below.
    if (m_rowsAdded < m_targetTiles) {
        GameLayer::advanceBoard();
        return;
    }
    const KTSize size = getContentSize();
    if (!m_finishLine) {
        m_finishLine = KTSprite::createWithTextureRect(m_tileBatch->getTexture(),
                                                       KTRect(0, 0, size.width, size.height + m_tileHeight));
        if (m_finishLine) {
            m_finishLine->setColor(TileColors[4]);
            m_finishLine->setAnchorPoint(KTPoint(0, 0));
            // Sits on top of the start rows and the target rows: 26 tile heights up for a target
            // of 25 and one start row. After 24 single moves it stands at 2, and the last slide of
            // 2 brings it to 0.
            m_finishLine->setPosition(
                KTPoint(0, m_tileHeight * static_cast<float>(m_targetTiles + m_startRows)));
            m_finishLine->setVisible(false);
            m_tileBatch->addChildAtZWithTag(m_finishLine, 2, kFinishLineTag);
        }
    }
    if (m_finishLine && !m_finishLine->isVisible()) {
        m_finishLine->setVisible(true);
        m_progressBar->setVisible(false);
    }
    const size_t columns = std::min<size_t>(m_boardColumns, m_board.size());
    for (size_t i = 0; i < columns; ++i) {
        m_board[i]->runAction(KTSequence::create(
            KTDelayTime::create(m_rowMoveTime),
            KTCallFuncN::create(this, callfuncN_selector(GameClassic::recycleTileN)), nullptr));
    }
    // m_taps already includes this tap, because onTileTapped counts before it advances the board.
    if (m_taps == m_targetTiles) {
        auto* slide = KTEaseSineOut::create(KTMoveBy::create(m_rowMoveTime, KTPoint(0, -2 * m_tileHeight)));
        m_boardNode->runAction(
            KTSequence::create(slide, KTCallFunc::create(this, callfunc_selector(GameClassic::finishSlideDone)), nullptr));
        return;
    }
    const size_t rowWidth = m_boardColumns;
    for (size_t i = 0; i < m_board.size(); ++i) {
        if (m_board[i]->getTag() == kTileTapped) {
            size_t end = std::min(m_board.size(), (i / rowWidth + 1) * rowWidth);
            for (size_t j = 0; j < end; ++j) m_board[j]->setTag(kTilePassed);
            break;
        }
    }
    m_boardNode->runAction(KTEaseSineOut::create(KTMoveBy::create(m_rowMoveTime, KTPoint(0, -m_tileHeight))));
}

void GameClassic::onNoTappableRow() {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene || scene->getChildByTag(m_resultTag)) return;
    if (adKind() == UserData::kAdPopUp) {
        AdsScoresDelegate::shared()->addPlayTime(static_cast<float>(gameClockSeconds() - m_gameStartTime));
    }
    stopBoard();
    unscheduleAllSelectors();
    setTouchEnabled(false);

    GameResult result;
    result.mode = kModeClassic;
    result.subMode = m_subMode;
    // Whole milliseconds, the rest cut off: 12.5 s becomes 12500.
    result.score = static_cast<int>(m_elapsedTime * 1000);
    result.taps = m_taps;
    // A finished board is a finished round: its time is judged and what it earns saved, at once.
    RoundRecord::record(result, true);
    m_lastResult = result;
    if (KTNode* screen = ScreensDelegate::shared()->createFinishScreen(result)) {
        scene->addChildAtZWithTag(screen, ScreenZ::kResultScreen, kResultTag);
    }
    // A touch during the final slide finishes at once: the slide stops where the finish lies.
    m_boardNode->stopAllActions();
    if (m_finishLine) {
        // The anchor is the lower left corner, so p.y is how far the finish area's bottom edge
        // still is from the container's bottom.
        KTPoint p = pointApplyAffineTransform(m_finishLine->getPosition(), m_boardNode->getNodeToParentTransform());
        m_boardNode->setPositionY(m_boardNode->getPositionY() - p.y);
    }
    m_scoreLabel->setVisible(false);
    m_scoreShadow->setVisible(false);
    m_over = true;
}
