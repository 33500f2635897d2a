#pragma once
// GameLayer: the base of every play mode. It owns the board, a grid of tile sprites
// `columns` wide and `rows` high with one dark tile per row, tests touches against the dark
// tile of the lowest open row, counts and scores the taps, moves the board, ends the game and
// hands a GameResult to the continue or result screen. The modes override single steps.
//
// Ownership: the layer retains its pooled tap actions and the progress ease. Pooled tap
// actions call back into the layer, so the pools are freed when the game stops and when the
// layer leaves the scene (onExit), which breaks that cycle.

#include <string>
#include <vector>

#include "base/KTTypes.h"
#include "extensions/KTButton.h"
#include "game/core/GameResult.h"
#include "game/core/SceneIds.h"
#include "scene/KTLayer.h"
#include "scene/KTSprite.h"

namespace kite {
class KTAction;
class KTArray;
class KTLabelBMF;
class KTLabelTTF;
class KTSprite;
class KTSpriteBatchNode;
}  // namespace kite
class ProgressBar;

// Mode ids a game is started with (the running scene's tag while it plays).
enum GameModeId : int {
    kModeClassic = 0,
    kModeArcade = 1,
    kModeZen = 2,
    kModeRush = 3,
    kModeRelay = 4,
    kModeArcadePlus = 5,
    kModeNone = 6,
    kModeSnow = 7,
    kModeSchema = 8,
    kModeShiftNew = 9,
    kModeMusic = 10,
    kModeBg = 11,
    kModeDress = 12,
};

// Tile kinds; a tile's node tag is its kind.
enum TileKind : int {
    kTilePassed = -2,
    kTileTapped = -1,
    kTileLight = 0,
    kTileDark = 1,
    kTileStart = 2,
    kTileSpecial = 3,
    kTileTrap = 3,             // touching it ends the game
    kTileTwoLayer = 4,         // the first tap removes its cover
    kTileMist = 5,             // a row not yet revealed
    kTileChange = 6,           // the tile to tap in a change row
    kTileRedPacket = 8,        // festive tiles
    kTileFireCracker = 9,
    kTileChineseKnot = 10,
    kTileDressCover = 11,      // the tag of the blue-and-black cover sprite
};

// The board size of the next layer built: written by the factory before it constructs a
// layer. Each layer copies it at construction and works with its own copy.
struct GameBoardSize {
    static unsigned int rows;
    static unsigned int columns;
};

// 37 theme colours followed by two single colours.
constexpr int kGamePaletteCount = 39;
extern const kite::KTColor3B GamePalette[kGamePaletteCount];

// Parses the theme colour setting: comma-separated decimal integers r x 65536 + g x 256 + b.
// A piece that is empty or not a number gives black; a number outside 0..0xFFFFFF (or one that
// does not fit an int) is skipped. An empty text gives no colours.
std::vector<kite::KTColor3B> parseThemeColours(const std::string& text);

// Seconds as the game shows them, rounded to the shown precision first: "12.346\"" below a
// minute, "01:15.50\"" below an hour, "01:02:05.00\"" above. Negative or non-finite values show
// as 0. The text is owned by the caller.
std::string formatPlayTime(float seconds);

// Seconds of the director's clock (the one the director's frame times come from).
double gameClockSeconds();

class GameLayer : public kite::KTLayer, public kite::KTButtonDelegate {
public:
    // The layer's and its result's tags in the running scene (game/core/SceneIds.h).
    static constexpr int kResultTag = ScreenTag::kResult;
    static constexpr int kGameLayerTag = ScreenTag::kGameLayer;
    static constexpr int kTapActionTag = 9678;
    static constexpr int kContinuesAllowed = 2;

    ~GameLayer() override;

    // Builds the layer of a level; false when a part of it cannot be made.
    virtual bool initWithLevel(int level);

    // ---- game (virtual steps the modes specialise) ----
    virtual void startGame();
    // The result screen reports the end of the round: the analytics level and page view that
    // startGame opened are finished (once; nothing when none is open).
    void finishAnalyticsLevel();
    virtual void ensureNextTileVisible() {}
    virtual void resumeGame();
    virtual void pauseIfRunning();
    virtual void pauseGame();
    virtual void buildBoard();
    virtual void onFirstTap();
    virtual void stopBoard();
    virtual void fillResult(GameResult& result) { (void)result; }
    virtual void finishGame(GameResult& result);
    virtual void failAt(const kite::KTPoint& point, const kite::KTColor3B& colour);
    virtual void onWrongTile(kite::KTSprite* tile);
    virtual void onNoTappableRow() {}
    virtual void restoreTile(kite::KTSprite* tile);
    virtual void continueGame(kite::KTNode* node);
    virtual void addRow();
    virtual void decorateDarkTile(int column, int rowY, kite::KTSprite* tile) { (void)column, (void)rowY, (void)tile; }
    virtual void onTileTapped(kite::KTSprite* tile);
    virtual void afterTap(kite::KTSprite* tile) { (void)tile; }
    virtual void advanceBoard();
    virtual void removeBottomRow();
    virtual void setProgress(float fraction);
    virtual void updateProgress();
    virtual void showStartLabel();
    virtual void checkAds(float dt);
    virtual void backToHome();
    virtual int chooseDarkColumn();
    virtual kite::KTColor3B tileColor(int kind);
    virtual kite::KTSprite* getTappableTile(int n);
    virtual kite::KTSprite* takeTile();
    virtual void recycleTile(kite::KTSprite* tile);
    virtual bool isTappable(kite::KTSprite* tile) { return tile && tile->getTag() == kTileDark; }
    // False while the mode takes no touches at all (an automatic run); the touch test asks
    // this first, so a mode that calls the base touch handler cannot bypass it.
    virtual bool acceptsTouches() { return true; }
    virtual kite::KTAction* takeTapAction();
    virtual void releaseTapAction(kite::KTNode* tile);

    // ---- engine ----
    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;
    void registerWithTouchDispatcher() override;
    void onExit() override;
    // Fits the lines between the tiles to the view's scale first (fitTileLines).
    void visit() override;

    // ---- non-virtual ----
    // Judges the result and, for a finished round (one that will not be continued), credits
    // what it earns; one save, then the reports (RoundRecord::record).
    void recordBest(GameResult& result, bool finished = false);
    void showResult(GameResult& result);
    // The tile of column c in row r (counted from the bottom of the board node).
    kite::KTPoint tilePosition(int column, int row) const;

    // ---- state for the modes, the screens and the tests ----
    int getMode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    int getSubMode() const { return m_subMode; }
    int getTaps() const { return m_taps; }
    bool isStarted() const { return m_started; }
    bool isOver() const { return m_over; }
    bool isPaused() const { return m_paused; }
    unsigned int boardRows() const { return m_boardRows; }
    unsigned int boardColumns() const { return m_boardColumns; }
    float getTileWidth() const { return m_tileWidth; }
    float getTileHeight() const { return m_tileHeight; }
    int getRowsAdded() const { return m_rowsAdded; }
    int getStartRows() const { return m_startRows; }
    int getMaxColumnRepeats() const { return m_maxColumnRepeats; }
    void setMaxColumnRepeats(int repeats) { m_maxColumnRepeats = repeats; }
    int getLastDarkColumn() const { return m_lastDarkColumn; }
    void setColumnRepeats(int repeats) { m_columnRepeats = repeats; }
    void setLastDarkColumn(int column) { m_lastDarkColumn = column; }
    int getContinuesUsed() const { return m_continuesUsed; }
    const std::vector<kite::KTSprite*>& getBoard() const { return m_board; }
    size_t tilePoolSize() const { return m_tilePool.size(); }
    const std::vector<kite::KTColor3B>& getThemeColours() const { return m_themeColours; }
    kite::KTNode* getBoardNode() const { return m_boardNode; }
    kite::KTSpriteBatchNode* getTileBatch() const { return m_tileBatch; }
    ProgressBar* getProgressBar() const { return m_progressBar; }
    kite::KTLabelBMF* getScoreLabel() const { return m_scoreLabel; }
    kite::KTLabelTTF* getStartLabel() const { return m_startLabel; }
    float getRowMoveTime() const { return m_rowMoveTime; }
    // The last result handed to a screen.
    const GameResult& lastResult() const { return m_lastResult; }

protected:
    GameLayer() = default;

    // Both score labels show the text.
    void setScoreText(const char* text);
    // The running scene's tag (the mode id the game was started with), or the stored mode.
    int sceneMode() const;
    // The ending of failAt: the play time for pop-up ads, then a result of `mode` (dressMode and
    // quietResult set when asked) filled by the mode and handed to finishGame.
    void failWithFixedMode(const kite::KTPoint& point, const kite::KTColor3B& colour, int mode, bool dressMode,
                           bool quietResult);
    // The ModeIndex of this game.
    int modeIndex() const;
    // Frame interval of the clocks: 1/60 s when the GL view shows at least one pixel per
    // design unit, 0.05 s otherwise.
    static float clockInterval();
    static float viewScaleX();
    static float viewScaleY();
    // Ad kind of the running mode family (0 banner, 1 pop-up).
    int adKind() const;

    void removeLeftoverResult(float dt);
    void showPendingResult(float dt);
    void onTapActionDone(kite::KTNode* tile);
    void onEnterForegroundNote(kite::KTObject* object);
    void onEnterBackgroundNote(kite::KTObject* object);
    void onAdChangedNote(kite::KTObject* object);
    void freeTapActions();
    void placeStartLabel();
    float startLabelScale() const;
    // Each tile is one device pixel smaller than its cell in each direction, which draws the
    // lines between the tiles: at a view scale other than the one the tile scales were worked
    // out for (the window was resized), they are worked out again, every sprite on the board at
    // the former tile scale (tiles, their decorations) takes the new one, and the tap actions
    // made for the former are not used again.
    void fitTileLines();

    int m_resultTag = kResultTag;
    int m_tapActionTag = kTapActionTag;
    float m_rowMoveTime = 0.15f;
    double m_gameStartTime = 0;
    double m_firstTapTime = 0;
    bool m_started = false;
    bool m_over = false;
    bool m_paused = false;
    bool m_holidayStart = false;
    float m_tileWidth = 0, m_tileHeight = 0;
    float m_tileScaleX = 1, m_tileScaleY = 1;
    float m_linesViewScaleX = 0, m_linesViewScaleY = 0;  // the view scale m_tileScaleX/Y fit
    bool m_tapAnimation = true;
    int m_maxColumnRepeats = 3;
    int m_columnRepeats = 0;
    int m_lastDarkColumn = -1;
    int m_continuesUsed = 0;
    int m_continuesAllowed = kContinuesAllowed;
    int m_subMode = 0;
    std::string m_analyticsLevel;  // the level startGame reported as started, until it is finished
    int m_startRows = 1;
    int m_taps = 0;
    int m_rowsAdded = 0;
    int m_progressTarget = 1;
    int m_nearMissCount = 0, m_nearMissLimit = 0;
    kite::KTLabelBMF* m_scoreLabel = nullptr;
    kite::KTLabelBMF* m_scoreShadow = nullptr;
    kite::KTLabelTTF* m_startLabel = nullptr;
    ProgressBar* m_progressBar = nullptr;
    kite::KTAction* m_progressEase = nullptr;  // retained
    kite::KTSpriteBatchNode* m_tileBatch = nullptr;
    kite::KTNode* m_boardContainer = nullptr;
    kite::KTNode* m_boardNode = nullptr;
    std::vector<kite::KTSprite*> m_board;     // children of m_tileBatch
    std::vector<kite::KTSprite*> m_tilePool;  // children of m_tileBatch, hidden
    std::vector<kite::KTAction*> m_tapActionsInUse;  // retained
    std::vector<kite::KTAction*> m_tapActionPool;    // retained
    std::vector<kite::KTColor3B> m_themeColours;
    int m_mode = kModeNone;
    int m_recordedSubMode = 0;
    unsigned int m_boardRows = 4;
    unsigned int m_boardColumns = 4;
    GameResult m_pendingResult;
    bool m_hasPendingResult = false;
    GameResult m_lastResult;
};

// Builds the layer of a mode and level, started and ready to play (autoreleased), or null for
// a mode or variant without a class. Sets the board size first.
GameLayer* createGameLayer(int mode, int level);
