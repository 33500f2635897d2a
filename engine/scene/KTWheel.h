#pragma once
// The mouse wheel in the scene. Nodes that scroll implement KTWheelTarget; the director's
// KTWheelDispatcher hands each turn to the topmost of them under the pointer that can move its
// content that way (an inner list before the page scrolling around it); a modal layer can take
// every turn so that nothing under it moves. Nodes that do not scroll never see the wheel.

#include "base/KTGeometry.h"
#include "platform/KTEGLViewProtocol.h"

namespace kite {

class KTNode;

// Design points the content moves per notch: about three lines of a list.
constexpr float kWheelPointsPerNotch = 96.0f;

class KTWheelTarget {
public:
    virtual ~KTWheelTarget() = default;
    // A wheel turn of (notchesX, notchesY) (x to the right, y away from the player) with the
    // pointer at `location` (world coordinates). When the pointer is on the view and its content
    // can move that way, moves it (at most to its edges) and returns true: the turn is taken and
    // no node under this one sees it.
    virtual bool scrollByWheel(const KTPoint& location, float notchesX, float notchesY) = 0;
};

// How far the content moves (points, x right, y up) for a turn on a view scrolling along x
// and/or y: turning away from the player shows what is above, to the right what is on the
// right. A view scrolling only across takes the plain wheel too (away from the player: left).
KTPoint wheelContentMove(float notchesX, float notchesY, bool scrollsX, bool scrollsY);

class KTWheelDispatcher : public EGLWheelDelegate {
public:
    // The point is in the view's design points, origin top left (as a touch's location in view).
    bool dispatchWheel(const KTPoint& viewPoint, float notchesX, float notchesY) override;
    // Offers the turn at `location` (world coordinates) to the visible wheel targets of the tree,
    // topmost (drawn last) first, until one takes it. True when one did.
    static bool dispatchInTree(KTNode* root, const KTPoint& location, float notchesX, float notchesY);
};

}  // namespace kite
