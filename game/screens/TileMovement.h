#pragma once
// TileMovement: the settings sub-screen "Tiles Movement". One slider from "Faster" (0: the
// board jumps a row at a time) to "Smoother" (1, the default: each row glides in 0.15 s) sets
// the float "tiles_movement" that classic, zen and relay games read when they start.
//
// A stored value outside 0-1 shows at the nearest end and is only replaced when the player
// moves the slider. Leaving flushes the settings when the value changed and reports it.

#include "extensions/KTSlider.h"
#include "game/screens/SubScreen.h"

class TileMovement : public SubScreen, public kite::extension::KTSliderDelegate {
public:
    static constexpr float kDefault = 1.0f;

    static TileMovement* create();

    void onSliderValueChanged(kite::extension::KTSlider* slider, float value) override;
    // Flushes the settings when the value changed, then slides out.
    void close() override;

    kite::extension::KTSlider* getSlider() const { return m_slider; }
    bool hasChanged() const { return m_changed; }

private:
    TileMovement() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);

    kite::extension::KTSlider* m_slider = nullptr;  // a child
    bool m_building = false;
    bool m_changed = false;
};
