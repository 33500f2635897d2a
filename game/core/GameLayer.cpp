/*
 * Runs one round of the tile game: it builds the board and its labels, turns touches into taps,
 * scrolls the rows and passes on the result. m_board holds the tiles in play row by row from the
 * bottom, m_boardColumns to a row, and the touch and scroll code depends on that order; tiles that
 * leave it wait in m_tilePool until takeTile brings them back. A good touch goes through
 * onTileTapped and advanceBoard, a wrong one through onWrongTile, failAt and finishGame. startGame
 * needs a successful initWithLevel before it, and continueGame reopens a failed round.
 */
#include "game/core/GameLayer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "actions/KTActionTween.h"
#include "base/KTArray.h"
#include "base/KTNotificationCenter.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTLabelBMF.h"
#include "game/core/GameRandom.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/ProgressBar.h"
#include "game/core/RoundRecord.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/core/ScreensDelegate.h"
#include "game/core/AdsScoresDelegate.h"
#include "game/core/AnalyticsDelegate.h"
#include "platform/KTGLView.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "actions/KTActionManager.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "scene/KTScene.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"
#include "text/KTLabelTTF.h"

using namespace kite;

// Shared by all layers. createGameLayer sets them before it creates a layer and initWithLevel
// copies them, so a later change does not reach a board already built.
unsigned int GameBoardSize::rows = 4;
unsigned int GameBoardSize::columns = 4;

const KTColor3B GamePalette[kGamePaletteCount] = {
    {32, 32, 32},    {81, 102, 86},   {126, 140, 119}, {191, 172, 133}, {255, 102, 0},  {229, 76, 0},
    {160, 35, 0},    {137, 53, 30},   {137, 76, 0},    {191, 124, 0},   {229, 149, 0},  {255, 178, 0},
    {234, 234, 0},   {140, 255, 12},  {114, 229, 0},   {26, 178, 26},   {0, 204, 102},  {12, 255, 140},
    {12, 255, 178},  {25, 209, 229},  {25, 178, 255},  {0, 114, 255},   {20, 81, 183},  {76, 51, 255},
    {114, 51, 255},  {153, 25, 255},  {211, 12, 255},  {216, 0, 178},   {191, 0, 102},  {229, 0, 102},
    {229, 0, 51},    {255, 38, 63},   {255, 89, 25},   {255, 127, 0},   {255, 178, 0},  {255, 216, 0},
    {255, 216, 0},   {67, 22, 102},   {209, 231, 255},
};

namespace {
const char kTileTexture[] = "whiteBlock.png";
const char kScoreFont[] = "score_font.fnt";
const char kScoreFontImage[] = "score_font.png";
const char kLabelFont[] = "SourceSansPro-Bold.ttf";
const char kNoteForeground[] = "KNotificationDidEnterForeground";
const char kNoteBackground[] = "KNotificationDidEnterBackground";
const char kNoteAdChanged[] = "kNotificationAdChanged";
constexpr float kStartLabelMargin = 12;  // design units between the "Start" label and its tile's sides

}  // namespace

// Reads packed colours written as decimal numbers, red in the high byte. The text "255,65280,"
// gives two colours: blue (0, 0, 255) and green (0, 255, 0). An empty text gives an empty list,
// which makes tileColor fall back to the standard colours.
std::vector<KTColor3B> parseThemeColours(const std::string& text) {
    std::vector<KTColor3B> colours;
    if (text.empty()) return colours;
    std::vector<std::string> pieces = splitText(text, ",");
    // The theme screen ends every colour with a comma: the empty piece after the last one is no colour.
    if (pieces.back().empty()) pieces.pop_back();
    for (const std::string& piece : pieces) {
        // A piece that is not a number counts as 0 (black), as before; numbers that cannot be a
        // packed colour are left out instead of wrapping into some other colour.
        errno = 0;
        char* end = nullptr;
        // strtol stops at the first character it cannot use, so "12ab" counts as 12. It sets errno
        // on a range error but does not clear it on success, which is why errno is reset before
        // the call.
        long value = std::strtol(piece.c_str(), &end, 10);
        if (end == piece.c_str()) value = 0;
        if (errno == ERANGE || value < 0 || value > 0xFFFFFF) continue;
        colours.push_back(KTColor3B{static_cast<uint8_t>(value >> 16 & 255), static_cast<uint8_t>(value >> 8 & 255),
                                    static_cast<uint8_t>(value & 255)});
    }
    return colours;
}

// Shows seconds with three decimals below one minute, then minutes and seconds with two, with
// hours in front from 3600 s on: 12.5 gives 12.500", 75.5 gives 01:15.50" and 3661 gives
// 01:01:01.00". A negative, infinite or NaN time counts as 0.
std::string formatPlayTime(float seconds) {
    double s = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    char buffer[64];
    // Round to what is shown before splitting, so 59.9996 becomes one minute, not 60.000.
    double millis = std::round(s * 1000.0);
    if (millis < 60000.0) {
        std::snprintf(buffer, sizeof buffer, "%.3f\"", millis / 1000.0);
        return buffer;
    }
    // Two decimals are shown from here on, so the rounding is to hundredths: 119.996 becomes 12000
    // hundredths and shows as 02:00.00, not 01:60.00.
    double centis = std::round(s * 100.0);
    long long whole = static_cast<long long>(centis) / 100;
    double rest = (centis - static_cast<double>(whole) * 100.0) / 100.0;
    long long hours = whole / 3600, minutes = whole / 60 % 60;
    double secs = static_cast<double>(whole % 60) + rest;
    if (hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%05.2f\"", hours, minutes, secs);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02lld:%05.2f\"", minutes, secs);
    }
    return buffer;
}

double gameClockSeconds() {
    KTTimeRecord now;
    KTDirector::getTimeOfDay(&now);
    return static_cast<double>(now.tv_sec) + now.tv_usec / 1e6;
}

// ---------------------------------------------------------------------------------------------
// Construction

GameLayer::~GameLayer() {
    // The observers added in initWithLevel must go with the layer, or a later notification would
    // call into a freed object.
    KTNotificationCenter::sharedNotificationCenter()->removeObserversOfDyingTarget(this);
    freeTapActions();
    if (m_progressEase) m_progressEase->release();
}

// Without a view, or with a scale that is not positive, the answer is 1, so callers can divide by
// it.
float GameLayer::viewScaleX() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    return view && view->getScaleX() > 0 ? view->getScaleX() : 1.0f;
}

float GameLayer::viewScaleY() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    return view && view->getScaleY() > 0 ? view->getScaleY() : 1.0f;
}

// A view scale of 1 or more gives 60 ticks a second; a smaller view gets by with 20, so the label
// is redrawn less often.
float GameLayer::clockInterval() { return 1.0f / viewScaleX() <= 1.0f ? 1.0f / 60 : 0.05f; }

bool GameLayer::initWithLevel(int level) {
    if (!KTLayer::init()) return false;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // At least one of each, because the layer's width and height are divided by these numbers.
    m_boardRows = std::max(1u, GameBoardSize::rows);
    m_boardColumns = std::max(1u, GameBoardSize::columns);
    m_rowMoveTime = store->getFloatForKey("tiles_movement", 1.0f) * 0.15f;
    // The negated comparison also catches NaN. A stored speed of 2 gives 0.3 s a row; a negative
    // value or one above 10 s falls back to 0.15.
    if (!(m_rowMoveTime >= 0) || m_rowMoveTime > 10) m_rowMoveTime = 0.15f;
    m_tapAnimation = store->getBoolForKey("tap_animation", true);
    m_subMode = level;
    // Bottom rows that begin without a dark tile: one on boards of up to 5 rows, two from 6 rows
    // on. startGame subtracts them when it counts the rows with a dark tile.
    m_startRows = m_boardRows < 6 ? 1 : 2;
    setTouchEnabled(true);

    const KTSize size = getContentSize();
    const float w = size.width, h = size.height;
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(kTileTexture);
    if (!texture) return false;

    KTSprite* background = KTSprite::createWithTextureRect(texture, KTRect(0, 0, w, h));
    if (!background) return false;
    background->setColor(KTColor3B{0, 0, 0});
    background->setAnchorPoint(KTPoint(0, 0));
    background->setPosition(KTPoint(0, 0));
    // Black and behind the board, so it shows through the narrow gaps between the tiles as the
    // grid lines.
    addChildAtZ(background, -1);

    // Two nodes with separate jobs: the container is anchored at the centre of the layer, so
    // turning it turns the board about the middle, while the board node inside it does the
    // scrolling.
    m_boardContainer = KTNode::create();
    m_boardContainer->setContentSize(size);
    m_boardContainer->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_boardContainer->setPosition(KTPoint(w / 2, h / 2));
    addChild(m_boardContainer);
    m_boardNode = KTNode::create();
    m_boardNode->setPosition(KTPoint(0, 0));
    m_boardContainer->addChild(m_boardNode);
    m_tileBatch = KTSpriteBatchNode::createWithTexture(texture, 32);
    if (!m_tileBatch) return false;
    m_boardNode->addChild(m_tileBatch);

    // Tile geometry: each tile is one device pixel smaller than its cell in each direction.
    m_tileWidth = w / static_cast<float>(m_boardColumns);
    m_tileHeight = h / static_cast<float>(m_boardRows);
    fitTileLines();
    // Three rows more than the board shows: 4 by 4 gives (4 + 3) * 4 = 28 tiles. takeTile makes
    // another when the pool is empty.
    const unsigned int poolSize = (m_boardRows + 3) * m_boardColumns;
    for (unsigned int i = 0; i < poolSize; ++i) {
        KTSprite* tile = KTSprite::createWithTextureRect(texture, KTRect(0, 0, m_tileWidth, m_tileHeight));
        if (!tile) return false;
        tile->setVisible(false);
        m_tileBatch->addChild(tile);
        m_tilePool.push_back(tile);
    }

    KTSpriteBatchNode* barBatch = KTSpriteBatchNode::createWithTexture(texture, 2);
    m_progressBar = ProgressBar::create(texture, KTRect(0, 0, w, 5));
    if (!barBatch || !m_progressBar) return false;
    m_progressBar->setAnchorPoint(KTPoint(0, 0));
    m_progressBar->setPosition(KTPoint(0, h - 5));
    m_progressBar->setPercentage(0);
    barBatch->addChildAtZ(m_progressBar, 1);
    addChild(barBatch);
    auto* tween = KTActionTween::create(m_rowMoveTime, "percentage", 0, 0);
    m_progressEase = KTEaseSineOut::create(tween);
    // setProgress stops and releases whatever is held here before it makes a new action, so a
    // retained one has to exist from the start.
    m_progressEase->retain();

    const float s = viewScaleX();
    std::string start = Sharer::sharedSharer()->getLocalizedString()->getString("Start");
    // Drawn larger by the view's scale and shrunk again by startLabelScale: at scale 2 the font
    // size is 120 and the label is shown at 0.5 or less, which keeps the letters sharp.
    m_startLabel = KTLabelTTF::createWithString(start.c_str(), kLabelFont, 60 * s);
    if (!m_startLabel) return false;
    m_startLabel->setVisible(false);
    m_startLabel->setScale(startLabelScale());
    m_boardNode->addChildAtZ(m_startLabel, 1);

    KTSpriteBatchNode* scoreBatch = KTSpriteBatchNode::createWithFile(kScoreFontImage, 32);
    m_scoreLabel = KTLabelBMF::create("00000000", kScoreFont);
    m_scoreShadow = KTLabelBMF::create("00000000", kScoreFont);
    if (!scoreBatch || !m_scoreLabel || !m_scoreShadow) return false;
    m_scoreLabel->setAnchorPoint(KTPoint(0.5f, 1));
    m_scoreLabel->setPosition(KTPoint(w / 2, h));
    m_scoreLabel->setColor(TileColors[3]);
    m_scoreLabel->setVisible(false);
    m_scoreShadow->setAnchorPoint(KTPoint(0.5f, 1));
    m_scoreShadow->setPosition(KTPoint(w / 2 + 2.5f, h - 5));
    m_scoreShadow->setColor(KTColor3B{0, 0, 0});
    m_scoreShadow->setOpacity(64);
    m_scoreShadow->setVisible(false);
    scoreBatch->addChild(m_scoreShadow);
    scoreBatch->addChild(m_scoreLabel);
    addChildAtZ(scoreBatch, 1);

    m_themeColours = parseThemeColours(store->getStringForKey("SelectedColors", ""));

    KTNotificationCenter* centre = KTNotificationCenter::sharedNotificationCenter();
    centre->addObserver(this, callfuncO_selector(GameLayer::onEnterForegroundNote), kNoteForeground, nullptr);
    centre->addObserver(this, callfuncO_selector(GameLayer::onEnterBackgroundNote), kNoteBackground, nullptr);
    centre->addObserver(this, callfuncO_selector(GameLayer::onAdChangedNote), kNoteAdChanged, nullptr);
    return true;
}

void GameLayer::onEnterForegroundNote(KTObject*) { ensureNextTileVisible(); }
void GameLayer::onEnterBackgroundNote(KTObject*) { pauseIfRunning(); }
void GameLayer::onAdChangedNote(KTObject*) {
    if (!m_over) AdsScoresDelegate::shared()->showAd(false, false);
}

void GameLayer::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, TouchPriority::kGame, true);
}

void GameLayer::visit() {
    // The view's scale may change while the layer is on screen, so it is compared with the last
    // one before each drawing; with no change the call returns at once.
    fitTileLines();
    KTLayer::visit();
}

namespace {
// Every sprite under `node` at the scale `from` in a direction takes `to` in it.
void rescaleSprites(KTNode* node, float fromX, float fromY, float toX, float toY) {
    KTArray* children = node->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        auto* child = static_cast<KTNode*>(children->objectAtIndex(i));
        if (dynamic_cast<KTSprite*>(child)) {
            // The two directions are tested apart. A tile in the middle of a tap action has some
            // other scale and is left alone; onTapActionDone gives it the new one.
            if (child->getScaleX() == fromX) child->setScaleX(toX);
            if (child->getScaleY() == fromY) child->setScaleY(toY);
        }
        rescaleSprites(child, fromX, fromY, toX, toY);
    }
}
}  // namespace

// Sets the tile scale so that the gap between tiles is one device pixel. A tile 160 units wide in
// a view scaled by 2 loses half a unit: (160 - 0.5) / 160 = 0.996875.
void GameLayer::fitTileLines() {
    const float sx = viewScaleX(), sy = viewScaleY();
    if (sx == m_linesViewScaleX && sy == m_linesViewScaleY) return;
    // Without tile sizes nothing is stored, so the next call tries again.
    if (!(m_tileWidth > 0) || !(m_tileHeight > 0)) return;
    const float fromX = m_tileScaleX, fromY = m_tileScaleY;
    m_tileScaleX = (m_tileWidth - 1 / sx) / m_tileWidth;
    m_tileScaleY = (m_tileHeight - 1 / sy) / m_tileHeight;
    // The first fit has no former scale to convert from; takeTile applies the scale to the tiles
    // it hands out.
    if (m_linesViewScaleX > 0 && m_boardNode) {
        rescaleSprites(m_boardNode, fromX, fromY, m_tileScaleX, m_tileScaleY);
        // The pooled tap actions end at the former tile scale: they go, and the running ones
        // are not pooled again (each tile keeps its own until it ends, onTapActionDone).
        for (KTAction* action : m_tapActionPool) action->release();
        for (KTAction* action : m_tapActionsInUse) action->release();
        m_tapActionPool.clear();
        m_tapActionsInUse.clear();
    }
    m_linesViewScaleX = sx;
    m_linesViewScaleY = sy;
}

void GameLayer::onExit() {
    // The pooled tap actions call back into this layer; free them so the layer can go.
    freeTapActions();
    KTLayer::onExit();
}

// ---------------------------------------------------------------------------------------------
// Helpers

int GameLayer::sceneMode() const {
    // On a layer that is a direct child of the running scene the scene's tag is the mode. Before
    // that, as when createGameLayer starts the round, the stored m_mode answers.
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (scene && getParent() == scene) return scene->getTag();
    return m_mode;
}

int GameLayer::modeIndex() const { return ModeKeys::modeIndex(sceneMode(), m_subMode); }

int GameLayer::adKind() const { return Sharer::sharedSharer()->getUserData()->getAdKind(sceneMode()); }

KTPoint GameLayer::tilePosition(int column, int row) const {
    return KTPoint((static_cast<float>(column) + 0.5f) * m_tileWidth, (static_cast<float>(row) + 0.5f) * m_tileHeight);
}

void GameLayer::setScoreText(const char* text) {
    m_scoreLabel->setString(text);
    m_scoreShadow->setString(text);
}

// Takes the smaller of the normal scale and the one that fits the tile. With a view scale of 2, a
// tile 160 wide and a label 400 wide, the normal scale is 0.5 but the fit is (160 - 24) / 400 =
// 0.34, so 0.34 is used.
float GameLayer::startLabelScale() const {
    const float s = viewScaleX();
    float width = m_startLabel ? m_startLabel->getContentSize().width : 0;
    // A long word shrinks to leave a few units of the tile at each side.
    float fit = width > 0 ? (m_tileWidth - 2 * kStartLabelMargin) / width : 1 / s;
    return std::min(1 / s, fit);
}

// Puts the label on the lowest tappable tile at once, without the pop-up of showStartLabel. With
// no such tile the label is left as it was.
void GameLayer::placeStartLabel() {
    KTSprite* first = getTappableTile(0);
    if (!first) return;
    m_startLabel->setPosition(first->getPosition());
    m_startLabel->setOpacity(255);
    m_startLabel->setVisible(true);
    m_startLabel->setScale(startLabelScale());
}

// ---------------------------------------------------------------------------------------------
// Board

KTSprite* GameLayer::takeTile() {
    KTSprite* tile = nullptr;
    if (!m_tilePool.empty()) {
        tile = m_tilePool.front();
        m_tilePool.erase(m_tilePool.begin());
        tile->setVisible(true);
    } else {
        tile = KTSprite::createWithTextureRect(m_tileBatch->getTexture(), KTRect(0, 0, m_tileWidth, m_tileHeight));
        if (!tile) return nullptr;
        // An extra tile belongs to the batch like the others and joins the pool when it is
        // recycled, so the stock grows to what the round needs.
        m_tileBatch->addChild(tile);
    }
    // A reused tile may still carry the opacity or scale of its last use. Position, tag and colour
    // are left to the caller.
    tile->setOpacity(255);
    tile->setScaleX(m_tileScaleX);
    tile->setScaleY(m_tileScaleY);
    // Appended at the end, so a caller has to take the tiles of one row together: a tile's index
    // divided by the column count is its row.
    m_board.push_back(tile);
    return tile;
}

void GameLayer::recycleTile(KTSprite* tile) {
    if (!tile) return;
    tile->setVisible(false);
    tile->stopAllActions();
    // A stopped action no longer reaches onTapActionDone, so it goes back to its pool here.
    releaseTapAction(tile);
    auto it = std::find(m_board.begin(), m_board.end(), tile);
    if (it != m_board.end()) m_board.erase(it);
    // Back to the common drawing order, in case the tile was raised while in play.
    if (tile->getZOrder() > 0 && tile->getParent()) tile->getParent()->reorderChild(tile, 0);
    // takeTile also works from the front, so the tile recycled last is the first to be reused.
    m_tilePool.insert(m_tilePool.begin(), tile);
}

// Draws a column and limits repeats of the previous one. m_columnRepeats counts the repeats since
// the last shift, not just those in succession: with a limit of 2, two repeats pass, the third is
// shifted and the count returns to 0.
int GameLayer::chooseDarkColumn() {
    const int columns = static_cast<int>(m_boardColumns);
    int c = GameRandom::below(columns);
    if (c == m_lastDarkColumn) {
        int before = m_columnRepeats++;
        if (before >= m_maxColumnRepeats) {
            // Column 3 and the last column step left, the others right: on 4 columns 1 becomes 2
            // and 3 becomes 2. On a single column the step would give -1, so it is held at 0.
            c = (c == 3 || c == columns - 1) ? c - 1 : c + 1;
            if (c < 0) c = 0;
            m_columnRepeats = 0;
        }
    }
    m_lastDarkColumn = c;
    return c;
}

// With theme colours a dark tile gets a random one, so two calls for the same kind may differ. A
// kind outside 0 to 5 gets the colour of kind 0.
KTColor3B GameLayer::tileColor(int kind) {
    if (kind == kTileDark && !m_themeColours.empty()) {
        return m_themeColours[static_cast<size_t>(GameRandom::below(static_cast<int>(m_themeColours.size())))];
    }
    return kind >= 0 && kind < 6 ? TileColors[kind] : TileColors[0];
}

void GameLayer::buildBoard() {
    // Matches no column, so the first dark tile of a round is free of the repeat rule.
    m_lastDarkColumn = -1;
    m_boardNode->stopAllActions();
    m_boardNode->setPosition(KTPoint(0, 0));
    // Tiles are pooled directly instead of through recycleTile, which erases from m_board and
    // would upset this loop.
    for (KTSprite* tile : m_board) {
        tile->setVisible(false);
        tile->stopAllActions();
        m_tilePool.push_back(tile);
        releaseTapAction(tile);
    }
    m_board.clear();
    const int columns = static_cast<int>(m_boardColumns);
    for (int r = 0; r < m_startRows; ++r) {
        for (int c = 0; c < columns; ++c) {
            KTSprite* tile = takeTile();
            if (!tile) continue;
            tile->setPosition(tilePosition(c, r));
            tile->setTag(kTileStart);
            tile->setColor(TileColors[kTileStart]);
        }
    }
    for (int r = m_startRows; r < static_cast<int>(m_boardRows); ++r) {
        int d = chooseDarkColumn();
        for (int c = 0; c < columns; ++c) {
            KTSprite* tile = takeTile();
            if (!tile) continue;
            tile->setPosition(tilePosition(c, r));
            int kind = c == d ? kTileDark : kTileLight;
            tile->setTag(kind);
            tile->setColor(tileColor(kind));
        }
    }
}

void GameLayer::addRow() {
    m_rowsAdded += 1;
    // Board coordinates keep growing during a round while m_boardNode moves down. With tiles 100
    // high on 4 rows, the top row is centred at 350 and the first added row at 450, just above the
    // visible edge.
    float y = m_board.empty() ? m_tileHeight / 2 : m_board.back()->getPositionY() + m_tileHeight;
    int d = chooseDarkColumn();
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = takeTile();
        if (!tile) continue;
        tile->setPosition(KTPoint((static_cast<float>(c) + 0.5f) * m_tileWidth, y));
        int kind = c == d ? kTileDark : kTileLight;
        tile->setTag(kind);
        tile->setColor(tileColor(kind));
        // Called once the tile has its place, tag and colour. The rows laid by buildBoard do not
        // pass through here.
        if (kind == kTileDark) decorateDarkTile(d, static_cast<int>(y), tile);
    }
}

void GameLayer::advanceBoard() {
    // Everything up to the end of the tapped tile's row is passed. The boundary is the next
    // multiple of the row width after the tapped tile, so a tile in column 0 marks its own row.
    const size_t columns = m_boardColumns;
    for (size_t i = 0; i < m_board.size(); ++i) {
        if (m_board[i]->getTag() == kTileTapped) {
            // With 4 columns and the tapped tile at index 6, end is (6 / 4 + 1) * 4 = 8, so tiles
            // 0 to 7 are passed.
            size_t end = std::min(m_board.size(), (i / columns + 1) * columns);
            for (size_t j = 0; j < end; ++j) m_board[j]->setTag(kTilePassed);
            break;
        }
    }
    auto* move = KTEaseSineOut::create(KTMoveBy::create(m_rowMoveTime, KTPoint(0, -m_tileHeight)));
    // The bottom row is recycled only after the slide has carried it out of view, while the new
    // row is added at once so that the slide brings it in.
    m_boardNode->runAction(
        KTSequence::create(move, KTCallFunc::create(this, callfunc_selector(GameLayer::removeBottomRow)), nullptr));
    addRow();
}

void GameLayer::removeBottomRow() {
    size_t n = std::min<size_t>(m_boardColumns, m_board.size());
    // A copy, because recycleTile erases each tile from m_board.
    std::vector<KTSprite*> row(m_board.begin(), m_board.begin() + static_cast<long>(n));
    for (KTSprite* tile : row) recycleTile(tile);
}

// Counts from 0 upwards from the bottom row, following the order of m_board. Null when there are n
// or fewer tappable tiles.
KTSprite* GameLayer::getTappableTile(int n) {
    int seen = 0;
    for (KTSprite* tile : m_board) {
        if (isTappable(tile)) {
            if (seen == n) return tile;
            ++seen;
        }
    }
    return nullptr;
}

// Drops the tiles' hold on their actions, then the one reference the lists keep for each. Running
// actions are not stopped here, and releaseTapAction does nothing for a tile whose user object is
// gone.
void GameLayer::freeTapActions() {
    for (KTSprite* tile : m_board) tile->setUserObject(nullptr);
    for (KTSprite* tile : m_tilePool) tile->setUserObject(nullptr);
    for (KTAction* action : m_tapActionPool) action->release();
    for (KTAction* action : m_tapActionsInUse) action->release();
    m_tapActionPool.clear();
    m_tapActionsInUse.clear();
}

void GameLayer::stopBoard() { freeTapActions(); }

// Hands out a pooled tap action or builds one. An action is retained once, when it is built, and
// that reference moves with it between m_tapActionPool and m_tapActionsInUse.
KTAction* GameLayer::takeTapAction() {
    KTAction* action = nullptr;
    if (!m_tapActionPool.empty()) {
        action = m_tapActionPool.front();
        m_tapActionPool.erase(m_tapActionPool.begin());
    } else {
        // Fixed to the tile scale of this moment, which is why fitTileLines empties the pool when
        // the scale changes.
        auto* scale = KTEaseExponentialOut::create(KTScaleTo::createXY(0.15f, m_tileScaleX, m_tileScaleY));
        action = KTSequence::create(scale, KTCallFuncN::create(this, callfuncN_selector(GameLayer::onTapActionDone)),
                                    nullptr);
        action->retain();
        action->setTag(m_tapActionTag);
    }
    m_tapActionsInUse.push_back(action);
    return action;
}

void GameLayer::onTapActionDone(KTNode* tile) {
    releaseTapAction(tile);
    // The tile scale of now, should the view's scale have changed while the action ran.
    if (tile) {
        tile->setScaleX(m_tileScaleX);
        tile->setScaleY(m_tileScaleY);
    }
}

// Stops the tile's tap action and returns it to the pool if it is still listed as in use. One that
// fitTileLines has dropped from the list is not found and simply goes, so an action with an
// outdated scale is not used again.
void GameLayer::releaseTapAction(KTNode* tile) {
    if (!tile) return;
    auto* action = dynamic_cast<KTAction*>(tile->getUserObject());
    if (!action) return;
    // The user object may hold the last reference, and the action is still needed for its tag and
    // the search below.
    action->retain();
    tile->setUserObject(nullptr);
    tile->stopActionByTag(action->getTag());
    bool owned = false;
    for (auto it = m_tapActionsInUse.begin(); it != m_tapActionsInUse.end();) {
        if (*it == action) {
            it = m_tapActionsInUse.erase(it);
            owned = true;
        } else {
            ++it;
        }
    }
    if (owned) {
        m_tapActionPool.push_back(action);  // keeps the in-use reference
    }
    action->release();
}

// Starts from the value the bar shows now, so taps that come faster than the tween do not make it
// jump. The old action is stopped before its reference is given up.
void GameLayer::setProgress(float fraction) {
    m_progressBar->stopAction(m_progressEase);
    m_progressEase->release();
    auto* tween = KTActionTween::create(m_rowMoveTime, "percentage", m_progressBar->getPercentage(), fraction);
    m_progressEase = KTEaseSineOut::create(tween);
    m_progressEase->retain();
    m_progressBar->runAction(m_progressEase);
}

void GameLayer::updateProgress() {
    // 5 taps towards a target of 25 give 0.2. A target below 1 counts as 1, which rules out a
    // division by zero.
    setProgress(static_cast<float>(m_taps) / static_cast<float>(std::max(1, m_progressTarget)));
}

void GameLayer::showStartLabel() {
    float scale = startLabelScale();
    m_startLabel->stopAllActions();
    m_startLabel->setScale(0);
    m_startLabel->runAction(KTEaseBackOut::create(KTScaleTo::create(0.25f, scale)));
    m_startLabel->setVisible(true);
    m_startLabel->setOpacity(255);
    // Turned against the container, so the word stays upright on a rotated board.
    m_startLabel->setRotation(-m_boardContainer->getRotation());
    if (KTSprite* tile = getTappableTile(0)) {
        m_startLabel->setPosition(tile->getPosition());
        tile->setVisible(true);
        tile->setOpacity(255);
    }
}

// ---------------------------------------------------------------------------------------------
// Game

void GameLayer::startGame() {
    const int mode = sceneMode();
    if (ModeKeys::modeName(mode)[0] != '\0') {
        std::string label = ModeKeys::modeLabel(mode, m_subMode);
        AnalyticsDelegate::shared()->event("mode_start", label.c_str());
        AnalyticsDelegate::shared()->beginLogPageView(label.c_str());
        AnalyticsDelegate::shared()->startLevel(label.c_str());
        AnalyticsDelegate::shared()->event(label.c_str());
        m_analyticsLevel = label;
    }
    // A full-screen ad asked for at the last result and still loading must not cover this round.
    AdsScoresDelegate::shared()->showAd(false, true);
    // placeStartLabel looks for the first tappable tile, so the new board has to be there first.
    buildBoard();
    placeStartLabel();
    // Rows with a dark tile that the board starts with: 4 rows less 1 start row makes 3.
    m_rowsAdded = static_cast<int>(m_boardRows) - m_startRows;
    m_taps = 0;
    m_gameStartTime = m_firstTapTime = gameClockSeconds();
    m_nearMissCount = 0;
    m_nearMissLimit = 0;
    m_columnRepeats = 0;
    m_continuesUsed = 0;
    m_started = m_over = m_paused = false;
    m_hasPendingResult = false;
    // Clears what the last round left scheduled, a subclass's clock included. The timers below
    // have to be set after this call.
    unscheduleAllSelectors();
    m_scoreLabel->setVisible(true);
    m_scoreShadow->setVisible(true);
    setUserObject(nullptr);
    setTouchEnabled(true);
    scheduleOnce(schedule_selector(GameLayer::checkAds), 1.0f);
    scheduleOnce(schedule_selector(GameLayer::removeLeftoverResult), 0.05f);
    Sharer* sharer = Sharer::sharedSharer();
    if (adKind() == UserData::kAdPopUp) AdsScoresDelegate::shared()->addPlays(1);
    const int index = modeIndex();
    UserData* data = sharer->getUserData();
    data->addPlays(index, 1, false);
    AnalyticsDelegate::shared()->event("mode_use", m_holidayStart ? "happynewyear_played" : data->getPlaysKey(index).c_str());
}

// The result screen is a child of the scene, not of this layer, so it is removed there.
void GameLayer::removeLeftoverResult(float) {
    if (KTScene* scene = KTDirector::sharedDirector()->getRunningScene()) {
        scene->removeChildByTagWithCleanup(kResultTag, true);
    }
}

// Runs at the first tap of a round and again after a continue, because continueGame clears
// m_started.
void GameLayer::onFirstTap() {
    m_startLabel->stopAllActions();
    m_startLabel->setVisible(false);
    m_started = true;
    m_firstTapTime = gameClockSeconds();
}

// Takes a touch for the lowest row that has a tappable tile; touches on higher rows do nothing
// unless they fall in the enlarged area of such a tile. Tappable tiles are tested first, so where
// that area overlaps a light tile the player gets the tap and not the mistake.
bool GameLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (m_over || !acceptsTouches()) return false;
    const KTPoint point = m_tileBatch->convertToNodeSpace(touch->getLocation());
    const size_t columns = m_boardColumns;
    size_t rowStart = m_board.size();
    for (size_t start = 0; start < m_board.size(); start += columns) {
        size_t end = std::min(m_board.size(), start + columns);
        bool open = false;
        for (size_t i = start; i < end && !open; ++i) open = isTappable(m_board[i]);
        if (open) {
            rowStart = start;
            break;
        }
    }
    // Nothing is left to tap, so the variant decides; GameClassic ends its round this way during
    // the last slide.
    if (rowStart >= m_board.size()) {
        onNoTappableRow();
        return true;
    }
    const size_t rowEnd = std::min(m_board.size(), rowStart + columns);
    // Copy the row: a tap changes the board.
    std::vector<KTSprite*> row(m_board.begin() + static_cast<long>(rowStart), m_board.begin() + static_cast<long>(rowEnd));
    for (KTSprite* tile : row) {
        if (!isTappable(tile)) continue;
        // Doubles the height for the test: a tile reaching from 100 to 200 accepts a touch from 50
        // to 250. The scale is set again by onTileTapped or, on a miss, at the end of the loop.
        tile->setScaleY(2.0f);
        if (tile->getBoundingBox().containsPoint(point)) {
            m_nearMissCount = 0;
            m_nearMissLimit = GameRandom::below(5);
            tile->setScaleX(1.5f);
            onTileTapped(tile);
            return true;
        }
        tile->setScaleX(1.5f);
        // Beyond the tile's width, a touch up to a quarter tile to either side may still count.
        // With a limit of 2, the first two misses are tested against the wider box; the third is
        // not, and a new limit is drawn.
        m_nearMissCount += 1;
        if (m_nearMissCount > m_nearMissLimit) {
            m_nearMissCount = 0;
            m_nearMissLimit = GameRandom::below(5);
        } else if (tile->getBoundingBox().containsPoint(point)) {
            onTileTapped(tile);
            return true;
        }
        tile->setScaleX(m_tileScaleX);
        tile->setScaleY(m_tileScaleY);
    }
    for (KTSprite* tile : row) {
        if (tile->getTag() != kTileLight || !tile->getBoundingBox().containsPoint(point)) continue;
        tile->setVisible(true);
        tile->setOpacity(255);
        const KTColor3B red = TileColors[3];
        const KTColor3B own = tile->getColor();
        // Builds a new sequence at each call, because the two flashes need separate action
        // objects. Each goes to red, back to the tile's colour and to red, so the tile ends red.
        auto flash = [&]() {
            return KTSequence::create(KTEaseExponentialOut::create(KTTintTo::create(0.1f, red.r, red.g, red.b)),
                                      KTEaseExponentialOut::create(KTTintTo::create(0.1f, own.r, own.g, own.b)),
                                      KTEaseExponentialOut::create(KTTintTo::create(0.1f, red.r, red.g, red.b)),
                                      nullptr);
        };
        tile->runAction(KTSequence::create(flash(), flash(), nullptr));
        onWrongTile(tile);
        SongSequencer::playErrorSound();
        return true;
    }
    return false;
}

void GameLayer::onTouchEnded(KTTouch*, KTEvent*) {
    // The layer's user object is the tile tapped last, set in onTileTapped. With the tap animation
    // on, the running action owns the scale, so it is left alone here.
    auto* tile = dynamic_cast<KTSprite*>(getUserObject());
    if (!m_tapAnimation && tile && tile->isVisible()) {
        tile->setScaleX(m_tileScaleX);
        tile->setScaleY(m_tileScaleY);
    }
    setUserObject(nullptr);
}

// The order matters: the tap is counted before advanceBoard because GameClassic compares m_taps
// with its target there, and the tag is set before it because advanceBoard looks for kTileTapped
// to mark the passed rows.
void GameLayer::onTileTapped(KTSprite* tile) {
    if (!tile) return;
    m_taps += 1;
    KTColor3B c = tile->getColor();
    // Squeezes a channel into the range 204 to 255: 0 becomes 204, 32 becomes 210 and 255 stays
    // 255, leaving a pale tint of the old colour.
    auto lighten = [](uint8_t v) { return static_cast<uint8_t>(static_cast<int>(v * 0.2f + 204)); };
    tile->setColor(KTColor3B{lighten(c.r), lighten(c.g), lighten(c.b)});
    tile->setTag(kTileTapped);
    setUserObject(tile);
    advanceBoard();
    if (m_tapAnimation) {
        // Starts 40 units smaller, so a tile 160 wide begins at 0.75, and the tap action eases it
        // back to full size.
        tile->setScaleX((m_tileWidth - 40) / m_tileWidth);
        tile->setScaleY((m_tileHeight - 40) / m_tileHeight);
        // A tile holds one action as its user object, so an earlier one is given back before the
        // new one replaces it.
        releaseTapAction(tile);
        KTAction* action = takeTapAction();
        tile->setUserObject(action);
        tile->runAction(action);
    } else {
        tile->setScaleX(m_tileScaleX);
        tile->setScaleY(m_tileScaleY);
    }
    // A round that has not started is started by this tap; a paused one is resumed by it.
    if (!m_started) {
        onFirstTap();
    } else if (m_paused) {
        resumeGame();
    }
    if (m_progressBar->isVisible()) updateProgress();
    afterTap(tile);
    SongSequencer::playTapSound(true);
}

void GameLayer::onWrongTile(KTSprite* tile) {
    if (!tile) return;
    int tag = tile->getTag();
    // onTouchBegan has just begun to flash this tile, so the fixed red is reported for these kinds
    // instead of a colour that is changing.
    if (tag == kTileLight || tag == kTileSpecial) {
        failAt(tile->getPosition(), TileColors[3]);
    } else {
        failAt(tile->getPosition(), tile->getColor());
    }
}

// The point is in tile batch coordinates. Variants override this to report a different result, as
// GameClassic does with its score of 0.
void GameLayer::failAt(const KTPoint& point, const KTColor3B& colour) {
    failWithFixedMode(point, colour, sceneMode(), false, false);
}

void GameLayer::failWithFixedMode(const KTPoint& point, const KTColor3B& colour, int mode, bool dressMode,
                                   bool quietResult) {
    if (adKind() == UserData::kAdPopUp) {
        AdsScoresDelegate::shared()->addPlayTime(static_cast<float>(gameClockSeconds() - m_gameStartTime));
    }
    GameResult result;
    result.mode = mode;
    result.subMode = m_subMode;
    result.score = m_taps;
    result.failedTileColour = colour;
    result.failPosition = point;
    fillResult(result);
    // Set after fillResult, so a true flag passed in holds whatever fillResult wrote. A false one
    // leaves the field as it is.
    if (dressMode) result.dressMode = true;
    if (quietResult) result.quietResult = true;
    finishGame(result);
}

// Closes a failed round: it stops timers and touches, completes the result, records it and shows
// the continue offer or the result. Variants that build their own result call it directly.
void GameLayer::finishGame(GameResult& result) {
    stopBoard();
    unscheduleAllSelectors();
    setTouchEnabled(false);
    // Callers pass batch coordinates and must not convert them, or the point would be transformed
    // twice.
    result.failPosition = m_tileBatch->convertToWorldSpace(result.failPosition);
    result.canContinue = m_continuesUsed < m_continuesAllowed;
    // At least 100 taps are charged, and the price doubles with each continue: 40 taps with none
    // used cost 100 * 2 = 200, 250 taps with one used cost 250 * 4 = 1000.
    result.playOnCost = std::max(m_taps, 100) * (1 << (m_continuesUsed + 1));
    result.taps = m_taps;
    result.usedContinue = m_continuesUsed > 0;
    result.resultTag = m_resultTag;
    // The same rule as showResult's: no continue offer, so the round is finished here.
    recordBest(result, !result.canContinue || result.noContinue || result.dressMode);
    showResult(result);
    m_over = true;
}

void GameLayer::recordBest(GameResult& result, bool finished) {
    m_mode = result.mode;
    m_recordedSubMode = result.subMode;
    RoundRecord::record(result, finished);
}

// A round that cannot go on keeps its result in m_pendingResult and shows it after a delay;
// otherwise the continue offer is put on this layer at once.
void GameLayer::showResult(GameResult& result) {
    m_lastResult = result;
    if (!result.canContinue || result.noContinue || result.dressMode) {
        if (result.dressMode) result.canContinue = false;
        m_pendingResult = result;
        m_lastResult = result;
        m_hasPendingResult = true;
        // Works because finishGame unscheduled the old selectors before it came here; clearing
        // them after this line would lose the result screen.
        scheduleOnce(schedule_selector(GameLayer::showPendingResult), 0.75f);
        return;
    }
    KTNode* offer = ScreensDelegate::shared()->createContinueOffer(result);
    if (!offer) return;
    removeChildByTagWithCleanup(m_resultTag, true);
    addChildAtZWithTag(offer, ScreenZ::kContinueScreen, m_resultTag);
}

void GameLayer::showPendingResult(float) {
    if (!m_hasPendingResult) return;
    // Cleared first, so a further call shows nothing. startGame clears it too, which keeps an old
    // result from covering a new round.
    m_hasPendingResult = false;
    GameResult copy = m_pendingResult;
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    KTNode* screen = ScreensDelegate::shared()->createResultScreen(copy);
    if (!scene || !screen) return;
    scene->removeChildByTagWithCleanup(kResultTag, true);
    // Goes on the scene, unlike the continue offer, so it stays when the game layer is removed.
    scene->addChildAtZWithTag(screen, ScreenZ::kResultScreen, kResultTag);
}

// Ends the red flash of a wrongly tapped tile and fades it to the light colour. A dark tile is
// left as it is, since the player still has to tap it.
void GameLayer::restoreTile(KTSprite* tile) {
    if (!tile || tile->getTag() == kTileDark) return;
    const KTColor3B white = TileColors[0];
    tile->stopAllActions();
    tile->runAction(KTEaseSinExpOut::create(KTTintTo::create(0.25f, white.r, white.g, white.b)));
}

void GameLayer::continueGame(KTNode* node) {
    if (node) {
        // The node's position is relative to its parent, so it goes through world coordinates to
        // reach the batch, whose space the tiles' boxes use.
        KTPoint world = node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition()) : node->getPosition();
        KTPoint local = m_tileBatch->convertToNodeSpace(world);
        for (KTSprite* tile : m_board) {
            if (tile->getBoundingBox().containsPoint(local)) {
                restoreTile(tile);
                break;
            }
        }
    }
    // Nor one asked for at the continue screen.
    AdsScoresDelegate::shared()->showAd(false, true);
    setTouchEnabled(true);
    showStartLabel();
    // With m_started cleared, the next tap runs onFirstTap again, which hides the label and lets a
    // variant restart its clock.
    m_started = m_over = false;
    // failWithFixedMode has already added the play time up to the failure where it is counted, so
    // the measure begins anew.
    m_gameStartTime = gameClockSeconds();
    // Uses up one of the allowed continues and doubles the next price in finishGame.
    m_continuesUsed += 1;
}

// Holds the scrolling and this layer's scheduled selectors. Actions that run on single tiles have
// other targets and are not paused by this.
void GameLayer::pauseGame() {
    KTDirector* director = KTDirector::sharedDirector();
    director->getActionManager()->pauseTarget(m_boardNode);
    director->getScheduler()->pauseTarget(this);
    m_paused = true;
}

void GameLayer::resumeGame() {
    KTDirector* director = KTDirector::sharedDirector();
    director->getActionManager()->resumeTarget(m_boardNode);
    director->getScheduler()->resumeTarget(this);
    m_paused = false;
}

void GameLayer::pauseIfRunning() {
    // Before the first tap, after the end or when already paused, going to the background changes
    // nothing.
    if (m_started && !m_paused && !m_over) pauseGame();
}

void GameLayer::checkAds(float) {
    if (adKind() == UserData::kAdBanner) AdsScoresDelegate::shared()->showAd(true, false);
    AdsScoresDelegate::shared()->requestInterstitial(false);
}

void GameLayer::finishAnalyticsLevel() {
    // Empty for a mode without a name and after an earlier call, so a level is closed at most once
    // for each start.
    if (m_analyticsLevel.empty()) return;
    AnalyticsDelegate::shared()->finishLevel(m_analyticsLevel.c_str());
    AnalyticsDelegate::shared()->endLogPageView(m_analyticsLevel.c_str());
    m_analyticsLevel.clear();
}

void GameLayer::backToHome() {
    // Timers go first, so a result still waiting for its delay cannot appear over the home screen.
    unscheduleAllSelectors();
    setTouchEnabled(false);
    SongSequencer::playTapSound(false);
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    // Without a running scene there is no home screen to return to, and the layer stays where it
    // is.
    if (!scene) return;
    // With a post-game panel the game goes at once; a new home screen's entrance removes it
    // when it ends.
    if (ScreensDelegate::shared()->returnFromGame(scene) <= 0) removeFromParentWithCleanup(true);
}
