#pragma once
// KTTouchDispatcher: offers the GL view's touches to the registered touch delegates.
//
// Order: targeted delegates before standard ones; within each kind a lower priority value
// is served first, and among equal priorities the delegate registered last is served
// first. A swallowing targeted delegate that claims a touch hides it from every delegate
// after it. Standard delegates get the touches nobody swallowed, in the order they began.
//
// Registrations and removals asked for during a dispatch are queued in one list, in the
// order they were asked, and replayed when the dispatch ends, so the arrays are never
// changed while they are walked and the last call for a delegate wins (a remove and re-add
// from setTouchPriority moves the delegate to its new priority). A delegate removed during
// a dispatch gets no more touches of that dispatch.
//
// Ownership: handlers are retained by the arrays; a handler retains its delegate's KTObject.
// The director owns the one dispatcher and makes it the GL view's touch delegate.

#include <vector>

#include "base/KTObject.h"
#include "platform/KTEGLViewProtocol.h"
#include "scene/KTTouchDelegate.h"

namespace kite {

class KTArray;
class KTTouchHandler;

class KTTouchDispatcher : public KTObject, public EGLTouchDelegate {
public:
    enum Phase : int { kTouchBegan = 0, kTouchMoved = 1, kTouchEnded = 2, kTouchCancelled = 3 };

    KTTouchDispatcher();
    ~KTTouchDispatcher() override;
    // Dispatching on, empty arrays.
    bool init();
    // Autoreleased.
    static KTTouchDispatcher* create();

    bool isDispatchEvents() const { return m_dispatchEvents; }
    // While off, touch sets are dropped.
    void setDispatchEvents(bool dispatch) { m_dispatchEvents = dispatch; }

    // A delegate already registered in that kind keeps its first registration. A delegate
    // that is not a KTObject is refused (logged).
    void addTargetedDelegate(KTTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(KTTouchDelegate* delegate, int priority);
    // Removes the delegate from both kinds; null or an unregistered delegate does nothing.
    void removeDelegate(KTTouchDelegate* delegate);
    void removeAllDelegates();

    // The handler of the delegate in the targeted (or standard) array, or null.
    KTTouchHandler* findHandler(KTTouchDelegate* delegate) const;
    KTArray* getTargetedHandlers() const { return m_targetedHandlers; }
    KTArray* getStandardHandlers() const { return m_standardHandlers; }
    bool isLocked() const { return m_locked; }

    // EGLTouchDelegate
    void dispatchTouchesBegan(KTSet* touches, KTEvent* event) override;
    void dispatchTouchesMoved(KTSet* touches, KTEvent* event) override;
    void dispatchTouchesEnded(KTSet* touches, KTEvent* event) override;
    void dispatchTouchesCancelled(KTSet* touches, KTEvent* event) override;

    // Offers the set to the delegates for one phase.
    void touches(KTSet* touches, KTEvent* event, int phase);

private:
    struct PendingChange {
        enum Kind { kAdd, kRemove, kRemoveAll } kind;
        KTTouchHandler* handler;    // kAdd: retained until replayed
        KTTouchDelegate* delegate;  // kRemove
    };

    void forceAddHandler(KTTouchHandler* handler, KTArray* array);
    void forceRemoveDelegate(KTTouchDelegate* delegate);
    void forceRemoveAllDelegates();
    void addHandler(KTTouchHandler* handler, bool targeted);
    void retireDelegate(KTTouchDelegate* delegate);
    void replayPendingChanges();

    KTArray* m_targetedHandlers = nullptr;
    KTArray* m_standardHandlers = nullptr;
    int m_dispatchDepth = 0;
    bool m_locked = false;
    bool m_dispatchEvents = true;
    std::vector<PendingChange> m_pending;
};

}  // namespace kite
