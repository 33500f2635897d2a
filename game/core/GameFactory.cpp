/*
 * Turns a mode and a level into a game layer whose round is already set up. The board size goes
 * into GameBoardSize first, because a layer copies it while it is being initialised; then the
 * class for the mode is created, tagged, given its mode and started. The caller still has to put
 * the layer into a scene, and gets null when the mode or variant has no class here or the layer
 * cannot be made.
 */
#include "game/core/GameArcade.h"
#include "game/core/GameBg.h"
#include "game/core/GameBilayer.h"
#include "game/core/GameBlackBlue.h"
#include "game/core/GameBomb.h"
#include "game/core/GameChange.h"
#include "game/core/GameClassic.h"
#include "game/core/GameCloudy.h"
#include "game/core/GameDouble.h"
#include "game/core/GameLayer.h"
#include "game/core/GameLightning.h"
#include "game/core/GameMist.h"
#include "game/core/GameMusic.h"
#include "game/core/GameRotate.h"
#include "game/core/GameRush.h"
#include "game/core/GameShake.h"
#include "game/core/GameShift.h"
#include "game/core/GameShiftNew.h"
#include "game/core/GameSnow.h"
#include "game/core/GameUnstable.h"
#include "game/core/GameZen.h"

GameLayer* createGameLayer(int mode, int level) {
    // An arcade-plus level is a variant number, not a size, so those boards stay 4 by 4. In the
    // other modes levels below 3 give 4, level 3 gives 5 and higher ones 6. The values are global
    // and stay set even when null is returned below.
    if (mode == kModeArcadePlus || level < 3) {
        GameBoardSize::rows = GameBoardSize::columns = 4;
    } else if (level == 3) {
        GameBoardSize::rows = GameBoardSize::columns = 5;
    } else {
        GameBoardSize::rows = GameBoardSize::columns = 6;
    }
    // The mode is stored before the game starts: startGame reads it (labels, counters) while the
    // layer is not yet in the scene.
    GameLayer* layer = nullptr;
    switch (mode) {
        case kModeClassic:
            layer = GameClassic::create(level);
            break;
        case kModeZen:
            layer = GameZen::create(level);
            break;
        case kModeRelay:
            layer = GameRelay::create(level);
            break;
        case kModeArcade:
            // The arcade variants past level 4 have their own classes.
            if (level > 4) return nullptr;
            layer = GameArcade::create(level, 1);
            break;
        case kModeRush:
            layer = GameRush::create(level);
            break;
        case kModeMusic:
            layer = GameMusic::create();
            break;
        case kModeArcadePlus:
            // The level is the variant.
            switch (level) {
                case 0: layer = GameBomb::create(); break;
                case 1: layer = GameLightning::create(); break;
                case 2: layer = GameBlackBlue::create(); break;
                case 3: layer = GameDouble::create(); break;
                case 4: layer = GameBilayer::create(); break;
                case 5: layer = GameMist::create(); break;
                case 6: layer = GameUnstable::create(); break;
                case 7: layer = GameRotate::create(); break;
                case 8: layer = GameShake::create(); break;
                case 9: layer = GameCloudy::create(); break;
                case 10: layer = GameShift::create(); break;
                case 11: layer = GameChange::create(); break;
                default: return nullptr;
            }
            break;
        case kModeSnow:
            layer = GameSnow::create(level);
            break;
        case kModeSchema:
            layer = GameSchema::create(level);
            break;
        case kModeShiftNew:
            layer = GameShiftNew::create();
            break;
        case kModeBg: layer = GameBg::create(); break;
        case kModeDress:
            // Same class as arcade-plus variant 2; the layer's tag and mode tell the two apart.
            layer = GameBlackBlue::create();
            break;
        default:
            return nullptr;
    }
    if (!layer) return nullptr;
    // Modes from 12 up share the tag 1: 11 stays 11, but 12 becomes 1. setMode keeps the full
    // number.
    layer->setTag(mode < 12 ? mode : 1);
    layer->setMode(mode);
    // Starting also counts a play and reports the mode to analytics, before the layer is on
    // screen.
    layer->startGame();
    return layer;
}
