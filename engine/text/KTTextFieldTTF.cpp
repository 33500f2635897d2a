/*
 * Edits a label's text from keyboard input while keeping the real input apart from what is drawn.
 * m_inputText holds the input and the base label holds the shown form: the text, bullets or the
 * placeholder. Typed text and deletions pass the delegate first, then normally reach setString,
 * which updates input, count and shown form together. Attaching and detaching open and close the
 * keyboard once the base class has agreed.
 */
#include "text/KTTextFieldTTF.h"

#include <cstring>

#include "base/KTTextUtils.h"
#include "platform/KTGLView.h"
#include "scene/KTDirector.h"

namespace kite {

KTTextFieldTTF::KTTextFieldTTF() = default;

KTTextFieldTTF::~KTTextFieldTTF() {
    // The dispatcher forgets the owner when the field unlists itself; the keyboard must close
    // with it, or text input would stay on with nobody to receive it.
    if (KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner() == this) setKeyboardOpen(false);
}

void KTTextFieldTTF::setKeyboardOpen(bool open) {
    // The destructor also comes here, possibly when no director exists; then there is no view to
    // tell.
    if (!KTDirector::hasSharedDirector()) return;
    if (KTEGLView* view = KTDirector::sharedDirector()->getOpenGLView()) view->setKeyboardOpen(open);
}

bool KTTextFieldTTF::attachToIME() {
    if (!KTIMEDelegate::attachToIME()) return false;
    setKeyboardOpen(true);
    return true;
}

bool KTTextFieldTTF::detachFromIME() {
    if (!KTIMEDelegate::detachFromIME()) return false;
    setKeyboardOpen(false);
    return true;
}

// The delegate answers true to refuse, so its answer is inverted; without a delegate the step is
// allowed.
bool KTTextFieldTTF::canAttachToIME() { return !m_delegate || !m_delegate->onFieldAttach(this); }

bool KTTextFieldTTF::canDetachFromIME() { return !m_delegate || !m_delegate->onFieldDetach(this); }

void KTTextFieldTTF::setString(const char* text) {
    m_inputText = text ? utf8Sanitized(text, std::strlen(text)) : std::string();
    m_charCount = utf8CharacterCount(m_inputText);
    if (m_inputText.empty()) {
        // Calls the base class directly, as this class's own setString would take the placeholder
        // for input.
        KTLabelTTF::setString(m_placeHolder.c_str());
        return;
    }
    if (!m_secureTextEntry) {
        KTLabelTTF::setString(m_inputText.c_str());
        return;
    }
    std::string bullets;
    // Each bullet takes three bytes in UTF-8. An input "aé" is 3 bytes but 2 characters, so it
    // shows 2 bullets in 6 bytes.
    bullets.reserve(static_cast<size_t>(m_charCount) * 3);
    for (int i = 0; i < m_charCount; ++i) bullets += kBullet;
    KTLabelTTF::setString(bullets.c_str());
}

void KTTextFieldTTF::insertText(const char* text, int length) {
    if (!text || length < 0) return;
    std::string insert(text, static_cast<size_t>(length));
    // Text after the first newline is dropped: "ab\ncd" inserts "ab" and then ends the input. A
    // newline byte cannot be part of a longer UTF-8 character, so a byte search is enough.
    const size_t newline = insert.find('\n');
    const bool hasNewline = newline != std::string::npos;
    if (hasNewline) insert.resize(newline);
    insert = utf8Sanitized(insert.data(), insert.size());

    if (!insert.empty()) {
        if (m_delegate && m_delegate->onFieldInsertText(this, insert.c_str(), static_cast<int>(insert.size()))) {
            return;
        }
        // Read after the delegate's call: it may have changed the text.
        setString((m_inputText + insert).c_str());
    }
    if (!hasNewline) return;
    if (m_delegate && m_delegate->onFieldInsertText(this, "\n", 1)) return;
    detachFromIME();
}

void KTTextFieldTTF::deleteBackward() {
    if (m_inputText.empty()) return;
    if (m_delegate) {
        // The delegate gets a copy, which stays valid if it changes the field's text.
        const std::string last = m_inputText.substr(utf8LastCharacterStart(m_inputText));
        if (m_delegate->onFieldDeleteBackward(this, last.c_str(), static_cast<int>(last.size()))) return;
        // The delegate may have changed the text: cut what it is now.
        if (m_inputText.empty()) return;
    }
    // For "aé" the last character starts at byte 1, leaving "a". A start of 0 means a single
    // character was left, so the field becomes empty.
    const size_t start = utf8LastCharacterStart(m_inputText);
    if (start > 0) {
        setString(m_inputText.substr(0, start).c_str());
        return;
    }
    m_inputText.clear();
    m_charCount = 0;
    KTLabelTTF::setString(m_placeHolder.c_str());
}

void KTTextFieldTTF::setPlaceHolder(const char* text) {
    m_placeHolder = text ? text : "";
    if (m_inputText.empty()) KTLabelTTF::setString(m_placeHolder.c_str());
}

void KTTextFieldTTF::setSecureTextEntry(bool secure) {
    if (secure == m_secureTextEntry) return;
    m_secureTextEntry = secure;
    const std::string input = m_inputText;
    // Setting the same text again rebuilds the shown form for the new mode.
    setString(input.c_str());
}

void KTTextFieldTTF::draw() {
    if (m_delegate && m_delegate->onFieldDraw(this)) return;
    if (!m_inputText.empty()) {
        KTLabelTTF::draw();
        return;
    }
    // The placeholder colour is lent to the label for this draw only, so the text colour is
    // unchanged afterwards.
    const KTColor3B saved = getColor();
    setColor(m_placeHolderColor);
    KTLabelTTF::draw();
    setColor(saved);
}

}  // namespace kite
