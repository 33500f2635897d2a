/*
 * Multiplies the current matrix by a look-at matrix that is kept between calls and rebuilt from
 * the eye, centre and up vectors only while the dirty flag is set.
 */
#include "renderer/KTCamera.h"

#include <cfloat>

#include "renderer/KTMatrixStack.h"

namespace kite {

KTCamera::KTCamera()
    : m_eyeX(0.0f),
      m_eyeY(0.0f),
      m_eyeZ(getZEye()),
      m_centerX(0.0f),
      m_centerY(0.0f),
      m_centerZ(0.0f),
      m_upX(0.0f),
      m_upY(1.0f),
      m_upZ(0.0f) {
    // Matches the default vectors, so the flag can start false.
    mat4Identity(&m_lookAtMatrix);
}

float KTCamera::getZEye() { return FLT_EPSILON; }

void KTCamera::applyLookAt() {
    if (m_dirty) {
        Vec3 eye, center, up;
        vec3Fill(&eye, m_eyeX, m_eyeY, m_eyeZ);
        vec3Fill(&center, m_centerX, m_centerY, m_centerZ);
        vec3Fill(&up, m_upX, m_upY, m_upZ);
        mat4LookAt(&m_lookAtMatrix, &eye, &center, &up);
        m_dirty = false;
    }
    multiplyMatrix(&m_lookAtMatrix);
}

}  // namespace kite
