/*
 * Lets the player toggle palette colours and shows the result at once on a moving wall of tiles.
 * The choice is a list of palette indices, m_selection, which the strip's cells read for their
 * check marks and the chips and dark tiles for their colours. A touched swatch goes from the table
 * through ColorDataSource to ThemeLayer, which edits that list and then refreshes chips and
 * preview. init() must have the batch and the stored choice ready before it builds the pieces that
 * draw on them. Colours are stored rather than indices, so parseSelection() has to map them back.
 */
#include "game/screens/ThemeLayer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "actions/KTActionInterval.h"
#include "extensions/KTButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/GameLayer.h"
#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"
#include "scene/KTTouchDispatcher.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
const char kColoursKey[] = "SelectedColors";

// One byte for each channel, so two different colours never give the same number: (21,126,252)
// gives 1376256 + 32256 + 252 = 1408764.
int packed(const KTColor3B& c) { return c.r * 65536 + c.g * 256 + c.b; }

// The disc of "white_circle.png" stretching from a 1 x 1 centre.
KTScale9Sprite* disc(const KTSize& size) {
    KTScale9Sprite* sprite = KTScale9Sprite::create("white_circle.png");
    if (!sprite) return nullptr;
    const KTSize original = sprite->getOriginalSize();
    // Only the middle of the image stretches both ways, so the four corners keep the curve of the
    // disc.
    sprite->setCapInsets(KTRect(original.width / 2, original.height / 2, 1, 1));
    sprite->setPreferredSize(size);
    return sprite;
}
}  // namespace

// ---- ColorDataSource ----

KTTableViewCell* ColorDataSource::getCellAtIndex(KTTableView* table, unsigned index) {
    // The table hands back used cells. Their children are made once, but all that depends on the
    // index (tag, colour, check) is set again below on each call, or a reused cell would show its
    // former swatch.
    KTTableViewCell* cell = table ? table->dequeueCell() : nullptr;
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        cell->setContentSize(getCellSize(table));
        KTScale9Sprite* swatch = disc(KTSize(90, 90));
        KTSprite* check = KTSprite::createWithFile("check.png");
        // A cell lacking an image still goes to the table; when it is reused, the lookups by tag
        // below find no child and skip it.
        if (!swatch || !check) return cell;
        swatch->setAnchorPoint(KTPoint(0, 0));
        cell->addChildAtZWithTag(swatch, 1, kSwatchTag);
        check->setScale(0.5f);
        check->setPosition(KTPoint(45, 45));
        // Upright on the strip, which is turned a quarter.
        check->setRotation(-90);
        cell->addChildAtZWithTag(check, 1, kCheckTag);
    }
    cell->setTag(static_cast<int>(index));
    if (KTNode* swatch = cell->getChildByTag(kSwatchTag)) dynamic_cast<KTScale9Sprite*>(swatch)->setColor(GamePalette[index]);
    if (KTNode* check = cell->getChildByTag(kCheckTag)) {
        const std::vector<int>& chosen = m_theme->getSelection();
        // Taken from the selection and not from the cell, so a swatch scrolled away and back has
        // the right mark.
        check->setVisible(std::find(chosen.begin(), chosen.end(), static_cast<int>(index)) != chosen.end());
    }
    return cell;
}

void ColorDataSource::onCellTouched(KTTableView* table, KTTableViewCell* cell) { m_theme->onCellTouched(table, cell); }

void ColorDataSource::onScrolled(KTScrollView* view) { m_theme->onScrolled(view); }

// ---- ThemeLayer ----

std::string ThemeLayer::selectionText(const std::vector<int>& selection) {
    std::string text;
    for (int index : selection) {
        // An index outside the palette is left out instead of being read past the end of
        // GamePalette.
        if (index < 0 || index >= ColorDataSource::kCount) continue;
        text += std::to_string(packed(GamePalette[index])) + ",";
    }
    return text;
}

std::vector<int> ThemeLayer::parseSelection(const std::string& text) {
    std::vector<int> selection;
    for (const std::string& piece : splitText(text, ",")) {
        if (piece.empty()) continue;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would make the test
        // below drop a good number.
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(piece.c_str(), &end, 10);
        // Drops pieces that do not start with a number and numbers packed() cannot give. Text
        // after the digits is not looked at: "255x" counts as 255.
        if (end == piece.c_str() || errno == ERANGE || value < 0 || value > 0xFFFFFF) continue;
        for (int i = 0; i < ColorDataSource::kCount; ++i) {
            if (packed(GamePalette[i]) != value) continue;
            // Swatches of equal colour look the same in the text, so the first one stands for them
            // and a repeated colour adds nothing. The order of the text is kept, and new colours
            // after the tenth are dropped.
            if (std::find(selection.begin(), selection.end(), i) == selection.end() &&
                selection.size() < static_cast<size_t>(kMaxColours)) {
                selection.push_back(i);
            }
            break;
        }
    }
    return selection;
}

ThemeLayer* ThemeLayer::create() {
    auto* layer = new ThemeLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

ThemeLayer::~ThemeLayer() { save(); }

bool ThemeLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    if (!texture) return false;
    m_batch = KTSpriteBatchNode::createWithTexture(texture, 64);
    if (!m_batch) return false;
    addChildAtZWithTag(m_batch, 0, kBatchTag);

    KTScale9Sprite* backGround = disc(KTSize(75, 75));
    if (!backGround) return false;
    backGround->setColor(KTColor3B{0, 0, 0});
    backGround->setOpacity(128);
    backGround->setPosition(KTPoint(50, size.height - 50));
    addChildAtZ(backGround, 2);
    m_back = backButton(this, menu_selector(ThemeLayer::onBack), ktWHITE);
    m_back->setPosition(KTPoint(50, size.height - 50));
    addChildAtZ(m_back, 2);

    setTouchMode(1);
    setTouchEnabled(true);
    // Has to come before the builders: dressRow() picks its colours from the selection, and the
    // strip's cells look there for their checks.
    m_selection = parseSelection(KTUserDefault::sharedUserDefault()->getStringForKey(kColoursKey, ""));
    m_maxLabel = ScreenKit::label(ScreenKit::localized("Max"), nullptr, 32, ktWHITE);
    if (!m_maxLabel) return false;
    m_maxLabel->setVisible(false);
    addChildAtZ(m_maxLabel, 3);
    // Four rows fill the height of the screen; the other two of the six are the reserve that lets
    // rows leave and return unseen.
    m_tileSize = KTSize(size.width / 4, size.height / 4);
    buildPreview();
    buildColorStrip();
    buildSelectedBar();
    // The builders return nothing, so a failure shows only here: no strip, or fewer than 6 x 4 =
    // 24 tiles. A missing chip does not fail the screen, as refreshSelectedBar() skips it.
    if (!m_strip || m_tiles.size() != static_cast<size_t>(kPreviewRows * 4)) return false;
    refreshSelectedBar();
    schedule(schedule_selector(ThemeLayer::scrollPreview));
    return true;
}

void ThemeLayer::registerWithTouchDispatcher() {
    // After the buttons and the strip (TouchPriority::kMenu), before nothing else on this screen.
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, TouchPriority::kScreen, true);
}

// ---- preview ----

void ThemeLayer::buildPreview() {
    const float pixel = 1 / ScreenKit::displayScale();
    const float w = m_tileSize.width, h = m_tileSize.height;
    for (int row = 0; row < kPreviewRows; ++row) {
        for (int column = 0; column < 4; ++column) {
            KTSprite* tile = KTSprite::createWithTexture(m_batch->getTexture());
            if (!tile) return;
            tile->setTextureRect(KTRect(0, 0, w, h));
            tile->setPosition(KTPoint((column + 0.5f) * w, (row + 0.5f) * h));
            // Leaves a gap of one screen pixel between neighbours: at a display scale of 2 a pixel
            // is 0.5 units, so a tile 160 wide is drawn 159.5 wide.
            tile->setScaleX((w - pixel) / w);
            tile->setScaleY((h - pixel) / h);
            m_batch->addChild(tile);
            m_tiles.push_back(tile);
        }
        dressRow(m_tiles.size() - 4);
    }
}

void ThemeLayer::dressRow(size_t first) {
    // Whole numbers below 4 from the screens' random source: every row has its dark tile.
    const int dark = ScreenRandom::below(4);
    for (int column = 0; column < 4; ++column) {
        KTSprite* tile = m_tiles[first + static_cast<size_t>(column)];
        if (column == dark) {
            // recolorPreview() finds the dark tiles by this tag, so tag and colour must change
            // together when a recycled row is dressed again.
            tile->setTag(kDarkTag);
            colorTile(tile);
        } else {
            tile->setTag(kLightTag);
            tile->setColor(ktWHITE);
        }
    }
}

void ThemeLayer::colorTile(KTSprite* tile) {
    if (m_selection.empty()) {
        tile->setColor(TileColors[1]);
        return;
    }
    const int pick = ScreenRandom::below(static_cast<int>(m_selection.size()));
    tile->setColor(GamePalette[m_selection[static_cast<size_t>(pick)]]);
}

// Each dark tile draws anew from the whole selection, so a toggle can also change tiles whose
// colour is still chosen. The dark columns stay where they are.
void ThemeLayer::recolorPreview() {
    for (KTSprite* tile : m_tiles) {
        if (tile->getTag() == kDarkTag) colorTile(tile);
    }
}

void ThemeLayer::scrollPreview(float dt) {
    // A frame may hold no step or several; one that holds two raises the rows by 2 x 10 = 20
    // units.
    for (int i = m_steps.take(dt); i > 0; --i) risePreview();
}

// Relies on m_tiles being ordered bottom row first, four tiles a row: front() is in the lowest row
// and back() in the top one. All tiles move by the same amount, so the spacing holds, and one call
// recycles at most one row.
void ThemeLayer::risePreview() {
    if (m_tiles.empty()) return;
    for (KTSprite* tile : m_tiles) tile->setPositionY(tile->getPositionY() + kStep);
    const float height = getContentSize().height;
    KTSprite* top = m_tiles.back();
    if (top->getPositionY() - m_tileSize.width <= height) return;
    // The top row goes below the lowest one and becomes the first row of the list.
    const float y = m_tiles.front()->getPositionY() - m_tileSize.height;
    std::vector<KTSprite*> row(m_tiles.end() - 4, m_tiles.end());
    m_tiles.erase(m_tiles.end() - 4, m_tiles.end());
    m_tiles.insert(m_tiles.begin(), row.begin(), row.end());
    for (int column = 0; column < 4; ++column) {
        m_tiles[static_cast<size_t>(column)]->setPosition(KTPoint((column + 0.5f) * m_tileSize.width, y));
    }
    dressRow(0);
}

// m_running has to match the schedule: it starts true because init() schedules the preview, and
// both flip together here. A frozen preview still takes new colours, since recolorPreview() does
// not wait for a step.
bool ThemeLayer::onTouchBegan(KTTouch*, KTEvent*) {
    if (m_running) {
        unschedule(schedule_selector(ThemeLayer::scrollPreview));
    } else {
        schedule(schedule_selector(ThemeLayer::scrollPreview));
    }
    m_running = !m_running;
    return true;
}

// ---- strip and chips ----

void ThemeLayer::buildColorStrip() {
    const float w = getContentSize().width;
    KTSprite* bar = KTSprite::createWithTexture(m_batch->getTexture());
    if (!bar) return;
    bar->setTextureRect(KTRect(0, 0, w, 120));
    bar->setAnchorPoint(KTPoint(0, 0));
    bar->setColor(KTColor3B{202, 202, 202});
    bar->setOpacity(192);
    m_batch->addChildAtZ(bar, 1);

    // A table turned a quarter clockwise: its rows run from left to right, swatch 0 first.
    m_strip = ScreenTable::create(new ColorDataSource(this), KTSize(100, w), KTTableView::kBottomUp);
    if (!m_strip) return;
    m_strip->setClippingToBounds(false);
    m_strip->setRotation(90);
    m_strip->setAnchorPoint(KTPoint(0, 0));
    // Turned about this corner, the table's width of 100 runs downwards from 110 to 10 and its
    // length runs along the screen. That centres it on the bar, which is 120 high, and leaves the
    // lowest 10 units to the chips.
    m_strip->setPosition(KTPoint(0, 110));
    m_strip->setTopInset(KTPoint(0, 10));
    m_strip->setContentOffset(m_strip->maxContainerOffset(), false);
    addChildAtZ(m_strip, 1);
}

void ThemeLayer::buildSelectedBar() {
    const float w = getContentSize().width;
    for (int k = 0; k < kMaxColours; ++k) {
        KTSprite* chip = KTSprite::createWithTexture(m_batch->getTexture());
        if (!chip) return;
        // Ten chips side by side fill the width, chip 3 starting at 192 on a screen 640 wide. The
        // divisor 10 here and below must follow kMaxColours if that changes.
        chip->setTextureRect(KTRect(0, 0, w / 10, 10));
        chip->setAnchorPoint(KTPoint(0, 0));
        chip->setPosition(KTPoint(k * w / 10, 0));
        chip->setVisible(false);
        m_batch->addChildAtZWithTag(chip, 1, kFirstChipTag + k);
    }
}

KTSprite* ThemeLayer::getChip(int k) const {
    return m_batch ? dynamic_cast<KTSprite*>(m_batch->getChildByTag(kFirstChipTag + k)) : nullptr;
}

void ThemeLayer::refreshSelectedBar() {
    for (int k = 0; k < kMaxColours; ++k) {
        KTSprite* chip = getChip(k);
        if (!chip) continue;
        const bool shown = k < static_cast<int>(m_selection.size());
        chip->setVisible(shown);
        if (shown) chip->setColor(GamePalette[m_selection[static_cast<size_t>(k)]]);
    }
}

void ThemeLayer::onCellTouched(KTTableView*, KTTableViewCell* cell) {
    if (!cell) return;
    const int index = static_cast<int>(cell->getIdx());
    if (index < 0 || index >= ColorDataSource::kCount) return;
    KTNode* check = cell->getChildByTag(ColorDataSource::kCheckTag);
    auto at = std::find(m_selection.begin(), m_selection.end(), index);
    // Tested before the limit, so a chosen colour can still be removed when ten are chosen. Later
    // colours move up: removing 7 from {4, 7, 9} gives {4, 9}, and the third chip hides.
    if (at != m_selection.end()) {
        if (check) check->setVisible(false);
        m_selection.erase(at);
    } else if (m_selection.size() >= static_cast<size_t>(kMaxColours)) {
        showMaxHint(cell);
        return;
    } else {
        if (check) check->setVisible(true);
        m_selection.push_back(index);
    }
    refreshSelectedBar();
    recolorPreview();
}

void ThemeLayer::showMaxHint(KTTableViewCell* cell) {
    const KTColor3B c = GamePalette[cell->getIdx()];
    // A fade left from an earlier touch would go on changing the opacity alongside the new one.
    m_maxLabel->stopAllActions();
    m_maxLabel->setVisible(true);
    m_maxLabel->setOpacity(0);
    m_maxLabel->setColor(KTColor3B{static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g),
                                   static_cast<uint8_t>(255 - c.b)});
    // The label is a child of the layer, not of the cell, so the swatch's centre goes through
    // world space, which accounts for the strip's turn and scroll.
    m_maxLabel->setPosition(convertToNodeSpace(cell->convertToWorldSpace(KTPoint(45, 45))));
    m_maxLabel->runAction(KTFadeOut::create(1.5f));
}

void ThemeLayer::onScrolled(KTScrollView*) {
    // The hint does not move with the strip and would end up over another swatch.
    if (m_maxLabel) m_maxLabel->setVisible(false);
}

// ---- leaving ----

void ThemeLayer::onBack(KTObject* sender) { leaveBy(sender); }

void ThemeLayer::save() { KTUserDefault::sharedUserDefault()->setStringForKey(kColoursKey, selectionText(m_selection)); }

// The choice is written and flushed before the slide-out starts; a second call returns before it
// writes again.
void ThemeLayer::close() {
    if (isClosing()) return;
    save();
    KTUserDefault::sharedUserDefault()->flush();
    SubScreen::close();
}
