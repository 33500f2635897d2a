/*
 * Delivers back and menu keys to registered delegates. Each registration is wrapped in a handler
 * that keeps the delegate alive, and the handlers sit in an array in order of registration. A
 * delivery walks a copy of that array but checks the live one before each call, so callbacks may
 * register and unregister freely. init() must run before any other use, as it makes the array.
 */
#include "scene/KTKeypadDispatcher.h"

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"

namespace kite {

KTKeypadHandler::~KTKeypadHandler() { KT_SAFE_RELEASE(m_delegateObject); }

KTKeypadHandler* KTKeypadHandler::create(KTKeypadDelegate* delegate) {
    if (!delegate) return nullptr;
    // KTKeypadDelegate has no reference count of its own, so the KTObject side of the same object
    // is looked up at run time to have something to retain.
    auto* object = dynamic_cast<KTObject*>(delegate);
    if (!object) {
        engineLog("keypad dispatcher: refusing keypad delegate %p: it is not a KTObject", static_cast<void*>(delegate));
        return nullptr;
    }
    auto* handler = new KTKeypadHandler();
    handler->m_delegate = delegate;
    handler->m_delegateObject = object;
    // Balanced by the release in the destructor. A registered delegate therefore cannot die of its
    // last outside release; it has to be removed first.
    object->retain();
    handler->autorelease();
    return handler;
}

KTKeypadDispatcher::KTKeypadDispatcher() = default;

KTKeypadDispatcher::~KTKeypadDispatcher() { KT_SAFE_RELEASE(m_handlers); }

bool KTKeypadDispatcher::init() {
    // The guard keeps the existing handlers if init() is called again.
    if (!m_handlers) m_handlers = new KTArray();
    return true;
}

KTKeypadDispatcher* KTKeypadDispatcher::create() {
    auto* dispatcher = new KTKeypadDispatcher();
    dispatcher->init();
    dispatcher->autorelease();
    return dispatcher;
}

void KTKeypadDispatcher::addDelegate(KTKeypadDelegate* delegate) {
    if (delegate) forceAddDelegate(delegate);
}

void KTKeypadDispatcher::removeDelegate(KTKeypadDelegate* delegate) {
    if (delegate) forceRemoveDelegate(delegate);
}

void KTKeypadDispatcher::forceAddDelegate(KTKeypadDelegate* delegate) {
    if (KTKeypadHandler* handler = KTKeypadHandler::create(delegate)) m_handlers->addObject(handler);
}

void KTKeypadDispatcher::forceRemoveDelegate(KTKeypadDelegate* delegate) {
    for (uint32_t i = 0; i < m_handlers->count(); ++i) {
        // Stops at the first match, so a delegate added twice gets each key twice and needs two
        // removals.
        if (static_cast<KTKeypadHandler*>(m_handlers->objectAtIndex(i))->getDelegate() == delegate) {
            m_handlers->removeObjectAtIndex(i);
            return;
        }
    }
}

bool KTKeypadDispatcher::dispatchKeypadMSG(int message) {
    if (message != kTypeBackClicked && message != kTypeMenuClicked) return false;
    // Walk a snapshot: a delegate may add or remove handlers (a popup closing on Back).
    KTArray* snapshot = new KTArray(m_handlers->count() > 0 ? m_handlers->count() : 1);
    snapshot->addObjectsFromArray(m_handlers);
    for (uint32_t i = 0; i < snapshot->count(); ++i) {
        auto* handler = static_cast<KTKeypadHandler*>(snapshot->objectAtIndex(i));
        // The test is on the handler, not the delegate: one that is removed and added again during
        // the delivery has a new handler and waits for the next key.
        if (!m_handlers->containsObject(handler)) continue;
        if (message == kTypeBackClicked) {
            handler->getDelegate()->onBackKey();
        } else {
            handler->getDelegate()->onMenuKey();
        }
    }
    snapshot->release();
    return true;
}

}  // namespace kite
