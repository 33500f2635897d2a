/*
 * Shows a button made of a title label and a stretchable background, either of which can differ by
 * control state. Four dictionaries hold titles, title colours, labels and backgrounds by state,
 * and a state without an entry borrows the normal one. Setters store into these tables, and
 * needsLayout picks the entries for the present state, sizes the background, resizes the button
 * around both and reveals them. Touches drive the pushed and highlighted flags, which select the
 * state, start the zoom and decide which control event is sent. Layout does nothing until the
 * common initialiser has passed its base init.
 */
#include "extensions/KTControlButton.h"

#include <algorithm>

#include "actions/KTActionInterval.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "extensions/KTScale9Sprite.h"
#include "scene/KTRGBAProtocol.h"
#include "text/KTLabelBMFont.h"
#include "text/KTLabelProtocol.h"
#include "text/KTLabelTTF.h"

namespace kite::extension {

namespace {

// Both scales used by the zoom, this one and 1.0, are absolute, so while zooming is on a press
// replaces any scale set on the button.
constexpr float kZoomSeconds = 0.05f;
constexpr float kZoomScale = 1.1f;

// Retains `value` into `slot`, releasing what was there; nothing when it is the same object.
template <typename T>
void retainInto(T*& slot, T* value) {
    if (slot == value) return;
    // Retain first: releasing the old object could drop the last reference to the new one.
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

// The smallest rectangle covering both. Boxes (10, 5, 40, 20) and (0, 0, 60, 30) give (0, 0, 60,
// 30).
KTRect rectUnion(const KTRect& a, const KTRect& b) {
    const float minX = std::min(a.getMinX(), b.getMinX());
    const float minY = std::min(a.getMinY(), b.getMinY());
    const float maxX = std::max(a.getMaxX(), b.getMaxX());
    const float maxY = std::max(a.getMaxY(), b.getMaxY());
    return KTRect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace

// The state tables hold objects, so a plain colour has to be wrapped to be stored in one.
KTColor3bObject* KTColor3bObject::create(const KTColor3B& color) {
    auto* object = new KTColor3bObject(color);
    object->autorelease();
    return object;
}

KTControlButton::KTControlButton() = default;

KTControlButton::~KTControlButton() {
    // Each of these members took its own reference through retainInto and gives back exactly that
    // one. Labels and backgrounds are also held by their tables.
    KT_SAFE_RELEASE(m_currentTitle);
    KT_SAFE_RELEASE(m_titleLabel);
    KT_SAFE_RELEASE(m_backgroundSprite);
    KT_SAFE_RELEASE(m_titleTable);
    KT_SAFE_RELEASE(m_titleColorTable);
    KT_SAFE_RELEASE(m_titleLabelTable);
    KT_SAFE_RELEASE(m_backgroundSpriteTable);
}

// Returns null when the background is null or the label lacks the text or the colour protocol.
KTControlButton* KTControlButton::create(KTNode* label, KTScale9Sprite* background) {
    auto* button = new KTControlButton();
    if (!button->initWithLabelAndBackground(label, background)) {
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

// An empty label and background are passed because the shared initialiser refuses null ones.
bool KTControlButton::init() {
    return initWithLabelAndBackground(KTLabelTTF::createWithString("", "Helvetica", 12),
                                      KTScale9Sprite::createEmpty());
}

bool KTControlButton::initWithTitleFontAndSize(const char* title, const char* fontName, float fontSize) {
    return initWithLabelAndBackground(KTLabelTTF::createWithString(title ? title : "", fontName, fontSize),
                                      KTScale9Sprite::createEmpty());
}

bool KTControlButton::initWithBackground(KTScale9Sprite* background) {
    return initWithLabelAndBackground(KTLabelTTF::createWithString("", "Arial", 30), background);
}

bool KTControlButton::initWithLabelAndBackground(KTNode* label, KTScale9Sprite* background) {
    // A dynamic_cast of null gives null, so the check below also rejects a null label, before
    // anything in the button has changed.
    auto* text = dynamic_cast<KTLabelProtocol*>(label);
    auto* colour = dynamic_cast<KTRGBAProtocol*>(label);
    if (!text || !colour || !background) return false;
    if (!KTControl::init()) return false;

    // From here needsLayout does its work. The first layouts below find empty tables, which is why
    // it accepts a missing title, label or background.
    m_parentInited = true;
    setTitleTable(KTDictionary::create());
    setTitleColorTable(KTDictionary::create());
    setTitleLabelTable(KTDictionary::create());
    setBackgroundSpriteTable(KTDictionary::create());

    setTouchEnabled(true);
    m_pushed = false;
    m_zoomOnTouchDown = true;
    KT_SAFE_RELEASE_NULL(m_currentTitle);
    setAdjustBackgroundImage(true);
    m_preferredSize = KTSize(0, 0);
    setAnchorIgnoredForPosition(false);
    setAnchorPoint(KTPoint(0.5f, 0.5f));

    setTitleLabel(label);
    setBackgroundSprite(background);

    // On a first init the background table is still empty, so the background passed in keeps its
    // own colour and opacity.
    setColor(KTColor3B{255, 255, 255});
    setOpacity(255);
    setOpacityModifyRGB(true);

    // Title and colour must be stored before the label. Each call lays out, and a layout writes
    // the stored title and colour into the label: with the label stored first, its text would be
    // blanked and its colour turned white before being read here. Until their own entries exist,
    // these layouts also let go of the label and background set above, so the caller or the
    // autorelease pool must still hold them.
    setTitleForState(KTString::create(text->getString()), kControlStateNormal);
    setTitleColorForState(colour->getColor(), kControlStateNormal);
    setTitleLabelForState(label, kControlStateNormal);
    setBackgroundSpriteForState(background, kControlStateNormal);

    setLabelAnchorPoint(KTPoint(0.5f, 0.5f));
    needsLayout();
    return true;
}

void KTControlButton::setTitleLabel(KTNode* label) { retainInto(m_titleLabel, label); }

void KTControlButton::setBackgroundSprite(KTScale9Sprite* sprite) { retainInto(m_backgroundSprite, sprite); }

void KTControlButton::setTitleTable(KTDictionary* table) { retainInto(m_titleTable, table); }
void KTControlButton::setTitleColorTable(KTDictionary* table) { retainInto(m_titleColorTable, table); }
void KTControlButton::setTitleLabelTable(KTDictionary* table) { retainInto(m_titleLabelTable, table); }
void KTControlButton::setBackgroundSpriteTable(KTDictionary* table) { retainInto(m_backgroundSpriteTable, table); }

void KTControlButton::setPreferredSize(const KTSize& size) {
    // Only 0 x 0 returns to fitting the title. A size of 0 x 50 counts as fixed, and needsLayout
    // takes the width from the title if the sprite reports 0 for it.
    if (size.width == 0 && size.height == 0) {
        m_adjustBackgroundImage = true;
    } else {
        // The flag is written directly because setAdjustBackgroundImage would lay out before the
        // sprites have the new size.
        m_adjustBackgroundImage = false;
        KTDictElement* element = nullptr;
        // Backgrounds of every state are resized, not just the visible one, so the size holds when
        // the state changes.
        KT_DICT_FOREACH(m_backgroundSpriteTable, element) {
            static_cast<KTScale9Sprite*>(element->getObject())->setPreferredSize(size);
        }
    }
    m_preferredSize = size;
    needsLayout();
}

void KTControlButton::setLabelAnchorPoint(const KTPoint& anchor) {
    m_labelAnchorPoint = anchor;
    if (m_titleLabel) m_titleLabel->setAnchorPoint(anchor);
}

void KTControlButton::setAdjustBackgroundImage(bool adjust) {
    m_adjustBackgroundImage = adjust;
    needsLayout();
}

void KTControlButton::setMargins(int marginH, int marginV) {
    m_marginH = marginH;
    m_marginV = marginV;
    needsLayout();
}

// With a title stored only for normal (1), asking for highlighted (2) returns the normal title.
// The result is null when neither entry exists.
KTObject* KTControlButton::entryForState(KTDictionary* table, ControlState state) const {
    if (!table) return nullptr;
    KTObject* entry = table->objectForKey(static_cast<intptr_t>(state));
    return entry ? entry : table->objectForKey(static_cast<intptr_t>(kControlStateNormal));
}

// Without a table this gives an empty string, but with one it can return null, so callers check.
KTString* KTControlButton::getTitleForState(ControlState state) {
    if (!m_titleTable) return KTString::create("");
    return static_cast<KTString*>(entryForState(m_titleTable, state));
}

void KTControlButton::setTitleForState(KTString* title, ControlState state) {
    if (!m_titleTable) return;
    if (title) title->retain();  // may be the entry being replaced
    m_titleTable->removeObjectForKey(static_cast<intptr_t>(state));
    if (title) {
        m_titleTable->setObject(title, static_cast<intptr_t>(state));
        title->release();
    }
    // Only a change to the present state's entry needs a layout now; entries for other states are
    // read when a later layout asks for them.
    if (getState() == state) needsLayout();
}

KTColor3B KTControlButton::getTitleColorForState(ControlState state) {
    auto* colour = static_cast<KTColor3bObject*>(entryForState(m_titleColorTable, state));
    // White stands in when neither the state nor normal has a colour.
    return colour ? colour->value : KTColor3B{255, 255, 255};
}

void KTControlButton::setTitleColorForState(const KTColor3B& color, ControlState state) {
    if (!m_titleColorTable) return;
    m_titleColorTable->removeObjectForKey(static_cast<intptr_t>(state));
    m_titleColorTable->setObject(KTColor3bObject::create(color), static_cast<intptr_t>(state));
    if (getState() == state) needsLayout();
}

KTNode* KTControlButton::getTitleLabelForState(ControlState state) {
    return static_cast<KTNode*>(entryForState(m_titleLabelTable, state));
}

void KTControlButton::setTitleLabelForState(KTNode* label, ControlState state) {
    if (!m_titleLabelTable) return;
    // Looked up directly and not through entryForState: for a state without its own label, the
    // fallback would return the normal label and the code below would detach it.
    auto* old = static_cast<KTNode*>(m_titleLabelTable->objectForKey(static_cast<intptr_t>(state)));
    if (old == label) return;  // already this state's label
    if (old) {
        removeChildWithCleanup(old, true);
        m_titleLabelTable->removeObjectForKey(static_cast<intptr_t>(state));
    }
    if (label) {
        m_titleLabelTable->setObject(label, static_cast<intptr_t>(state));
        // Labels of all states are children at once, so each stays hidden until needsLayout
        // selects it. Depth 1 draws it above the backgrounds.
        label->setVisible(false);
        label->setAnchorPoint(KTPoint(0.5f, 0.5f));
        addChildAtZ(label, 1);
    }
    if (getState() == state) needsLayout();
}

void KTControlButton::setTitleFontNameForState(const char* fontName, ControlState state) {
    KTString* title = getTitleForState(state);
    // The new label starts at size 12, so a font size chosen earlier is lost: set the font name
    // first, then the size.
    setTitleLabelForState(KTLabelTTF::createWithString(title ? title->getCString() : "", fontName, 12), state);
}

const char* KTControlButton::getTitleFontNameForState(ControlState state) {
    auto* label = dynamic_cast<KTLabelTTF*>(getTitleLabelForState(state));
    return label ? label->getFontName() : "";
}

void KTControlButton::setTitleFontSizeForState(ControlState state, float size) {
    // A state without its own label resolves to the normal one, so the size then changes for
    // normal too. Labels that are not KTLabelTTF are left alone.
    if (auto* label = dynamic_cast<KTLabelTTF*>(getTitleLabelForState(state))) label->setFontSize(size);
}

float KTControlButton::getTitleFontSizeForState(ControlState state) {
    auto* label = dynamic_cast<KTLabelTTF*>(getTitleLabelForState(state));
    return label ? label->getFontSize() : 0.0f;
}

void KTControlButton::setTitleBMFontForState(const char* fntFile, ControlState state) {
    KTString* title = getTitleForState(state);
    KTLabelBMFont* label = KTLabelBMFont::createWithString(title ? title->getCString() : "", fntFile);
    // If the font cannot be loaded the present label stays, since passing null on would remove it.
    if (label) setTitleLabelForState(label, state);
}

const char* KTControlButton::getTitleBMFontForState(ControlState state) {
    auto* label = dynamic_cast<KTLabelBMFont*>(getTitleLabelForState(state));
    return label ? label->getFntFile() : "";
}

KTScale9Sprite* KTControlButton::getBackgroundSpriteForState(ControlState state) {
    return static_cast<KTScale9Sprite*>(entryForState(m_backgroundSpriteTable, state));
}

void KTControlButton::setBackgroundSpriteForState(KTScale9Sprite* sprite, ControlState state) {
    if (!m_backgroundSpriteTable) return;
    // An exact lookup, as for labels, so that replacing a missing entry never detaches the normal
    // background.
    auto* old = static_cast<KTScale9Sprite*>(m_backgroundSpriteTable->objectForKey(static_cast<intptr_t>(state)));
    if (old == sprite) return;  // already this state's background
    if (old) {
        removeChildWithCleanup(old, true);
        m_backgroundSpriteTable->removeObjectForKey(static_cast<intptr_t>(state));
    }
    if (sprite) {
        m_backgroundSpriteTable->setObject(sprite, static_cast<intptr_t>(state));
        sprite->setVisible(false);
        sprite->setAnchorPoint(KTPoint(0.5f, 0.5f));
        addChild(sprite);
        // setPreferredSize reaches only the sprites in the table at that time, so one added later
        // picks up the stored size here.
        if (m_preferredSize.width != 0 || m_preferredSize.height != 0) {
            // Twice, so the sprite lays out even when it already had the size.
            sprite->setPreferredSize(KTSize(m_preferredSize.width + 1, m_preferredSize.height + 1));
            sprite->setPreferredSize(m_preferredSize);
        }
    }
    if (getState() == state) needsLayout();
}

void KTControlButton::setBackgroundSpriteFrameForState(KTSpriteFrame* frame, ControlState state) {
    // When no sprite can be made from the frame, the state keeps its present background.
    if (KTScale9Sprite* sprite = KTScale9Sprite::createWithSpriteFrame(frame)) setBackgroundSpriteForState(sprite, state);
}

// Disabling does not end a press in progress. The next touch event drops the highlight, and the
// end of the touch sends cancel in place of a touch up.
void KTControlButton::setEnabled(bool enabled) {
    KTControl::setEnabled(enabled);
    needsLayout();
}

void KTControlButton::setSelected(bool selected) {
    KTControl::setSelected(selected);
    needsLayout();
}

void KTControlButton::setHighlighted(bool highlighted) {
    // A button disabled while pressed stays disabled when the press ends.
    m_state = !m_enabled ? kControlStateDisabled : highlighted ? kControlStateHighlighted : kControlStateNormal;
    // The state is set before this call because the base method lays out, and the layout chooses
    // its entries by state.
    KTControl::setHighlighted(highlighted);
    // A quick press and release would otherwise leave two zooms pulling the scale in different
    // directions.
    stopActionByTag(kZoomActionTag);
    needsLayout();
    if (m_zoomOnTouchDown) {
        // Any other combination, such as a highlighted but selected button, heads back to 1.0.
        const float scale = (isHighlighted() && isEnabled() && !isSelected()) ? kZoomScale : 1.0f;
        KTAction* zoom = KTScaleTo::create(kZoomSeconds, scale);
        // The tag is how the next highlight change, and endPress, find this action to stop it.
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
}

// Works in two passes: the parts for the state are chosen and the background sized, then the
// button takes the size of both together and the parts are centred again in it.
void KTControlButton::needsLayout() {
    if (!m_parentInited) return;
    // Hide the outgoing pair while the members still point to it; after the swap below, the old
    // state's nodes would stay visible.
    if (m_titleLabel) m_titleLabel->setVisible(false);
    if (m_backgroundSprite) m_backgroundSprite->setVisible(false);
    setLabelAnchorPoint(m_labelAnchorPoint);

    const ControlState state = getState();
    // The button holds its own reference, so the current title outlives a replacement of its table
    // entry.
    retainInto(m_currentTitle, getTitleForState(state));
    m_currentTitleColor = getTitleColorForState(state);
    setTitleLabel(getTitleLabelForState(state));
    const KTPoint centre(m_contentSize.width / 2, m_contentSize.height / 2);
    if (m_titleLabel) {
        if (auto* text = dynamic_cast<KTLabelProtocol*>(m_titleLabel)) {
            text->setString(m_currentTitle ? m_currentTitle->getCString() : "");
        }
        if (auto* colour = dynamic_cast<KTRGBAProtocol*>(m_titleLabel)) colour->setColor(m_currentTitleColor);
        m_titleLabel->setPosition(centre);
    }
    setBackgroundSprite(getBackgroundSpriteForState(state));
    if (m_backgroundSprite) m_backgroundSprite->setPosition(centre);

    const KTSize titleSize = m_titleLabel ? m_titleLabel->getBoundingBox().size : KTSize(0, 0);
    if (m_backgroundSprite) {
        if (m_adjustBackgroundImage) {
            // A title of 80 x 20 with margins 10 and 5 gives a background of 100 x 30.
            m_backgroundSprite->setContentSize(
                KTSize(titleSize.width + 2.0f * m_marginH, titleSize.height + 2.0f * m_marginV));
        } else {
            KTSize preferred = m_backgroundSprite->getPreferredSize();
            // Only the missing dimension comes from the title: a preferred 120 x 0 with an 80 x 20
            // title becomes 120 x 20.
            if (preferred.width <= 0) preferred.width = titleSize.width;
            if (preferred.height <= 0) preferred.height = titleSize.height;
            m_backgroundSprite->setContentSize(preferred);
        }
    }

    // Measured only now, because the background has just been resized.
    const KTRect labelBox = m_titleLabel ? m_titleLabel->getBoundingBox() : KTRect();
    const KTRect backgroundBox = m_backgroundSprite ? m_backgroundSprite->getBoundingBox() : KTRect();
    // With both parts centred, an 80 x 20 label on a 60 x 40 background makes the button 80 x 40.
    setContentSize(rectUnion(labelBox, backgroundBox).size);

    // The earlier centre came from the old content size. Growing from 0 x 0 to 100 x 30 moves it
    // from (0, 0) to (50, 15).
    const KTPoint newCentre(m_contentSize.width / 2, m_contentSize.height / 2);
    if (m_titleLabel) {
        m_titleLabel->setPosition(newCentre);
        m_titleLabel->setVisible(true);
    }
    if (m_backgroundSprite) {
        m_backgroundSprite->setPosition(newCentre);
        m_backgroundSprite->setVisible(true);
    }
}

bool KTControlButton::onTouchBegan(KTTouch* touch, KTEvent* /*event*/) {
    // Returning false leaves the touch unclaimed. Ancestors are checked too, as a button under a
    // hidden parent still reports itself visible.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents()) return false;
    m_pushed = true;
    // Flags and highlight change before the event goes out, so a touch-down handler already sees
    // the pressed state.
    setHighlighted(true);
    sendActionsForEvents(kControlEventTouchDown);
    return true;
}

void KTControlButton::onTouchMoved(KTTouch* touch, KTEvent* /*event*/) {
    // A button disabled, selected or taken off the scene during the touch loses its highlight and
    // sends no more drag events.
    if (!isEnabled() || !m_pushed || isSelected()) {
        if (isHighlighted()) setHighlighted(false);
        return;
    }
    const bool inside = isTouchInside(touch);
    // The highlight doubles as the memory of whether the last position was inside. Comparing it
    // with the new position separates entering and leaving from staying inside or outside.
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForEvents(kControlEventTouchDragEnter);
    } else if (inside) {
        sendActionsForEvents(kControlEventTouchDragInside);
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForEvents(kControlEventTouchDragExit);
    } else {
        sendActionsForEvents(kControlEventTouchDragOutside);
    }
}

void KTControlButton::onTouchEnded(KTTouch* touch, KTEvent* /*event*/) {
    // The press is cleared before any event is sent, so a handler that disables or removes the
    // button finds no press left to end.
    m_pushed = false;
    setHighlighted(false);
    if (!isEnabled()) {
        // Disabled during the touch: the press is void.
        sendActionsForEvents(kControlEventTouchCancel);
        return;
    }
    sendActionsForEvents(isTouchInside(touch) ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void KTControlButton::onTouchCancelled(KTTouch* /*touch*/, KTEvent* /*event*/) {
    m_pushed = false;
    setHighlighted(false);
    // Cancel is sent wherever the finger was, and no touch up follows, so a handler for touch up
    // inside does not run.
    sendActionsForEvents(kControlEventTouchCancel);
}

// Ends a press silently: no control event is sent and the scale returns at once, without
// animation.
void KTControlButton::endPress() {
    // With no press and no zoom under way, return early so that a scale set by the owner is not
    // reset.
    if (!m_pushed && !isHighlighted() && getActionByTag(kZoomActionTag) == nullptr) return;
    m_pushed = false;
    // The fields are written directly because setHighlighted would start another zoom action.
    m_highlighted = false;
    m_state = m_enabled ? kControlStateNormal : kControlStateDisabled;
    stopActionByTag(kZoomActionTag);
    if (m_zoomOnTouchDown) setScale(1.0f);
    needsLayout();
}

void KTControlButton::onExit() {
    // Without this, a button removed while held could return to the scene still highlighted and
    // enlarged.
    endPress();
    KTControl::onExit();
}

void KTControlButton::setOpacity(uint8_t opacity) {
    KTControl::setOpacity(opacity);
    KTDictElement* element = nullptr;
    // Applied to the backgrounds of all states, so the opacity does not jump when the state
    // changes.
    KT_DICT_FOREACH(m_backgroundSpriteTable, element) {
        static_cast<KTScale9Sprite*>(element->getObject())->setOpacity(opacity);
    }
}

// Tints the backgrounds of every state. The title's colour comes from the title colour table at
// each layout, so change that with setTitleColorForState.
void KTControlButton::setColor(const KTColor3B& color) {
    KTControl::setColor(color);
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_backgroundSpriteTable, element) {
        static_cast<KTScale9Sprite*>(element->getObject())->setColor(color);
    }
}

}  // namespace kite::extension

// Builds the derived type, which the inherited create would not do; the failure and ownership
// rules are the same.
_KTControlButton* _KTControlButton::create(kite::KTNode* label, kite::extension::KTScale9Sprite* background) {
    auto* button = new _KTControlButton();
    if (!button->initWithLabelAndBackground(label, background)) {
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

// The height is kept: 200 applied to 120 x 40 gives 200 x 40. If the height is 0, a width of 0
// returns to fitting the title.
void _KTControlButton::setPreferredWidth(float width) {
    setPreferredSize(kite::KTSize(width, getPreferredSize().height));
}

// The key is ignored, so any tween run on this button drives its preferred width, with a fresh
// layout at every step.
void _KTControlButton::updateTweenValue(float value, const char* /*key*/) { setPreferredWidth(value); }
