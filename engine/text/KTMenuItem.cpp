/*
 * Implements the items a menu selects and activates: a base item that calls a target's selector,
 * and variants that show images or a label. Each create function builds an item, runs its init
 * method and autoreleases it; the image and label variants return null when that init fails. Every
 * init path goes through initWithTarget, which enables the item. The variants keep their look in
 * step by overriding the selection or enabling methods, and take their content size from the
 * normal image or the label.
 */
#include "text/KTMenuItem.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "scene/KTSprite.h"
#include "text/KTLabelProtocol.h"

namespace kite {

namespace {
// Shared by the whole program: the static setters change these for every later caller of the
// getters.
int g_defaultFontSize = 32;
std::string g_defaultFontName = "Marker Felt";
}  // namespace

// ---- KTMenuItem ----

KTMenuItem::KTMenuItem() = default;

KTMenuItem::~KTMenuItem() { unregisterScriptTapHandler(); }

KTMenuItem* KTMenuItem::create(KTObject* target, MenuSelector selector) {
    auto* item = new KTMenuItem();
    // The result is not checked because initWithTarget has no failing path.
    item->initWithTarget(target, selector);
    item->autorelease();
    return item;
}

bool KTMenuItem::initWithTarget(KTObject* target, MenuSelector selector) {
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_target = target;
    m_selector = selector;
    m_enabled = true;
    m_selected = false;
    return true;
}

// The target is not retained, so whoever owns it must call this with nulls if the target goes away
// before the item.
void KTMenuItem::setTarget(KTObject* target, MenuSelector selector) {
    m_target = target;
    m_selector = selector;
}

void KTMenuItem::activate() {
    if (!m_enabled) return;
    // The selector is called last and the item is not used after it, so the handler may change or
    // remove the item.
    if (m_target && m_selector) (m_target->*m_selector)(this);
}

void KTMenuItem::registerScriptTapHandler(int handler) {
    unregisterScriptTapHandler();
    m_scriptTapHandler = handler;
}

// No script engine is ever registered, so there is nobody to tell.
void KTMenuItem::unregisterScriptTapHandler() { m_scriptTapHandler = 0; }

// Steps back from the position by the anchor's share of the unscaled size. Position (100, 50),
// size 40 x 20 and anchor (0.5, 0.5) give a rectangle at (80, 40), 40 x 20.
KTRect KTMenuItem::rect() const {
    const KTSize& size = getContentSize();
    const KTPoint& anchor = getAnchorPoint();
    return KTRect(getPosition().x - size.width * anchor.x, getPosition().y - size.height * anchor.y, size.width,
                  size.height);
}

void KTMenuItem::setDefaultFontSize(int size) { g_defaultFontSize = size; }
int KTMenuItem::getDefaultFontSize() { return g_defaultFontSize; }
// A std::string must not be assigned from a null pointer, so null is turned into empty text.
void KTMenuItem::setDefaultFontName(const char* name) { g_defaultFontName = name ? name : ""; }
// The pointer refers to the shared string and may become invalid at the next setDefaultFontName.
const char* KTMenuItem::getDefaultFontName() { return g_defaultFontName.c_str(); }

// ---- KTMenuItemSprite ----

KTMenuItemSprite* KTMenuItemSprite::create(KTNode* normal, KTNode* selected, KTNode* disabled, KTObject* target,
                                           MenuSelector selector) {
    auto* item = new KTMenuItemSprite();
    item->initWithSprites(normal, selected, disabled, target, selector);
    item->autorelease();
    return item;
}

KTMenuItemSprite* KTMenuItemSprite::createWithNormalSelected(KTNode* normal, KTNode* selected, KTObject* target,
                                                             MenuSelector selector) {
    return create(normal, selected, nullptr, target, selector);
}

bool KTMenuItemSprite::initWithSprites(KTNode* normal, KTNode* selected, KTNode* disabled, KTObject* target,
                                       MenuSelector selector) {
    initWithTarget(target, selector);
    // The normal image goes first because the other two setters compare against it: a node given
    // as both normal and selected is then added only once, and select() keeps showing the normal
    // image.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (m_normalImage) setContentSize(m_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// `slot` points at one of the three image members. A null image only empties the slot; otherwise
// the new node is added before the old one is removed with cleanup.
void KTMenuItemSprite::replaceImage(KTNode** slot, KTNode* image, int tag) {
    KTNode* previous = *slot;
    if (image) {
        addChildAtZWithTag(image, 0, tag);
        // With its anchor at the bottom left, the image covers the item's rectangle from its
        // origin.
        image->setAnchorPoint(KTPoint(0.0f, 0.0f));
    }
    *slot = image;  // before the removal, so a callback of the old image sees the new state
    if (previous) removeChildWithCleanup(previous, true);
}

// Null is ignored, so the normal image can be replaced but not taken away. Its size becomes the
// item's content size, which is the area KTMenu tests for touches; the other two images do not
// affect it.
void KTMenuItemSprite::setNormalImage(KTNode* image) {
    if (!image || image == m_normalImage) return;
    replaceImage(&m_normalImage, image, kNormalTag);
    setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void KTMenuItemSprite::setSelectedImage(KTNode* image) {
    if (image == m_selectedImage || (image && image == m_normalImage)) return;
    replaceImage(&m_selectedImage, image, kSelectedTag);
    updateImagesVisibility();
}

void KTMenuItemSprite::setDisabledImage(KTNode* image) {
    if (image == m_disabledImage || (image && image == m_normalImage)) return;
    replaceImage(&m_disabledImage, image, kDisabledTag);
    updateImagesVisibility();
}

// Runs after each image swap, so that a new image does not keep the visibility it came with. A
// disabled item without a disabled image goes on showing the normal one, and the selected image is
// only ever shown by select().
void KTMenuItemSprite::updateImagesVisibility() {
    const bool showDisabled = !m_enabled && m_disabledImage;
    if (m_normalImage) m_normalImage->setVisible(!showDisabled);
    if (m_selectedImage) m_selectedImage->setVisible(false);
    if (m_disabledImage) m_disabledImage->setVisible(showDisabled);
}

// The base class records the selection even when there is no image to switch.
void KTMenuItemSprite::select() {
    KTMenuItem::select();
    if (!m_normalImage) return;
    if (m_disabledImage) m_disabledImage->setVisible(false);
    if (m_selectedImage) {
        m_normalImage->setVisible(false);
        m_selectedImage->setVisible(true);
    } else {
        m_normalImage->setVisible(true);
    }
}

void KTMenuItemSprite::unselect() {
    KTMenuItem::unselect();
    if (!m_normalImage) return;
    m_normalImage->setVisible(true);
    if (m_selectedImage) m_selectedImage->setVisible(false);
    if (m_disabledImage) m_disabledImage->setVisible(false);
}

void KTMenuItemSprite::setEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    // The flag is stored first because updateImagesVisibility reads it.
    KTMenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// ---- KTMenuItemImage ----

KTMenuItemImage* KTMenuItemImage::create(const char* normalFile, const char* selectedFile, const char* disabledFile,
                                         KTObject* target, MenuSelector selector) {
    auto* item = new KTMenuItemImage();
    if (!item->initWithFiles(normalFile, selectedFile, disabledFile, target, selector)) {
        // The item is not autoreleased yet, so it is deleted directly.
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

KTMenuItemImage* KTMenuItemImage::createWithNormalSelected(const char* normalFile, const char* selectedFile,
                                                           KTObject* target, MenuSelector selector) {
    return create(normalFile, selectedFile, nullptr, target, selector);
}

bool KTMenuItemImage::init() { return initWithFiles(nullptr, nullptr, nullptr, nullptr, nullptr); }

bool KTMenuItemImage::initWithFiles(const char* normalFile, const char* selectedFile, const char* disabledFile,
                                    KTObject* target, MenuSelector selector) {
    auto sprite = [](const char* file) -> KTNode* { return file ? KTSprite::createWithFile(file) : nullptr; };
    KTNode* normal = sprite(normalFile);
    // Only a normal image that was named and failed to load is an error. The other two sprites are
    // passed on unchecked, and a null one leaves its slot empty.
    if (normalFile && !normal) {
        engineLog("menu item: cannot load its image \"%s\"", normalFile);
        return false;
    }
    return initWithSprites(normal, sprite(selectedFile), sprite(disabledFile), target, selector);
}

// ---- KTMenuItemLabel ----

KTMenuItemLabel* KTMenuItemLabel::create(KTNode* label, KTObject* target, MenuSelector selector) {
    auto* item = new KTMenuItemLabel();
    if (!item->initWithLabel(label, target, selector)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool KTMenuItemLabel::initWithLabel(KTNode* label, KTObject* target, MenuSelector selector) {
    // Casting a null pointer gives null, so this one check covers both a missing label and a node
    // of the wrong kind, before the item is changed.
    auto* text = dynamic_cast<KTLabelProtocol*>(label);
    if (!text) {
        engineLog("menu item: %s", label ? "the node given as its label is not a label" : "no label given");
        return false;
    }
    initWithTarget(target, selector);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    // Both members refer to the same object: m_label for layout, m_labelText for its text. Being a
    // child keeps it alive for both.
    m_label = label;
    m_labelText = text;
    label->setAnchorPoint(KTPoint(0.0f, 0.0f));
    addChild(label);
    setContentSize(label->getContentSize());
    return true;
}

// Needs a successful initWithLabel, since both label pointers are used unchecked. The size is read
// after the text changes, so the touch area follows the new text.
void KTMenuItemLabel::setString(const char* text) {
    m_labelText->setString(text ? text : "");
    setContentSize(m_label->getContentSize());
}

const char* KTMenuItemLabel::getString() const { return m_labelText->getString(); }

void KTMenuItemLabel::setEnabled(bool enabled) {
    // Without this return, disabling twice would save the disabled colour as the backup and the
    // original would be lost.
    if (m_enabled == enabled) return;
    auto* colour = dynamic_cast<KTRGBAProtocol*>(m_label);
    if (colour) {
        if (!enabled) {
            m_colorBackup = colour->getColor();
            colour->setColor(m_disabledColor);
        } else {
            // Restores the colour saved on disabling, so one given to the label in the meantime is
            // overwritten.
            colour->setColor(m_colorBackup);
        }
    }
    KTMenuItem::setEnabled(enabled);
}

}  // namespace kite
