#pragma once
// The boost-start tutorial overlay. This build keeps a stand-in: an empty layer added to and
// removed from the board, with the analytics events and the first-use setting of the real one.

#include <string>

#include "scene/KTLayer.h"

class GameTileGuidLayer : public kite::KTLayer {
public:
    static GameTileGuidLayer* sharedLayer();
    // Adds the overlay to the parent when it has none.
    static void showIn(kite::KTNode* parent);
    // Removes the overlay and records that the tips were seen.
    static void hide();
    static void logEvent(const char* text);
    // True while the overlay is in a parent.
    static bool isShown();
    // Frees the shared overlay (tests and shut-down).
    static void purge();
};
