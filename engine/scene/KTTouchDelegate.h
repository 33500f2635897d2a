#pragma once
// KTTouchDelegate: how layers, buttons and menus receive touches from the touch dispatcher.
//
// A targeted delegate (registered with addTargetedDelegate) gets one touch at a time: it
// claims a touch by returning true from onTouchBegan and then gets that touch's moved, ended
// and cancelled events. A standard delegate (addStandardDelegate) gets, once per phase, the
// set of touches that no swallowing targeted delegate kept. The event argument is always null.
//
// An object registered with the dispatcher must also be a KTObject: the dispatcher retains it
// while it is registered and refuses anything else.

namespace kite {

class KTTouch;
class KTSet;
class KTEvent;

// How a layer registers: all touches of a phase at once, or one by one.
enum TouchMode : int {
    kTouchesAllAtOnce = 0,
    kTouchesOneByOne = 1,
};

class KTTouchDelegate {
public:
    virtual ~KTTouchDelegate() = default;

    // Targeted: true claims the touch.
    virtual bool onTouchBegan(KTTouch* touch, KTEvent* event) {
        (void)touch;
        (void)event;
        return false;
    }
    virtual void onTouchMoved(KTTouch* touch, KTEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void onTouchEnded(KTTouch* touch, KTEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void onTouchCancelled(KTTouch* touch, KTEvent* event) {
        (void)touch;
        (void)event;
    }

    // Standard: the touches of one phase, in the order they began.
    virtual void onTouchesBegan(KTSet* touches, KTEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesMoved(KTSet* touches, KTEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesEnded(KTSet* touches, KTEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesCancelled(KTSet* touches, KTEvent* event) {
        (void)touches;
        (void)event;
    }
};

}  // namespace kite
