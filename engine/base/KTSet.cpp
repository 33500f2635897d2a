#include "base/KTSet.h"

#include "base/KTDataVisitor.h"

namespace kite {

KTSet::KTSet() = default;

KTSet::KTSet(const KTSet& other) : KTObject(), m_members(other.m_members) {
    for (KTObject* obj : m_members) obj->retain();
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
    if (m_members.insert(obj).second) obj->retain();
}

void KTSet::removeObject(KTObject* obj) {
    auto it = m_members.find(obj);
    if (it == m_members.end()) return;
    m_members.erase(it);
    obj->release();
}

bool KTSet::containsObject(KTObject* obj) const { return m_members.count(obj) != 0; }

void KTSet::removeAllObjects() {
    // Emptied before releasing, so a member whose destructor looks at this set finds it consistent.
    std::set<KTObject*> members;
    members.swap(m_members);
    for (KTObject* obj : members) obj->release();
}

void KTSet::acceptVisitor(KTDataVisitor& visitor) { visitor.visitSet(this); }

}  // namespace kite
