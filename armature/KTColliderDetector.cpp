/*
 * Keeps a second polygon beside each contour and fills it with the contour's points carried
 * through a transform. addContour makes the two vertex lists equally long, so updateTransform only
 * overwrites vertices that exist already. The contour's own points are just read here, so every
 * update starts from the same source and rounding errors do not build up from frame to frame.
 */
#include "armature/KTColliderDetector.h"

#include "armature/KTArmatureRecords.h"
#include "base/KTMacros.h"
#include "base/KTArray.h"

namespace kite::armature {

ColliderBody::ColliderBody(KTContourData* contour) : m_worldVertices(KTArray::create()), m_contourData(contour) {
    m_worldVertices->retain();
    KT_SAFE_RETAIN(m_contourData);
}

ColliderBody::~ColliderBody() {
    KT_SAFE_RELEASE(m_worldVertices);
    KT_SAFE_RELEASE(m_contourData);
}

KTColliderDetector* KTColliderDetector::create(KTBone* bone) {
    auto* detector = new KTColliderDetector();
    if (detector->init(bone)) {
        detector->autorelease();
        return detector;
    }
    delete detector;
    return nullptr;
}

KTColliderDetector::~KTColliderDetector() { KT_SAFE_RELEASE(m_bodies); }

bool KTColliderDetector::init() {
    // A repeated init drops the bodies made so far and starts with an empty list.
    KT_SAFE_RELEASE(m_bodies);
    m_bodies = KTArray::create();
    m_bodies->retain();
    return true;
}

bool KTColliderDetector::init(KTBone* bone) {
    init();
    m_bone = bone;
    return true;
}

void KTColliderDetector::addContour(KTContourData* contour) {
    if (!contour) return;
    auto* body = new ColliderBody(contour);
    for (uint32_t i = 0; i < contour->vertexList->count(); ++i) {
        auto* vertex = new KTContourVertex2(0.0f, 0.0f);
        body->getWorldVertices()->addObject(vertex);
        vertex->release();
    }
    m_bodies->addObject(body);
    body->release();
}

void KTColliderDetector::addContours(KTArray* contours) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(contours, object) { addContour(dynamic_cast<KTContourData*>(object)); }
}

void KTColliderDetector::updateTransform(const KTAffineTransform& t) {
    if (!m_active) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_bodies, object) {
        auto* body = static_cast<ColliderBody*>(object);
        KTArray* contour = body->getContourData()->vertexList;
        KTArray* world = body->getWorldVertices();
        // Stops at the shorter list: a contour that grew from 4 to 6 vertices after addContour
        // still updates 4.
        const uint32_t count = contour->count() < world->count() ? contour->count() : world->count();
        for (uint32_t i = 0; i < count; ++i) {
            const auto* from = static_cast<KTContourVertex2*>(contour->objectAtIndex(i));
            auto* to = static_cast<KTContourVertex2*>(world->objectAtIndex(i));
            const double x = from->x;
            const double y = from->y;
            // With a = d = 2, b = c = 0, tx = 10 and ty = 5, the point (3, 4) becomes (16, 13).
            to->x = static_cast<float>(t.a * x + t.c * y + t.tx);
            to->y = static_cast<float>(t.b * x + t.d * y + t.ty);
        }
    }
}

}  // namespace kite::armature
