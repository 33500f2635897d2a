/*
 * Shakes the board and moves its dark tiles in place of a turn. The inherited row step calls
 * turnBoard(), which runs one reused sequence on the board container; the last part of it calls
 * resumeGame(), which lets play go on and puts the container back in the middle. m_period is the
 * length of the next shake and shrinks down to a minimum until startGame() resets it. While the
 * container is off centre, visit() clips the drawing.
 */
#include "game/core/GameShake.h"

#include <algorithm>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/KTShake.h"
#include "game/core/GameRandom.h"
#include "game/core/UserData.h"
#include "platform/KTGLView.h"
#include "renderer/KTGL.h"
#include "scene/KTSprite.h"

using namespace kite;

GameShake* GameShake::create() {
    auto* layer = new GameShake();
    if (!layer->initShake()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool GameShake::initShake() {
    if (!initRotate()) return false;
    // initRotate() writes its own variant number, so this one has to come after it.
    m_subMode = 8;
    m_period = m_startPeriod;
    return true;
}

GameShake::~GameShake() {
    if (m_shakeSequence) m_shakeSequence->release();
}

void GameShake::onExit() {
    // The sequence's call action retains this layer; let go of it so the layer can go.
    if (m_shakeSequence) {
        if (m_boardContainer) m_boardContainer->stopAction(m_shakeSequence);
        m_shakeSequence->release();
        // Cleared so that the destructor does not release the sequence a second time.
        m_shakeSequence = nullptr;
    }
    GameRotate::onExit();
}

bool GameShake::isOffCentre() const {
    const KTSize size = getContentSize();
    const KTPoint p = m_boardContainer->getPosition();
    // The exact comparison works because centreContainer() sets the position from the same
    // expressions.
    return p.x != size.width / 2 || p.y != size.height / 2;
}

void GameShake::centreContainer() {
    const KTSize size = getContentSize();
    m_boardContainer->setPosition(KTPoint(size.width / 2, size.height / 2));
}

void GameShake::startGame() {
    // The double-row start; the rotation reset of the turning variant has nothing to do here.
    GameDouble::startGame();
    m_period = m_startPeriod;
    if (m_shakeSequence) {
        KTFiniteTimeAction* shake = m_shakeSequence->getFirstAction();
        shake->setDuration(m_period);
        // The sequence is set up again from the same two parts because the length of the first has
        // changed.
        m_shakeSequence->initWithTwoActions(shake, m_shakeSequence->getSecondAction());
        m_boardContainer->stopAction(m_shakeSequence);
    }
    centreContainer();
}

void GameShake::resumeGame() {
    GameRotate::resumeGame();
    if (isOffCentre()) centreContainer();
}

void GameShake::turnBoard() {
    if (!m_shakeSequence) {
        // A 640-wide layer gives a strength of 100 on both axes, a 320-wide one 50.
        const float s = getContentSize().width / 640 * 100;
        KTShake* shake = KTShake::create(m_period, KTPoint(s, s), true);
        KTCallFunc* resume = KTCallFunc::create(this, callfunc_selector(GameShake::resumeGame));
        m_shakeSequence = KTSequence::createWithTwoActions(shake, resume);
        // Leaves before pauseGame(), so the game is not stopped with no action to resume it.
        if (!m_shakeSequence) return;
        m_shakeSequence->retain();
    } else {
        KTFiniteTimeAction* shake = m_shakeSequence->getFirstAction();
        shake->setDuration(m_period);
        m_shakeSequence->initWithTwoActions(shake, m_shakeSequence->getSecondAction());
    }
    m_boardContainer->stopAction(m_shakeSequence);
    m_boardContainer->runAction(m_shakeSequence);
    // Shortened once this shake is running, so it counts for the next one: 0.5, 0.48 and so on,
    // reaching 0.3 at the eleventh. The tile fades started below already use the shorter value.
    m_period = std::max(m_minPeriod, m_period - m_periodStep);
    moveDarkTiles();
    // Comes after runAction(), because pauseGame() blocks touches only when it finds an action
    // running on the container.
    pauseGame();
}

void GameShake::moveDarkTiles() {
    const size_t columns = m_boardColumns;
    // With one column the search below for a different column would never end.
    if (columns < 2) return;
    const KTColor3B white = TileColors[kTileLight];
    for (size_t start = 0; start + columns <= m_board.size(); start += columns) {
        int c = -1;
        for (size_t i = columns; i-- > 0;) {
            if (m_board[start + i]->getTag() == kTileDark) {
                c = static_cast<int>(i);
                break;
            }
        }
        if (c < 0) continue;  // tapped already (or a start row): the row stays as it is
        int j = c;
        // A scripted source could repeat the column for ever; after enough draws take the next.
        for (int tries = 0; j == c; ++tries) {
            // The fallback wraps round: from column 3 of 4 it goes to column 0.
            j = tries < 64 ? GameRandom::below(static_cast<int>(columns)) : (c + 1) % static_cast<int>(columns);
        }
        KTSprite* dark = m_board[start + static_cast<size_t>(c)];
        KTSprite* light = m_board[start + static_cast<size_t>(j)];
        const KTColor3B colour = dark->getColor();
        light->runAction(KTEaseSineOut::create(KTTintTo::create(m_period, colour.r, colour.g, colour.b)));
        // The tags swap at once, while the colours take m_period to follow.
        light->setTag(kTileDark);
        dark->runAction(KTEaseSineOut::create(KTTintTo::create(m_period, white.r, white.g, white.b)));
        dark->setTag(kTileLight);
    }
}

void GameShake::visit() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    if (!view || !isVisible() || !isOffCentre()) {
        GameRotate::visit();
        return;
    }
    // The shaken board is cut at its own box, so nothing shows beyond its moved edges.
    const KTRect box = rectApplyAffineTransform(m_boardContainer->getBoundingBox(), getNodeToWorldTransform());
    KT_GL(Enable(GL_SCISSOR_TEST));
    view->setScissorInPoints(box.origin.x, box.origin.y, box.size.width, box.size.height);
    GameRotate::visit();
    KT_GL(Disable(GL_SCISSOR_TEST));
}
