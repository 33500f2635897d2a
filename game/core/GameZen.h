#pragma once
// Zen counts the dark tiles tapped before a countdown of 15 or 30 seconds runs out. Relay is
// zen in laps of 50 tiles against a lap time of 8, 10 or 12 seconds; every finished lap refills
// the time.

#include "game/core/GameLayer.h"

class GameZen : public GameLayer {
public:
    static GameZen* create(int level);
    bool initWithLevel(int level) override;

    void startGame() override;
    void onFirstTap() override;
    void finishGame(GameResult& result) override;
    void onTileTapped(kite::KTSprite* tile) override;
    void updateProgress() override {}

    virtual void countdownStep(float dt);
    virtual void playCountdownTick();
    virtual void showTimeOut();

    float getTotalTime() const { return m_totalTime; }
    float getTimeLeft() const { return m_timeLeft; }
    kite::KTLabelTTF* getTimeOutLabel() const { return m_timeOutLabel; }

protected:
    GameZen() = default;

    float m_totalTime = 15;
    float m_timeLeft = 15;
    kite::KTLabelTTF* m_timeOutLabel = nullptr;  // a child, made on first use
};

class GameRelay : public GameZen {
public:
    static constexpr int kLapTiles = 50;

    static GameRelay* create(int level);
    bool initWithLevel(int level) override;

    void startGame() override;
    void onTileTapped(kite::KTSprite* tile) override;
    void updateProgress() override;
    void countdownStep(float dt) override;
    void playCountdownTick() override {}
    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;

    kite::KTLabelTTF* getLapLabel() const { return m_lapLabel; }
    // The colour of the time for a fraction f of the lap time left: green, yellow at half, red.
    static kite::KTColor3B timeColour(float f);

private:
    GameRelay() = default;

    int m_lapTiles = kLapTiles;
    kite::KTLabelTTF* m_lapLabel = nullptr;  // a child
};
