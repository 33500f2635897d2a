/*
 * Counts references by hand: an object starts with one, release deletes it when the last is given
 * up, and autorelease hands the object to the pool manager. Constructor and destructor also keep a
 * process-wide tally of live objects. The script records are built with new and autoreleased at
 * once, so a caller that wants to keep one must retain it.
 */
#include "base/KTObject.h"

#include "base/KTAutoreleasePool.h"
#include "base/KTDataVisitor.h"
#include "base/KTMacros.h"

namespace kite {

namespace {
uint32_t g_objectCounter = 0;
uint32_t g_scriptEntryCounter = 0;
long g_liveObjects = 0;
KTScriptEngineManager* g_scriptEngineManager = nullptr;
}  // namespace

KTObject* KTCopying::copyWithZone(CopyZone*) { return nullptr; }

// The counter is raised first, so the first object gets id 1, and an id is not given back when its
// object dies.
KTObject::KTObject() : m_objectId(++g_objectCounter) { ++g_liveObjects; }

KTObject::~KTObject() {
    --g_liveObjects;
    // Destroyed directly while still pending: the pools must forget it.
    if (m_autoreleaseCount > 0) KTAutoreleasePoolManager::sharedManager()->removeObject(this);
}

void KTObject::retain() {
    KT_ASSERT(m_referenceCount > 0, "retain of a destroyed object");
    ++m_referenceCount;
}

void KTObject::release() {
    KT_ASSERT(m_referenceCount > 0, "over-release: the reference count is already 0");
    --m_referenceCount;
    // The virtual destructor runs the subclass's clean-up first. Nothing may touch the object
    // after this line, the caller's pointer included.
    if (m_referenceCount == 0) delete this;
}

KTObject* KTObject::autorelease() {
    KTAutoreleasePoolManager::sharedManager()->addObject(this);
    return this;
}

// The null zone asks an override for a new object; a class that does not override copyWithZone
// returns null here.
KTObject* KTObject::copy() { return copyWithZone(nullptr); }

bool KTObject::isEqual(const KTObject* other) const { return this == other; }

void KTObject::acceptVisitor(KTDataVisitor& visitor) { visitor.visitObject(this); }

long KTObject::liveObjectCount() { return g_liveObjects; }

KTScriptHandlerEntry::KTScriptHandlerEntry(int32_t handlerId)
    : m_handlerId(handlerId), m_entryId(static_cast<int32_t>(++g_scriptEntryCounter)) {}

KTScriptHandlerEntry::~KTScriptHandlerEntry() {
    // No script engine is ever registered, so there is nobody to tell; only the id is cleared.
    m_handlerId = 0;
}

KTScriptHandlerEntry* KTScriptHandlerEntry::create(int32_t handlerId) {
    auto* entry = new KTScriptHandlerEntry(handlerId);
    entry->autorelease();
    return entry;
}

KTTouchScriptHandlerEntry::KTTouchScriptHandlerEntry(int32_t handlerId, bool multiTouch, int32_t priority,
                                                     bool swallows)
    : KTScriptHandlerEntry(handlerId), m_multiTouch(multiTouch), m_priority(priority), m_swallowsTouches(swallows) {}

KTTouchScriptHandlerEntry* KTTouchScriptHandlerEntry::create(int32_t handlerId, bool multiTouch, int32_t priority,
                                                             bool swallowsTouches) {
    auto* entry = new KTTouchScriptHandlerEntry(handlerId, multiTouch, priority, swallowsTouches);
    entry->autorelease();
    return entry;
}

KTScriptEngineManager* KTScriptEngineManager::sharedManager() {
    if (!g_scriptEngineManager) g_scriptEngineManager = new KTScriptEngineManager();
    return g_scriptEngineManager;
}

void KTScriptEngineManager::purgeSharedManager() {
    // Deleting null does nothing, so a purge before first use or a second purge is harmless; the
    // next sharedManager call builds a new one.
    delete g_scriptEngineManager;
    g_scriptEngineManager = nullptr;
}

}  // namespace kite
