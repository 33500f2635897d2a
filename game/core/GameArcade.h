#pragma once
// Arcade: the board scrolls down by itself at a speed that rises every frame; a dark tile that
// leaves the bottom of the screen ends the game. The base of the scrolling modes (rush, music).
// It also carries the boost start: two offers on a fresh board that buy an automatic run over
// a number of rows with notes.

#include <map>
#include <vector>

#include "game/core/FixedSteps.h"
#include "game/core/GameLayer.h"

namespace kite {
class KTLabelTTF;
class KTNodeRGBA;
}

// Rows and costs of the two boost offers for a best.
struct BoostOffers {
    int rows[2] = {0, 0};
    int cost[2] = {0, 0};
    static BoostOffers forBest(int best);
};

// Fills a translated text with one number; a text without exactly one "%d" (and no other
// conversion) falls back to the English text, which must have one.
std::string formatCount(const std::string& translated, const char* english, int value);

class GameArcade : public GameLayer {
public:
    static constexpr int kBoostMaxRows = 500;
    static constexpr int kRowsLabelTag = 108;
    static constexpr int kCostGroupTag = 110;
    static constexpr int kTipsLabelTag = 116;
    static constexpr int kFingerTag = 102;
    // Seconds of the board's slide that brings a tile back into view.
    static constexpr float kMissedSlideTime = 0.15f;
    // Design units a tile may stick out of the window and still count as whole (rounding).
    static constexpr float kWholeTolerance = 0.5f;

    // arcadeKind: 1 arcade and music, 3 rush, 5 the arcade-plus variants.
    static GameArcade* create(int level, int arcadeKind = 1);
    bool initWithLevel(int level) override;

    void startGame() override;
    void ensureNextTileVisible() override;
    void onFirstTap() override;
    void fillResult(GameResult& result) override;
    void onWrongTile(kite::KTSprite* tile) override;
    void continueGame(kite::KTNode* node) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void afterTap(kite::KTSprite* tile) override;
    void advanceBoard() override {}
    void removeBottomRow() override {}
    bool acceptsTouches() override { return !m_boostRunning; }

    virtual void onMissedTile(kite::KTSprite* tile);
    virtual void showMissedTile(kite::KTSprite* tile);
    // One step of the board, a sixtieth of a second of play (kStepTime): the speeds are
    // distances per step. The scheduled frame runs as many steps as the frame's time holds.
    virtual void scrollStep(float dt);
    virtual void showBoostStart(int best);
    virtual void onBoostStartTapped(kite::KTButton* button);
    virtual void startBoostRun(int rows);
    virtual void boostRunStep(float dt);
    // The frame updates: one step at 60 frames a second, more in a slower frame, so the board
    // keeps its pace in wall time at any frame rate (a stop is one frame: the director's rule).
    void scrollFrame(float dt);
    void boostRunFrame(float dt);
    static constexpr float kStepTime = 1.0f / 60;
    virtual void updateBoostSpeed();
    virtual void endBoostRun();
    virtual void updateBoostScore();
    virtual void updateSpeedShake(float previousSpeed);

    // Click of a boost offer.
    void boostOfferClicked(kite::KTObject* sender);

    float getStartSpeed() const { return m_startSpeed; }
    float getMaxSpeed() const { return m_maxSpeed; }
    float getSpeedStep() const { return m_speedStep; }
    float getCurrentSpeed() const { return m_currentSpeed; }
    void setCurrentSpeed(float speed) { m_currentSpeed = speed; }
    float getResumeSpeed() const { return m_resumeSpeed; }
    void setResumeSpeed(float speed) { m_resumeSpeed = speed; }
    int getArcadeKind() const { return m_arcadeKind; }
    kite::KTColor3B getMissedTileColour() const { return m_missedTileColour; }
    bool isBoostRunning() const { return m_boostRunning; }
    float getBrakePoint() const { return m_brakePoint; }
    float getRunSpeed() const { return m_runSpeed; }
    int getAccelerationRows() const { return m_accelerationRows; }
    kite::KTButton* getBoostButton(int i) const { return m_boostButtons[i]; }
    int getBoostCost(int i) const { return m_boostCost[i]; }
    // Position of a tile in the board container (the scrolling board node's frame).
    float boardY(kite::KTSprite* tile) const;
    // True when the time-limited event runs for this game.
    bool eventApplies() const;
    // The event's text on the board, or null when no event applies.
    kite::KTLabelTTF* getEventLabel() const { return m_eventLabel; }

    // Kinds of event decoration: the tag of a decoration until it is used (then kDecorationUsed).
    enum DecorationKind { kDecorationBell = 0, kDecorationGift = 1, kDecorationSnow = 2, kDecorationUsed = 3 };

protected:
    GameArcade() = default;
    ~GameArcade() override;
    void handleDecoration(kite::KTSprite* tile);
    void playDecorationEffect(const char* image);
    void clearDecorations();
    void removeEventLabel();
    bool initArcade(int level, int arcadeKind);
    void recycleLowRows();
    void addRowsAtTop();
    void checkMissedTile();
    void missedSlideDone();
    // After a continue: slides the board so that the tile to tap is whole in the window.
    void showTileToTap();
    void removeBoostOffers();
    void clearBoostState();
    void boostAutoTap();
    void placeBoostOffer(int i, int rows, int cost);
    void hideNode(kite::KTNode* node);

    float m_startSpeed = 15, m_maxSpeed = 25, m_speedStep = 0.005f;
    float m_currentSpeed = 0;
    // The steps each frame holds.
    FixedSteps m_steps{kStepTime};
    kite::KTColor3B m_missedTileColour = {0, 0, 0};
    int m_boostMaxRows = kBoostMaxRows;
    bool m_boostRunning = false;
    float m_runAcceleration = 0, m_runSpeed = 0, m_runTopSpeed = 0, m_brakePoint = 0;
    float m_scoreStep = 0, m_scoreSum = 0;
    int m_accelerationRows = 0, m_targetRows = 0;
    float m_resumeSpeed = 0;
    kite::KTButton* m_boostButtons[2] = {nullptr, nullptr};
    kite::KTNodeRGBA* m_boostContainers[2] = {nullptr, nullptr};
    int m_boostCost[2] = {0, 0};
    int m_arcadeKind = 1;
    kite::KTSprite* m_missedTile = nullptr;
    float m_boostStartY = 0;
    kite::KTLabelTTF* m_eventLabel = nullptr;  // a child of the board node, not retained
    // Event decorations: a tile's decoration button, and the decoration nodes by kind. Both
    // hold a retain on their nodes. The game itself places no decorations.
    std::map<kite::KTSprite*, kite::KTButton*> m_eventDecorations;
    std::vector<kite::KTNode*> m_decorationLists[3];
};
