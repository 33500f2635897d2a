#pragma once
// KTCamera: a node's look-at transform, applied on top of the node's own transform when the
// node is drawn. A node makes its camera on the first getCamera() and owns (releases) it.
//
// A fresh camera looks from just in front of the origin straight down -z with y up, so its
// look-at matrix is the identity and applying it changes nothing.

#include "base/KTObject.h"
#include "renderer/KTMatrix.h"

namespace kite {

class KTCamera : public KTObject {
public:
    KTCamera();

    // Rebuilds the look-at matrix when the eye, centre or up vector changed, then multiplies
    // the current matrix by it.
    void applyLookAt();

    bool isDirty() const { return m_dirty; }
    const Mat4& getLookAtMatrix() const { return m_lookAtMatrix; }

    // Smallest z that still gives the eye a direction towards the centre at the origin.
    static float getZEye();

private:
    float m_eyeX, m_eyeY, m_eyeZ;
    float m_centerX, m_centerY, m_centerZ;
    float m_upX, m_upY, m_upZ;
    bool m_dirty = false;
    Mat4 m_lookAtMatrix;
};

}  // namespace kite
