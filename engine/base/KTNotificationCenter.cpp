#include "base/KTNotificationCenter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"

namespace kite {

namespace {
KTNotificationCenter* s_sharedCenter = nullptr;

// Snapshots of the posts now running, across every centre (nested posts stack up; a purged
// centre may still be finishing a post). Each snapshot is retained by its post.
std::vector<KTArray*>& runningPosts() {
    static std::vector<KTArray*> posts;
    return posts;
}

// A running post walks its own snapshot, which may still hold this target's observers (even
// ones removed earlier by name). Clearing their target makes them inert, so a target that
// removes itself on destruction is never called after it is gone.
void detachFromRunningPosts(KTObject* target) {
    for (KTArray* snapshot : runningPosts()) {
        KTObject* entry = nullptr;
        KT_ARRAY_FOREACH(snapshot, entry) {
            auto* observer = static_cast<KTNotificationObserver*>(entry);
            if (observer->getTarget() == target) observer->clearTarget();
        }
    }
}

bool sameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// KTNotificationObserver

KTNotificationObserver::KTNotificationObserver(KTObject* target, CallFuncOSelector selector, KTObject* object)
    : m_target(target), m_selector(selector), m_object(object) {}

KTNotificationObserver* KTNotificationObserver::create(KTObject* target, CallFuncOSelector selector,
                                                       const char* name, KTObject* object) {
    if (!name) {
        engineLog("KTNotificationObserver: cannot observe a null name (target %p)", static_cast<void*>(target));
        return nullptr;
    }
    auto* observer = new KTNotificationObserver(target, selector, object);
    const size_t size = std::strlen(name) + 1;
    observer->m_name = static_cast<char*>(std::malloc(size));
    std::memcpy(observer->m_name, name, size);
    observer->autorelease();
    return observer;
}

KTNotificationObserver::~KTNotificationObserver() { std::free(m_name); }

void KTNotificationObserver::performSelector(KTObject* obj) {
    if (!m_target || !m_selector) return;
    (m_target->*m_selector)(obj ? obj : m_object);
}

// ---------------------------------------------------------------------------------------------
// KTNotificationCenter

KTNotificationCenter::KTNotificationCenter() : m_observers(new KTArray(3)) {}

KTNotificationCenter::~KTNotificationCenter() { m_observers->release(); }

KTNotificationCenter* KTNotificationCenter::sharedNotificationCenter() {
    if (!s_sharedCenter) {
        s_sharedCenter = new KTNotificationCenter();
        registerSharedPurge(KTPurgeStage::NotificationCenter, &KTNotificationCenter::purgeNotificationCenter);
    }
    return s_sharedCenter;
}

void KTNotificationCenter::purgeNotificationCenter() {
    // Forget first, so that destructors running inside release() see no centre.
    KTNotificationCenter* center = s_sharedCenter;
    s_sharedCenter = nullptr;
    KT_SAFE_RELEASE(center);
}

int32_t KTNotificationCenter::removeObserversOfDyingTarget(KTObject* target) {
    if (s_sharedCenter) return s_sharedCenter->removeAllObservers(target);
    detachFromRunningPosts(target);
    return 0;
}

uint32_t KTNotificationCenter::observerCount() const { return m_observers->count(); }

void KTNotificationCenter::addObserver(KTObject* target, CallFuncOSelector selector, const char* name,
                                       KTObject* object) {
    if (!name) {
        engineLog("KTNotificationCenter: addObserver with a null name ignored (target %p)", static_cast<void*>(target));
        return;
    }
    KTObject* entry = nullptr;
    KT_ARRAY_FOREACH(m_observers, entry) {
        auto* observer = static_cast<KTNotificationObserver*>(entry);
        if (observer->m_target == target && sameName(observer->m_name, name)) return;
    }
    KTNotificationObserver* observer = KTNotificationObserver::create(target, selector, name, object);
    if (observer) m_observers->addObject(observer);
}

void KTNotificationCenter::removeObserver(KTObject* target, const char* name) {
    for (uint32_t i = 0; i < m_observers->count(); ++i) {
        auto* observer = static_cast<KTNotificationObserver*>(m_observers->objectAtIndex(i));
        if (observer->m_target == target && sameName(observer->m_name, name)) {
            m_observers->removeObjectAtIndex(i);
            return;
        }
    }
}

int32_t KTNotificationCenter::removeAllObservers(KTObject* target) {
    int32_t removed = 0;
    for (uint32_t i = m_observers->count(); i > 0; --i) {
        auto* observer = static_cast<KTNotificationObserver*>(m_observers->objectAtIndex(i - 1));
        if (observer->m_target == target) {
            m_observers->removeObjectAtIndex(i - 1);
            ++removed;
        }
    }
    detachFromRunningPosts(target);
    return removed;
}

void KTNotificationCenter::postNotification(const char* name, KTObject* object) {
    if (!name) return;
    // The snapshot keeps the observers alive while callbacks add or remove registrations.
    KTArray* snapshot = KTArray::createWithCapacity(m_observers->count());
    snapshot->addObjectsFromArray(m_observers);
    snapshot->retain();
    // A callback may purge the centre; keep it alive until this post has finished.
    retain();
    runningPosts().push_back(snapshot);

    KTObject* entry = nullptr;
    KT_ARRAY_FOREACH(snapshot, entry) {
        auto* observer = static_cast<KTNotificationObserver*>(entry);
        if (!sameName(observer->m_name, name)) continue;
        if (observer->m_object == object || observer->m_object == nullptr || object == nullptr) {
            observer->performSelector(object);
        }
    }

    runningPosts().pop_back();
    snapshot->release();
    release();
}

}  // namespace kite
