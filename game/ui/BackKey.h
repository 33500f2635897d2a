#pragma once
// Escape, the desktop's back key, on the screens. One router listens to the director's keypad
// dispatcher and hands the key to the topmost visible screen that takes it: the screen does what
// its Back, Close, Cancel or Exit control does, sound included, and only when that control would
// react to a tap just then. A screen without such a control can still take the key to keep it
// from the screens under it (a modal overlay), doing nothing. A layer with the keypad enabled
// (the developer screens) handles the key itself: the search stops there. Nothing is found
// during a round, so the board ignores Escape.

#include "base/KTObject.h"
#include "scene/KTKeypadDispatcher.h"

namespace kite {
class KTButton;
class KTMenuItem;
class KTNode;
}  // namespace kite

class BackKeyTarget {
public:
    // Escape reached this screen.
    virtual void goBack() = 0;
    // False while the screen is on its way out (a sub-screen sliding out): the key goes past it
    // and its children to the screens under it, which stay shown.
    virtual bool takesBackKey() const { return true; }

protected:
    ~BackKeyTarget() = default;
};

class BackKeyRouter : public kite::KTObject, public kite::KTKeypadDelegate {
public:
    // Autoreleased.
    static BackKeyRouter* create();
    // Registers a router with the director's keypad dispatcher (which retains it), unless one
    // is registered already.
    static void install();

    // The running scene's topmost visible taker gets the key.
    void onBackKey() override;

    // The node that takes Escape under `root` (itself included), searched from the top of the
    // drawing order down: children drawn over a node before the node, hidden nodes and screens
    // on their way out skipped. A BackKeyTarget or a layer with the keypad enabled; null when
    // there is none.
    static kite::KTNode* findTaker(kite::KTNode* root);

    // What a tap on the control would do, when it would react now: an enabled button shown in
    // the tree fires; an enabled menu item in an enabled menu activates. False when it would not.
    static bool press(kite::KTButton* button);
    static bool press(kite::KTMenuItem* item);
};
