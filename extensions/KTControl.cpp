/*
 * Keeps a control's enabled, selected and highlighted flags and delivers its events to registered
 * handlers. Registrations live in a dictionary keyed by event bit, each entry an array of
 * invocations, so adding, removing and sending all split a mask into single bits first. The flag
 * setters finish with the virtual needsLayout, through which a derived control refreshes what it
 * shows. Touch positions are tested in the parent's space, where the bounding box is expressed.
 */
#include "extensions/KTControl.h"

#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "scene/KTDirector.h"
#include "scene/KTRGBAProtocol.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

KTInvocation::KTInvocation(KTObject* target, ControlSelector action, ControlEvent event)
    : m_action(action), m_target(target), m_controlEvent(event) {}

KTInvocation* KTInvocation::create(KTObject* target, ControlSelector action, ControlEvent event) {
    auto* invocation = new KTInvocation(target, action, event);
    invocation->autorelease();
    return invocation;
}

// The action receives the single bit stored at registration, so one handler registered for several
// events can tell which one occurred.
void KTInvocation::invoke(KTObject* sender) {
    if (m_target && m_action) (m_target->*m_action)(sender, m_controlEvent);
}

KTControl::KTControl() = default;

KTControl::~KTControl() { KT_SAFE_RELEASE(m_dispatchTable); }

// The result is autoreleased: a caller that keeps it must retain it or add it to a parent. A
// failed init gives back the reference from new and returns null.
KTControl* KTControl::create() {
    auto* control = new KTControl();
    if (!control->init()) {
        control->release();
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool KTControl::init() {
    if (!KTLayerRGBA::init()) return false;
    m_state = kControlStateNormal;
    // These setters are virtual and lay out, so a derived class's needsLayout can run before its
    // own init has finished and must cope with that.
    setEnabled(true);
    setSelected(false);
    setHighlighted(false);
    setTouchPriority(1);
    // Dropping an existing table makes a repeated init start without handlers and without leaking
    // the old table.
    KT_SAFE_RELEASE(m_dispatchTable);
    m_dispatchTable = new KTDictionary();
    return true;
}

void KTControl::onEnter() { KTLayerRGBA::onEnter(); }

void KTControl::onExit() { KTLayerRGBA::onExit(); }

// The priority is read at the moment of registration.
void KTControl::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), true);
}

void KTControl::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Only the enabled flag decides the state here, so enabling a control that is still
    // highlighted puts it in the normal state.
    m_state = enabled ? kControlStateNormal : kControlStateDisabled;
    needsLayout();
}

void KTControl::setSelected(bool selected) {
    m_selected = selected;
    needsLayout();
}

void KTControl::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    needsLayout();
}

void KTControl::sendActionsForEvents(ControlEvent events) {
    // A handler may release the last outside reference to this control, and the loop still needs
    // it afterwards.
    retain();
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        // For events 33 (1 + 32), bit 0 sends touch down first, then bit 5 sends touch up inside.
        const ControlEvent bit = 1u << i;
        if (!(events & bit)) continue;
        KTArray* list = dispatchListForEvent(bit);
        std::vector<KTInvocation*> snapshot;
        snapshot.reserve(list->count());
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(list, object) {
            // Invocations are retained because a handler may remove one from the list. An
            // invocation removed by an earlier handler of the same bit is still called in this
            // pass.
            object->retain();
            snapshot.push_back(static_cast<KTInvocation*>(object));
        }
        for (KTInvocation* invocation : snapshot) {
            invocation->invoke(this);
            invocation->release();
        }
    }
    release();
}

void KTControl::addTargetForEvents(KTObject* target, ControlSelector action, ControlEvent events) {
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const ControlEvent bit = 1u << i;
        // Duplicates are not filtered: registering the same target and action twice for one event
        // calls the handler twice.
        if (events & bit) dispatchListForEvent(bit)->addObject(KTInvocation::create(target, action, bit));
    }
}

void KTControl::removeTargetForEvents(KTObject* target, ControlSelector action, ControlEvent events) {
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const ControlEvent bit = 1u << i;
        if (events & bit) removeTargetForEvent(target, action, bit);
    }
}

void KTControl::removeTargetForEvent(KTObject* target, ControlSelector action, ControlEvent event) {
    KTArray* list = dispatchListForEvent(event);
    // Both null clears the event. With just one null, that argument matches anything: a null
    // target removes the action for every target.
    if (!target && !action) {
        list->removeAllObjects();
        return;
    }
    // Walking backwards keeps the indexes still to be visited valid after a removal. Using i - 1
    // lets the unsigned counter stop at 0 without wrapping.
    for (uint32_t i = list->count(); i > 0; --i) {
        auto* invocation = static_cast<KTInvocation*>(list->objectAtIndex(i - 1));
        const bool targetMatches = !target || invocation->getTarget() == target;
        const bool actionMatches = !action || invocation->getAction() == action;
        if (targetMatches && actionMatches) list->removeObjectAtIndex(i - 1);
    }
}

KTArray* KTControl::dispatchListForEvent(ControlEvent event) {
    if (!m_dispatchTable) m_dispatchTable = new KTDictionary();
    // The key is the bit's value, not its position: touch up inside is stored under 32, not 5.
    auto* list = static_cast<KTArray*>(m_dispatchTable->objectForKey(static_cast<intptr_t>(event)));
    if (!list) {
        list = KTArray::createWithCapacity(1);
        m_dispatchTable->setObject(list, static_cast<intptr_t>(event));
    }
    return list;
}

KTPoint KTControl::getTouchLocation(KTTouch* touch) { return convertToNodeSpace(touch->getLocation()); }

bool KTControl::isTouchInside(KTTouch* touch) {
    if (!touch) return false;
    KTPoint location = touch->getLocation();
    // Without a parent, the touch's location is compared with the box unconverted.
    if (KTNode* parent = getParent()) location = parent->convertToNodeSpace(location);
    return getBoundingBox().containsPoint(location);
}

// The control's own visibility is not checked here, so callers test isVisible as well.
bool KTControl::hasVisibleParents() const {
    for (KTNode* parent = getParent(); parent; parent = parent->getParent()) {
        if (!parent->isVisible()) return false;
    }
    return true;
}

void KTControl::setOpacityModifyRGB(bool modify) {
    m_opacityModifyRGB = modify;
    KTArray* children = getChildren();
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(children, object) {
        // Children that do not implement the colour protocol are skipped.
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(object)) rgba->setOpacityModifyRGB(modify);
    }
}

}  // namespace kite::extension
