/*
 * Drives per-frame updates and timers from one call of update(). Updates live in three linked
 * lists, split by the sign of their priority, with a table from target to list entry; timers live
 * in one entry per target, found through a second table and walked in m_timerOrder. A tick runs
 * the updates, then the timers, then frees what was marked. Since a callback may remove even
 * itself, removal is put off during a tick: m_updateLocked turns unlinking into marking,
 * m_walkingTimers holds back compaction, and the salvage flags keep the running timer and its
 * entry alive until the call returns.
 */
#include "scene/KTScheduler.h"

#include <climits>

#include "base/KTArray.h"
#include "scene/KTTimer.h"

namespace kite {

namespace {

// Filter for retainedTargets; the bound itself passes, so a minPriority of 5 takes 5 and 6 but not
// 4.
bool keepAtLeast(int priority, int minPriority) { return priority >= minPriority; }

}  // namespace

KTScheduler::KTScheduler() = default;

KTScheduler::~KTScheduler() {
    unscheduleAll();
    // Entries marked while a tick was running are gone by now; anything still linked is
    // freed here so the destructor never leaks.
    for (UpdateList* list : {&m_negativeUpdates, &m_zeroUpdates, &m_positiveUpdates}) {
        while (list->head) removeUpdateEntry(list->head);
    }
}

// ---- timers ----

void KTScheduler::scheduleSelectorRepeat(ScheduleSelector selector, KTObject* target, float interval,
                                         uint32_t repeat, float delay, bool paused) {
    if (!selector || !target) {
        engineLog("KTScheduler: cannot schedule a timer without %s", target ? "a selector" : "a target");
        return;
    }
    TimerEntry* entry = nullptr;
    auto found = m_timerTable.find(target);
    if (found == m_timerTable.end()) {
        entry = new TimerEntry();
        entry->target = target;
        target->retain();
        entry->paused = paused;
        // The entry's own slot in m_timerOrder, so that removeTimerEntry can empty it without a
        // search.
        entry->orderIndex = m_timerOrder.size();
        m_timerOrder.push_back(entry);
        m_timerTable.emplace(target, entry);
    } else {
        entry = found->second;
    }
    if (!entry->timers) {
        entry->timers = new KTArray(10);
    } else {
        // A target never gets two timers with the same selector, which is why unscheduleSelector
        // can stop at its first match.
        for (uint32_t i = 0; i < entry->timers->count(); ++i) {
            auto* timer = static_cast<KTTimer*>(entry->timers->objectAtIndex(i));
            if (timer->getSelector() == selector) {
                timer->setInterval(interval);
                return;
            }
        }
    }
    KTTimer* timer = new KTTimer();
    if (timer->initWithTarget(this, target, selector, interval, repeat, delay)) {
        entry->timers->addObject(timer);
    }
    timer->release();
}

void KTScheduler::scheduleSelector(ScheduleSelector selector, KTObject* target, float interval, bool paused) {
    scheduleSelectorRepeat(selector, target, interval, kScheduleRepeatForever, 0.0f, paused);
}

void KTScheduler::unscheduleSelector(ScheduleSelector selector, KTObject* target) {
    if (!selector || !target) return;
    auto found = m_timerTable.find(target);
    if (found == m_timerTable.end()) return;
    TimerEntry* entry = found->second;
    if (!entry->timers) return;
    for (uint32_t i = 0; i < entry->timers->count(); ++i) {
        auto* timer = static_cast<KTTimer*>(entry->timers->objectAtIndex(i));
        if (timer->getSelector() == selector) {
            // Returns straight after the removal, because the entry may already be freed.
            removeTimerAt(entry, i);
            return;
        }
    }
}

void KTScheduler::unscheduleTimer(KTTimer* timer) {
    auto found = m_timerTable.find(timer->getTarget());
    if (found == m_timerTable.end() || !found->second->timers) return;
    TimerEntry* entry = found->second;
    uint32_t index = entry->timers->indexOfObject(timer);
    if (index < entry->timers->count()) removeTimerAt(entry, index);
}

// Removes one timer and, when it was the last, its entry. An entry the walk is on is only flagged,
// because update() still reads it after the callback and frees it there.
void KTScheduler::removeTimerAt(TimerEntry* entry, uint32_t index) {
    KTObject* timer = entry->timers->objectAtIndex(index);
    if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
        // The timer is inside its own call: keep it alive until the call returns.
        timer->retain();
        entry->currentTimerSalvaged = true;
    }
    // With timers A, B, C and the walk on B (index 1), removing A or B sets the index to 0 and the
    // loop's increment leads to C, now at 1. Removing C leaves the index alone.
    entry->timers->removeObjectAtIndex(index);
    // Keeps the walk on the timer that followed the removed one (wraps through 0 on purpose:
    // the walk's increment brings it back).
    if (entry->timerIndex >= index) entry->timerIndex--;
    if (entry->timers->count() == 0) {
        if (m_currentTarget == entry) {
            m_currentTargetSalvaged = true;
        } else {
            removeTimerEntry(entry);
        }
    }
}

// Takes the entry out of the table and the order list before anything is released, so a destructor
// that calls back no longer finds it.
void KTScheduler::removeTimerEntry(TimerEntry* entry) {
    m_timerTable.erase(entry->target);
    m_timerOrder[entry->orderIndex] = nullptr;
    m_timerOrderHasHoles = true;
    // During a walk the null slot stays: compacting would shift later entries under the loop's
    // index, and one would be skipped.
    if (!m_walkingTimers) compactTimerOrder();
    KTObject* target = entry->target;
    KT_SAFE_RELEASE(entry->timers);
    delete entry;
    // Last, because the target's destructor may call back into the scheduler.
    target->release();
}

// Closes the gaps in place and keeps the order. For A, null, B it moves B to slot 1, sets B's
// orderIndex to 1 and cuts the list to two. Writing never overtakes reading, so no entry is lost.
void KTScheduler::compactTimerOrder() {
    if (!m_timerOrderHasHoles) return;
    size_t out = 0;
    for (TimerEntry* entry : m_timerOrder) {
        if (!entry) continue;
        entry->orderIndex = out;
        m_timerOrder[out++] = entry;
    }
    m_timerOrder.resize(out);
    m_timerOrderHasHoles = false;
}

// ---- per-frame updates ----

KTScheduler::UpdateList* KTScheduler::listForPriority(int priority) {
    if (priority < 0) return &m_negativeUpdates;
    if (priority > 0) return &m_positiveUpdates;
    return &m_zeroUpdates;
}

// Links the entry in front of `before`, or at the tail when that is null, which also covers an
// empty list.
void KTScheduler::linkUpdate(UpdateList& list, UpdateEntry* entry, UpdateEntry* before) {
    if (!before) {
        entry->prev = list.tail;
        entry->next = nullptr;
        if (list.tail) {
            list.tail->next = entry;
        } else {
            list.head = entry;
        }
        list.tail = entry;
        return;
    }
    entry->next = before;
    entry->prev = before->prev;
    if (before->prev) {
        before->prev->next = entry;
    } else {
        list.head = entry;
    }
    before->prev = entry;
}

// Adds at the tail without comparing priorities, which is enough for the zero list, where they are
// all equal. The reference taken here is given back in removeUpdateEntry.
void KTScheduler::appendUpdate(UpdateList& list, KTObject* target, int priority, bool paused) {
    auto* entry = new UpdateEntry();
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    linkUpdate(list, entry, nullptr);
    target->retain();
    m_updateTable.emplace(target, UpdateSlot{&list, entry});
}

void KTScheduler::insertUpdateByPriority(UpdateList& list, KTObject* target, int priority, bool paused) {
    auto* entry = new UpdateEntry();
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;
    // Stops at the first greater priority: adding 3 to a list of 1, 3, 5 puts it between the old 3
    // and the 5.
    UpdateEntry* before = list.head;
    while (before && before->priority <= priority) before = before->next;
    linkUpdate(list, entry, before);
    target->retain();
    m_updateTable.emplace(target, UpdateSlot{&list, entry});
}

void KTScheduler::scheduleUpdateForTarget(KTObject* target, int priority, bool paused) {
    if (!target) {
        engineLog("KTScheduler: cannot schedule the update of a null target");
        return;
    }
    auto found = m_updateTable.find(target);
    // The entry found may have been unscheduled earlier in this tick and still be linked; clearing
    // its mark revives it instead of adding a second one.
    if (found != m_updateTable.end()) {
        found->second.entry->paused = paused;
        found->second.entry->markedForDeletion = false;
        return;
    }
    if (priority == 0) {
        appendUpdate(m_zeroUpdates, target, priority, paused);
    } else {
        insertUpdateByPriority(*listForPriority(priority), target, priority, paused);
    }
}

void KTScheduler::unscheduleUpdateForTarget(KTObject* target) {
    if (!target) return;
    auto found = m_updateTable.find(target);
    if (found == m_updateTable.end()) return;
    // While a tick runs the entry must stay linked, since update() holds a pointer to the next
    // one. The mark alone already keeps the target from being called.
    if (m_updateLocked) {
        found->second.entry->markedForDeletion = true;
    } else {
        removeUpdateEntry(found->second.entry);
    }
}

void KTScheduler::removeUpdateEntry(UpdateEntry* entry) {
    auto found = m_updateTable.find(entry->target);
    UpdateList* list = found != m_updateTable.end() ? found->second.list : listForPriority(entry->priority);
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        list->head = entry->next;
    }
    if (entry->next) {
        entry->next->prev = entry->prev;
    } else {
        list->tail = entry->prev;
    }
    if (found != m_updateTable.end()) m_updateTable.erase(found);
    // Copied out because the entry is deleted before the release, which may run a destructor that
    // calls the scheduler again.
    KTObject* target = entry->target;
    delete entry;
    target->release();
}

// ---- removal of everything ----

void KTScheduler::unscheduleAllForTarget(KTObject* target) {
    if (!target) return;
    auto found = m_timerTable.find(target);
    if (found != m_timerTable.end()) {
        TimerEntry* entry = found->second;
        // The target may be released below; keep it alive until we are done with it.
        target->retain();
        if (entry->timers) {
            if (entry->currentTimer && !entry->currentTimerSalvaged &&
                entry->timers->containsObject(entry->currentTimer)) {
                entry->currentTimer->retain();
                entry->currentTimerSalvaged = true;
            }
            entry->timers->removeAllObjects();
        }
        if (m_currentTarget == entry) {
            m_currentTargetSalvaged = true;
        } else {
            removeTimerEntry(entry);
        }
        unscheduleUpdateForTarget(target);
        target->release();
        return;
    }
    unscheduleUpdateForTarget(target);
}

// Each target in the result carries a reference that the caller must release. A null `keep` takes
// the whole list.
std::vector<KTObject*> KTScheduler::retainedTargets(const UpdateList& list, bool (*keep)(int, int),
                                                    int minPriority) const {
    std::vector<KTObject*> targets;
    for (UpdateEntry* entry = list.head; entry; entry = entry->next) {
        if (keep && !keep(entry->priority, minPriority)) continue;
        entry->target->retain();
        targets.push_back(entry->target);
    }
    return targets;
}

void KTScheduler::unscheduleAllWithMinPriority(int minPriority) {
    // Work on retained snapshots: releasing a target may run its destructor, which may
    // schedule or unschedule other targets while we walk.
    std::vector<KTObject*> timerTargets;
    timerTargets.reserve(m_timerOrder.size());
    for (TimerEntry* entry : m_timerOrder) {
        if (!entry) continue;
        entry->target->retain();
        timerTargets.push_back(entry->target);
    }
    for (KTObject* target : timerTargets) {
        unscheduleAllForTarget(target);
        target->release();
    }

    std::vector<KTObject*> updateTargets;
    // The bound decides which lists are read: -5 takes the negative priorities from -5 up, all
    // zeros and all positives, while 3 takes only positives from 3 up. The zero list needs no
    // filter, as its entries all pass once the bound is 0 or less.
    if (minPriority < 0) {
        updateTargets = retainedTargets(m_negativeUpdates, keepAtLeast, minPriority);
    }
    if (minPriority <= 0) {
        std::vector<KTObject*> zero = retainedTargets(m_zeroUpdates, nullptr, minPriority);
        updateTargets.insert(updateTargets.end(), zero.begin(), zero.end());
    }
    std::vector<KTObject*> positive = retainedTargets(m_positiveUpdates, keepAtLeast, minPriority);
    updateTargets.insert(updateTargets.end(), positive.begin(), positive.end());
    for (KTObject* target : updateTargets) {
        unscheduleUpdateForTarget(target);
        target->release();
    }
}

void KTScheduler::unscheduleAll() { unscheduleAllWithMinPriority(INT_MIN); }

// ---- pausing ----

void KTScheduler::pauseTarget(KTObject* target) {
    if (!target) return;
    // Sets flags on entries that exist now. A target without any is not remembered as paused, so
    // what is scheduled later follows its own paused argument.
    auto timers = m_timerTable.find(target);
    if (timers != m_timerTable.end()) timers->second->paused = true;
    auto updates = m_updateTable.find(target);
    if (updates != m_updateTable.end()) updates->second.entry->paused = true;
}

void KTScheduler::resumeTarget(KTObject* target) {
    if (!target) return;
    auto timers = m_timerTable.find(target);
    if (timers != m_timerTable.end()) timers->second->paused = false;
    auto updates = m_updateTable.find(target);
    if (updates != m_updateTable.end()) updates->second.entry->paused = false;
}

// ---- the tick ----

void KTScheduler::update(float dt) {
    // Stays set through the timers and the final sweep, so unscheduling an update from a timer
    // callback also only marks it.
    m_updateLocked = true;

    for (UpdateList* list : {&m_negativeUpdates, &m_zeroUpdates, &m_positiveUpdates}) {
        // The successor is taken before the call. Nothing is unlinked while locked, so the
        // saved successor stays valid whatever the callback does.
        for (UpdateEntry* entry = list->head; entry;) {
            UpdateEntry* next = entry->next;
            if (!entry->paused && !entry->markedForDeletion) entry->target->update(dt);
            entry = next;
        }
    }

    m_walkingTimers = true;
    // Entries added during the walk are appended and still ticked in this frame; freed
    // ones leave a null slot that is skipped.
    for (size_t i = 0; i < m_timerOrder.size(); ++i) {
        TimerEntry* entry = m_timerOrder[i];
        if (!entry) continue;
        m_currentTarget = entry;
        m_currentTargetSalvaged = false;
        if (!entry->paused && entry->timers) {
            for (entry->timerIndex = 0; entry->timerIndex < entry->timers->count(); ++entry->timerIndex) {
                entry->currentTimer = static_cast<KTTimer*>(entry->timers->objectAtIndex(entry->timerIndex));
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                // Gives back the one reference taken when the timer was removed during its own
                // call.
                if (entry->currentTimerSalvaged) entry->currentTimer->release();
                entry->currentTimer = nullptr;
            }
        }
        m_currentTarget = nullptr;
        // The count is tested again because a callback may remove its last timer and then schedule
        // a new one; the entry is then still in use and must stay.
        if (m_currentTargetSalvaged && (!entry->timers || entry->timers->count() == 0)) {
            removeTimerEntry(entry);
        }
        m_currentTargetSalvaged = false;
    }
    m_walkingTimers = false;
    compactTimerOrder();

    // Frees the marked entries. The lock is still on, so a destructor run by a release can only
    // mark others, and the saved successor stays valid. An entry marked after the sweep has passed
    // it waits for the next tick's sweep.
    for (UpdateList* list : {&m_negativeUpdates, &m_zeroUpdates, &m_positiveUpdates}) {
        for (UpdateEntry* entry = list->head; entry;) {
            UpdateEntry* next = entry->next;
            if (entry->markedForDeletion) removeUpdateEntry(entry);
            entry = next;
        }
    }

    m_updateLocked = false;
    m_currentTarget = nullptr;
}

}  // namespace kite
