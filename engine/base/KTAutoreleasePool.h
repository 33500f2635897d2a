#pragma once
// The autorelease pool and the stack of pools. The director pushes one pool at start and
// pops (clears) it after every drawn frame.

#include "base/KTObject.h"

namespace kite {

class KTArray;

class KTAutoreleasePool : public KTObject {
public:
    KTAutoreleasePool();
    ~KTAutoreleasePool() override;

    // Takes over one reference of the caller: the pending array retains, then the caller's
    // reference is released, so the array holds exactly the handed-over reference.
    void addObject(KTObject* object);
    // Forgets every pending entry of an object that is being destroyed, without releasing it.
    void removeObject(KTObject* object);
    bool containsObject(KTObject* object) const;
    // Gives back every pending reference, newest first.
    void clear();
    unsigned int pendingCount() const;

private:
    KTArray* m_managedObjects;
};

class KTAutoreleasePoolManager {
public:
    static KTAutoreleasePoolManager* sharedManager();
    static void purgeSharedManager();

    void push();
    void pop();
    void addObject(KTObject* object);
    // Removes the object from whichever pools hold it (not only the current one).
    void removeObject(KTObject* object);
    void clearAllPools();

    KTAutoreleasePool* getCurrentPool() const { return m_currentPool; }
    unsigned int poolCount() const;

private:
    KTAutoreleasePoolManager();
    ~KTAutoreleasePoolManager();
    KTArray* m_poolStack;
    KTAutoreleasePool* m_currentPool = nullptr;
};

}  // namespace kite
