#pragma once
// KTSet: a retaining set of objects kept in the order they were added (the touches of one
// touch event travel in one, and delegates see them in the order the fingers came).

#include <unordered_set>
#include <vector>

#include "base/KTObject.h"

namespace kite {

class KTSet : public KTObject {
public:
    using const_iterator = std::vector<KTObject*>::const_iterator;

    KTSet();
    // The same members in the same order, each retained once more by the new set.
    KTSet(const KTSet& other);
    KTSet& operator=(const KTSet&) = delete;
    ~KTSet() override;

    // Autoreleased empty set.
    static KTSet* create();

    // New sets built by the copy constructor, owned by the caller. The base copyWithZone
    // stays null, so containers that deep-copy share a set instead of copying it.
    KTSet* copy();
    KTSet* mutableCopy();

    int count() const { return static_cast<int>(m_order.size()); }
    // Retains obj and appends it when it is not yet a member; null is ignored.
    void addObject(KTObject* obj);
    // Releases obj when it is a member; the others keep their order.
    void removeObject(KTObject* obj);
    bool containsObject(KTObject* obj) const;
    // Releases every member, in insertion order.
    void removeAllObjects();

    const_iterator begin() const { return m_order.begin(); }
    const_iterator end() const { return m_order.end(); }

    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    std::vector<KTObject*> m_order;
    std::unordered_set<KTObject*> m_members;
};

}  // namespace kite
