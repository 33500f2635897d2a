#pragma once
// Member-function callback types. Each is held together with the object it is called on
// (its target); a null value means "no callback". Equality of two selectors is plain
// member-pointer equality, so the same member function on the same target names the
// same registration.
//
// Game code converts the address of one of its own member functions with the matching
// macro, e.g. `schedule_selector(GameLayer::tick)`.

#include <cstdint>

namespace kite {

class KTObject;
class KTNode;

// Called with the elapsed seconds since the previous call.
typedef void (KTObject::*ScheduleSelector)(float);
// Called with no arguments.
typedef void (KTObject::*CallFuncSelector)();
// Called with the node the action runs on.
typedef void (KTObject::*CallFuncNSelector)(KTNode*);
// Called with the node the action runs on and an untyped data pointer (not owned).
typedef void (KTObject::*CallFuncNDSelector)(KTNode*, void*);
// Called with one object.
typedef void (KTObject::*CallFuncOSelector)(KTObject*);
// Called with the sender (the menu item or button).
typedef void (KTObject::*MenuSelector)(KTObject*);

// Repeat count of a timer that runs until it is unscheduled.
constexpr uint32_t kScheduleRepeatForever = 0xFFFFFFFEu;

}  // namespace kite

#define schedule_selector(SELECTOR) static_cast<kite::ScheduleSelector>(&SELECTOR)
#define callfunc_selector(SELECTOR) static_cast<kite::CallFuncSelector>(&SELECTOR)
#define callfuncN_selector(SELECTOR) static_cast<kite::CallFuncNSelector>(&SELECTOR)
#define callfuncND_selector(SELECTOR) static_cast<kite::CallFuncNDSelector>(&SELECTOR)
#define callfuncO_selector(SELECTOR) static_cast<kite::CallFuncOSelector>(&SELECTOR)
#define menu_selector(SELECTOR) static_cast<kite::MenuSelector>(&SELECTOR)
