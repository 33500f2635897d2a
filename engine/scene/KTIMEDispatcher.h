#pragma once
// Text input. Every KTIMEDelegate (a text field) is listed with the one KTIMEDispatcher from
// its construction to its destruction; at most one of them owns the keyboard at a time and
// gets the typed text and deletions. Keyboard show and hide notices go to every delegate.
//
// The dispatcher lives for the whole process and is never destroyed, so a delegate that
// outlives static destruction still unlists itself safely.

#include <list>

#include "base/KTGeometry.h"

namespace kite {

struct KTIMEKeyboardNotificationInfo {
    KTRect begin;     // the keyboard's frame before the change
    KTRect end;       // and after it
    float duration = 0;  // seconds of the keyboard's animation
};

class KTIMEDelegate {
public:
    virtual ~KTIMEDelegate();

    // Become (or stop being) the keyboard owner; false when refused.
    virtual bool attachToIME();
    virtual bool detachFromIME();

    virtual bool canAttachToIME() { return false; }
    virtual void onAttachedToIME() {}
    virtual bool canDetachFromIME() { return false; }
    virtual void onDetachedFromIME() {}
    // UTF-8 bytes, not terminated.
    virtual void insertText(const char* text, int length) {
        (void)text;
        (void)length;
    }
    virtual void deleteBackward() {}
    virtual const char* getContentText() { return nullptr; }
    virtual void onKeyboardWillShow(KTIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void onKeyboardDidShow(KTIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void onKeyboardWillHide(KTIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void onKeyboardDidHide(KTIMEKeyboardNotificationInfo& info) { (void)info; }

protected:
    // Lists the new delegate with the dispatcher.
    KTIMEDelegate();
};

class KTIMEDispatcher {
public:
    static KTIMEDispatcher* sharedDispatcher();
    KTIMEDispatcher(const KTIMEDispatcher&) = delete;
    KTIMEDispatcher& operator=(const KTIMEDispatcher&) = delete;

    // Appends unless null or already listed.
    void addDelegate(KTIMEDelegate* delegate);
    // Unlists it; a keyboard owner stops being the owner.
    void removeDelegate(KTIMEDelegate* delegate);
    bool attachDelegateWithIME(KTIMEDelegate* delegate);
    bool detachDelegateWithIME(KTIMEDelegate* delegate);

    // Typed text and deletions go to the keyboard owner, when there is one.
    void dispatchInsertText(const char* text, int length);
    void dispatchDeleteBackward();
    const char* getContentText();
    // True while a delegate owns the keyboard (the shell then takes text input).
    bool hasKeyboardOwner() const { return m_owner != nullptr; }
    KTIMEDelegate* getKeyboardOwner() const { return m_owner; }

    void dispatchKeyboardWillShow(KTIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KTIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KTIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KTIMEKeyboardNotificationInfo& info);

private:
    KTIMEDispatcher() = default;
    ~KTIMEDispatcher() = default;
    bool isListed(KTIMEDelegate* delegate) const;
    template <typename Fn>
    void forEachDelegate(Fn fn);

    std::list<KTIMEDelegate*> m_delegates;
    KTIMEDelegate* m_owner = nullptr;
};

}  // namespace kite
