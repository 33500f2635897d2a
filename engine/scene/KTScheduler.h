#pragma once
// KTScheduler: per-frame updates (a target's `update`, ordered by priority) and timers
// (member functions called as time passes), both registered per target.
//
// Ownership: a per-frame entry and a timer entry each retain their target while they
// exist; the timer entry retains its timers. Registration and removal are safe at any
// time, also from inside a callback the scheduler is running: a timer or target removed
// while it runs stays alive until its call returns, and per-frame entries removed during
// a tick are only marked and go away at the end of that tick.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTArray;
class KTTimer;

class KTScheduler : public KTObject {
public:
    KTScheduler();
    ~KTScheduler() override;
    bool init() { return true; }
    KT_CREATE_FUNC(KTScheduler)

    // Adds a timer calling `selector` on `target` every `interval` seconds (0: every frame),
    // first after `delay` seconds, `repeat` further times (kScheduleRepeatForever: no end).
    // A selector already scheduled on the target only gets the new interval. `paused`
    // applies when the target has no timer entry yet.
    void scheduleSelectorRepeat(ScheduleSelector selector, KTObject* target, float interval, uint32_t repeat,
                                float delay, bool paused);
    void scheduleSelector(ScheduleSelector selector, KTObject* target, float interval, bool paused);
    void unscheduleSelector(ScheduleSelector selector, KTObject* target);

    // Calls target->update(dt) every frame. Lower priorities run first; equal priorities
    // in registration order. A target that already has an update keeps its priority and
    // only takes the paused flag.
    void scheduleUpdateForTarget(KTObject* target, int priority, bool paused);
    void unscheduleUpdateForTarget(KTObject* target);

    // Removes every timer and the per-frame update of the target.
    void unscheduleAllForTarget(KTObject* target);
    // Removes every target's timers (with those targets' updates) and the per-frame updates
    // whose priority is at least `minPriority`.
    void unscheduleAllWithMinPriority(int minPriority);
    void unscheduleAll();

    void pauseTarget(KTObject* target);
    void resumeTarget(KTObject* target);

    // One scheduler tick: per-frame updates (negative, zero, positive priorities), then
    // timers in the order their targets were first scheduled.
    void update(float dt) override;

private:
    friend class KTTimer;
    // Removes exactly this timer (a finished timer calls it); nothing when it is no longer
    // scheduled, so a timer re-registered under the same selector is left alone.
    void unscheduleTimer(KTTimer* timer);

    struct UpdateEntry {
        UpdateEntry* prev = nullptr;
        UpdateEntry* next = nullptr;
        KTObject* target = nullptr;
        int priority = 0;
        bool paused = false;
        bool markedForDeletion = false;
    };
    struct UpdateList {
        UpdateEntry* head = nullptr;
        UpdateEntry* tail = nullptr;
    };
    struct TimerEntry {
        KTArray* timers = nullptr;
        KTObject* target = nullptr;
        uint32_t timerIndex = 0;
        KTTimer* currentTimer = nullptr;
        bool currentTimerSalvaged = false;
        bool paused = false;
        size_t orderIndex = 0;
    };
    struct UpdateSlot {
        UpdateList* list;
        UpdateEntry* entry;
    };

    UpdateList* listForPriority(int priority);
    void appendUpdate(UpdateList& list, KTObject* target, int priority, bool paused);
    void insertUpdateByPriority(UpdateList& list, KTObject* target, int priority, bool paused);
    void linkUpdate(UpdateList& list, UpdateEntry* entry, UpdateEntry* before);
    void removeUpdateEntry(UpdateEntry* entry);
    void removeTimerAt(TimerEntry* entry, uint32_t index);
    void removeTimerEntry(TimerEntry* entry);
    void compactTimerOrder();
    std::vector<KTObject*> retainedTargets(const UpdateList& list, bool (*keep)(int, int), int minPriority) const;

    UpdateList m_negativeUpdates;
    UpdateList m_zeroUpdates;
    UpdateList m_positiveUpdates;
    std::unordered_map<KTObject*, UpdateSlot> m_updateTable;
    std::unordered_map<KTObject*, TimerEntry*> m_timerTable;
    // Timer entries in the order their targets got them; freed entries leave a null slot
    // until the next compaction, so a walk over this list survives any removal.
    std::vector<TimerEntry*> m_timerOrder;
    bool m_timerOrderHasHoles = false;
    TimerEntry* m_currentTarget = nullptr;
    bool m_currentTargetSalvaged = false;
    bool m_updateLocked = false;
    bool m_walkingTimers = false;
};

}  // namespace kite
