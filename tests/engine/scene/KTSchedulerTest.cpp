/*
 * Drives a scheduler by hand with fixed time steps and checks who is called, in what order and
 * with what elapsed time. Probe is the target: it logs each call, keeps the time passed in, and
 * can run a hook that changes the scheduler in the middle of a tick. The fixture owns one
 * reference to each probe and the scheduler takes its own while a target is registered, so a
 * retain count back at 1 shows that the scheduler has let go. Timers spend their first update
 * starting their clock, hence the extra update in many tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/KTScheduler.h"
#include "SceneTestFixture.h"

namespace kite {
namespace {

// Records every call into a shared log as "<name>:<what>".
class Probe : public KTObject {
public:
    Probe(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void update(float dt) override {
        m_log->push_back(m_name + ":update");
        m_lastDt = dt;
        // Logged before the hook runs, so the probe's own entry comes ahead of anything the hook
        // causes.
        if (onUpdate) onUpdate(this);
    }
    void tickA(float elapsed) {
        m_log->push_back(m_name + ":a");
        // The time since the timer's last call, not the frame's step, which lets tests see how it
        // adds up over frames.
        m_elapsedA.push_back(elapsed);
        if (onTickA) onTickA(this);
    }
    void tickB(float elapsed) {
        m_log->push_back(m_name + ":b");
        m_elapsedB.push_back(elapsed);
    }

    std::vector<std::string>* m_log;
    std::string m_name;
    float m_lastDt = 0;
    std::vector<float> m_elapsedA;
    std::vector<float> m_elapsedB;
    // Plain function pointers, so a hook can't capture anything. It reaches what it needs through
    // the probe it is given, by way of scheduler and other.
    void (*onUpdate)(Probe*) = nullptr;
    void (*onTickA)(Probe*) = nullptr;
    KTScheduler* scheduler = nullptr;
    // A second target for hooks to act on; not retained.
    Probe* other = nullptr;
};

class KTSchedulerTest : public test::PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        scheduler = new KTScheduler();
    }
    void TearDown() override {
        // The scheduler goes first, so it gives up its references while the probes are still
        // alive. The fixture's own references follow.
        scheduler->release();
        for (Probe* p : probes) p->release();
        PoolTest::TearDown();
    }
    Probe* probe(const std::string& name) {
        // Starts with a count of 1, which belongs to the probes list and is dropped in TearDown.
        // Tests must not release it themselves.
        auto* p = new Probe(&log, name);
        p->scheduler = scheduler;
        probes.push_back(p);
        return p;
    }

    KTScheduler* scheduler = nullptr;
    std::vector<Probe*> probes;
    std::vector<std::string> log;
};

TEST_F(KTSchedulerTest, UpdatesRunByPriorityThenRegistrationOrder) {
    Probe* zeroA = probe("zeroA");
    Probe* pos3a = probe("pos3a");
    Probe* neg5 = probe("neg5");
    Probe* zeroB = probe("zeroB");
    Probe* pos3b = probe("pos3b");
    Probe* pos1 = probe("pos1");
    scheduler->scheduleUpdateForTarget(zeroA, 0, false);
    scheduler->scheduleUpdateForTarget(pos3a, 3, false);
    scheduler->scheduleUpdateForTarget(neg5, -5, false);
    scheduler->scheduleUpdateForTarget(zeroB, 0, false);
    scheduler->scheduleUpdateForTarget(pos3b, 3, false);
    scheduler->scheduleUpdateForTarget(pos1, 1, false);
    // Re-scheduling keeps the old priority.
    scheduler->scheduleUpdateForTarget(zeroA, 10, false);

    scheduler->update(0.25f);
    // Lower priorities run first and equal ones in the order of registration. zeroA keeps its
    // place at 0, as the later call with 10 changed nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"neg5:update", "zeroA:update", "zeroB:update", "pos1:update",
                                             "pos3a:update", "pos3b:update"}));
    EXPECT_FLOAT_EQ(zeroA->m_lastDt, 0.25f);
}

TEST_F(KTSchedulerTest, PausedUpdatesAndTimersStandStillAndResumeWhereTheyStopped) {
    Probe* p = probe("p");
    scheduler->scheduleUpdateForTarget(p, 0, true);
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 0.5f, true);
    // Registered as paused, so these 0.3 steps must neither call anything nor start the timer's
    // clock.
    scheduler->update(0.3f);
    scheduler->update(0.3f);
    EXPECT_TRUE(log.empty());

    scheduler->resumeTarget(p);
    scheduler->update(0.3f);  // timer's first tick only starts its clock
    scheduler->update(0.3f);
    scheduler->pauseTarget(p);
    scheduler->update(0.3f);
    scheduler->resumeTarget(p);
    scheduler->update(0.3f);
    // Three unpaused updates give three update calls. The timer starts, reaches 0.3, skips the
    // paused step and reaches 0.6, past its 0.5, on the last one. Update calls come before timers
    // within a tick.
    EXPECT_EQ(log, (std::vector<std::string>{"p:update", "p:update", "p:update", "p:a"}));
    ASSERT_EQ(p->m_elapsedA.size(), 1u);
    EXPECT_NEAR(p->m_elapsedA[0], 0.6f, 1e-6);
    // Unknown and null targets are ignored.
    scheduler->pauseTarget(nullptr);
    scheduler->resumeTarget(probe("unknown"));
}

TEST_F(KTSchedulerTest, TimerIntervalDelayAndRepeat) {
    struct Case {
        const char* what;
        float interval;
        uint32_t repeat;
        float delay;
        float dt;
        int ticks;
        std::vector<float> expectedElapsed;
    };
    // The repeat value counts the calls after the first, so 2 gives three and 0 gives one. A delay
    // replaces the interval for the first call only. In the last case the clock starts, reaches
    // 0.5, then 1.0 and calls with 1.0; the three updates left each call with 0.5. The one-shot
    // sees 0.4, 0.8, 1.2 and calls with 1.2, as time passed in is not cut down to the delay.
    const Case cases[] = {
        // First tick starts the clock, then elapsed 0.3, 0.6 -> call with 0.6.
        {"interval 0.5, forever", 0.5f, kScheduleRepeatForever, 0.0f, 0.3f, 5, {0.6f, 0.6f}},
        {"interval 0 calls every frame from the second tick", 0.0f, kScheduleRepeatForever, 0.0f, 0.1f, 4,
         {0.1f, 0.1f, 0.1f}},
        {"repeat 2 makes three calls", 0.0f, 2, 0.0f, 0.1f, 8, {0.1f, 0.1f, 0.1f}},
        {"one-shot after a delay", 0.0f, 0, 1.0f, 0.4f, 8, {1.2f}},
        {"delay then interval, forever", 0.5f, kScheduleRepeatForever, 1.0f, 0.5f, 6, {1.0f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe* p = probe(c.what);
        scheduler->scheduleSelectorRepeat(schedule_selector(Probe::tickA), p, c.interval, c.repeat, c.delay, false);
        for (int i = 0; i < c.ticks; ++i) scheduler->update(c.dt);
        // Stops the test on a wrong number of calls, because the loop below indexes both lists by
        // the expected length.
        ASSERT_EQ(p->m_elapsedA.size(), c.expectedElapsed.size());
        for (size_t i = 0; i < c.expectedElapsed.size(); ++i) EXPECT_NEAR(p->m_elapsedA[i], c.expectedElapsed[i], 1e-5);
        // The endless timers would otherwise go on ticking through the later cases.
        scheduler->unscheduleAllForTarget(p);
    }
}

TEST_F(KTSchedulerTest, FinishedTimerLeavesItsTargetAndReleasesIt) {
    Probe* p = probe("p");
    // Interval 0, repeat 0 and delay 0: a single call on the second update.
    scheduler->scheduleSelectorRepeat(schedule_selector(Probe::tickA), p, 0.0f, 0, 0.0f, false);
    // One reference is the fixture's and one the scheduler's.
    EXPECT_EQ(p->retainCount(), 2u);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(p->m_elapsedA.size(), 1u);
    EXPECT_EQ(p->retainCount(), 1u) << "the finished one-shot's entry should be gone";
    // One more update shows that the timer is gone, not just waiting.
    scheduler->update(0.1f);
    EXPECT_EQ(p->m_elapsedA.size(), 1u);
}

TEST_F(KTSchedulerTest, FinishedTimerRemovesItselfFromItsOwnSchedulerOnly) {
    // The same selector on the same target in a second scheduler must survive.
    auto* second = new KTScheduler();
    Probe* p = probe("p");
    scheduler->scheduleSelectorRepeat(schedule_selector(Probe::tickA), p, 0.0f, 0, 0.0f, false);
    second->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    for (int i = 0; i < 3; ++i) {
        scheduler->update(0.1f);
        second->update(0.1f);
    }
    // The one-shot calls on its second update. The endless timer calls on its second and third,
    // and would be cut short if the one-shot's end reached into the other scheduler.
    EXPECT_EQ(p->m_elapsedA.size(), 3u);  // one from the one-shot, two from the endless timer
    second->update(0.1f);
    EXPECT_EQ(p->m_elapsedA.size(), 4u);
    second->release();
}

TEST_F(KTSchedulerTest, SchedulingTheSameSelectorAgainOnlyChangesTheInterval) {
    Probe* p = probe("p");
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 1.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 2.0f, false);
    // A step of zero uses up the update that starts the clock, so the times that follow add up
    // exactly.
    scheduler->update(0.0f);
    // 1.5 would be enough for the first interval of 1 but not for 2. The next 0.5 brings the total
    // to 2.0, which is just enough.
    scheduler->update(1.5f);
    EXPECT_TRUE(p->m_elapsedA.empty()) << "the interval should now be 2";
    scheduler->update(0.5f);
    EXPECT_EQ(p->m_elapsedA.size(), 1u) << "only one timer may exist";
}

TEST_F(KTSchedulerTest, TimerUnschedulingItselfFinishesAndNextTimerStillTicks) {
    Probe* p = probe("p");
    p->onTickA = [](Probe* self) {
        self->scheduler->unscheduleSelector(schedule_selector(Probe::tickA), self);
        // Runs after the timer has been unscheduled from within its own call, so the call must be
        // able to finish normally.
        self->m_log->push_back("after-unschedule");
    };
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickB), p, 0.0f, false);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // The second update calls a and then b, although a's removal shortens the list being walked.
    // The third calls b alone.
    EXPECT_EQ(log, (std::vector<std::string>{"p:a", "after-unschedule", "p:b", "p:b"}));
}

TEST_F(KTSchedulerTest, TargetLosingAllTimersDuringItsTickKeepsEntryUntilWalkMovesOn) {
    Probe* p = probe("p");
    Probe* q = probe("q");
    // Takes away the running timer and also tickB, which was still to come in this walk. The entry
    // must last until the walk has stepped past it, since the walk needs it to find q.
    p->onTickA = [](Probe* self) { self->scheduler->unscheduleAllForTarget(self); };
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickB), p, 0.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), q, 0.0f, false);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p:a", "q:a"}));
    // Once the tick is over the entry is gone and its reference with it.
    EXPECT_EQ(p->retainCount(), 1u);
    scheduler->update(0.1f);
    // Only q is left to add a line on the third update.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(KTSchedulerTest, TimerRemovingAnotherTargetDuringTheWalkSkipsIt) {
    Probe* p = probe("p");
    Probe* q = probe("q");
    Probe* r = probe("r");
    p->other = q;
    // Removes the very target that the walk would visit next, so the walk must find its successor
    // after the call and go on to r.
    p->onTickA = [](Probe* self) { self->scheduler->unscheduleAllForTarget(self->other); };
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickB), q, 0.0f, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickB), r, 0.0f, false);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p:a", "r:b"}));
    EXPECT_EQ(q->retainCount(), 1u);
}

TEST_F(KTSchedulerTest, UnscheduleUpdateInsideCallbackOnlyMarksUntilTickEnds) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    a->other = b;
    a->onUpdate = [](Probe* self) {
        // Both the running entry and the one right after it are unscheduled mid-walk. b must be
        // passed over in this same tick, although it was still linked when the tick began.
        self->scheduler->unscheduleUpdateForTarget(self);
        self->scheduler->unscheduleUpdateForTarget(self->other);
    };
    Probe* c = probe("c");
    scheduler->scheduleUpdateForTarget(a, 0, false);
    scheduler->scheduleUpdateForTarget(b, 0, false);
    scheduler->scheduleUpdateForTarget(c, 0, false);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a:update", "c:update"}));
    // The references are gone by the end of the tick, so marked entries don't wait for the next
    // one.
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
    scheduler->update(0.1f);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(KTSchedulerTest, UpdateRegisteredDuringTickIsSkippedOnlyWhenLinkedRightAfterRunningEntry) {
    Probe* a = probe("a");
    Probe* late = probe("late");
    Probe* pos = probe("pos");
    a->other = late;
    a->onUpdate = [](Probe* self) {
        // Appended directly after the running entry: the walk already took its successor.
        self->scheduler->scheduleUpdateForTarget(self->other, 0, false);
        // Reaches pos through late's own partner. Priority 4 belongs to the updates that are
        // walked after those at 0, so pos still runs in this tick while late does not.
        self->scheduler->scheduleUpdateForTarget(self->other->other, 4, false);
        // One use only, so a later update would not register the pair again.
        self->onUpdate = nullptr;
    };
    late->other = pos;
    scheduler->scheduleUpdateForTarget(a, 0, false);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a:update", "pos:update"}));
}

TEST_F(KTSchedulerTest, UnscheduleAllWithMinPriorityKeepsLowerUpdates) {
    Probe* sys = probe("sys");
    Probe* game = probe("game");
    Probe* neg = probe("neg");
    Probe* timed = probe("timed");
    scheduler->scheduleUpdateForTarget(sys, -100, false);
    scheduler->scheduleUpdateForTarget(neg, -1, false);
    scheduler->scheduleUpdateForTarget(game, 0, false);
    scheduler->scheduleUpdateForTarget(timed, -100, false);
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), timed, 0.0f, false);
    // Removes updates at -1 and above, which takes neg and game and leaves sys at -100.
    scheduler->unscheduleAllWithMinPriority(-1);
    scheduler->update(0.1f);
    // The timer's target loses its update too, whatever its priority.
    EXPECT_EQ(log, (std::vector<std::string>{"sys:update"}));
    // Without a minimum the update at -100 goes too, so the log stays at one line and the counts
    // all fall back to the fixture's reference.
    scheduler->unscheduleAll();
    scheduler->update(0.1f);
    EXPECT_EQ(log.size(), 1u);
    for (Probe* p : probes) EXPECT_EQ(p->retainCount(), 1u) << p->m_name;
}

TEST_F(KTSchedulerTest, RemovalsOfUnknownOrNullDoNothing) {
    Probe* p = probe("p");
    scheduler->unscheduleSelector(nullptr, p);
    scheduler->unscheduleSelector(schedule_selector(Probe::tickA), nullptr);
    // Here the target is valid but has nothing registered, a different case from the null
    // arguments above.
    scheduler->unscheduleSelector(schedule_selector(Probe::tickA), p);
    scheduler->unscheduleUpdateForTarget(p);
    scheduler->unscheduleAllForTarget(nullptr);
    scheduler->scheduleSelector(schedule_selector(Probe::tickA), p, 0.0f, false);
    // The target now has an entry, but for another selector. That entry must survive, which the
    // call on the second update shows.
    scheduler->unscheduleSelector(schedule_selector(Probe::tickB), p);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"p:a"}));
}

TEST_F(KTSchedulerTest, DestructionReleasesEveryTarget) {
    // A scheduler of its own, so the test can destroy it while the fixture's stays alive for
    // TearDown.
    auto* local = new KTScheduler();
    Probe* p = probe("p");
    local->scheduleUpdateForTarget(p, 2, false);
    local->scheduleSelector(schedule_selector(Probe::tickB), p, 1.0f, false);
    // The update and the timer each hold a reference, on top of the fixture's one.
    EXPECT_EQ(p->retainCount(), 3u);
    local->release();
    EXPECT_EQ(p->retainCount(), 1u);
}

}  // namespace
}  // namespace kite
