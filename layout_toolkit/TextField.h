#pragma once
// TextField: the text-entry widget. A tap attaches its renderer (an engine text field) to the
// text input; typed text, Backspace and a newline (which ends the input) arrive through the
// text-input dispatcher. The renderer can limit the text to a number of characters and show a
// one-character mask instead of the text. Once a frame the widget reports what happened
// (0 attached, 1 detached, 2 inserted, 3 deleted) to its listener, one event per kind.
//
// Text over the limit is cut after whole UTF-8 characters (counted by their lead bytes), never
// inside one and never past the end of the text.

#include <string>

#include "layout_toolkit/Widget.h"
#include "text/KTTextFieldTTF.h"

namespace kite::ui {

// The renderer: an engine text field that is its own delegate.
class UIKTTextField : public KTTextFieldTTF, public KTTextFieldDelegate {
public:
    // Empty text in the font; the placeholder when not null. Null when the label cannot be made.
    static UIKTTextField* create(const char* placeHolder, const char* fontName, float fontSize);

    void onEnter() override;
    void insertText(const char* text, int length) override;
    void deleteBackward() override;

    bool onFieldAttach(KTTextFieldTTF* sender) override;
    bool onFieldDetach(KTTextFieldTTF* sender) override;
    bool onFieldInsertText(KTTextFieldTTF* sender, const char* text, int length) override;
    bool onFieldDeleteBackward(KTTextFieldTTF* sender, const char* text, int length) override;
    bool onFieldDraw(KTTextFieldTTF* sender) override;

    void setMaxLengthEnabled(bool enabled) { m_maxLengthEnabled = enabled; }
    bool isMaxLengthEnabled() const { return m_maxLengthEnabled; }
    void setMaxLength(int length) { m_maxLength = length; }
    int getMaxLength() const { return m_maxLength; }
    void setPasswordEnabled(bool enabled) { m_passwordEnabled = enabled; }
    bool isPasswordEnabled() const { return m_passwordEnabled; }
    // One printable ASCII character other than space; anything else is ignored.
    void setPasswordStyleText(const char* text);
    const char* getPasswordStyleText() const { return m_passwordStyleText.c_str(); }
    // Shows the mask once per character of `text` (at most the limit while it is on); the
    // typed text stays as it is.
    void setPasswordText(const char* text);

    bool getAttachWithIME() const { return m_attachWithIME; }
    void setAttachWithIME(bool value) { m_attachWithIME = value; }
    bool getDetachWithIME() const { return m_detachWithIME; }
    void setDetachWithIME(bool value) { m_detachWithIME = value; }
    bool getInsertText() const { return m_insertText; }
    void setInsertText(bool value) { m_insertText = value; }
    bool getDeleteBackward() const { return m_deleteBackward; }
    void setDeleteBackward(bool value) { m_deleteBackward = value; }

private:
    bool m_maxLengthEnabled = false;
    int m_maxLength = 0;
    bool m_passwordEnabled = false;
    std::string m_passwordStyleText = "*";
    bool m_attachWithIME = false;
    bool m_detachWithIME = false;
    bool m_insertText = false;
    bool m_deleteBackward = false;
};

enum TextFieldEventType : int {
    kTextFieldAttachWithIME = 0,
    kTextFieldDetachWithIME = 1,
    kTextFieldInsertText = 2,
    kTextFieldDeleteBackward = 3,
};

// The text field listener's member callback: (sender, event type).
typedef void (KTObject::*TextFieldEventSelector)(KTObject*, TextFieldEventType);

class TextField : public Widget {
public:
    KT_CREATE_FUNC(TextField)
    bool init() override;
    std::string getDescription() const override { return "TextField"; }

    void setText(const char* text);
    const char* getStringValue() const { return m_textFieldRenderer->getString(); }
    void setPlaceHolder(const char* text);
    void setFontSize(int size);
    void setFontName(const char* name);
    void setTextAreaSize(const KTSize& size);
    void setTextHorizontalAlignment(int alignment);
    void setTextVerticalAlignment(int alignment);
    // The touch area, used by the hit test while it is enabled.
    void setTouchSize(const KTSize& size);
    KTSize getTouchSize() const { return KTSize(m_touchWidth, m_touchHeight); }
    void setTouchAreaEnabled(bool enabled) { m_useTouchArea = enabled; }
    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const { return m_textFieldRenderer->isMaxLengthEnabled(); }
    // Cuts the current text to the new limit.
    void setMaxLength(int length);
    int getMaxLength() const { return m_textFieldRenderer->getMaxLength(); }
    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const { return m_textFieldRenderer->isPasswordEnabled(); }
    void setPasswordStyleText(const char* text);
    virtual void detachFromIME();
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerTextField(KTObject* target, TextFieldEventSelector selector);
    UIKTTextField* getTextFieldRenderer() const { return m_textFieldRenderer; }

    // Reports the renderer's changes since the last frame.
    void update(float dt) override;
    void setAnchorPoint(const KTPoint& anchor) override;
    const KTSize& getContentSize() const override;
    void onEnter() override;
    bool hitTest(const KTPoint& worldPoint) override;
    bool onTouchBegan(KTTouch* touch) override;
    KTNode* getRenderer() override { return m_textFieldRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    void textfieldRendererScaleChangedWithSize();
    void sendEvent(TextFieldEventType type);

    UIKTTextField* m_textFieldRenderer = nullptr;  // a child (z -1)
    float m_touchWidth = 0.0f;
    float m_touchHeight = 0.0f;
    bool m_useTouchArea = false;
    KTObject* m_textFieldEventTarget = nullptr;  // not retained
    TextFieldEventSelector m_textFieldEventSelector = nullptr;
    std::string m_passwordStyleText;
};

// The number of UTF-8 characters in `text` (its bytes that are not continuation bytes).
int utf8LeadByteCount(const char* text, size_t length);
// The byte length of the first `characters` characters of `text` (counted by lead bytes);
// the whole length when it has fewer. Never splits a character.
size_t utf8BytesOfCharacters(const char* text, size_t length, int characters);

}  // namespace kite::ui

#define textfieldeventselector(SELECTOR) static_cast<kite::ui::TextFieldEventSelector>(&SELECTOR)
