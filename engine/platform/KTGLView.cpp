/*
 * Keeps one shared GL view and forwards its present, focus, layout and removal requests to the
 * attached surface. The factories build the view on first use, or hand the surface to an existing
 * view that has none; an SDL window is first wrapped in an adapter. Attaching reads the surface's
 * pixel size once and makes it the frame size. With no surface attached, the forwarding calls do
 * nothing.
 */
#include "platform/KTGLView.h"

#include "base/KTLog.h"
#include "platform/linux/KTSDLWindow.h"

namespace kite {

namespace {
KTEGLView* g_sharedView = nullptr;

// Lets an SDL window of the shell serve as the view's surface.
class SDLWindowSurface : public KTGLViewSurface {
public:
    explicit SDLWindowSurface(KTSDLWindow* window) : m_window(window) {}
    void getPixelSize(int* width, int* height) const override { m_window->getDrawableSize(width, height); }
    void present() override { m_window->swapBuffers(); }
    void setKeyboardFocus(bool focused) override { m_window->setTextInput(focused); }
    bool keepsFrameAfterPresent() const override { return m_window->keepsFrameAfterPresent(); }

private:
    KTSDLWindow* m_window;
};
}  // namespace

KTEGLView* KTEGLView::sharedOpenGLView() {
    if (!g_sharedView) g_sharedView = new KTEGLView(nullptr);
    return g_sharedView;
}

KTEGLView* KTEGLView::createWithSurface(KTGLViewSurface* surface) {
    if (!surface) {
        engineLog("KTEGLView: no platform surface given");
        return nullptr;
    }
    if (!g_sharedView) {
        g_sharedView = new KTEGLView(surface);
    } else if (!g_sharedView->m_surface) {
        g_sharedView->attachSurface(surface);
    }
    return g_sharedView;
}

KTEGLView* KTEGLView::createForWindow(KTSDLWindow* window) {
    if (!window) {
        engineLog("KTEGLView: no window given");
        return nullptr;
    }
    auto* surface = new SDLWindowSurface(window);
    KTEGLView* view = createWithSurface(surface);
    // A view that already had a surface keeps it, so the new adapter was not taken and is freed
    // here; the caller still gets that existing view.
    if (!view || view->m_surface != surface) {
        delete surface;
        return view;
    }
    view->m_ownedSurface = surface;
    return view;
}

KTEGLView::KTEGLView(KTGLViewSurface* surface) { attachSurface(surface); }

KTEGLView::~KTEGLView() {
    delete m_ownedSurface;
    if (g_sharedView == this) g_sharedView = nullptr;
}

void KTEGLView::attachSurface(KTGLViewSurface* surface) {
    m_surface = surface;
    int width = 0, height = 0;
    if (surface) surface->getPixelSize(&width, &height);
    setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

void KTEGLView::endView() {
    if (!m_surface) return;
    m_surface->remove();
    // From here isOpenGLReady returns false, and createWithSurface can attach a new surface to
    // this same view.
    m_surface = nullptr;
}

void KTEGLView::swapBuffers() {
    if (m_surface) m_surface->present();
}

void KTEGLView::setKeyboardOpen(bool open) {
    if (m_surface) m_surface->setKeyboardFocus(open);
}

bool KTEGLView::setContentScaleFactor(float factor) {
    // The scale is stored even without a surface, and before layout runs.
    m_scaleX = m_scaleY = factor;
    if (m_surface) m_surface->layout();
    return true;
}

}  // namespace kite
