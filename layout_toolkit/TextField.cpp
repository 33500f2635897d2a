/*
 * Runs a text-entry box as two cooperating objects: a renderer that receives the typed input, and
 * a widget that sizes it, handles taps and reports to a listener. A tap attaches the renderer to
 * the text input; its overrides trim and mask what is typed, while its delegate callbacks only
 * raise flags. The widget's update reads those flags once a frame, clears them and sends the
 * events, so the listener is not called from inside an input callback. Limit and mask changes
 * reach existing text by setting that text again.
 */
#include "layout_toolkit/TextField.h"

#include <cstring>

#include "scene/KTTouch.h"

namespace kite::ui {

namespace {

// Continuation bytes have the form 10xxxxxx. ASCII bytes and the first byte of a longer sequence
// do not, so each character counts once.
bool isLeadByte(unsigned char byte) { return (byte & 0xC0) != 0x80; }

}  // namespace

int utf8LeadByteCount(const char* text, size_t length) {
    int count = 0;
    for (size_t i = 0; text && i < length; ++i) {
        if (isLeadByte(static_cast<unsigned char>(text[i]))) ++count;
    }
    return count;
}

size_t utf8BytesOfCharacters(const char* text, size_t length, int characters) {
    if (!text || characters <= 0) return 0;
    int seen = 0;
    // The cut falls on the lead byte of the first character that no longer fits. For "aéb" (bytes
    // 61 C3 A9 62) and 2 characters, the lead bytes at 0 and 1 are counted and the one at 3
    // returns 3, keeping both bytes of é.
    for (size_t i = 0; i < length; ++i) {
        if (isLeadByte(static_cast<unsigned char>(text[i]))) {
            if (seen == characters) return i;
            ++seen;
        }
    }
    return length;
}

// ---- the renderer ----

UIKTTextField* UIKTTextField::create(const char* placeHolder, const char* fontName, float fontSize) {
    auto* field = new UIKTTextField();
    if (!field->initWithString("", fontName, fontSize)) {
        field->release();
        return nullptr;
    }
    field->autorelease();
    field->setDelegate(field);
    if (placeHolder) field->setPlaceHolder(placeHolder);
    return field;
}

void UIKTTextField::onEnter() {
    KTTextFieldTTF::onEnter();
    setDelegate(this);
}

bool UIKTTextField::onFieldAttach(KTTextFieldTTF* sender) {
    (void)sender;
    // Only noted here; TextField::update turns the flag into an event and clears it.
    m_attachWithIME = true;
    return false;
}

bool UIKTTextField::onFieldDetach(KTTextFieldTTF* sender) {
    (void)sender;
    m_detachWithIME = true;
    return false;
}

bool UIKTTextField::onFieldInsertText(KTTextFieldTTF* sender, const char* text, int length) {
    (void)sender;
    // A newline adds no text, so it raises no inserted flag.
    if (length == 1 && text && text[0] == '\n') return false;
    m_insertText = true;
    return m_maxLengthEnabled && getCharCount() >= m_maxLength;
}

bool UIKTTextField::onFieldDeleteBackward(KTTextFieldTTF* sender, const char* text, int length) {
    (void)sender;
    (void)text;
    (void)length;
    m_deleteBackward = true;
    return false;
}

bool UIKTTextField::onFieldDraw(KTTextFieldTTF* sender) {
    (void)sender;
    return false;
}

void UIKTTextField::insertText(const char* text, int length) {
    if (!text || length < 0) return;
    std::string typed(text, static_cast<size_t>(length));
    const bool newline = typed == "\n";
    // A newline skips the limit, so it can end the input even when the field is full.
    if (m_maxLengthEnabled && !newline) {
        const std::string current = getString();
        const int count = utf8LeadByteCount(current.data(), current.size());
        const int room = m_maxLength - count;
        if (room <= 0) {
            if (m_passwordEnabled) setPasswordText(getString());
            return;
        }
        if (count + utf8LeadByteCount(typed.data(), typed.size()) > m_maxLength) {
            // With a limit of 5, 3 characters present and 4 typed, room is 2 and 3 + 4 exceeds 5,
            // so the first 2 typed characters stay: 6 bytes if each takes 3.
            typed.resize(utf8BytesOfCharacters(typed.data(), typed.size(), room));
        }
    }
    KTTextFieldTTF::insertText(typed.c_str(), static_cast<int>(typed.size()));
    // Masking comes after the base call, to replace whatever that call put on the label. An empty
    // field is skipped, because setPasswordText would blank the label.
    if (m_passwordEnabled && getCharCount() > 0) setPasswordText(getString());
}

void UIKTTextField::deleteBackward() {
    KTTextFieldTTF::deleteBackward();
    if (m_passwordEnabled && getCharCount() > 0) setPasswordText(getString());
}

void UIKTTextField::setPasswordStyleText(const char* text) {
    if (!text || std::strlen(text) > 1) return;
    // As a signed char, a byte from 0x80 up is negative and fails the lower bound; the terminator
    // of an empty string fails it too.
    const auto byte = static_cast<signed char>(text[0]);
    if (byte < 0x21 || byte > 0x7E) return;
    m_passwordStyleText = text;
}

void UIKTTextField::setPasswordText(const char* text) {
    const std::string typed = text ? text : "";
    int count = utf8LeadByteCount(typed.data(), typed.size());
    if (m_maxLengthEnabled && count > m_maxLength) count = m_maxLength;
    std::string mask;
    for (int i = 0; i < count; ++i) mask += m_passwordStyleText;
    // Calls the label's setString directly, past the text field's own, so only the display
    // changes. Typed "abcd" with a limit of 3 shows the mask 3 times.
    KTLabelTTF::setString(mask.c_str());
}

// ---- the widget ----

bool TextField::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer() {
    m_textFieldRenderer = UIKTTextField::create("input words here", "Thonburi", 20);
    addRenderer(m_textFieldRenderer, -1);
}

void TextField::setText(const char* text) {
    // Copied first, because `text` may point into the renderer's own string, which is replaced
    // below.
    std::string value = text ? text : "";
    UIKTTextField* renderer = m_textFieldRenderer;
    if (renderer->isMaxLengthEnabled()) {
        const std::string current = renderer->getString();
        const int max = renderer->getMaxLength();
        // Adding the current text only makes the test stricter; the cut itself depends on the new
        // text alone. With a limit of 5, 4 old and 3 new characters pass the test (7 > 5), yet all
        // 3 are kept.
        if (utf8LeadByteCount(value.data(), value.size()) + utf8LeadByteCount(current.data(), current.size()) > max) {
            value.resize(utf8BytesOfCharacters(value.data(), value.size(), max));
        }
    }
    if (renderer->isPasswordEnabled()) {
        renderer->setPasswordText(value.c_str());
        // Emptied first so that insertText counts from 0; otherwise the old text would use up the
        // room and the new text would be added to it.
        renderer->setString("");
        renderer->insertText(value.c_str(), static_cast<int>(value.size()));
    } else {
        renderer->setString(value.c_str());
    }
    textfieldRendererScaleChangedWithSize();
}

void TextField::setPlaceHolder(const char* text) {
    m_textFieldRenderer->setPlaceHolder(text);
    textfieldRendererScaleChangedWithSize();
}

void TextField::setFontSize(int size) {
    m_textFieldRenderer->setFontSize(static_cast<float>(size));
    textfieldRendererScaleChangedWithSize();
}

void TextField::setFontName(const char* name) {
    m_textFieldRenderer->setFontName(name ? name : "");
    textfieldRendererScaleChangedWithSize();
}

// Lasts only until the next refit: textfieldRendererScaleChangedWithSize sets the dimensions anew,
// so call this after the text and font setters.
void TextField::setTextAreaSize(const KTSize& size) { m_textFieldRenderer->setDimensions(size); }
void TextField::setTextHorizontalAlignment(int alignment) { m_textFieldRenderer->setHorizontalAlignment(alignment); }
void TextField::setTextVerticalAlignment(int alignment) { m_textFieldRenderer->setVerticalAlignment(alignment); }

void TextField::setTouchSize(const KTSize& size) {
    m_touchWidth = size.width;
    m_touchHeight = size.height;
}

// Only flips the switch; text already set is not cut until it is set again. The limit starts at 0,
// so a setText made before setMaxLength leaves the field empty.
void TextField::setMaxLengthEnabled(bool enabled) { m_textFieldRenderer->setMaxLengthEnabled(enabled); }

void TextField::setMaxLength(int length) {
    m_textFieldRenderer->setMaxLength(length);
    const std::string current = m_textFieldRenderer->getString();
    setText(current.c_str());
}

void TextField::setPasswordEnabled(bool enabled) {
    m_textFieldRenderer->setPasswordEnabled(enabled);
    const std::string current = m_textFieldRenderer->getString();
    setText(current.c_str());
}

void TextField::setPasswordStyleText(const char* text) {
    m_textFieldRenderer->setPasswordStyleText(text);
    // Kept as requested, even when the renderer ignores it, for copySpecialProperties to hand to a
    // clone.
    m_passwordStyleText = text ? text : "";
    const std::string current = m_textFieldRenderer->getString();
    setText(current.c_str());
}

void TextField::detachFromIME() { (void)m_textFieldRenderer->detachFromIME(); }

void TextField::addEventListenerTextField(KTObject* target, TextFieldEventSelector selector) {
    m_textFieldEventTarget = target;
    m_textFieldEventSelector = selector;
}

void TextField::sendEvent(TextFieldEventType type) {
    if (m_textFieldEventTarget && m_textFieldEventSelector) (m_textFieldEventTarget->*m_textFieldEventSelector)(this, type);
}

void TextField::update(float dt) {
    (void)dt;
    UIKTTextField* renderer = m_textFieldRenderer;
    // A listener may drop the last reference to the field.
    retain();
    if (renderer->getAttachWithIME()) {
        // Each flag is cleared before its event goes out, so a change the listener itself causes
        // raises it again instead of being lost.
        renderer->setAttachWithIME(false);
        sendEvent(kTextFieldAttachWithIME);
    }
    if (renderer->getDetachWithIME()) {
        renderer->setDetachWithIME(false);
        sendEvent(kTextFieldDetachWithIME);
    }
    if (renderer->getInsertText()) {
        renderer->setInsertText(false);
        sendEvent(kTextFieldInsertText);
        textfieldRendererScaleChangedWithSize();
    }
    if (renderer->getDeleteBackward()) {
        renderer->setDeleteBackward(false);
        sendEvent(kTextFieldDeleteBackward);
        textfieldRendererScaleChangedWithSize();
    }
    // Must stay last: the field may be destroyed here.
    release();
}

void TextField::textfieldRendererScaleChangedWithSize() {
    if (m_ignoreSize) {
        m_textFieldRenderer->setDimensions(KTSize());
        m_textFieldRenderer->setScale(1.0f);
        // Written directly rather than through a size setter, so onSizeChanged, which calls this
        // method, is not entered again.
        m_size = m_textFieldRenderer->getContentSize();
        return;
    }
    m_textFieldRenderer->setDimensions(m_size);
    fitRenderer(m_textFieldRenderer, m_textFieldRenderer->getContentSize(), false);
}

void TextField::onSizeChanged() {
    Widget::onSizeChanged();
    textfieldRendererScaleChangedWithSize();
}

void TextField::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    // The null check covers calls made before initRenderer has created the renderer.
    if (m_textFieldRenderer) m_textFieldRenderer->setAnchorPoint(anchor);
}

const KTSize& TextField::getContentSize() const { return m_textFieldRenderer->getContentSize(); }

void TextField::onEnter() {
    Widget::onEnter();
    scheduleUpdate();
}

bool TextField::hitTest(const KTPoint& worldPoint) {
    if (!m_useTouchArea) return Widget::hitTest(worldPoint);
    const KTPoint local = convertToNodeSpace(worldPoint);
    const KTPoint anchor = getAnchorPoint();
    // A 100 by 40 touch area with anchor (0.5, 0.5) gives left -50 and bottom -20, so x from -50
    // to 50 and y from -20 to 20 hit, edges included.
    const float left = -m_touchWidth * anchor.x;
    const float bottom = -m_touchHeight * anchor.y;
    return local.x >= left && local.x <= left + m_touchWidth && local.y >= bottom && local.y <= bottom + m_touchHeight;
}

bool TextField::onTouchBegan(KTTouch* touch) {
    const bool taken = Widget::onTouchBegan(touch);
    if (m_hit) (void)m_textFieldRenderer->attachToIME();
    return taken;
}

void TextField::updateRenderersColor() { applyColorToRenderer(m_textFieldRenderer); }
void TextField::updateRenderersOpacity() { applyOpacityToRenderer(m_textFieldRenderer); }
void TextField::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_textFieldRenderer); }

Widget* TextField::createCloneInstance() { return TextField::create(); }

void TextField::copySpecialProperties(Widget* model) {
    auto* field = dynamic_cast<TextField*>(model);
    if (!field) return;
    UIKTTextField* from = field->m_textFieldRenderer;
    setText(from->getString());
    setPlaceHolder(from->getPlaceHolder());
    setFontSize(static_cast<int>(from->getFontSize()));
    setFontName(from->getFontName());
    m_textFieldRenderer->setMaxLengthEnabled(from->isMaxLengthEnabled());
    setMaxLength(from->getMaxLength());
    setPasswordEnabled(from->isPasswordEnabled());
    setPasswordStyleText(field->m_passwordStyleText.c_str());
    // The flags are copied last, since setting text in password mode goes through insertText and
    // can raise the inserted flag.
    m_textFieldRenderer->setAttachWithIME(from->getAttachWithIME());
    m_textFieldRenderer->setDetachWithIME(from->getDetachWithIME());
    m_textFieldRenderer->setInsertText(from->getInsertText());
    m_textFieldRenderer->setDeleteBackward(from->getDeleteBackward());
}

}  // namespace kite::ui
