#pragma once
// KTTextFieldTTF: a system-font label that edits its own text through the platform's text
// input. It is listed with the text-input dispatcher for its whole life; once attached
// (attachToIME, typically from its owner's touch handler) it owns the keyboard, receives
// typed text and Backspace, and shows the text (bullets with secure entry) or, while empty,
// a placeholder in the placeholder colour. A newline ends the input and closes the keyboard.
//
//     auto* field = new KTTextFieldTTF();
//     field->initWithString("", "Arial", 24);   // a label init; the text becomes the input
//     field->setPlaceHolder("Your name");
//     field->autorelease();
//     layer->addChild(field);
//     field->attachToIME();
//
// Text is UTF-8 and handled by characters (code points): the count, the bullets and
// Backspace never split one. Malformed UTF-8 given to insertText or setString becomes U+FFFD,
// so the field never holds malformed text. An optional delegate (not retained) may refuse
// each step.

#include <string>

#include "base/KTTypes.h"
#include "scene/KTIMEDispatcher.h"
#include "text/KTLabelTTF.h"

namespace kite {

class KTTextFieldTTF;

// Each operation returns true to refuse the step (or, for onFieldDraw, when it has drawn).
class KTTextFieldDelegate {
public:
    virtual bool onFieldAttach(KTTextFieldTTF* sender) {
        (void)sender;
        return false;
    }
    virtual bool onFieldDetach(KTTextFieldTTF* sender) {
        (void)sender;
        return false;
    }
    virtual bool onFieldInsertText(KTTextFieldTTF* sender, const char* text, int length) {
        (void)sender;
        (void)text;
        (void)length;
        return false;
    }
    // `text` points at the character about to be deleted (`length` bytes).
    virtual bool onFieldDeleteBackward(KTTextFieldTTF* sender, const char* text, int length) {
        (void)sender;
        (void)text;
        (void)length;
        return false;
    }
    virtual bool onFieldDraw(KTTextFieldTTF* sender) {
        (void)sender;
        return false;
    }

protected:
    ~KTTextFieldDelegate() = default;
};

class KTTextFieldTTF : public KTLabelTTF, public KTIMEDelegate {
public:
    // "•" (U+2022), shown per character with secure entry.
    static constexpr const char* kBullet = "\xE2\x80\xA2";

    KTTextFieldTTF();
    // Closes the keyboard when the field still owns it.
    ~KTTextFieldTTF() override;

    void draw() override;
    // The input text (a copy, malformed UTF-8 replaced); null empties it.
    void setString(const char* text) override;
    // The input text, not what is shown.
    const char* getString() const override { return m_inputText.c_str(); }

    // Become the keyboard owner and open the keyboard; false when refused.
    bool attachToIME() override;
    // Stop being the owner and close the keyboard; false when refused.
    bool detachFromIME() override;

    virtual KTTextFieldDelegate* getDelegate() const { return m_delegate; }
    virtual void setDelegate(KTTextFieldDelegate* delegate) { m_delegate = delegate; }
    virtual int getCharCount() const { return m_charCount; }
    virtual const KTColor3B& getPlaceHolderColor() const { return m_placeHolderColor; }
    virtual void setPlaceHolderColor(const KTColor3B& color) { m_placeHolderColor = color; }
    // Shown at once while the input is empty; null gives empty text.
    virtual void setPlaceHolder(const char* text);
    virtual const char* getPlaceHolder() const { return m_placeHolder.c_str(); }
    virtual void setSecureTextEntry(bool secure);
    virtual bool isSecureTextEntry() const { return m_secureTextEntry; }

    bool canAttachToIME() override;
    bool canDetachFromIME() override;
    // Inserts the bytes up to the first newline; a newline then ends the input. Nothing for
    // a null text or a negative length.
    void insertText(const char* text, int length) override;
    // Deletes the last character.
    void deleteBackward() override;
    const char* getContentText() override { return m_inputText.c_str(); }

    // What the label shows (the text, bullets or the placeholder).
    const char* getShownText() const { return KTLabelTTF::getString(); }

private:
    void setKeyboardOpen(bool open);

    KTTextFieldDelegate* m_delegate = nullptr;  // not retained
    int m_charCount = 0;
    std::string m_inputText;
    std::string m_placeHolder;
    KTColor3B m_placeHolderColor{127, 127, 127};
    bool m_secureTextEntry = false;
};

}  // namespace kite
