/*
 * Shows one slider on two white rows and keeps its value in the user defaults. init() builds the
 * frame first, then the rows, the slider with the stored value, and the texts. Each move of the
 * slider reaches onSliderValueChanged(), which stores the value at once and sets m_changed;
 * close() uses that flag to decide whether to flush. The back button runs onBack(), which leaves
 * the screen and then reports the stored value.
 */
#include "game/screens/TileMovement.h"

#include <cstdio>

#include "extensions/KTButton.h"
#include "extensions/KTScale9Sprite.h"
#include "game/services/MobClickCpp.h"
#include "game/ui/ScreenKit.h"
#include "platform/KTUserDefault.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
const char kKey[] = "tiles_movement";
const KTColor3B kProgressTint{22, 162, 252};

KTScale9Sprite* bar(const KTColor3B& colour) {
    KTScale9Sprite* sprite = KTScale9Sprite::create("slider_bar.png");
    if (!sprite) return nullptr;
    // The stretched part is one unit wide and the full 6 high, so the bar grows to 300 in length
    // while its left end keeps its shape.
    sprite->setCapInsets(KTRect(3, 0, 1, 6));
    sprite->setPreferredSize(KTSize(300, 6));
    sprite->setColor(colour);
    return sprite;
}

KTUserDefault* movementStore() { return KTUserDefault::sharedUserDefault(); }
}  // namespace

TileMovement* TileMovement::create() {
    auto* screen = new TileMovement();
    if (!screen->init()) {
        screen->KTObject::release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

bool TileMovement::init() {
    if (!KTLayer::init() || !buildFrame("Tiles Movement", menu_selector(TileMovement::onBack))) return false;
    m_back->setColor(kProgressTint);
    const KTSize size = getContentSize();
    const float w = size.width, h = size.height;
    // The title bar takes 100 units and the gap 30. On a screen 1136 high the rows start at 1006
    // and 918, and the second ends at 830.
    const float firstTop = h - 130, secondTop = firstTop - kRowHeight, secondBottom = secondTop - kRowHeight;

    // Two white rows, 30 units below the title bar, and their grey lines.
    for (float top : {firstTop, secondTop}) {
        KTSprite* row = block(KTSize(w, kRowHeight), KTColor3B{255, 255, 255});
        if (!row) return false;
        row->setAnchorPoint(KTPoint(0, 1));
        row->setPosition(KTPoint(0, top));
        addChildAtZ(row, 0);
    }
    // The line between the rows starts 40 units in and is 40 shorter, so it still ends at the
    // right edge.
    const struct {
        float x, y;
    } lines[] = {{0, firstTop}, {40, secondTop}, {0, secondBottom}};
    for (const auto& at : lines) {
        KTSprite* grey = line(w - at.x);
        if (!grey) return false;
        grey->setPosition(KTPoint(at.x, at.y));
        addChildAtZ(grey, 1);
    }

    KTScale9Sprite* progress = bar(kProgressTint);
    KTScale9Sprite* track = bar(KTColor3B{201, 201, 201});
    KTScale9Sprite* thumb = KTScale9Sprite::create("slider_thumb.png");
    m_slider = KTSlider::create(thumb, progress, track);
    if (!m_slider) return false;
    const KTPoint sliderAt(w / 2 + 20, firstTop - kRowHeight / 2);
    m_slider->setPosition(sliderAt);
    m_slider->setMargin(28);
    m_slider->setDelegate(this);
    addChildAtZ(m_slider, 2);

    const KTColor3B ink{64, 64, 64};
    KTLabelTTF* faster = ScreenKit::label(ScreenKit::localized("Faster"), nullptr, 30, ink);
    KTLabelTTF* smoother = ScreenKit::label(ScreenKit::localized("Smoother"), nullptr, 30, ink);
    if (!faster || !smoother) return false;
    ScreenKit::fitLabel(faster, 130);
    ScreenKit::fitLabel(smoother, 130);
    // 150 is half the length of the bar; 85 and 70 are the distances of the labels from its ends.
    faster->setPosition(KTPoint(sliderAt.x - 150 - 85, sliderAt.y));
    smoother->setPosition(KTPoint(sliderAt.x + 150 + 70, sliderAt.y));
    addChildAtZ(faster, 2);
    addChildAtZ(smoother, 2);

    // The slider shows the stored value; what it reports while being set up is not a change.
    m_building = true;
    // The delegate is already set, so without m_building a stored 1.5, shown as 1, could be
    // overwritten just by opening the screen.
    m_slider->setValue(movementStore()->getFloatForKey(kKey, kDefault));
    m_building = false;
    // The labels were placed from sliderAt, so this moves the slider alone.
    m_slider->setPositionX(sliderAt.x - 10);

    KTLabelTTF* advice =
        ScreenKit::label(ScreenKit::localized("Smoothest is strongly recommended."), nullptr, 32, KTColor3B{0, 0, 0});
    if (!advice) return false;
    ScreenKit::fitLabel(advice, w - 40);
    advice->setPosition(KTPoint(w / 2, secondTop - kRowHeight / 2));
    addChildAtZ(advice, 2);

    const float s = ScreenKit::displayScale();
    const std::string note = ScreenKit::localized("This option only affects tiles in Classic, Zen and Relay mode.");
    // Drawn at the display scale and shrunk back by it, so the text is made at screen resolution.
    // With s = 2 and w = 640 the font is 58 and the box 1200 wide, shown as 29 and 600.
    KTLabelTTF* hint = KTLabelTTF::createWithStringInBox(note.c_str(), nullptr, 29 * s, KTSize(w * s - 80, 0), 0);
    if (!hint) return false;
    hint->setScale(1 / s);
    hint->setColor(KTColor3B{128, 128, 128});
    hint->setAnchorPoint(KTPoint(0.5f, 1));
    hint->setPosition(KTPoint(w / 2, secondBottom - 30));
    addChildAtZ(hint, 2);
    return true;
}

void TileMovement::onSliderValueChanged(KTSlider*, float value) {
    if (m_building) return;
    // An equal value is neither written nor counted as a change. Once set, m_changed stays set,
    // even if the slider returns to where it began.
    if (value == movementStore()->getFloatForKey(kKey, kDefault)) return;
    movementStore()->setFloatForKey(kKey, value);
    m_changed = true;
}

void TileMovement::onBack(KTObject* sender) {
    // Stops here so that a tap during a slide or while closing sends no event.
    if (isSliding() || isClosing()) return;
    leaveBy(sender);
    char label[32];
    std::snprintf(label, sizeof label, "%.2f", movementStore()->getFloatForKey(kKey, kDefault));
    MobClickCpp::event("moves_set", label);
}

void TileMovement::close() {
    if (isClosing()) return;
    // A drag can store many values, so the flush waits until the screen closes.
    if (m_changed) movementStore()->flush();
    SubScreen::close();
}
