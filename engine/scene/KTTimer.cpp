/*
 * Adds up frame times and calls one selector on one target once the delay, if there is one, and
 * then each interval has passed. Initialising arms the clock, the first update only starts it, and
 * later updates accumulate time. Endless timers with no delay left take a short path that counts
 * nothing; the others count their calls until the owner is asked to unschedule them.
 */
#include "scene/KTTimer.h"

#include "base/KTLog.h"
#include "scene/KTScheduler.h"

namespace kite {

KTTimer::KTTimer() = default;

KTTimer* KTTimer::create(KTScheduler* owner, KTObject* target, ScheduleSelector selector, float interval,
                         uint32_t repeat, float delay) {
    KTTimer* timer = new KTTimer();
    if (!timer->initWithTarget(owner, target, selector, interval, repeat, delay)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool KTTimer::initWithTarget(KTScheduler* owner, KTObject* target, ScheduleSelector selector, float interval,
                             uint32_t repeat, float delay) {
    if (!target || !selector) {
        engineLog("KTTimer: cannot init a timer without %s", target ? "a selector" : "a target");
        return false;
    }
    m_owner = owner;
    m_target = target;
    m_selector = selector;
    // Marks a clock that has not started; update() compares with exactly this value.
    m_elapsed = -1.0f;
    m_interval = interval;
    m_delay = delay;
    m_useDelay = delay > 0.0f;
    m_repeat = repeat;
    m_runForever = repeat == kScheduleRepeatForever;
    m_timesExecuted = 0;
    return true;
}

void KTTimer::update(float dt) {
    if (m_elapsed == -1.0f) {
        // The tick right after scheduling only starts the clock, so a timer scheduled in the
        // middle of a frame does not count that frame's time.
        m_elapsed = 0.0f;
        m_timesExecuted = 0;
        return;
    }
    if (m_runForever && !m_useDelay) {
        m_elapsed += dt;
        if (m_elapsed >= m_interval) {
            (m_target->*m_selector)(m_elapsed);
            m_elapsed = 0.0f;
        }
        return;
    }
    m_elapsed += dt;
    if (m_useDelay) {
        if (m_elapsed >= m_delay) {
            (m_target->*m_selector)(m_elapsed);
            // Time beyond the delay counts towards the next interval: a delay of 1.0 reached at
            // 1.25 leaves 0.25.
            m_elapsed -= m_delay;
            m_timesExecuted += 1;
            m_useDelay = false;
        }
    } else if (m_elapsed >= m_interval) {
        (m_target->*m_selector)(m_elapsed);
        m_elapsed = 0.0f;
        m_timesExecuted += 1;
    }
    // The first call is not a repeat, so m_repeat 2 gives three calls (3 > 2). Kept last because
    // the owner may release this timer here.
    if (!m_runForever && m_timesExecuted > m_repeat && m_owner) {
        m_owner->unscheduleTimer(this);
    }
}

}  // namespace kite
