#include "base/KTAutoreleasePool.h"

#include "base/KTArray.h"
#include "base/KTMacros.h"

namespace kite {

namespace {
KTAutoreleasePoolManager* g_poolManager = nullptr;
}

KTAutoreleasePool::KTAutoreleasePool() : m_managedObjects(new KTArray(1)) {}

KTAutoreleasePool::~KTAutoreleasePool() { KT_SAFE_RELEASE(m_managedObjects); }

void KTAutoreleasePool::addObject(KTObject* object) {
    m_managedObjects->addObject(object);
    ++object->m_autoreleaseCount;
    object->release();
}

void KTAutoreleasePool::removeObject(KTObject* object) {
    // The object is being destroyed: drop its pending entries without releasing them.
    for (uint32_t i = 0; i < object->m_autoreleaseCount; ++i) m_managedObjects->removeObject(object, false);
}

bool KTAutoreleasePool::containsObject(KTObject* object) const { return m_managedObjects->containsObject(object); }

unsigned int KTAutoreleasePool::pendingCount() const { return m_managedObjects->count(); }

void KTAutoreleasePool::clear() {
    KTObjectArrayRecord* pending = m_managedObjects->data;
    if (pending->num == 0) return;
    for (uint32_t i = pending->num; i > 0; --i) {
        KTObject* obj = pending->arr[i - 1];
        if (obj) --obj->m_autoreleaseCount;
    }
    // Destructors running here may autorelease more objects into this very pool; they are
    // appended past the entries being released and are given back by the next clear.
    uint32_t count = pending->num;
    while (count > 0 && pending->num > 0) {
        count = count < pending->num ? count : pending->num;
        --count;
        ktObjectArrayRemoveObjectAtIndex(pending, count, true);
    }
}

KTAutoreleasePoolManager* KTAutoreleasePoolManager::sharedManager() {
    if (!g_poolManager) g_poolManager = new KTAutoreleasePoolManager();
    return g_poolManager;
}

void KTAutoreleasePoolManager::purgeSharedManager() {
    KTAutoreleasePoolManager* manager = g_poolManager;
    g_poolManager = nullptr;
    delete manager;
}

KTAutoreleasePoolManager::KTAutoreleasePoolManager() : m_poolStack(new KTArray(1)) {}

KTAutoreleasePoolManager::~KTAutoreleasePoolManager() {
    // Objects destroyed while pools are cleared may still look for this manager.
    g_poolManager = this;
    clearAllPools();
    m_currentPool = nullptr;
    KTArray* stack = m_poolStack;
    m_poolStack = nullptr;
    stack->release();
    g_poolManager = nullptr;
}

unsigned int KTAutoreleasePoolManager::poolCount() const { return m_poolStack ? m_poolStack->count() : 0; }

void KTAutoreleasePoolManager::push() {
    auto* pool = new KTAutoreleasePool();
    m_currentPool = pool;
    m_poolStack->addObject(pool);
    pool->release();  // the stack holds the only reference
}

void KTAutoreleasePoolManager::pop() {
    if (!m_currentPool) return;
    m_currentPool->clear();
    uint32_t count = m_poolStack->count();
    if (count > 1) {
        m_poolStack->removeObjectAtIndex(count - 1);
        m_currentPool = static_cast<KTAutoreleasePool*>(m_poolStack->objectAtIndex(count - 2));
    }
}

void KTAutoreleasePoolManager::addObject(KTObject* object) {
    if (!m_currentPool) push();
    m_currentPool->addObject(object);
}

void KTAutoreleasePoolManager::removeObject(KTObject* object) {
    if (!m_poolStack) return;
    // An object may have been autoreleased into an outer pool before the current one was pushed.
    KTObject* pool = nullptr;
    KT_ARRAY_FOREACH(m_poolStack, pool) {
        auto* p = static_cast<KTAutoreleasePool*>(pool);
        if (p->containsObject(object)) p->removeObject(object);
    }
}

void KTAutoreleasePoolManager::clearAllPools() {
    if (!m_poolStack) return;
    KTObject* pool = nullptr;
    KT_ARRAY_FOREACH(m_poolStack, pool) { static_cast<KTAutoreleasePool*>(pool)->clear(); }
}

}  // namespace kite
