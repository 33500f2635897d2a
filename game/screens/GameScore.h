#pragma once
// The continue screen of a failed round that may go on: the board dims and a card grows out of
// the tile that ended the round, with an encouraging phrase, the result, the best line and the
// buttons End Game and Play On (a price in notes). Once a calendar day a strip along the card's
// bottom offers one continue for free. Continuing hands the round back to the game layer;
// End Game replaces the screen with the result screen.
//
// The game layer creates it, places the card on the failed tile (setPanelPosition, world
// coordinates), runs animateIn and adds it as its own child. The screen is modal: it claims
// every touch; its two buttons are served before it. One "leaving" flag makes Play On, the
// strip and End Game act once between them.

#include <string>

#include "extensions/KTButton.h"
#include "extensions/KTControl.h"
#include "game/core/GameResult.h"
#include "game/screens/PopupLayer.h"
#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTNodeRGBA;
namespace extension {
class KTControlButton;
class KTScale9Sprite;
}  // namespace extension
}  // namespace kite
class _KTControlButton;

class GameScore : public kite::KTLayerColor, public kite::KTButtonDelegate, public PopupDelegate, public BackKeyTarget {
public:
    // The free-continue strip's saved day stamp.
    static constexpr char kFreeContinueKey[] = "is_tody_click_facebook";
    static constexpr int kPhraseCount = 8;
    static const char* const kPhrases[kPhraseCount];

    // An autoreleased continue screen, or null when it cannot be built.
    static GameScore* create(const GameResult& result);
    // Today's day stamp: (years since 1900) x 10000 + month (0-11) x 100 + day of the year
    // (0-365), local time of the wall clock.
    static int todayStamp();

    // Places the card's centre on a world point (the failed tile).
    void setPanelPosition(const kite::KTPoint& world);
    // The entrance: after the delay the card grows from the fail position to the centre in
    // 0.5 s while the dimmer fades to half; then the full-screen ad rule.
    void animateIn(float delay);

    // The buttons' handlers (touch-up inside) and the popup hook (ends the round like End Game).
    void onPlayOn(kite::KTObject* sender, kite::extension::ControlEvent event);
    void onEndGame(kite::KTObject* sender, kite::extension::ControlEvent event);
    void onPopupClosed(PopupLayer* popup) override;
    // Escape: End Game, as when it is tapped.
    void goBack() override;

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onEnter() override;

    // For inspection.
    const GameResult& getResult() const { return m_result; }
    kite::KTNodeRGBA* getPanel() const { return m_panel; }
    kite::extension::KTScale9Sprite* getCard() const { return m_card; }
    kite::KTLabelTTF* getPhraseLabel() const { return m_phrase; }
    kite::KTLabelTTF* getResultLabel() const { return m_resultLabel; }
    kite::KTLabelTTF* getBestLabel() const { return m_bestLabel; }
    _KTControlButton* getEndGameButton() const { return m_endGame; }
    kite::extension::KTControlButton* getPlayOnButton() const { return m_playOn; }
    kite::KTNode* getPlayOnContainer() const { return m_playOnContainer; }
    bool hasFreeContinue() const { return m_freeContinue; }
    float getStripHeight() const { return m_stripHeight; }
    float getCardWidth() const { return m_cardWidth; }
    bool isLeaving() const { return m_leaving; }
    bool isShowingNotEnough() const { return m_notEnough; }

private:
    GameScore() = default;
    bool initWithResult(const GameResult& result);
    void buildTitle(float c);
    void buildButtons(float c);
    void buildStrip(float c);
    void report(int kind);
    void closeAndContinue();
    void onCloseDone();
    void onFreeContinue();
    void showInterstitial();
    void endGame();
    void showNotEnoughNotes();
    void showNotEnoughTexts();

    GameResult m_result;
    kite::KTNodeRGBA* m_panel = nullptr;                  // a child
    kite::extension::KTScale9Sprite* m_card = nullptr;   // a child of the panel
    kite::KTNode* m_title = nullptr;                      // a child of the card
    kite::KTLabelTTF* m_phrase = nullptr;
    kite::KTLabelTTF* m_resultLabel = nullptr;
    kite::KTLabelTTF* m_bestLabel = nullptr;
    _KTControlButton* m_endGame = nullptr;
    kite::KTNode* m_playOnContainer = nullptr;
    kite::extension::KTControlButton* m_playOn = nullptr;
    kite::KTPoint m_failWorld;
    float m_cardWidth = 0;
    float m_stripHeight = 0;
    bool m_freeContinue = false;
    bool m_reported = false;
    bool m_leaving = false;
    bool m_notEnough = false;
    bool m_placed = false;
};
