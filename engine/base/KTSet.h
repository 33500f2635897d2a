#pragma once
// KTSet: a retaining set of objects kept in increasing address order (the touches of one
// touch event travel in one). The order is fixed for a run but not between runs.

#include <set>

#include "base/KTObject.h"

namespace kite {

class KTSet : public KTObject {
public:
    using const_iterator = std::set<KTObject*>::const_iterator;

    KTSet();
    // The same members, each retained once more by the new set.
    KTSet(const KTSet& other);
    KTSet& operator=(const KTSet&) = delete;
    ~KTSet() override;

    // Autoreleased empty set.
    static KTSet* create();

    // New sets built by the copy constructor, owned by the caller. The base copyWithZone
    // stays null, so containers that deep-copy share a set instead of copying it.
    KTSet* copy();
    KTSet* mutableCopy();

    int count() const { return static_cast<int>(m_members.size()); }
    // Retains obj when it is not yet a member; null is ignored.
    void addObject(KTObject* obj);
    // Releases obj when it is a member.
    void removeObject(KTObject* obj);
    bool containsObject(KTObject* obj) const;
    // Releases every member, in address order.
    void removeAllObjects();

    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }

    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    std::set<KTObject*> m_members;
};

}  // namespace kite
