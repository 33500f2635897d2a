#pragma once
// Touch tests that go through the GL view: one view per test program, 320 x 480 pixels
// showing a 640 x 960 design (scale 0.5), given to the director so the dispatcher is its
// touch delegate and convertToGL has the director's projection.

#include <cstdint>

#include "platform/KTGLView.h"
#include "scene/KTDirector.h"
#include "support/GLTestContext.h"

namespace kite::test {

class FixedSurface : public KTGLViewSurface {
public:
    void getPixelSize(int* width, int* height) const override {
        *width = 320;
        *height = 480;
    }
    void present() override {}
};

// Call before the leak count starts (the view lasts for the program); restores the
// director's projection each time.
inline KTEGLView* installTouchView() {
    static FixedSurface surface;
    KTDirector* director = KTDirector::sharedDirector();
    KTEGLView* view = director->getOpenGLView();
    if (!view) {
        view = KTEGLView::createWithSurface(&surface);
        director->setOpenGLView(view);
    }
    // Other tests of the program may have resized the view or replaced the matrices.
    view->setFrameSize(320, 480);
    view->setDesignResolutionSize(640, 960, kResolutionShowAll);
    return view;
}

// One finger, by platform id, in the view's pixels.
inline void fingerDown(KTEGLView* view, intptr_t id, float px, float py) { view->handleTouchesBegin(1, &id, &px, &py); }
inline void fingerMove(KTEGLView* view, intptr_t id, float px, float py) { view->handleTouchesMove(1, &id, &px, &py); }
inline void fingerUp(KTEGLView* view, intptr_t id, float px, float py) { view->handleTouchesEnd(1, &id, &px, &py); }

}  // namespace kite::test
