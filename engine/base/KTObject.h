#pragma once
// The reference-counted object base, the copy protocol and the script-handler records.
//
// Ownership: a new object carries one reference owned by whoever made it. `create...`
// functions hand that reference to the current autorelease pool (the caller does not own
// the result); constructors followed by init, `copy` and `copyWithZone` give the caller
// one owned reference.

#include <cstdint>

namespace kite {

class KTObject;
class KTDataVisitor;

// The copy target a subclass passes down so that a base class fills in its own fields.
struct CopyZone {
    explicit CopyZone(KTObject* target) : copyObject(target) {}
    KTObject* copyObject;  // not owned
};

class KTCopying {
public:
    virtual ~KTCopying() = default;
    // With a zone whose target is set: copies into that object and returns it.
    // Otherwise allocates a new object. Either way the caller owns one reference.
    virtual KTObject* copyWithZone(CopyZone* zone);
};

class KTObject : public KTCopying {
public:
    KTObject();
    virtual ~KTObject();

    void retain();
    void release();
    KTObject* autorelease();
    uint32_t retainCount() const { return m_referenceCount; }
    uint32_t autoreleaseCount() const { return m_autoreleaseCount; }
    uint32_t objectId() const { return m_objectId; }
    int32_t scriptHandle() const { return m_scriptHandle; }

    KTObject* copy();
    virtual bool isEqual(const KTObject* other) const;
    virtual void acceptVisitor(KTDataVisitor& visitor);
    virtual void update(float dt) {}

    // Debug bookkeeping: the number of KTObjects alive in this process. Tests take it
    // before and after a piece of work to prove nothing leaked.
    static long liveObjectCount();

protected:
    friend class KTAutoreleasePool;
    uint32_t m_objectId;
    int32_t m_scriptHandle = 0;
    uint32_t m_referenceCount = 1;
    uint32_t m_autoreleaseCount = 0;
};

// The record a node keeps for a script callback. No script engine exists, so it only
// carries ids.
class KTScriptHandlerEntry : public KTObject {
public:
    static KTScriptHandlerEntry* create(int32_t handlerId);
    ~KTScriptHandlerEntry() override;
    int32_t handlerId() const { return m_handlerId; }
    int32_t entryId() const { return m_entryId; }

protected:
    explicit KTScriptHandlerEntry(int32_t handlerId);
    int32_t m_handlerId;
    int32_t m_entryId;
};

class KTTouchScriptHandlerEntry : public KTScriptHandlerEntry {
public:
    static KTTouchScriptHandlerEntry* create(int32_t handlerId, bool multiTouch, int32_t priority,
                                             bool swallowsTouches);
    bool isMultiTouches() const { return m_multiTouch; }
    int32_t priority() const { return m_priority; }
    bool swallowsTouches() const { return m_swallowsTouches; }

private:
    KTTouchScriptHandlerEntry(int32_t handlerId, bool multiTouch, int32_t priority, bool swallows);
    bool m_multiTouch;
    int32_t m_priority;
    bool m_swallowsTouches;
};

class ScriptEngine;

// No script engine is ever registered: every script hook asks this manager and finds none.
class KTScriptEngineManager {
public:
    static KTScriptEngineManager* sharedManager();
    static void purgeSharedManager();
    ScriptEngine* getScriptEngine() const { return nullptr; }
};

// Two-phase creation for the create functions: builds a T, runs `init` on it and returns it
// autoreleased, or deletes it and returns null when `init` fails.
template <typename T, typename Init>
T* createWithInit(Init init) {
    auto* object = new T();
    if (!init(object)) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace kite
