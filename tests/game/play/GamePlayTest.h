#pragma once
// Fixture of the play tests: the screen fixture (the whole game in a 640 x 1136 window, 1/60 s
// frames, clicks through the shell) with the helpers that start and play games.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/ScreenTest.h"
#include "game/core/GameLayer.h"
#include "game/core/UserData.h"
#include "game/screens/GameOver.h"
#include "extensions/KTControlButton.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameSubList.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"
#include "game/screens/HomeLayer.h"

namespace kite::test {

class GamePlayTest : public ScreenTest {
protected:
    // Play is checked through the game's state, not its pixels: a half-size window (the same
    // design size, one pixel for two units) costs a quarter of the rasterizing per frame.
    GamePlayTest() { useHalfWindow(true); }
    // The window of one design unit a pixel, for a test whose figures depend on the pixel size
    // (text measured in pixels, touches rounded to pixels).
    void useHalfWindow(bool half) {
        m_windowWidth = half ? kWidth / 2 : kWidth;
        m_windowHeight = half ? kHeight / 2 : kHeight;
    }

    GameLayer* game() { return scene() ? dynamic_cast<GameLayer*>(scene()->getChildByTag(GameLayer::kGameLayerTag)) : nullptr; }
    KTNode* resultScreen() { return scene() ? scene()->getChildByTag(GameLayer::kResultTag) : nullptr; }

    // The home screen, once its tiles take taps (after an entrance); a game still running is
    // left first, as its Exit does. Null when no home screen comes.
    HomeLayer* readyHome() {
        HomeLayer* home = dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag));
        if (GameLayer* g = game(); g && (!home || home->isLeaving())) g->backToHome();
        runUntil(240, [&] {
            home = dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag));
            return home && home->getMenu()->isEnabled() && home->getNumberOfRunningActions() == 0;
        });
        return home && home->getMenu()->isEnabled() ? home : nullptr;
    }

    // Starts a game as the player does: a click on the mode's home tile drops its level list,
    // the list is brought to the level (as the shuffle does) and a click on that row starts it.
    // Modes the home screen does not offer start the way the command line starts them.
    GameLayer* start(int mode, int level) {
        HomeLayer* home = readyHome();
        if (!home) return nullptr;
        if (mode < 0 || mode > 5) {
            if (!home->startGame(mode, level)) return nullptr;
            frames(1);
            return game();
        }
        clickNode(home->getTile(mode));
        GameSubList* list = home->getLevelList(mode);
        if (!list || !list->isVisible()) return nullptr;
        GameSubList::showAt(list, level);
        runUntil(120, [&] { return list->getContainer()->getNumberOfRunningActions() == 0; });
        KTNode* row = list->cellAtIndex(static_cast<unsigned>(level));
        if (!row) return nullptr;
        clickNode(row);
        return game();
    }

    // Starts the factory's layer of a mode and variant (level) the way the home screen does:
    // the running scene's tag is the mode id. Null when the factory has no class for it.
    GameLayer* startMode(int mode, int variant) { return start(mode, variant); }

    // The bot: taps the dark tile of the lowest open row (getTappableTile(0)) through a real
    // pixel click n times, with a frame between taps. A tile above the window's top edge, or
    // a row not yet on the board, is waited for (at most two seconds). Returns the taps made; stops early when the game is
    // over or has nothing to tap.
    int botTaps(int n) {
        const float top = KTDirector::sharedDirector()->getWinSize().height;
        int made = 0;
        for (; made < n; ++made) {
            GameLayer* g = game();
            if (!g || g->isOver() || g->isPaused()) break;
            KTSprite* tile = g->getTappableTile(0);
            // A scrolling board adds its next rows as it moves down.
            for (int wait = 0; wait < 120 && !tile && !g->isOver(); ++wait) {
                frames(1);
                tile = g->getTappableTile(0);
            }
            if (!tile || g->isOver()) break;
            KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            for (int wait = 0; wait < 120 && p.y - g->getTileHeight() / 2 > top - 8; ++wait) {
                frames(1);
                if (g->isOver() || g->getTappableTile(0) != tile) break;
                p = tile->getParent()->convertToWorldSpace(tile->getPosition());
            }
            if (g->isOver() || g->getTappableTile(0) != tile) {
                --made;
                continue;
            }
            click(KTPoint(p.x, std::min(p.y, top - 8)));
            frames(1);
        }
        return made;
    }

    // n frames of play: the lowest dark tile is clicked once it is well inside the screen.
    void play(GameLayer* g, int n) {
        for (int i = 0; i < n && !g->isOver(); ++i) {
            KTSprite* tile = g->getTappableTile(0);
            if (tile && tile->getParent()->convertToWorldSpace(tile->getPosition()).y < 0.5f * kHeight) {
                clickTile(tile);
            } else {
                frames(1);
            }
        }
    }

    // The continue card once its entrance has ended (null, with a failure, when there is none).
    GameScore* shownOffer() {
        auto* offer = game() ? dynamic_cast<GameScore*>(game()->getChildByTag(GameLayer::kResultTag)) : nullptr;
        EXPECT_NE(offer, nullptr);
        if (!offer) return nullptr;
        runUntil(120, [&] { return offer->getPanel()->getNumberOfRunningActions() == 0; });
        return offer;
    }
    // A click on the card's Play On (with notes enough for it) or End Game, as the player does.
    void clickPlayOn() {
        GameScore* offer = shownOffer();
        if (!offer) return;
        Sharer::sharedSharer()->getUserData()->setNotes(100000, true);
        clickNode(offer->getPlayOnButton());
    }
    void clickEndGame() {
        if (GameScore* offer = shownOffer()) clickNode(offer->getEndGameButton());
    }

    // Pays for a continue on the offer the game shows: the game goes on in the last frame run.
    void playOn() {
        clickPlayOn();
        for (int i = 0; i < 60 && game()->isOver(); ++i) frames(1);
        ASSERT_FALSE(game()->isOver());
    }

    // Declines the continue the game offers, as the player does, and returns the result screen
    // that follows (null, with a failure, when there is no offer or no result screen comes).
    GameOver* giveUp() {
        clickEndGame();
        GameOver* over = nullptr;
        for (int i = 0; i < 120 && !(over = dynamic_cast<GameOver*>(resultScreen())); ++i) frames(1);
        EXPECT_NE(over, nullptr);
        return over;
    }

    // A click on a button of the result screen (GameOver::kShare, kExit, kAgain) once the
    // screen has finished its entrance.
    void clickResult(int button) {
        auto* over = dynamic_cast<GameOver*>(resultScreen());
        ASSERT_NE(over, nullptr);
        runUntil(120, [&] { return over->getNumberOfRunningActions() == 0; });
        ASSERT_NE(over->getButton(button), nullptr);
        clickNode(over->getButton(button));
    }

    void clickTile(KTSprite* tile, float dx = 0, float dy = 0) {
        KTPoint p = tile->getParent()->convertToWorldSpace(tile->getPosition());
        click(KTPoint(p.x + dx, p.y + dy));
    }
    // Taps the dark tile of the lowest open row; false when there is none.
    bool tapDark() {
        KTSprite* tile = game()->getTappableTile(0);
        if (!tile) return false;
        clickTile(tile);
        return true;
    }
    // A light tile in the lowest open row.
    KTSprite* lightTileOfOpenRow() {
        const auto& board = game()->getBoard();
        const size_t columns = game()->boardColumns();
        for (size_t start = 0; start < board.size(); start += columns) {
            bool open = false;
            for (size_t i = start; i < start + columns && i < board.size(); ++i) open = open || board[i]->getTag() == 1;
            if (!open) continue;
            for (size_t i = start; i < start + columns && i < board.size(); ++i) {
                if (board[i]->getTag() == 0) return board[i];
            }
        }
        return nullptr;
    }

    int countPlayed(const std::string& name) const {
        int n = 0;
        for (const auto& p : m_sound->played) n += p == name;
        return n;
    }
    int notesPlayed() const {
        int n = 0;
        for (const auto& p : m_sound->played) n += p.rfind("sound", 0) == 0;
        return n;
    }

};

#define GAME_OR_SKIP() SCREEN_OR_SKIP()

}  // namespace kite::test
