#pragma once
// GameTileGuidLayer: the boost-start tutorial overlay. The first time a player is offered the
// boost start, the arcade game layer shows it over the board: a dark veil (black, opacity 200)
// over the whole window except a clear square of 100 x 100 units whose lower-left corner is the
// centre of the visible area (an inverted clipping node with a drawn square as its stencil).
// While it is in a running scene it claims every touch at priority -125, so the board gets none;
// the boost offers' buttons (-128) are served first and keep working. Hiding it retires the
// tutorial ("is_first_use_boost_start" = false).
//
// One instance for the process, made on first use and kept (purge frees it at shut-down and
// between tests). Main thread only.

#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"

namespace kite {
class KTClippingNode;
}

class GameTileGuidLayer : public kite::KTLayer {
public:
    static constexpr int kTouchPriority = TouchPriority::kTileGuide;
    static constexpr float kWindowSize = 100;

    // The one overlay, made on first use; null only when it cannot be built.
    static GameTileGuidLayer* sharedLayer();
    // When the overlay has no parent: sends the "show" event and adds it to parent (z 0).
    // Otherwise nothing.
    static void showIn(kite::KTNode* parent);
    // When the overlay has a parent: removes it and stores "is_first_use_boost_start" = false
    // (not flushed). Otherwise nothing.
    static void hide();
    // The tutorial's analytics event "must_boost_start_show" with {"click_type": text}.
    static void logEvent(const char* text);
    // True while the overlay is in a parent.
    static bool isShown();
    // Frees the shared overlay (tests and shut-down).
    static void purge();

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;

    // For inspection.
    kite::KTClippingNode* getClipper() const { return m_clipper; }

private:
    GameTileGuidLayer() = default;
    bool init() override;

    kite::KTClippingNode* m_clipper = nullptr;  // a child
};
