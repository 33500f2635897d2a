#pragma once
// Dark tiles only (factory mode 11): the plain scrolling arcade with its light tiles hidden, so
// the layer's black background shows between the dark tiles. A wrong touch shows the touched
// light tile for a moment; tapped tiles stay half transparent until they scroll away.
// Its results are recorded as mode 7 (the index of the other modes) and send no game-over
// analytics.

#include "game/core/GameArcade.h"

class GameBg : public GameArcade {
public:
    // A tapped tile keeps this opacity.
    static constexpr uint8_t kTappedOpacity = 150;
    // A wrongly touched light tile stays this long, then fades out.
    static constexpr float kWrongTileShown = 1.8f;
    static constexpr float kWrongTileFade = 0.1f;

    static GameBg* create();

    void startGame() override;
    void addRow() override;
    void afterTap(kite::KTSprite* tile) override;
    void onWrongTile(kite::KTSprite* tile) override;
    void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour) override;

protected:
    GameBg() = default;
};
