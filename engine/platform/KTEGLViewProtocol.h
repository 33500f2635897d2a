#pragma once
// KTEGLViewProtocol: the engine's model of the screen. It knows the GL view's size in
// pixels (the frame size), the design resolution the game lays itself out in, the scale
// and viewport mapping one onto the other under a resolution policy, and turns the
// platform's touches (ids and pixel positions) into KTTouch objects for the touch
// delegate.
//
// Ownership: the view retains the touch objects of the touches in progress; the touch
// delegate is not retained (the director keeps it alive).

#include <cstdint>
#include <unordered_map>

#include "base/KTGeometry.h"

namespace kite {

class KTSet;
class KTTouch;
class KTEvent;

enum ResolutionPolicy : int {
    kResolutionExactFit = 0,
    kResolutionNoBorder = 1,
    kResolutionShowAll = 2,
    kResolutionFixedHeight = 3,
    kResolutionFixedWidth = 4,
    kResolutionUnKnown = 5,
};

// Receives the touch sets the GL view builds; the touch dispatcher implements it. The
// event is always null.
class EGLTouchDelegate {
public:
    virtual ~EGLTouchDelegate() = default;
    virtual void dispatchTouchesBegan(KTSet* touches, KTEvent* event) = 0;
    virtual void dispatchTouchesMoved(KTSet* touches, KTEvent* event) = 0;
    virtual void dispatchTouchesEnded(KTSet* touches, KTEvent* event) = 0;
    virtual void dispatchTouchesCancelled(KTSet* touches, KTEvent* event) = 0;
};

// Receives the mouse wheel's turns the GL view passes on; the director's wheel dispatcher
// implements it. True when something scrolled.
class EGLWheelDelegate {
public:
    virtual ~EGLWheelDelegate() = default;
    // `viewPoint` is in design points, origin top left; notches as KTEGLViewProtocol::handleWheel.
    virtual bool dispatchWheel(const KTPoint& viewPoint, float notchesX, float notchesY) = 0;
};

// Most touches followed at once.
constexpr int kMaxTouches = 5;

class KTEGLViewProtocol {
public:
    KTEGLViewProtocol();
    virtual ~KTEGLViewProtocol();
    KTEGLViewProtocol(const KTEGLViewProtocol&) = delete;
    KTEGLViewProtocol& operator=(const KTEGLViewProtocol&) = delete;

    // Implemented by the platform view.
    virtual void endView() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setKeyboardOpen(bool open) = 0;

    virtual const KTSize& getFrameSize() const;
    // Sets the frame size and the design size both to (width, height).
    virtual void setFrameSize(float width, float height);
    // The frame (the window's drawable) now has this size in pixels. With a design resolution
    // set, the design size stays and the scale and viewport are worked out again under the same
    // policy (under show-all: the design fitted whole, centred, the bands split evenly);
    // without one it is setFrameSize. A width or height below 1 changes nothing.
    virtual void resizeFrame(float width, float height);
    virtual KTSize getVisibleSize() const;
    virtual KTPoint getVisibleOrigin() const;
    // Width or height 0 changes nothing. Otherwise sets the design size, the scales and the
    // viewport for `policy` (a ResolutionPolicy) and tells the director the new size.
    virtual void setDesignResolutionSize(float width, float height, int policy);
    virtual const KTSize& getDesignResolutionSize() const;
    virtual void setTouchDelegate(EGLTouchDelegate* delegate);
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual KTRect getScissorRect();
    // A null or empty name does nothing; a longer name is cut to fit.
    virtual void setViewName(const char* name);
    const char* getViewName() const { return m_viewName; }

    // Called by the window shell with platform touch ids and positions in the view's pixels.
    // A touch that begins in a band beside the design (in the frame, off the viewport) is
    // ignored: nothing is drawn there.
    virtual void handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]);

    // The mouse wheel turned by (notchesX, notchesY) (x to the right, y away from the player) with
    // the pointer at (x, y) in the view's pixels. Ignored in a band beside the design, as touches.
    virtual void handleWheel(float x, float y, float notchesX, float notchesY);
    void setWheelDelegate(EGLWheelDelegate* delegate) { m_wheelDelegate = delegate; }
    EGLWheelDelegate* getWheelDelegate() const { return m_wheelDelegate; }

    const KTRect& getViewPortRect() const { return m_viewPortRect; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    int getResolutionPolicy() const { return m_resolutionPolicy; }
    EGLTouchDelegate* getTouchDelegate() const { return m_delegate; }

protected:
    // Ends or cancels the given touches and hands the set to `dispatch`.
    void finishTouches(int count, const intptr_t ids[], const float xs[], const float ys[],
                       void (EGLTouchDelegate::*dispatch)(KTSet*, KTEvent*));
    KTPoint toDesignPoint(float px, float py) const;
    // True when the pixel (origin top left, y down) lies in the frame but off the viewport: in a
    // band beside or above and below a design that does not fill the frame.
    bool isInBand(float px, float py) const;

    EGLTouchDelegate* m_delegate = nullptr;
    EGLWheelDelegate* m_wheelDelegate = nullptr;
    KTSize m_screenSize;
    KTSize m_designResolutionSize;
    KTRect m_viewPortRect;
    char m_viewName[50] = {};
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    int m_resolutionPolicy = kResolutionUnKnown;

    // Touches in progress: slot table (retained), used-slot mask, platform id to slot.
    KTTouch* m_touches[kMaxTouches] = {};
    unsigned int m_touchSlotMask = 0;
    std::unordered_map<intptr_t, int> m_touchIdToSlot;
};

}  // namespace kite
