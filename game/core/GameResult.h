#pragma once
// GameResult: the record a finishing game fills and hands to the continue and result screens.

#include "base/KTGeometry.h"
#include "base/KTTypes.h"

struct GameResult {
    int mode = 6;               // the game's mode id (the running scene's tag)
    int bestKind = 0;           // 0 nothing new, 1 new best, 2 new daily best
    int subMode = 0;            // the level
    int playOnCost = 0;         // notes a continue costs
    int taps = 0;               // dark tiles tapped
    int score = 0;              // tiles, or thousandths for the timed and speed modes
    kite::KTColor3B failedTileColour = {0, 0, 0};
    bool canContinue = false;
    bool noContinue = false;
    bool dressMode = false;     // a special game, counted under the try key "The Dress Mode"
    kite::KTPoint failPosition;
    bool usedContinue = false;
    int resultTag = 0;
    bool timeLimitedGame = false;
    bool quietResult = false;   // the result screen sends none of its game-over analytics
    float finalSpeed = 0.0f;
};
