#pragma once
// KTEGLView: the process-wide GL view, the platform side of KTEGLViewProtocol. It asks the
// platform surface (the window shell) for its size, to present frames, to take or give up
// the keyboard focus and to go away.
//
// The director owns (deletes) the view once it is given it; deleting the view clears the
// shared instance. The view does not own its platform surface.

#include "platform/KTEGLViewProtocol.h"

namespace kite {

class KTSDLWindow;

// What the GL view needs of the window it draws into.
class KTGLViewSurface {
public:
    virtual ~KTGLViewSurface() = default;
    // Drawable size in pixels.
    virtual void getPixelSize(int* width, int* height) const = 0;
    virtual void present() = 0;
    virtual void layout() {}
    virtual void setKeyboardFocus(bool focused) {}
    // Stops the display-refresh driver and removes the surface from its window.
    virtual void remove() {}
    // True when presenting leaves the frame in the frame buffer (a pbuffer, whose swap does
    // nothing), so it can still be read until the next frame draws over it.
    virtual bool keepsFrameAfterPresent() const { return false; }
};

class KTEGLView : public KTEGLViewProtocol {
public:
    // The instance; built on the first call (without a surface its size is 0 x 0).
    static KTEGLView* sharedOpenGLView();
    // Builds the instance for `surface` (not owned), or gives the surface to an existing
    // instance that has none. Null when `surface` is null.
    static KTEGLView* createWithSurface(KTGLViewSurface* surface);
    // Builds the instance for an SDL window of the shell (not owned).
    static KTEGLView* createForWindow(KTSDLWindow* window);

    ~KTEGLView() override;

    void endView() override;
    // The director's name for endView.
    void end() { endView(); }
    bool isOpenGLReady() override { return m_surface != nullptr; }
    void swapBuffers() override;
    void setKeyboardOpen(bool open) override;
    bool keepsFrameAfterPresent() const { return m_surface && m_surface->keepsFrameAfterPresent(); }
    // Scale x = scale y = factor; the surface lays itself out again. Always true.
    virtual bool setContentScaleFactor(float factor);

    KTGLViewSurface* getSurface() const { return m_surface; }

private:
    explicit KTEGLView(KTGLViewSurface* surface);
    void attachSurface(KTGLViewSurface* surface);

    KTGLViewSurface* m_surface = nullptr;
    KTGLViewSurface* m_ownedSurface = nullptr;  // the adapter made for an SDL window
};

}  // namespace kite
