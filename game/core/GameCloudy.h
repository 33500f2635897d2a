#pragma once
// Cloudy: the arcade board under a grey band of cloud, one tile high, that comes down over the
// board from above the top edge and goes back up, for ever, while the game runs.
//
// Ownership: the cloud is a child of the layer; its repeating action is the cloud's user object
// (so the cloud keeps it alive) and is restarted, not rebuilt.

#include "game/core/GameCyclingArcade.h"

class GameCloudy : public GameCyclingArcade {
public:
    static constexpr float kLegSeconds = 2.5f;  // down, then the same back up
    static const char* const kCloudImage;

    // The cloudy variant (arcade kind 5, subMode 9), autoreleased, or null when a part of it
    // cannot be made.
    static GameCloudy* create();
    ~GameCloudy() override;

    kite::KTSprite* getCloud() const { return m_cloud; }
    kite::KTAction* getCloudAction() const { return m_cloudAction; }

protected:
    void stopCycle() override;
    // Starts again from the move down, wherever the cloud is.
    void restartCycle() override;
    // Back above the top edge.
    void resetCycle() override;

private:
    GameCloudy() = default;
    bool initCloudy();

    kite::KTSprite* m_cloud = nullptr;        // child of the layer
    kite::KTAction* m_cloudAction = nullptr;  // the cloud's user object
};
