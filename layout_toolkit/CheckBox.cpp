/*
 * Keeps five sprites in m_images, indexed by the Image enum, and shows or hides them according to
 * the press state and m_isSelected. The sprites come from initRenderer, which has to run before
 * images are loaded, fitted or flipped, or the selection is changed. The public load methods meet
 * in loadImage, which fits the sprite and restores its looks. A finished touch goes through
 * setSelectedState first and to the check-box listener after that.
 */
#include "layout_toolkit/CheckBox.h"

#include "layout_toolkit/WidgetImages.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"

namespace kite::ui {

CheckBox::CheckBox() = default;

bool CheckBox::init() {
    if (!Widget::init()) return false;
    // m_isSelected starts out true, so this call gets past the early return in setSelectedState
    // and hides the cross. It touches the cross sprite, so the slots must be filled by the time
    // Widget::init returns.
    setSelectedState(false);
    setTouchEnabled(true);
    return true;
}

void CheckBox::initRenderer() {
    for (ImageState& image : m_images) {
        image.renderer = KTSprite::create();
        addRenderer(image.renderer, -1);
    }
}

// ---- images ----

void CheckBox::loadTextureBackGround(const char* name, int type) { loadImage(kBackGround, name, type); }
void CheckBox::loadTextureBackGroundSelected(const char* name, int type) { loadImage(kBackGroundSelected, name, type); }
void CheckBox::loadTextureFrontCross(const char* name, int type) { loadImage(kFrontCross, name, type); }
void CheckBox::loadTextureBackGroundDisabled(const char* name, int type) { loadImage(kBackGroundDisabled, name, type); }
void CheckBox::loadTextureFrontCrossDisabled(const char* name, int type) { loadImage(kFrontCrossDisabled, name, type); }

void CheckBox::loadTextures(const char* backGround, const char* backGroundSelected, const char* cross,
                            const char* backGroundDisabled, const char* frontCrossDisabled, int type) {
    loadTextureBackGround(backGround, type);
    loadTextureBackGroundSelected(backGroundSelected, type);
    loadTextureFrontCross(cross, type);
    loadTextureBackGroundDisabled(backGroundDisabled, type);
    loadTextureFrontCrossDisabled(frontCrossDisabled, type);
}

void CheckBox::loadImage(Image index, const char* name, int type) {
    if (!name || !*name) return;
    ImageState& image = m_images[index];
    // Name and type are recorded whatever the outcome of the load, so getImageFile and a later
    // clone see the last name asked for.
    image.fileName = name;
    image.type = type;
    (void)loadImageInto(image.renderer, false, name, type);
    // The new picture may have another size, so the sprite is fitted again; anchor, flips, colour
    // and opacity are then put back on it.
    fit(index);
    reapplyAnchorPoint();
    updateFlippedX();
    updateFlippedY();
    applyColorAndOpacityToRenderer(image.renderer);
}

void CheckBox::fit(Image index) {
    KTSprite* renderer = m_images[index].renderer;
    fitRenderer(renderer, renderer->getContentSize(), index == kBackGround);
}

void CheckBox::onSizeChanged() {
    Widget::onSizeChanged();
    for (int i = kBackGround; i <= kFrontCrossDisabled; ++i) fit(static_cast<Image>(i));
}

const KTSize& CheckBox::getContentSize() const { return m_images[kBackGround].renderer->getContentSize(); }

KTNode* CheckBox::getRenderer() { return m_images[kBackGround].renderer; }

// ---- selection ----

void CheckBox::setSelectedState(bool selected) {
    if (selected == m_isSelected) return;
    m_isSelected = selected;
    m_images[kFrontCross].renderer->setVisible(selected);
}

void CheckBox::addEventListenerCheckBox(KTObject* target, CheckBoxEventSelector selector) {
    m_checkBoxEventTarget = target;
    m_checkBoxEventSelector = selector;
}

void CheckBox::sendCheckBoxEvent(CheckBoxEventType type) {
    if (m_checkBoxEventTarget && m_checkBoxEventSelector) (m_checkBoxEventTarget->*m_checkBoxEventSelector)(this, type);
}

void CheckBox::onTouchEnded(KTTouch* touch) {
    m_touchEndPos = touch->getLocation();
    // A listener may drop the last reference to the box.
    retain();
    if (m_focus) {
        // The touch listener runs before m_isSelected is read. If it selects an unselected box
        // itself, the toggle below unselects it again and sends 1.
        sendTouchEvent(kTouchEventEnded);
        if (m_isSelected) {
            // The state changes before the event goes out, so a listener that asks
            // getSelectedState gets the new value.
            setSelectedState(false);
            sendCheckBoxEvent(kCheckBoxUnselected);
        } else {
            setSelectedState(true);
            sendCheckBoxEvent(kCheckBoxSelected);
        }
    }
    setFocused(false);
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(2, this, m_touchEndPos);
    // Must stay last: this may free the box, and no member can be touched after it.
    release();
}

// ---- looks ----

void CheckBox::onPressStateNormal() {
    m_images[kBackGround].renderer->setVisible(true);
    m_images[kBackGroundSelected].renderer->setVisible(false);
    m_images[kBackGroundDisabled].renderer->setVisible(false);
    m_images[kFrontCrossDisabled].renderer->setVisible(false);
    // The disabled look hides the cross, so coming back to normal has to restore it from
    // m_isSelected.
    m_images[kFrontCross].renderer->setVisible(m_isSelected);
}

void CheckBox::onPressStatePressed() {
    // The normal cross is not touched here, so a selected box keeps its cross while held down.
    m_images[kBackGroundSelected].renderer->setVisible(true);
    m_images[kBackGround].renderer->setVisible(false);
    m_images[kBackGroundDisabled].renderer->setVisible(false);
    m_images[kFrontCrossDisabled].renderer->setVisible(false);
}

void CheckBox::onPressStateDisabled() {
    m_images[kBackGroundDisabled].renderer->setVisible(true);
    m_images[kBackGround].renderer->setVisible(false);
    m_images[kBackGroundSelected].renderer->setVisible(false);
    m_images[kFrontCross].renderer->setVisible(false);
    if (m_isSelected) m_images[kFrontCrossDisabled].renderer->setVisible(true);
}

void CheckBox::updateRenderersColor() {
    // Hidden sprites are tinted too, so a change of look needs no new colouring.
    for (ImageState& image : m_images) applyColorToRenderer(image.renderer);
}

void CheckBox::updateRenderersOpacity() {
    for (ImageState& image : m_images) applyOpacityToRenderer(image.renderer);
}

void CheckBox::updateRenderersRGBA() {
    for (ImageState& image : m_images) applyColorAndOpacityToRenderer(image.renderer);
}

void CheckBox::updateFlippedX() {
    for (ImageState& image : m_images) image.renderer->setFlipX(m_flipX);
}

void CheckBox::updateFlippedY() {
    for (ImageState& image : m_images) image.renderer->setFlipY(m_flipY);
}

void CheckBox::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    for (ImageState& image : m_images) {
        // The check lets the anchor be set while initRenderer has not filled the slots yet.
        if (image.renderer) image.renderer->setAnchorPoint(anchor);
    }
}

// ---- clone ----

Widget* CheckBox::createCloneInstance() { return CheckBox::create(); }

void CheckBox::copySpecialProperties(Widget* model) {
    auto* box = dynamic_cast<CheckBox*>(model);
    if (!box) return;
    for (int i = kBackGround; i <= kFrontCrossDisabled; ++i) {
        // An image the model never loaded has an empty name, which loadImage ignores.
        loadImage(static_cast<Image>(i), box->m_images[i].fileName.c_str(), box->m_images[i].type);
    }
    // Goes through the setter so that the copy's cross follows the state. The check-box listener
    // is not copied here.
    setSelectedState(box->m_isSelected);
}

}  // namespace kite::ui
