#include "platform/KTEGLViewProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/KTMacros.h"
#include "base/KTSet.h"
#include "platform/KTGLView.h"
#include "renderer/KTGL.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"

namespace kite {

namespace {
int takeFreeSlot(unsigned int* mask) {
    for (int slot = 0; slot < kMaxTouches; ++slot) {
        unsigned int bit = 1u << slot;
        if (!(*mask & bit)) {
            *mask |= bit;
            return slot;
        }
    }
    return -1;
}
}  // namespace

KTEGLViewProtocol::KTEGLViewProtocol() = default;

KTEGLViewProtocol::~KTEGLViewProtocol() {
    for (KTTouch*& touch : m_touches) KT_SAFE_RELEASE_NULL(touch);
}

const KTSize& KTEGLViewProtocol::getFrameSize() const { return m_screenSize; }

void KTEGLViewProtocol::setFrameSize(float width, float height) {
    m_screenSize = KTSize(width, height);
    m_designResolutionSize = KTSize(width, height);
}

void KTEGLViewProtocol::resizeFrame(float width, float height) {
    if (!(width >= 1.0f) || !(height >= 1.0f)) return;
    if (m_resolutionPolicy == kResolutionUnKnown) {
        setFrameSize(width, height);
        return;
    }
    m_screenSize = KTSize(width, height);
    const KTSize design = m_designResolutionSize;
    setDesignResolutionSize(design.width, design.height, m_resolutionPolicy);
}

KTSize KTEGLViewProtocol::getVisibleSize() const {
    if (m_resolutionPolicy == kResolutionNoBorder) {
        return KTSize(m_screenSize.width / m_scaleX, m_screenSize.height / m_scaleY);
    }
    return m_designResolutionSize;
}

KTPoint KTEGLViewProtocol::getVisibleOrigin() const {
    if (m_resolutionPolicy == kResolutionNoBorder) {
        return KTPoint((m_designResolutionSize.width - m_screenSize.width / m_scaleX) / 2,
                       (m_designResolutionSize.height - m_screenSize.height / m_scaleY) / 2);
    }
    return pointZero;
}

void KTEGLViewProtocol::setDesignResolutionSize(float width, float height, int policy) {
    if (width == 0.0f || height == 0.0f) return;
    m_designResolutionSize = KTSize(width, height);
    m_scaleX = m_screenSize.width / width;
    m_scaleY = m_screenSize.height / height;

    switch (policy) {
        case kResolutionNoBorder:
            m_scaleX = m_scaleY = std::fmax(m_scaleX, m_scaleY);
            break;
        case kResolutionShowAll:
            // A design of the frame's own aspect differs from it only by the rounding of its
            // computed side: it fills the frame at the exact scale of its other side, as under
            // no-border, not at one a rounding error short of it.
            if (std::fabs(m_scaleX - m_scaleY) <= 1e-6f * std::fmax(m_scaleX, m_scaleY)) {
                m_scaleX = m_scaleY = std::fmax(m_scaleX, m_scaleY);
            } else {
                m_scaleX = m_scaleY = std::fmin(m_scaleX, m_scaleY);
            }
            break;
        case kResolutionFixedHeight:
            m_scaleX = m_scaleY;
            m_designResolutionSize.width = std::ceil(m_screenSize.width / m_scaleX);
            break;
        case kResolutionFixedWidth:
            m_scaleY = m_scaleX;
            m_designResolutionSize.height = std::ceil(m_screenSize.height / m_scaleY);
            break;
        default:
            break;
    }

    float viewPortW = m_designResolutionSize.width * m_scaleX;
    float viewPortH = m_designResolutionSize.height * m_scaleY;
    m_viewPortRect.setRect((m_screenSize.width - viewPortW) / 2, (m_screenSize.height - viewPortH) / 2, viewPortW,
                           viewPortH);
    m_resolutionPolicy = policy;

    // Only the director that shows this view takes the new size (asking for one here
    // would bring a director into being).
    if (KTDirector::hasSharedDirector()) {
        KTDirector* director = KTDirector::sharedDirector();
        if (static_cast<KTEGLViewProtocol*>(director->getOpenGLView()) == this) {
            director->setWinSize(m_designResolutionSize);
            director->createStatsLabel();
            director->setGLDefaultValues();
        }
    }
}

const KTSize& KTEGLViewProtocol::getDesignResolutionSize() const { return m_designResolutionSize; }

void KTEGLViewProtocol::setTouchDelegate(EGLTouchDelegate* delegate) { m_delegate = delegate; }

namespace {
// The pixel edge of a box edge at `v` pixels: the first pixel inside it is the first whose centre
// is at or past it, the rule the drawing fills by, so a box of the design's shapes takes the
// pixels those shapes fill, and two boxes meeting on half a pixel share no pixel and leave none.
long pixelEdge(float v) { return static_cast<long>(std::ceil(v - 0.5f)); }
}  // namespace

void KTEGLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
    // Both edges to whole pixels: a design that fills the frame up to a rounding error still
    // covers every pixel, and the bands beside a centred design differ by one at most.
    const long left = pixelEdge(x * m_scaleX + m_viewPortRect.origin.x);
    const long bottom = pixelEdge(y * m_scaleY + m_viewPortRect.origin.y);
    const long right = pixelEdge((x + w) * m_scaleX + m_viewPortRect.origin.x);
    const long top = pixelEdge((y + h) * m_scaleY + m_viewPortRect.origin.y);
    KT_GL(Viewport(static_cast<GLint>(left), static_cast<GLint>(bottom), static_cast<GLsizei>(right - left),
                   static_cast<GLsizei>(top - bottom)));
}

void KTEGLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
    // Edges as the viewport's: a box of the whole design covers what the viewport does, and one
    // read back from getScissorRect is set again unchanged.
    const long left = pixelEdge(x * m_scaleX + m_viewPortRect.origin.x);
    const long bottom = pixelEdge(y * m_scaleY + m_viewPortRect.origin.y);
    const long right = pixelEdge((x + w) * m_scaleX + m_viewPortRect.origin.x);
    const long top = pixelEdge((y + h) * m_scaleY + m_viewPortRect.origin.y);
    KT_GL(Scissor(static_cast<GLint>(left), static_cast<GLint>(bottom), static_cast<GLsizei>(std::max(0L, right - left)),
                  static_cast<GLsizei>(std::max(0L, top - bottom))));
}

bool KTEGLViewProtocol::isScissorEnabled() { return KT_GL(IsEnabled(GL_SCISSOR_TEST)) != GL_FALSE; }

KTRect KTEGLViewProtocol::getScissorRect() {
    GLfloat box[4] = {0, 0, 0, 0};
    KT_GL(GetFloatv(GL_SCISSOR_BOX, box));
    return KTRect((box[0] - m_viewPortRect.origin.x) / m_scaleX, (box[1] - m_viewPortRect.origin.y) / m_scaleY,
                  box[2] / m_scaleX, box[3] / m_scaleY);
}

void KTEGLViewProtocol::setViewName(const char* name) {
    if (!name || !*name) return;
    std::strncpy(m_viewName, name, sizeof(m_viewName) - 1);
    m_viewName[sizeof(m_viewName) - 1] = '\0';
}

KTPoint KTEGLViewProtocol::toDesignPoint(float px, float py) const {
    return KTPoint((px - m_viewPortRect.origin.x) / m_scaleX, (py - m_viewPortRect.origin.y) / m_scaleY);
}

bool KTEGLViewProtocol::isInBand(float px, float py) const {
    const bool inFrame = px >= 0 && px <= m_screenSize.width && py >= 0 && py <= m_screenSize.height;
    if (!inFrame) return false;
    // The viewport's origin counts from the bottom; touches from the top. Half a pixel of slack:
    // the viewport drawn has whole-pixel edges, and a design that fills the frame may fall short
    // of its edge rows by a rounding error.
    constexpr float kSlack = 0.5f;
    const float top = m_screenSize.height - m_viewPortRect.origin.y - m_viewPortRect.size.height;
    return px < m_viewPortRect.origin.x - kSlack || px > m_viewPortRect.origin.x + m_viewPortRect.size.width + kSlack ||
           py < top - kSlack || py > top + m_viewPortRect.size.height + kSlack;
}

void KTEGLViewProtocol::handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    KTSet* set = new KTSet();
    for (int i = 0; i < count; ++i) {
        if (m_touchIdToSlot.count(ids[i])) continue;
        // Nothing is drawn in the bands: a touch there would act on what the player cannot see.
        if (m_resolutionPolicy != kResolutionUnKnown && isInBand(xs[i], ys[i])) continue;
        int slot = takeFreeSlot(&m_touchSlotMask);
        if (slot < 0) continue;  // every slot busy: the touch is ignored
        auto* touch = new KTTouch();
        KTPoint p = toDesignPoint(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        KT_SAFE_RELEASE(m_touches[slot]);
        m_touches[slot] = touch;
        m_touchIdToSlot[ids[i]] = slot;
        set->addObject(touch);
    }
    if (set->count() > 0 && m_delegate) m_delegate->dispatchTouchesBegan(set, nullptr);
    set->release();
}

void KTEGLViewProtocol::handleWheel(float x, float y, float notchesX, float notchesY) {
    if (!m_wheelDelegate || (notchesX == 0.0f && notchesY == 0.0f)) return;
    if (m_resolutionPolicy != kResolutionUnKnown && isInBand(x, y)) return;
    m_wheelDelegate->dispatchWheel(toDesignPoint(x, y), notchesX, notchesY);
}

void KTEGLViewProtocol::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    KTSet* set = new KTSet();
    bool broken = false;
    for (int i = 0; i < count; ++i) {
        auto found = m_touchIdToSlot.find(ids[i]);
        if (found == m_touchIdToSlot.end()) continue;
        KTTouch* touch = m_touches[found->second];
        if (!touch) {
            broken = true;
            break;
        }
        KTPoint p = toDesignPoint(xs[i], ys[i]);
        touch->setTouchInfo(found->second, p.x, p.y);
        set->addObject(touch);
    }
    if (!broken && set->count() > 0 && m_delegate) m_delegate->dispatchTouchesMoved(set, nullptr);
    set->release();
}

void KTEGLViewProtocol::finishTouches(int count, const intptr_t ids[], const float xs[], const float ys[],
                                      void (EGLTouchDelegate::*dispatch)(KTSet*, KTEvent*)) {
    KTSet* set = new KTSet();
    for (int i = 0; i < count; ++i) {
        auto found = m_touchIdToSlot.find(ids[i]);
        if (found == m_touchIdToSlot.end()) continue;
        int slot = found->second;
        KTTouch* touch = m_touches[slot];
        if (!touch) break;
        KTPoint p = toDesignPoint(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        set->addObject(touch);  // the set keeps it alive through the dispatch
        touch->release();
        m_touches[slot] = nullptr;
        m_touchSlotMask &= ~(1u << slot);
        m_touchIdToSlot.erase(found);
    }
    if (m_delegate) (m_delegate->*dispatch)(set, nullptr);
    set->release();
}

void KTEGLViewProtocol::handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    finishTouches(count, ids, xs, ys, &EGLTouchDelegate::dispatchTouchesEnded);
}

void KTEGLViewProtocol::handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) {
    finishTouches(count, ids, xs, ys, &EGLTouchDelegate::dispatchTouchesCancelled);
}

}  // namespace kite
