#pragma once
// Collision bodies of a sprite display: one ColliderBody per contour of the display's texture
// record. While the display is its bone's current one the detector is active, and in every
// frame in which the bone moves its bodies' polygons are recomputed in the armature's parent
// space, so that hits can be tested against the figure's current pose. No physics engine is
// attached: the polygons are the whole result.

#include "base/KTGeometry.h"
#include "base/KTObject.h"

namespace kite {
class KTArray;
}

namespace kite::armature {

class KTBone;
class KTContourData;

class ColliderBody : public KTObject {
public:
    // Retains the contour and makes an empty vertex list.
    explicit ColliderBody(KTContourData* contour);
    ~ColliderBody() override;

    // KTContourVertex2 in the contour's order, in armature parent space.
    virtual KTArray* getWorldVertices() const { return m_worldVertices; }
    KTContourData* getContourData() const { return m_contourData; }

private:
    KTArray* m_worldVertices;      // retained
    KTContourData* m_contourData;  // retained
};

class KTColliderDetector : public KTObject {
public:
    // Autoreleased detector of the bone (not retained) with no bodies.
    static KTColliderDetector* create(KTBone* bone = nullptr);
    ~KTColliderDetector() override;

    virtual bool init();
    virtual bool init(KTBone* bone);
    virtual KTBone* getBone() const { return m_bone; }
    virtual void setBone(KTBone* bone) { m_bone = bone; }

    // A body for the contour, its vertices all (0, 0) until the first update.
    void addContour(KTContourData* contour);
    // addContour for each KTContourData of the array; nothing for null.
    void addContours(KTArray* contours);
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    KTArray* getBodies() const { return m_bodies; }
    // While active: each body's vertices become its contour's vertices through t.
    void updateTransform(const KTAffineTransform& t);

private:
    KTColliderDetector() = default;

    KTArray* m_bodies = nullptr;  // ColliderBody, retained
    KTBone* m_bone = nullptr;     // not retained
    bool m_active = false;
};

}  // namespace kite::armature
