/*
 * Does an action's whole work in a single update call, which step triggers whatever time has
 * passed. Copying runs down the class chain: each copyWithZone takes the zone's object or makes
 * its own, passes it to its base in a new zone, and then fills in its own fields. The callback
 * actions share KTCallFunc's update, which needs a node and then calls the virtual execute; each
 * kind overrides execute to use its own selector and arguments. Selector targets and object
 * arguments are retained, and copies share them instead of duplicating them.
 */
#include "actions/KTActionInstant.h"

#include "actions/KTActionCopy.h"
#include "base/KTMacros.h"
#include "scene/KTNode.h"

namespace kite {

using detail::copyIntervalBase;
using detail::copyTarget;

namespace {

// For actions with nothing to initialise. The caller must retain the result to keep it beyond the
// autorelease pool.
template <typename T>
T* createAutoreleased() {
    auto* action = new T();
    action->autorelease();
    return action;
}

}  // namespace

// ---- KTActionInstant ----

KTObject* KTActionInstant::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTActionInstant>(zone);
    CopyZone baseZone(copy);
    KTFiniteTimeAction::copyWithZone(&baseZone);
    return copy;
}

// Passes 1 so that an update reading its argument would see a finished action; the elapsed time
// plays no part.
void KTActionInstant::step(float) { update(1.0f); }

// Classes without a reverse of their own inherit this. It suits the visibility toggle, since
// toggling again restores the first state, and it makes a reversed callback call the same function
// again.
KTFiniteTimeAction* KTActionInstant::reverse() {
    return static_cast<KTFiniteTimeAction*>(copy()->autorelease());
}

// ---- KTShow / KTHide / KTToggleVisibility ----

KTShow* KTShow::create() { return createAutoreleased<KTShow>(); }

KTObject* KTShow::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTShow>(zone);
    CopyZone baseZone(copy);
    KTActionInstant::copyWithZone(&baseZone);
    return copy;
}

// The argument is ignored, so any update shows the node, including an update(0) from a composite
// that is rewinding.
void KTShow::update(float) {
    if (m_target) m_target->setVisible(true);
}

// The opposite action is created fresh, so it does not take over this action's tag.
KTFiniteTimeAction* KTShow::reverse() { return KTHide::create(); }

KTHide* KTHide::create() { return createAutoreleased<KTHide>(); }

KTObject* KTHide::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTHide>(zone);
    CopyZone baseZone(copy);
    KTActionInstant::copyWithZone(&baseZone);
    return copy;
}

void KTHide::update(float) {
    if (m_target) m_target->setVisible(false);
}

KTFiniteTimeAction* KTHide::reverse() { return KTShow::create(); }

KTToggleVisibility* KTToggleVisibility::create() { return createAutoreleased<KTToggleVisibility>(); }

KTObject* KTToggleVisibility::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTToggleVisibility>(zone);
    CopyZone baseZone(copy);
    KTActionInstant::copyWithZone(&baseZone);
    return copy;
}

// The state is read when the action runs, not when it is created, so the result depends on what
// ran before. A second update would undo the first.
void KTToggleVisibility::update(float) {
    if (m_target) m_target->setVisible(!m_target->isVisible());
}

// ---- KTRemoveSelf ----

KTRemoveSelf* KTRemoveSelf::create(bool cleanup) {
    auto* action = new KTRemoveSelf();
    action->init(cleanup);
    action->autorelease();
    return action;
}

// Always succeeds, which is why create does not look at the result.
bool KTRemoveSelf::init(bool cleanup) {
    m_cleanup = cleanup;
    return true;
}

KTObject* KTRemoveSelf::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTRemoveSelf>(zone);
    CopyZone baseZone(copy);
    KTActionInstant::copyWithZone(&baseZone);
    // The base copy knows nothing of m_cleanup; without this line the copy would fall back to the
    // default of true.
    copy->init(m_cleanup);
    return copy;
}

// The removal is the last statement, so no field of this action is read after it.
void KTRemoveSelf::update(float) {
    if (m_target) m_target->removeFromParentWithCleanup(m_cleanup);
}

// Reversing does not put the node back: it gives another removal with the same cleanup flag.
KTFiniteTimeAction* KTRemoveSelf::reverse() { return create(m_cleanup); }

// ---- KTCallFunc ----

KTCallFunc::~KTCallFunc() { KT_SAFE_RELEASE(m_selectorTarget); }

// A null selectorTarget still produces an action; execute then does nothing. The selector is set
// here because initWithTarget takes only the object.
KTCallFunc* KTCallFunc::create(KTObject* selectorTarget, CallFuncSelector selector) {
    auto* action = new KTCallFunc();
    if (!action->initWithTarget(selectorTarget)) {
        delete action;
        return nullptr;
    }
    action->m_callFunc = selector;
    action->autorelease();
    return action;
}

// Releasing first could destroy the object when the same one is passed again and this action holds
// its last reference.
bool KTCallFunc::initWithTarget(KTObject* selectorTarget) {
    KT_SAFE_RETAIN(selectorTarget);
    KT_SAFE_RELEASE(m_selectorTarget);
    m_selectorTarget = selectorTarget;
    return true;
}

KTObject* KTCallFunc::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTCallFunc>(zone);
    CopyZone baseZone(copy);
    KTActionInstant::copyWithZone(&baseZone);
    // The copy retains the same selector target, so both actions call back into one object.
    copy->initWithTarget(m_selectorTarget);
    copy->m_callFunc = m_callFunc;
    return copy;
}

// m_target is the node the action runs on and m_selectorTarget the object called. Without a node
// no call is made, even when the callback itself is complete.
void KTCallFunc::update(float) {
    if (m_target) execute();
}

// Does not look at m_target; that test belongs to update. A direct call to execute therefore runs
// the callback without a node as well.
void KTCallFunc::execute() {
    if (m_callFunc && m_selectorTarget) (m_selectorTarget->*m_callFunc)();
}

// ---- KTCallFuncN ----

KTCallFuncN* KTCallFuncN::create(KTObject* selectorTarget, CallFuncNSelector selector) {
    auto* action = new KTCallFuncN();
    if (!action->initWithTargetAndCallback(selectorTarget, selector)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool KTCallFuncN::initWithTargetAndCallback(KTObject* selectorTarget, CallFuncNSelector selector) {
    if (!initWithTarget(selectorTarget)) return false;
    m_callFuncN = selector;
    return true;
}

KTObject* KTCallFuncN::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTCallFuncN>(zone);
    CopyZone baseZone(copy);
    KTCallFunc::copyWithZone(&baseZone);
    // KTCallFunc's copy has already set the selector target. Setting it again retains and then
    // releases the same object, so the count stays balanced.
    copy->initWithTargetAndCallback(m_selectorTarget, m_callFuncN);
    return copy;
}

// Uses m_callFuncN only; the inherited m_callFunc plays no part in this kind.
void KTCallFuncN::execute() {
    if (m_callFuncN && m_selectorTarget) (m_selectorTarget->*m_callFuncN)(m_target);
}

// The hash is computed on the first call and kept. It comes from typeid's name, which the language
// leaves to the implementation, so the number should not be stored or compared across builds.
uint32_t KTCallFuncN::getClassTypeInfo() {
    static const uint32_t id = TypeInfo::hashTypeName(typeid(KTCallFunc).name());
    return id;
}

// ---- KTCallFuncND ----

KTCallFuncND* KTCallFuncND::create(KTObject* selectorTarget, CallFuncNDSelector selector, void* data) {
    auto* action = new KTCallFuncND();
    if (!action->initWithTargetCallbackAndData(selectorTarget, selector, data)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

// Only the pointer is kept, so the data must outlive this action's last callback and that of every
// copy, since copies carry the same pointer.
bool KTCallFuncND::initWithTargetCallbackAndData(KTObject* selectorTarget, CallFuncNDSelector selector,
                                                 void* data) {
    if (!initWithTarget(selectorTarget)) return false;
    m_callFuncND = selector;
    m_data = data;
    return true;
}

KTObject* KTCallFuncND::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTCallFuncND>(zone);
    CopyZone baseZone(copy);
    KTCallFuncN::copyWithZone(&baseZone);
    copy->initWithTargetCallbackAndData(m_selectorTarget, m_callFuncND, m_data);
    return copy;
}

// The data is passed on even when it is null; only the selector and its target are required.
void KTCallFuncND::execute() {
    if (m_callFuncND && m_selectorTarget) (m_selectorTarget->*m_callFuncND)(m_target, m_data);
}

uint32_t KTCallFuncND::getClassTypeInfo() {
    static const uint32_t id = TypeInfo::hashTypeName(typeid(KTCallFunc).name());
    return id;
}

// ---- KTCallFuncO ----

KTCallFuncO::~KTCallFuncO() { KT_SAFE_RELEASE(m_object); }

KTCallFuncO* KTCallFuncO::create(KTObject* selectorTarget, CallFuncOSelector selector, KTObject* object) {
    auto* action = new KTCallFuncO();
    if (!action->initWithTargetCallbackAndObject(selectorTarget, selector, object)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool KTCallFuncO::initWithTargetCallbackAndObject(KTObject* selectorTarget, CallFuncOSelector selector,
                                                  KTObject* object) {
    if (!initWithTarget(selectorTarget)) return false;
    m_callFuncO = selector;
    setObject(object);
    return true;
}

// Retains before releasing, so setting the current object again keeps it alive. Null is accepted
// and clears the argument.
void KTCallFuncO::setObject(KTObject* object) {
    KT_SAFE_RETAIN(object);
    KT_SAFE_RELEASE(m_object);
    m_object = object;
}

KTObject* KTCallFuncO::copyWithZone(CopyZone* zone) {
    auto* copy = copyTarget<KTCallFuncO>(zone);
    CopyZone baseZone(copy);
    KTCallFunc::copyWithZone(&baseZone);
    // The argument object is shared with the copy, each action holding its own reference to it.
    copy->initWithTargetCallbackAndObject(m_selectorTarget, m_callFuncO, m_object);
    return copy;
}

// Passes the stored object, null included, and not the node. The node must still be set for update
// to get here.
void KTCallFuncO::execute() {
    if (m_callFuncO && m_selectorTarget) (m_selectorTarget->*m_callFuncO)(m_object);
}

uint32_t KTCallFuncO::getClassTypeInfo() {
    static const uint32_t id = TypeInfo::hashTypeName(typeid(KTCallFunc).name());
    return id;
}

}  // namespace kite
