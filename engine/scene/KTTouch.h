#pragma once
// KTTouch: one finger on the screen, from its begin to its end or cancel. The GL view
// creates it, keeps it in its touch table and updates it; dispatch hands it to delegates.
//
// Points are stored in view coordinates (origin top left, y down, design units).

#include "base/KTGeometry.h"
#include "base/KTObject.h"

namespace kite {

class KTTouch : public KTObject {
public:
    KTTouch() = default;

    // The previous point becomes the current one and the current one (x, y); the first
    // call also sets the start point.
    void setTouchInfo(int id, float x, float y);

    int getID() const { return m_id; }
    KTPoint getLocationInView() const { return m_point; }
    KTPoint getPreviousLocationInView() const { return m_prevPoint; }
    KTPoint getStartLocationInView() const { return m_startPoint; }
    // The points in the engine's coordinates (origin bottom left), through the director.
    KTPoint getLocation() const;
    KTPoint getPreviousLocation() const;
    KTPoint getStartLocation() const;
    KTPoint getDelta() const;

private:
    int m_id = 0;
    bool m_startPointCaptured = false;
    KTPoint m_startPoint;
    KTPoint m_point;
    KTPoint m_prevPoint;
};

}  // namespace kite
