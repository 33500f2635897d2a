#pragma once
// KTTimer: one scheduled member function of one target, called every interval seconds,
// after an optional delay, a given number of times or forever.
//
// Ownership: the timer does not retain its target (the scheduler's timer entry does) nor
// its scheduler (the scheduler owns the timer).

#include <cstdint>

#include "base/KTObject.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTScheduler;

class KTTimer : public KTObject {
public:
    KTTimer();

    // Autoreleased timer; null when the target or the selector is null.
    static KTTimer* create(KTScheduler* owner, KTObject* target, ScheduleSelector selector, float interval,
                           uint32_t repeat, float delay);
    [[nodiscard]] bool initWithTarget(KTScheduler* owner, KTObject* target, ScheduleSelector selector,
                                      float interval, uint32_t repeat, float delay);

    // Advances the timer by dt seconds and calls the selector when it is due. A timer whose
    // repeats are used up removes itself from the scheduler that owns it.
    void update(float dt) override;

    float getInterval() const { return m_interval; }
    void setInterval(float interval) { m_interval = interval; }
    ScheduleSelector getSelector() const { return m_selector; }
    KTObject* getTarget() const { return m_target; }
    float getDelay() const { return m_delay; }
    uint32_t getRepeat() const { return m_repeat; }
    uint32_t getTimesExecuted() const { return m_timesExecuted; }

private:
    KTObject* m_target = nullptr;
    float m_elapsed = -1.0f;
    bool m_runForever = false;
    bool m_useDelay = false;
    uint32_t m_timesExecuted = 0;
    uint32_t m_repeat = 0;
    float m_delay = 0.0f;
    float m_interval = 0.0f;
    ScheduleSelector m_selector = nullptr;
    // The scheduler the timer lives in; a finished timer unschedules itself there and
    // nowhere else.
    KTScheduler* m_owner = nullptr;
};

}  // namespace kite
