/*
 * Routes typed text and keyboard notices to text-entry delegates through one process-wide
 * dispatcher. A delegate lists itself on construction, and only a listed one can become the owner,
 * after it and any current owner have both agreed. Text and deletions go to the owner alone, while
 * keyboard notices go round the whole list. The list and the owner are raw pointers, so the
 * unlisting done by the delegate's destructor is what keeps them from dangling.
 */
#include "scene/KTIMEDispatcher.h"

#include <algorithm>
#include <vector>

namespace kite {

KTIMEDelegate::KTIMEDelegate() { KTIMEDispatcher::sharedDispatcher()->addDelegate(this); }

KTIMEDelegate::~KTIMEDelegate() { KTIMEDispatcher::sharedDispatcher()->removeDelegate(this); }

bool KTIMEDelegate::attachToIME() { return KTIMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this); }

bool KTIMEDelegate::detachFromIME() { return KTIMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this); }

KTIMEDispatcher* KTIMEDispatcher::sharedDispatcher() {
    // Deliberately never destroyed: delegates unlist themselves in their destructors, which
    // may run after static destruction has begun.
    static KTIMEDispatcher* instance = new KTIMEDispatcher();
    return instance;
}

bool KTIMEDispatcher::isListed(KTIMEDelegate* delegate) const {
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

void KTIMEDispatcher::addDelegate(KTIMEDelegate* delegate) {
    if (!delegate || isListed(delegate)) return;
    m_delegates.push_back(delegate);
}

void KTIMEDispatcher::removeDelegate(KTIMEDelegate* delegate) {
    if (!delegate) return;
    m_delegates.remove(delegate);
    // The owner gets no onDetachedFromIME here: this also runs from the base destructor, when the
    // derived part of the delegate is already gone.
    if (m_owner == delegate) m_owner = nullptr;
}

bool KTIMEDispatcher::attachDelegateWithIME(KTIMEDelegate* delegate) {
    if (!delegate || !isListed(delegate)) return false;
    if (m_owner) {
        // Both sides are asked before anything changes, so a refusal leaves the current owner in
        // place. An owner that attaches again goes through the same questions and gets both
        // notices.
        if (!m_owner->canDetachFromIME() || !delegate->canAttachToIME()) return false;
        KTIMEDelegate* previous = m_owner;
        // Cleared before the notice, so during the callback the old owner no longer counts as
        // owner and a detachFromIME() from it returns false.
        m_owner = nullptr;
        previous->onDetachedFromIME();
    } else if (!delegate->canAttachToIME()) {
        return false;
    }
    m_owner = delegate;
    delegate->onAttachedToIME();
    return true;
}

bool KTIMEDispatcher::detachDelegateWithIME(KTIMEDelegate* delegate) {
    // The null test matters: without an owner, a null delegate would equal m_owner and be
    // dereferenced.
    if (!delegate || delegate != m_owner || !delegate->canDetachFromIME()) return false;
    m_owner = nullptr;
    delegate->onDetachedFromIME();
    return true;
}

void KTIMEDispatcher::dispatchInsertText(const char* text, int length) {
    if (!text || length <= 0 || !m_owner) return;
    m_owner->insertText(text, length);
}

void KTIMEDispatcher::dispatchDeleteBackward() {
    if (m_owner) m_owner->deleteBackward();
}

const char* KTIMEDispatcher::getContentText() { return m_owner ? m_owner->getContentText() : nullptr; }

template <typename Fn>
void KTIMEDispatcher::forEachDelegate(Fn fn) {
    // A snapshot: a delegate may detach, or be destroyed, from its notice.
    std::vector<KTIMEDelegate*> snapshot(m_delegates.begin(), m_delegates.end());
    for (KTIMEDelegate* delegate : snapshot) {
        // isListed compares addresses only, so a pointer whose delegate has been destroyed is
        // dropped without being read. Delegates added during the round are not in the snapshot and
        // get no notice.
        if (isListed(delegate)) fn(delegate);
    }
}

void KTIMEDispatcher::dispatchKeyboardWillShow(KTIMEKeyboardNotificationInfo& info) {
    forEachDelegate([&](KTIMEDelegate* d) { d->onKeyboardWillShow(info); });
}

void KTIMEDispatcher::dispatchKeyboardDidShow(KTIMEKeyboardNotificationInfo& info) {
    forEachDelegate([&](KTIMEDelegate* d) { d->onKeyboardDidShow(info); });
}

void KTIMEDispatcher::dispatchKeyboardWillHide(KTIMEKeyboardNotificationInfo& info) {
    forEachDelegate([&](KTIMEDelegate* d) { d->onKeyboardWillHide(info); });
}

void KTIMEDispatcher::dispatchKeyboardDidHide(KTIMEKeyboardNotificationInfo& info) {
    forEachDelegate([&](KTIMEDelegate* d) { d->onKeyboardDidHide(info); });
}

}  // namespace kite
