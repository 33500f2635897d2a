/*
 * Gives actions their default behaviour and their copying scheme, in which each level fills in its
 * own fields on one shared object carried by the zone.
 */
#include "actions/KTAction.h"

namespace kite {

KTAction::KTAction() = default;

KTAction::~KTAction() = default;

KTObject* KTAction::copyWithZone(CopyZone* zone) {
    KTAction* copy = nullptr;
    if (zone && zone->copyObject) {
        // The cast is unchecked: the zone's object must really be a KTAction.
        copy = static_cast<KTAction*>(zone->copyObject);
    } else {
        copy = new KTAction();
    }
    copy->m_tag = m_tag;
    return copy;
}

bool KTAction::isDone() const { return true; }

void KTAction::startWithTarget(KTNode* target) {
    m_startingTarget = target;
    m_target = target;
}

void KTAction::stop() { m_target = nullptr; }

KTObject* KTFiniteTimeAction::copyWithZone(CopyZone* zone) {
    KTFiniteTimeAction* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTFiniteTimeAction*>(zone->copyObject);
    } else {
        copy = new KTFiniteTimeAction();
    }
    // Passing the copy down in a zone makes the base set the tag on it instead of creating a
    // second object.
    CopyZone baseZone(copy);
    KTAction::copyWithZone(&baseZone);
    copy->m_duration = m_duration;
    return copy;
}

KTFiniteTimeAction* KTFiniteTimeAction::reverse() { return nullptr; }

}  // namespace kite
