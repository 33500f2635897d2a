#pragma once
// Classic: tap a fixed number of dark tiles (25 or 50) as fast as possible. A clock with
// millisecond display runs from the first tap; once the last rows are built a green finish
// area follows them, and the last tap slides it over the screen and shows the time.

#include "game/core/GameLayer.h"

class GameClassic : public GameLayer {
public:
    static constexpr int kFinishLineTag = 20;

    static GameClassic* create(int level);
    bool initWithLevel(int level) override;

    void startGame() override;
    void onFirstTap() override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;
    void onNoTappableRow() override;
    void advanceBoard() override;
    void updateTime(float dt);

    int getTargetTiles() const { return m_targetTiles; }
    float getElapsedTime() const { return m_elapsedTime; }
    kite::KTSprite* getFinishLine() const { return m_finishLine; }

private:
    GameClassic() = default;
    void recycleTileN(kite::KTNode* tile);
    void finishSlideDone();

    int m_targetTiles = 25;
    float m_elapsedTime = 0;
    kite::KTSprite* m_finishLine = nullptr;  // a child of the tile batch
};
