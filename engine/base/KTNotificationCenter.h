#pragma once
// The process-wide broadcaster of named notifications. Everything runs on the main thread,
// synchronously inside postNotification.
//
// Ownership: the centre retains its observer records, never their targets or filter objects.
// A class whose instances register observers must remove them before it dies; KTNode and the
// other observing classes do it in their destructors with
//     KTNotificationCenter::removeObserversOfDyingTarget(this);
// which also keeps a post that is running at that moment from calling the dead target.

#include <cstdint>

#include "base/KTObject.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTArray;

class KTNotificationObserver : public KTObject {
public:
    // Autoreleased; null when name is null. The name is copied; target and object are not retained.
    static KTNotificationObserver* create(KTObject* target, CallFuncOSelector selector, const char* name,
                                          KTObject* object);
    ~KTNotificationObserver() override;

    // Calls the target's selector with obj, or with the observer's own object when obj is null.
    // Does nothing once the target is null (cleared when the target is being destroyed).
    void performSelector(KTObject* obj);

    KTObject* getTarget() const { return m_target; }
    CallFuncOSelector getSelector() const { return m_selector; }
    const char* getName() const { return m_name; }
    KTObject* getObject() const { return m_object; }
    int32_t getHandler() const { return m_handler; }
    void setHandler(int32_t handler) { m_handler = handler; }
    // Makes the observer inert: used when its target is being destroyed.
    void clearTarget() { m_target = nullptr; }

private:
    friend class KTNotificationCenter;
    KTNotificationObserver(KTObject* target, CallFuncOSelector selector, KTObject* object);

    KTObject* m_target;  // not retained
    CallFuncOSelector m_selector;
    char* m_name = nullptr;  // own heap copy
    KTObject* m_object;  // not retained
    int32_t m_handler = 0;
};

class KTNotificationCenter : public KTObject {
public:
    // The singleton, created on first use; creation registers purgeNotificationCenter with the
    // shared purges the director runs when it ends.
    static KTNotificationCenter* sharedNotificationCenter();
    // Releases the singleton (and with it every observer record) and forgets it.
    static void purgeNotificationCenter();
    // For destructors of observing classes: removes every observer of target from the
    // singleton if it exists (never creates it), and makes sure a post in progress no longer
    // calls target. Returns how many observers were removed.
    static int32_t removeObserversOfDyingTarget(KTObject* target);

    KTNotificationCenter();
    ~KTNotificationCenter() override;

    // Nothing happens when this very target already observes an equal name, whatever the
    // selector and object; otherwise a new observer is appended (retained by the centre).
    void addObserver(KTObject* target, CallFuncOSelector selector, const char* name, KTObject* object);
    // Removes (and releases) the first observer with an equal name and this very target.
    // A post already running still calls it if it comes later in that post.
    void removeObserver(KTObject* target, const char* name);
    // Removes every observer of target, whatever its name, and returns how many were removed.
    // A post already running will not call target any more: this is what a dying target needs.
    int32_t removeAllObservers(KTObject* target);

    // Calls, in registration order, every observer of name whose filter object is null, equals
    // object, or when object is null. Observers added during the post are first called by the
    // next post.
    void postNotification(const char* name, KTObject* object);
    void postNotification(const char* name) { postNotification(name, nullptr); }

    uint32_t observerCount() const;
    int32_t getScriptHandler() const { return m_scriptHandler; }

private:
    KTArray* m_observers;  // retained
    int32_t m_scriptHandler = 0;
};

}  // namespace kite
