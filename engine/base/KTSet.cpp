/*
 * Keeps two views of the same members: a vector for the order and a hash set for quick membership
 * tests. Every change must update both, and the set holds one reference for each member.
 */
#include "base/KTSet.h"

#include <algorithm>

#include "base/KTDataVisitor.h"

namespace kite {

KTSet::KTSet() = default;

KTSet::KTSet(const KTSet& other) : KTObject(), m_order(other.m_order), m_members(other.m_members) {
    for (KTObject* obj : m_order) obj->retain();
}

KTSet::~KTSet() { removeAllObjects(); }

KTSet* KTSet::create() {
    auto* set = new KTSet();
    set->autorelease();
    return set;
}

KTSet* KTSet::copy() { return new KTSet(*this); }

KTSet* KTSet::mutableCopy() { return new KTSet(*this); }

void KTSet::addObject(KTObject* obj) {
    if (!obj) return;
    // The hash set decides whether obj is new, so a duplicate is neither appended nor retained
    // again.
    if (!m_members.insert(obj).second) return;
    m_order.push_back(obj);
    obj->retain();
}

void KTSet::removeObject(KTObject* obj) {
    if (m_members.erase(obj) == 0) return;
    // The lookup above proves that obj is in the vector, so find cannot return end. This search is
    // linear.
    m_order.erase(std::find(m_order.begin(), m_order.end(), obj));
    obj->release();
}

bool KTSet::containsObject(KTObject* obj) const { return m_members.count(obj) != 0; }

void KTSet::removeAllObjects() {
    // Emptied before releasing, so a member whose destructor looks at this set finds it consistent.
    std::vector<KTObject*> members;
    members.swap(m_order);
    m_members.clear();
    for (KTObject* obj : members) obj->release();
}

void KTSet::acceptVisitor(KTDataVisitor& visitor) { visitor.visitSet(this); }

}  // namespace kite
