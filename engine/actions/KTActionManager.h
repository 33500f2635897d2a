#pragma once
// Holds the running actions of every node and steps them once per frame.
//
// Ownership: an entry per target retains the target while it has actions; every action
// added is retained until it is done (and stopped) or removed. Removal from inside an
// action's own step is safe: the action being stepped stays alive until its step returns.

#include <cstdint>
#include <unordered_map>

#include "base/KTMacros.h"
#include "base/KTObject.h"

namespace kite {

class KTAction;
class KTNode;

class KTActionManager : public KTObject {
public:
    KTActionManager();
    ~KTActionManager() override;
    bool init() { return true; }
    KT_CREATE_FUNC(KTActionManager)

    // Appends the action to the target's list and starts it on the target. A new entry
    // takes the paused flag; an existing entry keeps its own. An action that is already
    // running in this manager is refused and logged, as are null arguments.
    void addAction(KTAction* action, KTNode* target, bool paused);

    void removeAllActionsFromTarget(KTNode* target);
    // Finds the action through its starting target.
    void removeAction(KTAction* action);
    // Removes only the first action of the target with that tag.
    void removeActionByTag(int tag, KTNode* target);

    KTAction* getActionByTag(int tag, KTNode* target) const;
    uint32_t getNumberOfRunningActionsInTarget(KTNode* target) const;

    void pauseTarget(KTNode* target);
    void resumeTarget(KTNode* target);

    // The per-frame step: entries in the order they were created, actions in the order added.
    void update(float dt) override;

private:
    struct Entry;

    Entry* findEntry(const KTNode* target) const;
    void removeActionAtIndex(uint32_t index, Entry* entry);
    void deleteHashElement(Entry* entry);

    std::unordered_map<const KTNode*, Entry*> m_targets;
    Entry* m_head = nullptr;  // creation order, for the walk
    Entry* m_tail = nullptr;
    Entry* m_currentTarget = nullptr;
    bool m_currentTargetSalvaged = false;
};

}  // namespace kite
