/*
 * Builds a screen with a table of numbered rows above and a long scrolling text below, for trying
 * drags, glides and taps by hand. The layer is its own table data source and delegate: the table
 * asks it for the row count, sizes and cells, and reports taps and highlights back to it. The row
 * width is worked out in init before the table first loads, because the cell size and the cells
 * read it. Cells are reused, so text, index and colours are set again each time one is handed out.
 */
#include "game/dev/DevScrollScene.h"

#include "game/dev/DevScreen.h"

#include <cstdio>
#include <string>

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "extensions/KTScrollViewExt.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {

constexpr float kScrollRowHeight = 88.0f;
constexpr float kMargin = 20.0f;
constexpr const char* kScrollFont = "SourceSansPro-Bold.ttf";
constexpr int kBackgroundTag = 1;
constexpr int kLabelTag = 2;

std::string longText() {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "%d. Drag this text up and down; let go while it moves and it glides on, "
                      "then springs back at either end.\n",
                      i);
        text += line;
    }
    return text;
}

}  // namespace

// The layer is built at once and only its attaching waits; a failed create() gives null, which the
// helper ignores.
void DevScrollLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevScrollLayer::init() {
    if (!initWithColor(KTColor4B{24, 24, 32, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    const float half = win.height / 2.0f;
    m_rowWidth = win.width - 2 * kMargin;

    // The list: the upper half.
    KTTableViewExt* table = KTTableViewExt::create(this, KTSize(m_rowWidth, half - 2 * kMargin));
    if (!table) return false;
    table->setTableDelegate(this);
    // With a window 960 high, half is 480: the view is 440 high and starts at 500, so 20 stays
    // free below it and above it.
    table->setPosition(KTPoint(kMargin, half + kMargin));
    table->reloadData();
    addChild(table);

    // The text: the lower half.
    const KTSize textView(m_rowWidth, half - 2 * kMargin);
    KTScrollViewExt* scroll = KTScrollViewExt::create(textView, nullptr);
    if (!scroll) return false;
    scroll->setDirection(KTScrollView::kVertical);
    KTLabelTTF* label = KTLabelTTF::createWithStringInBox(longText().c_str(), kScrollFont, 30.0f, KTSize(m_rowWidth, 0), 0);
    if (label) {
        const KTSize textSize = label->getContentSize();
        // The scrolled height is read from the finished label, since it depends on how the text
        // wraps; it has to be set before scrollToTop() looks for the top.
        scroll->setContentSize(KTSize(m_rowWidth, textSize.height));
        scroll->addChild(label);
        label->setPosition(KTPoint(0, 0));
    } else {
        KTLOG("developer scroll screen: the text cannot be drawn with %s", kScrollFont);
    }
    scroll->setPosition(KTPoint(kMargin, kMargin));
    scroll->scrollToTop();
    addChild(scroll);
    return true;
}

KTSize DevScrollLayer::getCellSize(KTTableView*) { return KTSize(m_rowWidth, kScrollRowHeight); }

unsigned DevScrollLayer::getCellCount(KTTableView*) { return kRows; }

KTTableViewCell* DevScrollLayer::getCellAtIndex(KTTableView* table, unsigned index) {
    KTTableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        cell->setContentSize(KTSize(m_rowWidth, kScrollRowHeight));
        KTLayerColor* background = KTLayerColor::createWithColorAndSize(KTColor4B{0, 0, 0, 255}, m_rowWidth,
                                                                        kScrollRowHeight - 4);
        if (background) cell->addChildAtZWithTag(background, 0, kBackgroundTag);
        KTLabelTTF* label = KTLabelTTF::createWithString("", kScrollFont, 36.0f);
        if (label) {
            label->setAnchorPoint(KTPoint(0, 0.5f));
            label->setPosition(KTPoint(kMargin, kScrollRowHeight / 2));
            cell->addChildAtZWithTag(label, 1, kLabelTag);
        }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "Row %u", index + 1);
    if (auto* label = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kLabelTag))) label->setString(text);
    // shade() picks the stripe from the index, so the index goes in first; the call also clears
    // pressed colours left on a reused cell.
    cell->setIdx(index);
    shade(cell, false);
    return cell;
}

// Stripes alternate by index: row 1 has index 0 and gets grey 230, row 2 gets 200. The parts are
// found by tag, and a cell without a background is left as it is, label included.
void DevScrollLayer::shade(KTTableViewCell* cell, bool pressed) {
    auto* background = dynamic_cast<KTLayerColor*>(cell->getChildByTag(kBackgroundTag));
    if (!background) return;
    const bool even = cell->getIdx() % 2 == 0;
    const uint8_t base = even ? 230 : 200;
    background->setColor(pressed ? KTColor3B{90, 90, 110} : KTColor3B{base, base, base});
    if (auto* label = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kLabelTag))) {
        label->setColor(pressed ? KTColor3B{255, 255, 255} : KTColor3B{20, 20, 20});
    }
}

void DevScrollLayer::onCellTouched(KTTableView*, KTTableViewCell* cell) {
    KTLOG("developer scroll screen: row %u tapped", cell->getIdx() + 1);
}

void DevScrollLayer::onCellHighlighted(KTTableView*, KTTableViewCell* cell) { shade(cell, true); }

void DevScrollLayer::onCellUnhighlighted(KTTableView*, KTTableViewCell* cell) { shade(cell, false); }
