#pragma once
// KTControl: the base of touch controls built as layers. It keeps the control's state
// (enabled, selected, highlighted) and sends control events (touch down, drags, touch up
// inside or outside, cancel) to the member-function handlers registered for them.
//
//     button->addTargetForEvents(this, cccontrol_selector(Screen::onPlay), kControlEventTouchUpInside);
//
// Each registration is one KTInvocation (target, action, one event bit). Invocations do not
// retain their targets: a target that goes away removes its registrations first.

#include <cstdint>

#include "base/KTObject.h"
#include "scene/KTLayer.h"

namespace kite {
class KTDictionary;
class KTArray;
class KTTouch;
}  // namespace kite

namespace kite::extension {

// Called with the sender (the control) and the event bit being sent.
typedef void (KTObject::*ControlSelector)(KTObject*, uint32_t);

// Event bits; a registration may name several at once.
using ControlEvent = uint32_t;
enum : ControlEvent {
    kControlEventTouchDown = 1 << 0,
    kControlEventTouchDragInside = 1 << 1,
    kControlEventTouchDragOutside = 1 << 2,
    kControlEventTouchDragEnter = 1 << 3,
    kControlEventTouchDragExit = 1 << 4,
    kControlEventTouchUpInside = 1 << 5,
    kControlEventTouchUpOutside = 1 << 6,
    kControlEventTouchCancel = 1 << 7,
    kControlEventValueChanged = 1 << 8,  // nothing here sends it; handled like the others
};
constexpr int kControlEventTotalNumber = 9;

using ControlState = int32_t;
enum : ControlState {
    kControlStateNormal = 1,
    kControlStateHighlighted = 2,
    kControlStateDisabled = 4,
    kControlStateSelected = 8,  // stored by buttons, never shown
};

class KTInvocation : public KTObject {
public:
    KTInvocation(KTObject* target, ControlSelector action, ControlEvent event);
    static KTInvocation* create(KTObject* target, ControlSelector action, ControlEvent event);

    // Calls the target's action with (sender, the event bit) when both are set.
    void invoke(KTObject* sender);
    KTObject* getTarget() const { return m_target; }
    ControlSelector getAction() const { return m_action; }
    ControlEvent getControlEvent() const { return m_controlEvent; }

private:
    ControlSelector m_action = nullptr;
    KTObject* m_target = nullptr;  // not retained
    ControlEvent m_controlEvent = 0;
};

class KTControl : public KTLayerRGBA {
public:
    KTControl();
    ~KTControl() override;
    static KTControl* create();

    // The layer's init; state normal, enabled, not selected or highlighted, touch priority 1,
    // an empty dispatch table.
    bool init() override;
    void onEnter() override;
    void onExit() override;
    // A targeted delegate at the touch priority, swallowing what it claims.
    void registerWithTouchDispatcher() override;

    virtual ControlState getState() const { return m_state; }
    // Stores the flag, state normal (enabled) or disabled, then lays out.
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return m_enabled; }
    virtual void setSelected(bool selected);
    virtual bool isSelected() const { return m_selected; }
    virtual void setHighlighted(bool highlighted);
    virtual bool isHighlighted() const { return m_highlighted; }
    // Rebuilds what the control shows for its state; nothing here.
    virtual void needsLayout() {}

    // Every handler of every set bit, bits in increasing order, handlers in registration order.
    // The lists are walked as retained copies and the control is retained meanwhile, so a
    // handler may register, remove or release freely.
    virtual void sendActionsForEvents(ControlEvent events);
    virtual void addTargetForEvents(KTObject* target, ControlSelector action, ControlEvent events);
    virtual void removeTargetForEvents(KTObject* target, ControlSelector action, ControlEvent events);

    // The touch's location in the control's node space.
    virtual KTPoint getTouchLocation(KTTouch* touch);
    // The touch's location in the parent's space inside the bounding box (edges included).
    virtual bool isTouchInside(KTTouch* touch);
    // True when every ancestor is visible.
    bool hasVisibleParents() const;

    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }

    // The handlers registered for one event bit (created empty on first use).
    KTArray* dispatchListForEvent(ControlEvent event);

protected:
    void removeTargetForEvent(KTObject* target, ControlSelector action, ControlEvent event);

    bool m_opacityModifyRGB = false;
    ControlState m_state = kControlStateNormal;
    bool m_enabled = false;
    bool m_selected = false;
    bool m_highlighted = false;
    KTDictionary* m_dispatchTable = nullptr;  // owned
};

}  // namespace kite::extension

#define cccontrol_selector(SELECTOR) static_cast<kite::extension::ControlSelector>(&SELECTOR)
