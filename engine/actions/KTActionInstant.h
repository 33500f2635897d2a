#pragma once
// Instant actions: the whole work happens in one step. Show, hide or toggle a node, remove
// it from its parent, or call a member function of any object.
//
// Every creator returns an autoreleased action. An instant action whose target is gone
// (after `stop`) does nothing when updated.

#include "actions/KTAction.h"
#include "scene/KTSelectors.h"
#include "scene/KTTypeInfo.h"

namespace kite {

class KTActionInstant : public KTFiniteTimeAction {
public:
    KTObject* copyWithZone(CopyZone* zone) override;
    bool isDone() const override { return true; }
    // Any dt: the action does its work with update(1).
    void step(float dt) override;
    void update(float t) override {}
    // An autoreleased copy.
    KTFiniteTimeAction* reverse() override;
};

class KTShow : public KTActionInstant {
public:
    static KTShow* create();
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

class KTHide : public KTActionInstant {
public:
    static KTHide* create();
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

class KTToggleVisibility : public KTActionInstant {
public:
    static KTToggleVisibility* create();
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
};

class KTRemoveSelf : public KTActionInstant {
public:
    static KTRemoveSelf* create(bool cleanup);
    bool init(bool cleanup);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

protected:
    bool m_cleanup = true;
};

// Calls a member function on its selector target, which it retains until destroyed, so
// the callback object stays alive for a pending call.
class KTCallFunc : public KTActionInstant {
public:
    ~KTCallFunc() override;

    static KTCallFunc* create(KTObject* selectorTarget, CallFuncSelector selector);

    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;

    // Retains the new selector target before releasing the previous one.
    virtual bool initWithTarget(KTObject* selectorTarget);
    virtual void execute();

    KTObject* getTargetCallback() const { return m_selectorTarget; }
    int getScriptHandler() const { return m_scriptHandler; }

protected:
    KTObject* m_selectorTarget = nullptr;  // retained
    // Script-function id; no script engine exists, so it stays 0.
    int m_scriptHandler = 0;
    CallFuncSelector m_callFunc = nullptr;
};

// Calls back with the node the action runs on.
class KTCallFuncN : public KTCallFunc, public TypeInfo {
public:
    static KTCallFuncN* create(KTObject* selectorTarget, CallFuncNSelector selector);

    KTObject* copyWithZone(CopyZone* zone) override;
    void execute() override;
    // The id of KTCallFunc, shared by all call-function kinds.
    uint32_t getClassTypeInfo() override;
    virtual bool initWithTargetAndCallback(KTObject* selectorTarget, CallFuncNSelector selector);

protected:
    CallFuncNSelector m_callFuncN = nullptr;
};

// Calls back with the node and an untyped data pointer, which it does not own.
class KTCallFuncND : public KTCallFuncN {
public:
    static KTCallFuncND* create(KTObject* selectorTarget, CallFuncNDSelector selector, void* data);

    KTObject* copyWithZone(CopyZone* zone) override;
    void execute() override;
    uint32_t getClassTypeInfo() override;
    virtual bool initWithTargetCallbackAndData(KTObject* selectorTarget, CallFuncNDSelector selector, void* data);

protected:
    CallFuncNDSelector m_callFuncND = nullptr;
    void* m_data = nullptr;
};

// Calls back with one object, which it retains until destroyed.
class KTCallFuncO : public KTCallFunc, public TypeInfo {
public:
    ~KTCallFuncO() override;

    static KTCallFuncO* create(KTObject* selectorTarget, CallFuncOSelector selector, KTObject* object);

    KTObject* copyWithZone(CopyZone* zone) override;
    void execute() override;
    uint32_t getClassTypeInfo() override;
    virtual bool initWithTargetCallbackAndObject(KTObject* selectorTarget, CallFuncOSelector selector,
                                                 KTObject* object);

    KTObject* getObject() const { return m_object; }
    void setObject(KTObject* object);

protected:
    CallFuncOSelector m_callFuncO = nullptr;
    KTObject* m_object = nullptr;  // retained
};

}  // namespace kite
