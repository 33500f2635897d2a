/*
 * Runs the scrolling arcade with dressed tiles, drawing covers and overlays from two sprite pools
 * that hang on the board node. Rows from addRow get a cover plus an overlay through coverTile,
 * while trap rows get an overlay alone. A touch goes to the base game first and reaches the trap
 * test only when the base refuses it. User-data pointers are the only path from a tile to its
 * sprites, so buildBoard and recycleTile hand the sprites back before the base class handles the
 * tiles. The flag m_schema is set once at init and selects the start, the overlay opacity, the
 * labels and the result mode.
 */
#include "game/core/GameBlackBlue.h"

#include <algorithm>

#include "actions/KTActionEase.h"
#include "actions/KTActionInterval.h"
#include "game/core/AnalyticsDelegate.h"
#include "game/core/GameBomb.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
const char kOverlayImage[] = "WhiteGold.png";
const char kCoverImage[] = "BlackBlue.png";
const char kLabelFont[] = "SourceSansPro-Bold.ttf";
// The result of a schema game counts under the holiday mode.
constexpr int kSchemaResultMode = kModeSnow;

// The translation of key, or the English text when the table has none.
std::string textOr(const char* key, const char* english) {
    std::string text = Sharer::sharedSharer()->getLocalizedString()->getString(key);
    // A lookup that returns the key itself counts as a missing entry.
    return text == key ? std::string(english) : text;
}
}  // namespace

GameBlackBlue* GameBlackBlue::create() {
    auto* layer = new GameBlackBlue();
    if (!layer->initBlackBlue(0, 5, false)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameSchema* GameSchema::create(int level) {
    auto* layer = new GameSchema();
    if (!layer->initBlackBlue(level, 8, true)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The pools are given the board node and the row count, so the base init has to run before them.
bool GameBlackBlue::initBlackBlue(int level, int arcadeKind, bool schema) {
    if (!initDouble(level, arcadeKind)) return false;
    m_schema = schema;
    m_subMode = schema ? 0 : 2;
    if (!m_overlays.init(m_boardNode, kOverlayImage, m_boardRows, kOverlayZ, kPremadeOverlays, kOverlayTag) ||
        !m_covers.init(m_boardNode, kCoverImage, m_boardRows, kCoverZ, kPremadeCovers, kCoverTag)) {
        return false;
    }
    // Reported only after both pools are ready, so a failed create sends no event.
    if (!schema) AnalyticsDelegate::shared()->event("the_dress_mode", "The Dress Mode");
    return true;
}

// Also runs after a failed init, when one or both pools may not have been set up.
GameBlackBlue::~GameBlackBlue() {
    m_overlays.removeTexture();
    m_covers.removeTexture();
}

KTLabelTTF* GameBlackBlue::getTitleLabel() const {
    // Looked up by tag on each call, so no pointer is kept to a label that addLabels removes on a
    // restart.
    return dynamic_cast<KTLabelTTF*>(m_boardNode->getChildByTag(kTitleTag));
}

KTLabelTTF* GameBlackBlue::getDescriptionLabel() const {
    return dynamic_cast<KTLabelTTF*>(m_boardNode->getChildByTag(kDescriptionTag));
}

// ---------------------------------------------------------------------------------------------
// Decorations

KTSprite* GameBlackBlue::coverTile(KTSprite* tile, bool withOverlay) {
    KTSprite* cover = m_covers.take(m_tileScaleX, m_tileScaleY);
    fitDecorationToTile(cover, tile, m_tileWidth, m_tileHeight);
    linkDecoration(tile, cover, false);
    if (withOverlay) {
        KTSprite* overlay = m_overlays.take(m_tileScaleX, m_tileScaleY);
        fitDecorationToTile(overlay, tile, m_tileWidth, m_tileHeight);
        linkDecoration(cover, overlay, false);
    }
    return cover;
}

// Which pool owns the linked sprite tells the two chains apart: a cover leads on to its overlay,
// while a trap's overlay is the end of the chain.
void GameBlackBlue::giveBackDecorations(KTSprite* tile) {
    KTSprite* decoration = decorationOf(tile);
    if (decoration && m_covers.owns(decoration)) {
        KTSprite* overlay = decorationOf(decoration);
        // The overlay is read first, then the link is cut. When coverTile lays a cover without an
        // overlay it does not write this pointer, so an old link could lead to a sprite already
        // back in its pool.
        decoration->setUserData(nullptr);
        if (overlay && m_overlays.owns(overlay)) m_overlays.giveBack(overlay);
        m_covers.giveBack(decoration);
    } else if (decoration && m_overlays.owns(decoration)) {
        m_overlays.giveBack(decoration);
    }
    // Cleared even when neither pool owned the sprite, so the tile starts its next use without a
    // link.
    tile->setUserData(nullptr);
}

void GameBlackBlue::buildBoard() {
    for (KTSprite* tile : m_board) giveBackDecorations(tile);
    GameDouble::buildBoard();
}

void GameBlackBlue::recycleTile(KTSprite* tile) {
    if (tile) giveBackDecorations(tile);
    GameDouble::recycleTile(tile);
}

// ---------------------------------------------------------------------------------------------
// Game

void GameBlackBlue::startGame() {
    if (m_schema) {
        // Raised only while the base start runs, then lowered again.
        setHolidayStart(true);
        GameDouble::startGame();
        setHolidayStart(false);
    } else {
        setHolidayStart(false);
        GameDouble::startGame();
    }
    // The fade starts over with each game: the next ordinary row raises this to 2 before using it,
    // the one after to 4, and the cap of 200 is reached after 100 such rows.
    m_overlayAlpha = 0;
    for (KTSprite* tile : m_board) {
        if (tile->getTag() == kTileDark) coverTile(tile, false);
    }
    if (!m_schema) addLabels();
}

void GameBlackBlue::addLabels() {
    // A restart lays new labels on the rebuilt board: the old ones go.
    m_boardNode->removeChildByTagWithCleanup(kTitleTag, true);
    m_boardNode->removeChildByTagWithCleanup(kDescriptionTag, true);
    const float s = viewScaleX();
    const KTSize size = getContentSize();
    const std::string title = textOr("BBWGTitleDesc", "Do you believe your own eyes? ");
    const std::string description = textOr("BBWGDesc", "Tap the blue and black, evade the white and gold, now!");
    KTLabelTTF* titleLabel = KTLabelTTF::createWithStringInBox(title.c_str(), kLabelFont, 30 * s,
                                                               KTSize(4 * m_tileWidth, m_tileHeight), 0);
    KTLabelTTF* descriptionLabel = KTLabelTTF::createWithStringInBox(
        description.c_str(), kLabelFont, 30 * s, KTSize(4 * m_tileWidth, m_tileHeight / 2), 0);
    if (titleLabel) {
        titleLabel->setColor(KTColor3B{0, 0, 0});
        titleLabel->setAnchorPoint(KTPoint(0.5f, 0.5f));
        titleLabel->setScale(startLabelScale());
        titleLabel->setPosition(KTPoint(size.width / 2, size.height / 8));
        m_boardNode->addChildAtZWithTag(titleLabel, 0, kTitleTag);
    }
    if (descriptionLabel) {
        descriptionLabel->setColor(KTColor3B{0, 0, 0});
        descriptionLabel->setAnchorPoint(KTPoint(0.5f, 0.5f));
        // Undoes the enlarged font and box: at s = 2 the text is made at size 60 and shown at half
        // scale, so it measures 30 on the board node.
        descriptionLabel->setScale(1 / s);
        descriptionLabel->setPosition(KTPoint(size.width / 2, size.height / 16));
        m_boardNode->addChildAtZWithTag(descriptionLabel, 0, kDescriptionTag);
    }
}

void GameBlackBlue::addRow() {
    // A special row ends the call here, so it does not make the overlays any more opaque.
    if (addSpecialRowIfDue()) return;
    // Ordinary rows (also those of a boost run) are built here: each tile to tap gets its cover.
    m_rowsAdded += 1;
    const float y = nextRowY();
    const int darkColumn = chooseDarkColumn();
    KTSprite* dark = nullptr;
    for (int c = 0; c < static_cast<int>(m_boardColumns); ++c) {
        KTSprite* tile = placeRowTile(c, y, c == darkColumn ? kTileDark : kTileLight);
        if (tile && c == darkColumn) {
            dark = tile;
            decorateDarkTile(c, static_cast<int>(y), tile);
        }
    }
    // When no tile could be placed in the dark column, no cover is taken and the opacity does not
    // advance.
    if (!dark) return;
    KTSprite* overlay = decorationOf(coverTile(dark, true));
    // Raised before use and capped: 198 gives 200, and 200 stays 200, so the blue and black still
    // shows faintly through and the value fits the byte below.
    m_overlayAlpha = std::min(m_overlayAlpha + kOverlayAlphaStep, kMaxOverlayAlpha);
    // The schema game keeps counting but shows 0. The opacity is set for each row because the
    // sprite comes from a pool and may have been used before.
    if (overlay) overlay->setOpacity(static_cast<uint8_t>(m_schema ? 0 : m_overlayAlpha));
}

void GameBlackBlue::addTwoTileRow() {
    // The trap hides under a white-and-gold overlay.
    KTSprite* trap = addTrapRow();
    if (!trap) return;
    // Linked straight to the trap with no cover between, which is how giveBackDecorations
    // recognises it later.
    KTSprite* overlay = m_overlays.take(m_tileScaleX, m_tileScaleY);
    fitDecorationToTile(overlay, trap, m_tileWidth, m_tileHeight);
    linkDecoration(trap, overlay, false);
}

bool GameBlackBlue::onTouchBegan(KTTouch* touch, KTEvent* event) {
    if (GameDouble::onTouchBegan(touch, event)) return true;
    // A trap ends the game at once, wherever it is on the screen.
    return touchTrap(this, touch, [this](KTSprite* trap) { GameLayer::onWrongTile(trap); });
}

// Hides the pair but leaves it linked; the sprites return to their pools when the tile is recycled
// or the board rebuilt. The overlay is hidden separately because it comes from its own pool and is
// no child of the cover.
void GameBlackBlue::onTileTapped(KTSprite* tile) {
    KTSprite* cover = tile ? decorationOf(tile) : nullptr;
    if (cover && cover->getTag() == kCoverTag && m_covers.owns(cover)) {
        if (KTSprite* overlay = decorationOf(cover)) overlay->setVisible(false);
        cover->setVisible(false);
    }
    GameDouble::onTileTapped(tile);
}

// A tile with no sprite from either pool takes the base path. A decorated one skips it, so its tag
// and colour stay as they are.
void GameBlackBlue::restoreTile(KTSprite* tile) {
    KTSprite* decoration = tile ? decorationOf(tile) : nullptr;
    if (!decoration || !(m_overlays.owns(decoration) || m_covers.owns(decoration))) {
        GameDouble::restoreTile(tile);
        return;
    }
    // Back to the size that covers the tile (not the sprite's own size).
    decoration->stopAllActions();
    fitDecorationToTile(decoration, tile, m_tileWidth, m_tileHeight);
    decoration->runAction(
        KTEaseBackOut::create(KTScaleTo::createXY(0.25f, decoration->getScaleX(), decoration->getScaleY())));
    // The blink in touchTrap ends at opacity 0, so a trap's overlay would stay unseen without
    // this.
    decoration->setOpacity(255);
}

void GameBlackBlue::failAt(const KTPoint& point, const KTColor3B& colour) {
    if (m_schema) {
        failWithFixedMode(point, colour, kSchemaResultMode, false, false);
    } else {
        failWithFixedMode(point, colour, kModeArcadePlus, true, false);
    }
}
