/*
 * Keeps a touch's start, previous and current points in view coordinates and converts them through
 * the shared director on each request, so the delta is the difference of two converted points.
 */
#include "scene/KTTouch.h"

#include "scene/KTDirector.h"

namespace kite {

void KTTouch::setTouchInfo(int id, float x, float y) {
    m_id = id;
    // Must come before m_point is overwritten.
    m_prevPoint = m_point;
    m_point = KTPoint(x, y);
    if (!m_startPointCaptured) {
        m_startPoint = m_point;
        m_startPointCaptured = true;
    }
}

KTPoint KTTouch::getLocation() const { return KTDirector::sharedDirector()->convertToGL(m_point); }

KTPoint KTTouch::getPreviousLocation() const { return KTDirector::sharedDirector()->convertToGL(m_prevPoint); }

KTPoint KTTouch::getStartLocation() const { return KTDirector::sharedDirector()->convertToGL(m_startPoint); }

KTPoint KTTouch::getDelta() const { return getLocation() - getPreviousLocation(); }

}  // namespace kite
