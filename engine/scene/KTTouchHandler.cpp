/*
 * Builds touch registrations for standard and targeted delegates. Both create functions share
 * initWithDelegate, which refuses a delegate before anything is retained, so a refused handler can
 * simply be deleted and its destructor finds nothing to release. An accepted one goes back
 * autoreleased, and whoever keeps it must retain it.
 */
#include "scene/KTTouchHandler.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSet.h"

namespace kite {

KTTouchHandler::~KTTouchHandler() { KT_SAFE_RELEASE(m_delegateObject); }

bool KTTouchHandler::initWithDelegate(KTTouchDelegate* delegate, int priority) {
    if (!delegate) {
        engineLog("touch dispatcher: refusing a null touch delegate");
        return false;
    }
    // The two base classes are unrelated, so only a run-time cast across the delegate's full
    // object can find its reference count.
    auto* object = dynamic_cast<KTObject*>(delegate);
    if (!object) {
        engineLog("touch dispatcher: refusing touch delegate %p: it is not a KTObject", static_cast<void*>(delegate));
        return false;
    }
    m_delegate = delegate;
    m_delegateObject = object;
    object->retain();
    m_priority = priority;
    return true;
}

KTStandardTouchHandler* KTStandardTouchHandler::create(KTTouchDelegate* delegate, int priority) {
    auto* handler = new KTStandardTouchHandler();
    if (!handler->initWithDelegate(delegate, priority)) {
        delete handler;
        return nullptr;
    }
    handler->autorelease();
    return handler;
}

KTTargetedTouchHandler::~KTTargetedTouchHandler() { KT_SAFE_RELEASE(m_claimedTouches); }

KTTargetedTouchHandler* KTTargetedTouchHandler::create(KTTouchDelegate* delegate, int priority,
                                                       bool swallowsTouches) {
    auto* handler = new KTTargetedTouchHandler();
    if (!handler->initWithDelegate(delegate, priority)) {
        delete handler;
        return nullptr;
    }
    handler->m_swallowsTouches = swallowsTouches;
    // Made only once the delegate is accepted; the count from new is the one the destructor gives
    // up.
    handler->m_claimedTouches = new KTSet();
    handler->autorelease();
    return handler;
}

}  // namespace kite
