/*
 * Builds three hand-test screens: clipping through moving, inverted and nested stencils; two text
 * fields that take turns with the keyboard; and control buttons with a list that grows and
 * shrinks. Small helpers make the polygons, stripes, captions and buttons the screens are put
 * together from. Each screen is laid out once in init, from the window's top downwards. After that
 * the clipping screen runs on repeating actions alone, while the other two react to calls from
 * their fields, buttons and table. In the controls screen m_rows is the list's data, and it
 * changes before the table is told.
 */
#include "game/dev/DevWidgetScenes.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/KTActionInterval.h"
#include "actions/KTActionTween.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "extensions/KTControlButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/dev/DevScreen.h"
#include "renderer/KTDrawNode.h"
#include "scene/KTClippingNode.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {

constexpr const char* kWidgetFont = "SourceSansPro-Bold.ttf";
constexpr const char* kBlock = "whiteBlock.png";

KTColor4F rgba(int r, int g, int b, int a = 255) { return KTColor4F{r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
constexpr KTColor4F kNone{0, 0, 0, 0};

void addCaption(KTNode* parent, const char* text, const KTPoint& at, float size = 24.0f) {
    if (KTLabelTTF* label = KTLabelTTF::createWithString(text, kWidgetFont, size)) {
        label->setPosition(at);
        parent->addChild(label);
    }
}

// A regular polygon of `n` corners around `centre`, first corner at `turn` radians.
std::vector<KTPoint> polygon(int n, const KTPoint& centre, float radius, float turn = 0.0f) {
    std::vector<KTPoint> points;
    for (int i = 0; i < n; ++i) {
        // Equal steps anticlockwise from `turn`: with n = 8 and turn = pi/8 the first corner is at
        // 22.5 degrees and the next at 67.5, so the octagon stands on a flat side.
        const float angle = turn + 2.0f * static_cast<float>(M_PI) * i / n;
        points.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    return points;
}

// A five-pointed star: the inner pentagon and one triangle per spike (the draw node fills
// each polygon as a fan, so a concave outline is drawn in convex parts).
KTDrawNode* starNode(float radius, const KTColor4F& colour) {
    KTDrawNode* star = KTDrawNode::create();
    if (!star) return nullptr;
    const float inner = radius * 0.4f;
    const float up = static_cast<float>(M_PI) / 2;
    const std::vector<KTPoint> tips = polygon(5, KTPoint(0, 0), radius, up);
    // The notches lie half a step (36 degrees) past the tips: tips at 90, 162 and so on, notches
    // at 126, 198 and so on.
    const std::vector<KTPoint> notches = polygon(5, KTPoint(0, 0), inner, up + static_cast<float>(M_PI) / 5);
    star->drawPolygon(notches.data(), 5, colour, 0, kNone);
    for (int i = 0; i < 5; ++i) {
        // Spike i stands on the notches either side of tip i. For i = 0 these are notch 4, at 54
        // degrees, and notch 0, at 126, around the tip at 90; adding 4 before the remainder avoids
        // an index of -1.
        const KTPoint spike[3] = {notches[(i + 4) % 5], notches[i], tips[i]};
        star->drawPolygon(spike, 3, colour, 0, kNone);
    }
    return star;
}

// Diagonal-free stripes of two colours filling (0, 0)-size.
KTDrawNode* stripes(const KTSize& size, const KTColor4F& a, const KTColor4F& b, float band = 24.0f) {
    KTDrawNode* node = KTDrawNode::create();
    if (!node) return nullptr;
    int i = 0;
    for (float x = 0; x < size.width; x += band, ++i) {
        // The last stripe is cut at the right edge: a width of 100 with bands of 24 gives four
        // whole stripes and one from 96 to 100. Stripe 0 takes colour `b`.
        const float right = std::min(size.width, x + band);
        const KTPoint rect[4] = {{x, 0}, {right, 0}, {right, size.height}, {x, size.height}};
        node->drawPolygon(rect, 4, i % 2 ? a : b, 0, kNone);
    }
    return node;
}

KTDrawNode* rectNode(const KTRect& r, const KTColor4F& fill, float border = 0, const KTColor4F& edge = kNone) {
    KTDrawNode* node = KTDrawNode::create();
    if (!node) return nullptr;
    const KTPoint corners[4] = {{r.getMinX(), r.getMinY()}, {r.getMaxX(), r.getMinY()}, {r.getMaxX(), r.getMaxY()},
                                {r.getMinX(), r.getMaxY()}};
    node->drawPolygon(corners, 4, fill, border, edge);
    return node;
}

// A button ground that stretches to any size: a small corner of the white block, so that its
// fixed corners (a third of the image each way) do not make it larger than its title.
KTScale9Sprite* buttonGround() {
    auto* ground = new KTScale9Sprite();
    // A third of 24 is 8, so the fixed corners take 16 each way and leave the middle 8 to stretch.
    // The object came from new, so a failed load has to release it here.
    if (!ground->initWithFileRect(kBlock, KTRect(0, 0, 24, 24))) {
        ground->release();
        return nullptr;
    }
    ground->autorelease();
    return ground;
}

// Gives null when the title or the ground cannot be made, so callers test the result before
// placing the button.
KTControlButton* makeButton(const char* title, const KTColor3B& colour, float fontSize = 28.0f) {
    KTLabelTTF* label = KTLabelTTF::createWithString(title, kWidgetFont, fontSize);
    KTScale9Sprite* background = buttonGround();
    if (!label || !background) return nullptr;
    background->setColor(colour);
    KTControlButton* button = KTControlButton::create(label, background);
    if (button) button->setMargins(20, 10);
    return button;
}

}  // namespace

// ---- clipping ----

void DevClippingLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevClippingLayer::init() {
    if (!initWithColor(KTColor4B{20, 22, 30, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    // The panels sit in two columns, each panel centred in its own. In a window 640 wide a column
    // is 320, and a panel of 240 starts at 40 or at 360.
    const float column = win.width / 2;
    const float panel = 240.0f;
    const float top = win.height - 60;

    // Shapes: a triangle, an octagon with a border, a thin segment, a half-transparent square.
    addCaption(this, "draw node: filled polygons with borders, one draw call", KTPoint(win.width / 2, top));
    if (KTDrawNode* shapes = KTDrawNode::create()) {
        const KTPoint triangle[3] = {{40, top - 150}, {160, top - 150}, {100, top - 50}};
        shapes->drawPolygon(triangle, 3, rgba(240, 80, 60), 3, rgba(255, 255, 255));
        const std::vector<KTPoint> octagon = polygon(8, KTPoint(260, top - 100), 55, static_cast<float>(M_PI) / 8);
        shapes->drawPolygon(octagon.data(), 8, rgba(60, 160, 240), 6, rgba(250, 210, 60));
        const KTPoint segment[4] = {{360, top - 140}, {480, top - 60}, {482, top - 63}, {362, top - 143}};
        shapes->drawPolygon(segment, 4, rgba(120, 230, 120), 0, kNone);
        const KTPoint square[4] = {{500, top - 150}, {610, top - 150}, {610, top - 40}, {500, top - 40}};
        shapes->drawPolygon(square, 4, rgba(255, 255, 255, 110), 2, rgba(255, 255, 255));
        addChild(shapes);
    }

    // A striped panel seen through a moving star, and the same with the star cut out.
    const float rowY = top - 200 - panel;
    for (int inverted = 0; inverted < 2; ++inverted) {
        KTDrawNode* star = starNode(90, rgba(255, 255, 255));
        // The star is the stencil and not a child: its shape decides where the stripes show, and
        // it is placed in the clip's own coordinates.
        KTClippingNode* clip = KTClippingNode::create(star);
        if (!clip || !star) continue;
        clip->setInverted(inverted == 1);
        clip->addChild(stripes(KTSize(panel, panel), rgba(230, 120, 40), rgba(250, 230, 90)));
        clip->setPosition(KTPoint(inverted * column + (column - panel) / 2, rowY));
        star->setPosition(KTPoint(panel / 2, panel / 2));
        // The two moves cancel out, so the star is back at its start every 3 seconds and does not
        // drift as they repeat. The spin runs beside them as a separate action.
        KTActionInterval* wander = KTSequence::createWithTwoActions(KTMoveBy::create(1.5f, KTPoint(60, 40)),
                                                                    KTMoveBy::create(1.5f, KTPoint(-60, -40)));
        star->runAction(KTRepeatForever::create(wander));
        star->runAction(KTRepeatForever::create(KTRotateBy::create(4.0f, 360)));
        addChild(clip);
        addCaption(this, inverted ? "inverted: outside the star" : "inside a moving star",
                   KTPoint(inverted * column + column / 2, rowY - 24));
    }

    // Three clips nested: a circle, within it a square, within that the star.
    const float nestY = rowY - 60 - panel;
    KTClippingNode* outer = KTClippingNode::create(KTDrawNode::create());
    if (outer) {
        const std::vector<KTPoint> circle = polygon(48, KTPoint(panel / 2, panel / 2), panel / 2);
        // The cast holds because the stencil was made as a draw node just above. The circle is a
        // polygon of 48 corners, drawn into the stencil after the clip exists.
        static_cast<KTDrawNode*>(outer->getStencil())->drawPolygon(circle.data(), 48, rgba(255, 255, 255), 0, kNone);
        outer->addChild(stripes(KTSize(panel, panel), rgba(60, 60, 80), rgba(90, 90, 120)));
        KTClippingNode* middle = KTClippingNode::create(rectNode(KTRect(30, 30, panel - 60, panel - 60), rgba(255, 255, 255)));
        middle->addChild(stripes(KTSize(panel, panel), rgba(40, 140, 200), rgba(120, 200, 240), 16));
        // Each level cuts the one inside it. The star reaches 110 from the centre but the square's
        // sides only 90, so tips are cut as they pass them; the square's own corners, about 127
        // out, are trimmed by the circle of radius 120.
        KTDrawNode* star = starNode(110, rgba(255, 255, 255));
        star->setPosition(KTPoint(panel / 2, panel / 2));
        star->runAction(KTRepeatForever::create(KTRotateBy::create(6.0f, -360)));
        KTClippingNode* inner = KTClippingNode::create(star);
        inner->addChild(stripes(KTSize(panel, panel), rgba(220, 60, 90), rgba(250, 150, 170), 12));
        middle->addChild(inner);
        outer->addChild(middle);
        outer->setPosition(KTPoint((column - panel) / 2, nestY));
        addChild(outer);
        addCaption(this, "nested: circle, square, star", KTPoint(column / 2, nestY - 24));
    }

    // The boost-start overlay: a dark veil with a clear square (threshold 0, inverted).
    KTNode* board = KTNode::create();
    board->addChild(stripes(KTSize(panel, panel), rgba(40, 40, 40), rgba(230, 230, 230), 60));
    // The board gives the panel its own origin, so the stripes, the veil and the hole are placed
    // from the panel's corner and not the window's.
    board->setPosition(KTPoint(column + (column - panel) / 2, nestY));
    addChild(board);
    KTNode* hole = KTNode::create();
    hole->addChild(rectNode(KTRect(0, 0, 100, 100), rgba(255, 255, 255), 1, rgba(255, 255, 255)));
    // This places the hole's lower left corner, not its middle: the square of 100 starts at the
    // panel's centre and covers about 120 to 220 both ways.
    hole->setPosition(KTPoint(panel / 2, panel / 2));
    KTClippingNode* veil = KTClippingNode::create(hole);
    // Inverting leaves the veil out where the square is; without it the veil would show only
    // inside the square.
    veil->setInverted(true);
    veil->setAlphaThreshold(0);
    veil->addChild(KTLayerColor::createWithColorAndSize(KTColor4B{0, 0, 0, 180}, panel, panel));
    board->addChild(veil);
    addCaption(this, "overlay: veil with a clear square", KTPoint(column + column / 2, nestY - 24));
    return true;
}

// ---- text fields ----

void DevTextFieldLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevTextFieldLayer::init() {
    if (!initWithColor(KTColor4B{28, 30, 40, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    addCaption(this, "Click a field and type (any script, emoji too).", KTPoint(win.width / 2, win.height - 80));
    addCaption(this, "Backspace deletes, Enter ends the input.", KTPoint(win.width / 2, win.height - 120));
    const char* placeholders[2] = {"Your name", "Password"};
    for (int i = 0; i < 2; ++i) {
        auto* field = new KTTextFieldTTF();
        if (!field->initWithString("", kWidgetFont, 40)) {
            // Made with new, so it is released here. The whole screen fails with it, since the
            // touch and status code uses both fields without a null test.
            field->release();
            return false;
        }
        field->autorelease();
        field->setPlaceHolder(placeholders[i]);
        field->setSecureTextEntry(i == 1);
        field->setDelegate(this);
        const float y = win.height - 260 - i * 160;
        field->setPosition(KTPoint(win.width / 2, y));
        // The box goes in before the field so that it is drawn behind it. Its size of 520 by 80
        // around the field's centre is repeated in onTouchBegan(), so change both together.
        addChild(rectNode(KTRect(win.width / 2 - 260, y - 40, 520, 80), rgba(44, 48, 62), 2, rgba(120, 130, 160)));
        addChild(field);
        m_fields[i] = field;
    }
    m_status = KTLabelTTF::createWithString("", kWidgetFont, 26);
    if (m_status) {
        m_status->setPosition(KTPoint(win.width / 2, win.height - 620));
        addChild(m_status);
    }
    setTouchMode(kTouchesOneByOne);
    setTouchEnabled(true);
    showStatus();
    return true;
}

bool DevTextFieldLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    for (KTTextFieldTTF* field : m_fields) {
        // Field positions are in the parent's coordinates, so the touch is converted to those and
        // not to the field's own.
        const KTPoint at = field->getParent()->convertTouchToNodeSpace(touch);
        const KTRect box(field->getPositionX() - 260, field->getPositionY() - 40, 520, 80);
        if (box.containsPoint(at)) {
            field->attachToIME();
            showStatus();
            return true;
        }
    }
    // No box was hit, so whichever field has the keyboard gives it up.
    for (KTTextFieldTTF* field : m_fields) field->detachFromIME();
    showStatus();
    return true;
}

bool DevTextFieldLayer::onFieldDetach(KTTextFieldTTF*) {
    // The line is refreshed by a timer and not here, so that the owner and the counts are read
    // after the field has dealt with the change.
    scheduleOnce(schedule_selector(DevTextFieldLayer::showStatusLater), 0.0f);
    return false;
}

bool DevTextFieldLayer::onFieldInsertText(KTTextFieldTTF*, const char*, int) {
    scheduleOnce(schedule_selector(DevTextFieldLayer::showStatusLater), 0.0f);
    return false;
}

void DevTextFieldLayer::showStatus() {
    if (!m_status) return;
    std::string text = "typing into: ";
    KTIMEDelegate* owner = KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner();
    // With no owner, or one that is not a field of this screen, the word is "nothing".
    text += owner == m_fields[0] ? "name" : owner == m_fields[1] ? "password" : "nothing";
    char counts[64];
    std::snprintf(counts, sizeof counts, "  (%d and %d characters)", m_fields[0]->getCharCount(),
                  m_fields[1]->getCharCount());
    text += counts;
    m_status->setString(text.c_str());
}

void DevTextFieldLayer::showStatusLater(float) { showStatus(); }

// ---- controls ----

namespace {
constexpr float kWidgetRowHeight = 64.0f;
constexpr int kStartRows = 30;
constexpr int kRowLabelTag = 1;
}  // namespace

void DevControlsLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevControlsLayer::init() {
    if (!initWithColor(KTColor4B{26, 28, 36, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    const float top = win.height - 60;
    addCaption(this, "control buttons: normal, highlighted, disabled", KTPoint(win.width / 2, top));

    const char* titles[3] = {"Normal", "Pressed", "Disabled"};
    for (int i = 0; i < 3; ++i) {
        KTControlButton* button = makeButton(titles[i], KTColor3B{70, 120, 200});
        if (!button) continue;
        button->setTitleColorForState(KTColor3B{255, 240, 120}, kControlStateHighlighted);
        button->setTitleColorForState(KTColor3B{150, 150, 150}, kControlStateDisabled);
        // The second button is put into its state by code, so that the highlighted title colour
        // can be seen without a touch. Only the first button zooms when pressed.
        if (i == 1) button->setHighlighted(true);
        if (i == 2) button->setEnabled(false);
        button->setZoomOnTouchDown(i == 0);
        button->setPosition(KTPoint(win.width * (i + 1) / 4, top - 70));
        button->addTargetForEvents(this, cccontrol_selector(DevControlsLayer::onTapped), kControlEventTouchUpInside);
        addChild(button);
    }

    // A button whose preferred width is tweened back and forth.
    KTLabelTTF* label = KTLabelTTF::createWithString("Play On", kWidgetFont, 30);
    KTScale9Sprite* background = buttonGround();
    if (label && background) {
        background->setColor(KTColor3B{60, 170, 90});
        if (_KTControlButton* tweened = _KTControlButton::create(label, background)) {
            tweened->setPreferredSize(KTSize(200, 70));
            tweened->setPosition(KTPoint(win.width / 2, top - 170));
            // The widths start and end at 200, the width set above, so the loop repeats without a
            // jump. The name is the key the tween hands to the button, so it has to match the one
            // the button answers to.
            KTActionInterval* widen = KTActionTween::create(1.2f, "m_preferredSize", 200, 420);
            KTActionInterval* narrow = KTActionTween::create(1.2f, "m_preferredSize", 420, 200);
            tweened->runAction(KTRepeatForever::create(KTSequence::createWithTwoActions(widen, narrow)));
            tweened->addTargetForEvents(this, cccontrol_selector(DevControlsLayer::onTapped),
                                        kControlEventTouchUpInside);
            addChild(tweened);
        }
    }

    // A list with insert and remove buttons.
    for (int i = 0; i < kStartRows; ++i) m_rows.push_back(++m_nextRow);
    // The rows and the row width are ready before the table is made, because it asks this layer
    // for both when it loads.
    m_rowWidth = win.width - 80;
    const float listTop = top - 320;
    KTControlButton* insert = makeButton("Insert row 3", KTColor3B{90, 90, 160}, 26);
    KTControlButton* remove = makeButton("Remove row 3", KTColor3B{160, 80, 80}, 26);
    if (insert && remove) {
        insert->setPosition(KTPoint(win.width / 3, top - 260));
        remove->setPosition(KTPoint(win.width * 2 / 3, top - 260));
        insert->addTargetForEvents(this, cccontrol_selector(DevControlsLayer::onInsert), kControlEventTouchUpInside);
        remove->addTargetForEvents(this, cccontrol_selector(DevControlsLayer::onRemove), kControlEventTouchUpInside);
        addChild(insert);
        addChild(remove);
    }
    // From y = 40 a height of listTop - 40 ends exactly at listTop: in a window 1136 high listTop
    // is 756 and the view is 716 high.
    m_table = KTTableViewExt::create(this, KTSize(m_rowWidth, listTop - 40));
    if (!m_table) return false;
    m_table->setTableDelegate(this);
    m_table->setPosition(KTPoint(40, 40));
    m_table->reloadData();
    addChild(m_table);
    return true;
}

KTSize DevControlsLayer::getCellSize(KTTableView*) { return KTSize(m_rowWidth, kWidgetRowHeight); }

unsigned DevControlsLayer::getCellCount(KTTableView*) { return static_cast<unsigned>(m_rows.size()); }

KTTableViewCell* DevControlsLayer::getCellAtIndex(KTTableView* table, unsigned index) {
    KTTableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = KTTableViewCell::create();
        if (!cell) return nullptr;
        cell->setContentSize(KTSize(m_rowWidth, kWidgetRowHeight));
        cell->addChild(rectNode(KTRect(0, 2, m_rowWidth, kWidgetRowHeight - 4), rgba(220, 222, 230), 1, rgba(150, 150, 170)));
        if (KTLabelTTF* label = KTLabelTTF::createWithString("", kWidgetFont, 30)) {
            label->setAnchorPoint(KTPoint(0, 0.5f));
            label->setPosition(KTPoint(20, kWidgetRowHeight / 2));
            label->setColor(KTColor3B{30, 30, 40});
            cell->addChildAtZWithTag(label, 1, kRowLabelTag);
        }
    }
    char text[48];
    // An index past the end of the data shows as item 0 and does not read outside m_rows.
    std::snprintf(text, sizeof text, "Item %d", index < m_rows.size() ? m_rows[index] : 0);
    if (auto* label = dynamic_cast<KTLabelTTF*>(cell->getChildByTag(kRowLabelTag))) label->setString(text);
    cell->setIdx(index);
    return cell;
}

// The row is logged from 0, as the table counts, while the item is the number shown on the cell.
void DevControlsLayer::onCellTouched(KTTableView*, KTTableViewCell* cell) {
    KTLOG("controls screen: row %u (item %d) tapped", cell->getIdx(),
          cell->getIdx() < m_rows.size() ? m_rows[cell->getIdx()] : 0);
}

void DevControlsLayer::onInsert(KTObject*, uint32_t) {
    // The button's "row 3" is index 2; a list shorter than that would take the new row at its end.
    const unsigned at = std::min<unsigned>(2, static_cast<unsigned>(m_rows.size()));
    // The data grows first, because the table learns the number of rows from getCellCount(). If
    // the table reports failure, a full reload brings it back in step. The counter only goes up,
    // so the number of a removed row does not return.
    m_rows.insert(m_rows.begin() + at, ++m_nextRow);
    if (!m_table->insertCellAtIndex(static_cast<int>(at), true, true)) m_table->reloadData();
}

void DevControlsLayer::onRemove(KTObject*, uint32_t) {
    // Index 2 exists only from three rows up, so the button stops working once two rows are left.
    if (m_rows.size() <= 2) return;
    m_rows.erase(m_rows.begin() + 2);
    if (!m_table->removeCellAtIndex(2, true, true)) m_table->reloadData();
}

void DevControlsLayer::onTapped(KTObject* sender, uint32_t) {
    auto* button = static_cast<KTControlButton*>(sender);
    KTLOG("controls screen: \"%s\" tapped",
          button->getCurrentTitle() ? button->getCurrentTitle()->getCString() : "");
}
