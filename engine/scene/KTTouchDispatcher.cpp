/*
 * Hands each phase of a set of touches to the registered delegates, targeted ones first and touch
 * by touch, then standard ones with whatever was not swallowed. Handlers sit in two arrays sorted
 * by ascending priority. While a dispatch runs the arrays are locked: additions and removals are
 * queued, and removed handlers are marked retired so they are skipped at once. When the outermost
 * dispatch ends, the queue is replayed in order.
 */
#include "scene/KTTouchDispatcher.h"

#include <utility>

#include "base/KTArray.h"
#include "base/KTMacros.h"
#include "base/KTSet.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchHandler.h"

namespace kite {

namespace {
// Matches by delegate pointer and returns null when there is no match.
KTTouchHandler* handlerOf(KTArray* array, KTTouchDelegate* delegate) {
    for (uint32_t i = 0; i < array->count(); ++i) {
        auto* handler = static_cast<KTTouchHandler*>(array->objectAtIndex(i));
        if (handler->getDelegate() == delegate) return handler;
    }
    return nullptr;
}
}  // namespace

KTTouchDispatcher::KTTouchDispatcher() = default;

KTTouchDispatcher::~KTTouchDispatcher() {
    KT_SAFE_RELEASE(m_targetedHandlers);
    KT_SAFE_RELEASE(m_standardHandlers);
    // Additions still queued own the reference taken in addHandler(); the other kinds carry a null
    // handler.
    for (PendingChange& change : m_pending) KT_SAFE_RELEASE(change.handler);
}

bool KTTouchDispatcher::init() {
    m_dispatchEvents = true;
    // A repeated init() keeps the existing arrays and their handlers.
    if (!m_targetedHandlers) m_targetedHandlers = new KTArray(8);
    if (!m_standardHandlers) m_standardHandlers = new KTArray(4);
    m_locked = false;
    return true;
}

KTTouchDispatcher* KTTouchDispatcher::create() {
    auto* dispatcher = new KTTouchDispatcher();
    if (!dispatcher->init()) {
        delete dispatcher;
        return nullptr;
    }
    dispatcher->autorelease();
    return dispatcher;
}

void KTTouchDispatcher::addTargetedDelegate(KTTouchDelegate* delegate, int priority, bool swallowsTouches) {
    addHandler(KTTargetedTouchHandler::create(delegate, priority, swallowsTouches), true);
}

void KTTouchDispatcher::addStandardDelegate(KTTouchDelegate* delegate, int priority) {
    addHandler(KTStandardTouchHandler::create(delegate, priority), false);
}

void KTTouchDispatcher::addHandler(KTTouchHandler* handler, bool targeted) {
    if (!handler) return;  // refused delegate, already logged
    // Inserting now would shift the indices that touches() is walking. The retain keeps the
    // handler alive in the queue until the replay or the destructor releases it.
    if (m_locked) {
        handler->retain();
        m_pending.push_back({PendingChange::kAdd, handler, nullptr});
        return;
    }
    forceAddHandler(handler, targeted ? m_targetedHandlers : m_standardHandlers);
}

// Counts the handlers with a strictly lower priority to find the slot, which relies on the array
// being sorted already. Adding priority 0 to -1, 0, 5 gives index 1, so a newcomer goes ahead of
// older handlers of equal priority.
void KTTouchDispatcher::forceAddHandler(KTTouchHandler* handler, KTArray* array) {
    uint32_t index = 0;
    for (uint32_t i = 0; i < array->count(); ++i) {
        auto* existing = static_cast<KTTouchHandler*>(array->objectAtIndex(i));
        if (existing->getDelegate() == handler->getDelegate()) return;  // the first registration stays
        if (existing->getPriority() < handler->getPriority()) ++index;
    }
    array->insertObject(handler, index);
}

void KTTouchDispatcher::removeDelegate(KTTouchDelegate* delegate) {
    if (!delegate) return;
    if (m_locked) {
        // Retiring takes effect within the running dispatch, while the entry stays in its array so
        // that counts and indices there remain valid until the replay.
        retireDelegate(delegate);
        m_pending.push_back({PendingChange::kRemove, nullptr, delegate});
        return;
    }
    forceRemoveDelegate(delegate);
}

void KTTouchDispatcher::retireDelegate(KTTouchDelegate* delegate) {
    if (KTTouchHandler* handler = handlerOf(m_standardHandlers, delegate)) handler->setRetired(true);
    if (KTTouchHandler* handler = handlerOf(m_targetedHandlers, delegate)) handler->setRetired(true);
}

void KTTouchDispatcher::forceRemoveDelegate(KTTouchDelegate* delegate) {
    // Both arrays are searched because the duplicate check in forceAddHandler() covers one array,
    // so a delegate can be registered in each.
    for (KTArray* array : {m_standardHandlers, m_targetedHandlers}) {
        if (KTTouchHandler* handler = handlerOf(array, delegate)) array->removeObject(handler);
    }
}

void KTTouchDispatcher::removeAllDelegates() {
    if (m_locked) {
        for (KTArray* array : {m_standardHandlers, m_targetedHandlers}) {
            for (uint32_t i = 0; i < array->count(); ++i) {
                static_cast<KTTouchHandler*>(array->objectAtIndex(i))->setRetired(true);
            }
        }
        // Additions queued earlier in this dispatch are not in the arrays yet and so are not
        // retired above; the replay inserts them first and this entry then clears them too.
        m_pending.push_back({PendingChange::kRemoveAll, nullptr, nullptr});
        return;
    }
    forceRemoveAllDelegates();
}

void KTTouchDispatcher::forceRemoveAllDelegates() {
    m_standardHandlers->removeAllObjects();
    m_targetedHandlers->removeAllObjects();
}

// A delegate registered both ways yields its targeted handler.
KTTouchHandler* KTTouchDispatcher::findHandler(KTTouchDelegate* delegate) const {
    if (KTTouchHandler* handler = handlerOf(m_targetedHandlers, delegate)) return handler;
    return handlerOf(m_standardHandlers, delegate);
}

void KTTouchDispatcher::replayPendingChanges() {
    // Replayed in the order asked, so the last call for a delegate wins. A change made by a
    // delegate released here goes straight to the arrays (the dispatch is over).
    std::vector<PendingChange> pending;
    // Emptying m_pending first means no change is replayed twice, and code run from the loop
    // cannot resize the vector being walked.
    pending.swap(m_pending);
    for (PendingChange& change : pending) {
        switch (change.kind) {
            case PendingChange::kAdd: {
                // The queue entry does not record which array was meant, so the handler's type
                // decides.
                bool targeted = dynamic_cast<KTTargetedTouchHandler*>(change.handler) != nullptr;
                change.handler->setRetired(false);
                // For a delegate removed and then added again in one dispatch, the earlier entry
                // has already dropped the old handler, so this one is not turned away as a
                // duplicate.
                forceAddHandler(change.handler, targeted ? m_targetedHandlers : m_standardHandlers);
                // Balances the retain in addHandler().
                change.handler->release();
                change.handler = nullptr;
                break;
            }
            case PendingChange::kRemove: forceRemoveDelegate(change.delegate); break;
            case PendingChange::kRemoveAll: forceRemoveAllDelegates(); break;
        }
    }
}

void KTTouchDispatcher::dispatchTouchesBegan(KTSet* set, KTEvent* event) {
    if (m_dispatchEvents) touches(set, event, kTouchBegan);
}

void KTTouchDispatcher::dispatchTouchesMoved(KTSet* set, KTEvent* event) {
    if (m_dispatchEvents) touches(set, event, kTouchMoved);
}

void KTTouchDispatcher::dispatchTouchesEnded(KTSet* set, KTEvent* event) {
    if (m_dispatchEvents) touches(set, event, kTouchEnded);
}

void KTTouchDispatcher::dispatchTouchesCancelled(KTSet* set, KTEvent* event) {
    if (m_dispatchEvents) touches(set, event, kTouchCancelled);
}

void KTTouchDispatcher::touches(KTSet* set, KTEvent* event, int phase) {
    if (!set || phase < kTouchBegan || phase > kTouchCancelled) return;
    set->retain();  // a delegate may drop the last other reference
    // A delegate may start another dispatch from its callback, so a depth is counted and only the
    // outermost call unlocks.
    ++m_dispatchDepth;
    m_locked = true;

    // These counts hold for the whole dispatch, since the lock sends additions and removals to the
    // queue.
    const uint32_t targetedCount = m_targetedHandlers->count();
    const uint32_t standardCount = m_standardHandlers->count();
    // Only when both kinds listen do swallowed touches need taking out of a copy.
    const bool copied = targetedCount > 0 && standardCount > 0;
    // Without a copy this is the caller's own set, which must stay unchanged; the removal below is
    // therefore guarded by the same flag.
    KTSet* remaining = copied ? set->mutableCopy() : set;

    if (targetedCount > 0) {
        // Walks a separate list of pointers, so a delegate that changes the set does not
        // invalidate the loop's iterators.
        for (KTObject* object : std::vector<KTObject*>(set->begin(), set->end())) {
            auto* touch = static_cast<KTTouch*>(object);
            for (uint32_t i = 0; i < targetedCount; ++i) {
                auto* handler = static_cast<KTTargetedTouchHandler*>(m_targetedHandlers->objectAtIndex(i));
                // An earlier callback in this same dispatch may have removed the delegate.
                if (handler->isRetired()) continue;
                KTTouchDelegate* delegate = handler->getDelegate();
                KTSet* claimed = handler->getClaimedTouches();
                // On a begin, ownership comes from the delegate's answer; in later phases it comes
                // from the claimed set, so a delegate that declined a touch hears nothing more of
                // it.
                bool owns = false;
                if (phase == kTouchBegan) {
                    owns = delegate->onTouchBegan(touch, event);
                    if (owns) claimed->addObject(touch);
                } else if (claimed->containsObject(touch)) {
                    owns = true;
                    if (phase == kTouchMoved) {
                        delegate->onTouchMoved(touch, event);
                    } else if (phase == kTouchEnded) {
                        delegate->onTouchEnded(touch, event);
                        // The claim ends with the touch; owns stays true, so a swallowing handler
                        // still keeps this last event from the others.
                        claimed->removeObject(touch);
                    } else {
                        delegate->onTouchCancelled(touch, event);
                        claimed->removeObject(touch);
                    }
                }
                // The break hides the touch from targeted handlers further down, and the removal
                // hides it from standard ones. With three touches and one swallowed, standard
                // delegates get a set of two. An owner that does not swallow lets the touch travel
                // on.
                if (owns && handler->isSwallowsTouches()) {
                    if (copied) remaining->removeObject(touch);
                    break;
                }
            }
        }
    }

    // When every touch was swallowed, standard delegates are not called with an empty set.
    if (standardCount > 0 && remaining->count() > 0) {
        for (uint32_t i = 0; i < standardCount; ++i) {
            auto* handler = static_cast<KTTouchHandler*>(m_standardHandlers->objectAtIndex(i));
            if (handler->isRetired()) continue;
            KTTouchDelegate* delegate = handler->getDelegate();
            switch (phase) {
                case kTouchBegan: delegate->onTouchesBegan(remaining, event); break;
                case kTouchMoved: delegate->onTouchesMoved(remaining, event); break;
                case kTouchEnded: delegate->onTouchesEnded(remaining, event); break;
                default: delegate->onTouchesCancelled(remaining, event); break;
            }
        }
    }

    if (copied) remaining->release();
    // A nested dispatch takes the depth from 2 to 1 and leaves the lock on, because the outer
    // loops are still indexing the arrays.
    if (--m_dispatchDepth == 0) {
        m_locked = false;
        replayPendingChanges();
    }
    set->release();
}

}  // namespace kite
