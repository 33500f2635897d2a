/*
 * Steps actions through one Entry per target, found by target in m_targets and walked in list
 * order from m_head. addAction creates the entry, and the removal of its last action deletes it.
 * While update is stepping an entry, the removal methods only set m_currentTargetSalvaged, and
 * update deletes the entry after walking its actions. An action that reports isDone is stopped
 * before it is removed; the removal methods themselves do not call stop.
 */
#include "actions/KTActionManager.h"

#include "actions/KTAction.h"
#include "base/KTArrayRecords.h"
#include "base/KTLog.h"
#include "scene/KTNode.h"

namespace kite {

// One per target. Everything the walk in update needs survives removals made during a
// step: the salvage flags keep the stepped action and the stepped entry alive.
struct KTActionManager::Entry {
    KTObjectArrayRecord* actions = nullptr;  // retains its actions
    KTNode* target = nullptr;                // retained while the entry exists
    uint32_t actionIndex = 0;
    KTAction* currentAction = nullptr;
    bool currentActionSalvaged = false;
    bool paused = false;
    Entry* previous = nullptr;  // creation order
    Entry* next = nullptr;
};

KTActionManager::KTActionManager() = default;

KTActionManager::~KTActionManager() {
    // Same as removing all actions of every target, without the walk bookkeeping.
    while (m_head) deleteHashElement(m_head);
}

// A null target finds nothing, because addAction never stores a null key, so callers can pass an
// action's starting target unchecked.
KTActionManager::Entry* KTActionManager::findEntry(const KTNode* target) const {
    auto it = m_targets.find(target);
    return it == m_targets.end() ? nullptr : it->second;
}

void KTActionManager::deleteHashElement(Entry* entry) {
    // Unlink first: releasing actions or the target may run destructors that come back here.
    m_targets.erase(entry->target);
    if (entry->previous) entry->previous->next = entry->next; else m_head = entry->next;
    if (entry->next) entry->next->previous = entry->previous; else m_tail = entry->previous;
    // update comes here with this entry still current; clearing the pointer keeps it from
    // outliving the entry.
    if (m_currentTarget == entry) m_currentTarget = nullptr;
    ktObjectArrayFree(&entry->actions);
    entry->target->release();
    delete entry;
}

void KTActionManager::addAction(KTAction* action, KTNode* target, bool paused) {
    if (!action || !target) {
        engineLog("KTActionManager::addAction: refused a null %s (action %p, target %p)", action ? "target" : "action",
                  static_cast<void*>(action), static_cast<void*>(target));
        return;
    }
    // An action holds one target at a time: starting it again would reset the run in progress.
    if (Entry* running = findEntry(action->getStartingTarget())) {
        if (running->actions && ktObjectArrayContainsObject(running->actions, action)) {
            engineLog("KTActionManager::addAction: action %p (tag %d) is already running on target %p; "
                      "refused for target %p",
                      static_cast<void*>(action), action->getTag(), static_cast<void*>(action->getStartingTarget()),
                      static_cast<void*>(target));
            return;
        }
    }

    Entry* entry = findEntry(target);
    if (!entry) {
        entry = new Entry();
        entry->paused = paused;
        target->retain();
        entry->target = target;
        m_targets.emplace(target, entry);
        entry->previous = m_tail;
        if (m_tail) m_tail->next = entry; else m_head = entry;
        m_tail = entry;
    }
    if (!entry->actions) {
        entry->actions = ktObjectArrayNew(4);
    } else if (entry->actions->num == entry->actions->max) {
        ktObjectArrayDoubleCapacity(entry->actions);
    }
    ktObjectArrayAppendObject(entry->actions, action);
    // Started after the append, so the list already holds the action if starting it calls back
    // into the manager.
    action->startWithTarget(target);
}

void KTActionManager::removeAllActionsFromTarget(KTNode* target) {
    if (!target) return;
    Entry* entry = findEntry(target);
    if (!entry) return;
    if (entry->actions) {
        // Emptying the list drops its reference to an action whose step may still be running. The
        // extra reference taken here is released by update once that step returns.
        if (entry->currentAction && !entry->currentActionSalvaged &&
            ktObjectArrayContainsObject(entry->actions, entry->currentAction)) {
            entry->currentAction->retain();
            entry->currentActionSalvaged = true;
        }
        ktObjectArrayRemoveAllObjects(entry->actions);
    }
    if (m_currentTarget == entry) {
        m_currentTargetSalvaged = true;
    } else {
        deleteHashElement(entry);
    }
}

void KTActionManager::removeAction(KTAction* action) {
    if (!action) return;
    Entry* entry = findEntry(action->getStartingTarget());
    if (!entry || !entry->actions) return;
    const uint32_t index = ktObjectArrayIndexOfObject(entry->actions, action);
    if (index != KT_INVALID_INDEX) removeActionAtIndex(index, entry);
}

void KTActionManager::removeActionByTag(int tag, KTNode* target) {
    Entry* entry = findEntry(target);
    if (!entry || !entry->actions) return;
    for (uint32_t i = 0; i < entry->actions->num; ++i) {
        auto* action = static_cast<KTAction*>(entry->actions->arr[i]);
        if (action->getTag() == tag && action->getStartingTarget() == target) {
            removeActionAtIndex(i, entry);
            // The removal may have freed the entry, so the loop must not read it again.
            return;
        }
    }
}

KTAction* KTActionManager::getActionByTag(int tag, KTNode* target) const {
    Entry* entry = findEntry(target);
    if (!entry || !entry->actions) return nullptr;
    for (uint32_t i = 0; i < entry->actions->num; ++i) {
        auto* action = static_cast<KTAction*>(entry->actions->arr[i]);
        if (action->getTag() == tag) return action;
    }
    return nullptr;
}

uint32_t KTActionManager::getNumberOfRunningActionsInTarget(KTNode* target) const {
    Entry* entry = findEntry(target);
    return entry && entry->actions ? entry->actions->num : 0;
}

// Does nothing for a target without an entry, and the pause is not remembered for later. update
// tests the flag once per entry, so a pause made by one of the target's own actions takes effect
// at the next update.
void KTActionManager::pauseTarget(KTNode* target) {
    if (Entry* entry = findEntry(target)) entry->paused = true;
}

void KTActionManager::resumeTarget(KTNode* target) {
    if (Entry* entry = findEntry(target)) entry->paused = false;
}

// Expects a valid index. With actions A, B, C and the walk on B (actionIndex 1), removing B lowers
// actionIndex to 0 and the loop's increment returns it to 1, where C now is. Removing index 0
// while actionIndex is 0 wraps it to 4294967295, and the increment wraps it back to 0. The entry
// may be freed on return.
void KTActionManager::removeActionAtIndex(uint32_t index, Entry* entry) {
    KTObject* action = entry->actions->arr[index];
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        entry->currentAction->retain();
        entry->currentActionSalvaged = true;
    }
    ktObjectArrayRemoveObjectAtIndex(entry->actions, index, true);
    // Keep the walk on the action that followed the removed one.
    if (entry->actionIndex >= index) --entry->actionIndex;
    if (entry->actions->num == 0) {
        if (m_currentTarget == entry) {
            m_currentTargetSalvaged = true;
        } else {
            deleteHashElement(entry);
        }
    }
}

void KTActionManager::update(float dt) {
    for (Entry* entry = m_head; entry;) {
        m_currentTarget = entry;
        m_currentTargetSalvaged = false;

        if (!entry->paused && entry->actions) {
            // The length is read again on each turn, so an action that a step appends to this
            // target is stepped in the same pass, unless the list was cleared in between.
            for (entry->actionIndex = 0; entry->actions && entry->actionIndex < entry->actions->num;
                 ++entry->actionIndex) {
                entry->currentAction = static_cast<KTAction*>(entry->actions->arr[entry->actionIndex]);
                if (!entry->currentAction) continue;
                entry->currentActionSalvaged = false;
                entry->currentAction->step(dt);
                if (entry->currentActionSalvaged) {
                    // Removed during its own step: the salvage reference is the last one.
                    entry->currentAction->release();
                } else if (entry->currentAction->isDone()) {
                    entry->currentAction->stop();
                    KTAction* finished = entry->currentAction;
                    // Cleared first so the removal does not salvage it.
                    entry->currentAction = nullptr;
                    removeAction(finished);
                }
                // Must be null between steps: a removal would otherwise retain an action that
                // nothing releases later.
                entry->currentAction = nullptr;
            }
        }

        // Read after the steps, which may add or unlink entries, and before this entry can be
        // freed.
        Entry* next = entry->next;
        // The count matters as well as the flag: if a step removes the last action and then adds
        // another to the same target, the entry is in use again and stays.
        if (m_currentTargetSalvaged && entry->actions->num == 0) deleteHashElement(entry);
        entry = next;
    }
    // With no current entry, removals made between updates delete emptied entries at once.
    m_currentTarget = nullptr;
}

}  // namespace kite
