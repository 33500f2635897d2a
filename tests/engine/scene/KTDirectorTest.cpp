#include <gtest/gtest.h>

#include <cmath>

#include "base/KTAutoreleasePool.h"
#include "platform/KTApplication.h"
#include "platform/KTGLView.h"
#include "platform/linux/KTStopClockLinux.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "support/GLTestContext.h"

using namespace kite;

namespace {

// A clock the test moves by hand.
KTTimeRecord g_now;
void fakeClock(KTTimeRecord* record) { *record = g_now; }
void advance(double seconds) {
    int64_t micros = g_now.tv_sec * 1000000 + g_now.tv_usec + static_cast<int64_t>(std::llround(seconds * 1e6));
    g_now.tv_sec = micros / 1000000;
    g_now.tv_usec = static_cast<int32_t>(micros % 1000000);
}

// A stop clock the test moves by hand: the process stands still for a while.
KTStops g_stops;
KTStops fakeStops() { return g_stops; }
void standStill(double seconds) {
    advance(seconds);
    ++g_stops.count;
    g_stops.seconds += seconds;
}

struct RecordingDriver : KTDisplayDriver {
    std::vector<int> intervals;
    void setFrameInterval(int refreshes) override { intervals.push_back(refreshes); }
    void startMainLoop() override {}
};

struct TestApp : KTApplication {
    bool onLaunchFinished() override { return true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

// Records, at its scheduler tick, whether the scene had been entered yet.
class TickProbe : public KTObject {
public:
    explicit TickProbe(KTNode* watched) : m_watched(watched) {}
    void update(float dt) override {
        ++ticks;
        lastDelta = dt;
        sceneRunningAtTick = m_watched->isRunning();
    }
    int ticks = 0;
    float lastDelta = -1;
    bool sceneRunningAtTick = true;

private:
    KTNode* m_watched;
};

// The director drains the current pool after every drawn frame, so these tests use its pool
// instead of pushing one of their own, and count live objects around it.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = KTTimeRecord{1000, 0};
        KTDirector::setClock(fakeClock);
        g_stops = KTStops{};
        KTDirector::setStopClock(fakeStops);
        director = static_cast<KTDisplayLinkDirector*>(KTDirector::sharedDirector());
        // The director's frame drains (pops) the current pool; with the test program's own bottom
        // pool below the director's, that would destroy a pool per frame. Keep one pool.
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        while (pools->poolCount() > 1) pools->pop();
        // What earlier tests left in it goes now, not with this test's first drawn frame.
        pools->getCurrentPool()->clear();
        m_liveAtStart = KTObject::liveObjectCount();
        app.setDisplayDriver(&driver);
        director->resume();
        director->startAnimation();
        driver.intervals.clear();
    }
    void TearDown() override {
        app.setDisplayDriver(nullptr);
        KTDirector::setClock(nullptr);
        KTDirector::setStopClock(nullptr);
        KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
        if (m_liveAtStart >= 0) {
            EXPECT_EQ(KTObject::liveObjectCount(), m_liveAtStart) << "objects leaked by this test";
        }
    }
    void tick(double seconds) {
        advance(seconds);
        director->mainLoop();
    }

    TestApp app;
    RecordingDriver driver;
    KTDisplayLinkDirector* director = nullptr;
    long m_liveAtStart = 0;
};

TEST_F(DirectorTest, PauseSlowsTheDriverAndResumeRestoresTheFirstInterval) {
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    director->pause();
    director->pause();  // a second pause must not remember 0.25 as the interval to restore
    EXPECT_TRUE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    ASSERT_FALSE(driver.intervals.empty());
    EXPECT_EQ(driver.intervals.back(), 15);
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    EXPECT_EQ(driver.intervals.back(), 1);
}

TEST_F(DirectorTest, PausedFramesDrawButTheSchedulerStandsStill) {
    auto* node = new KTNode();
    auto* probe = new TickProbe(node);
    director->getScheduler()->scheduleUpdateForTarget(probe, 0, false);
    tick(0.1);
    EXPECT_EQ(probe->ticks, 1);
    director->pause();
    uint32_t frames = director->getTotalFrames();
    tick(0.25);
    EXPECT_EQ(probe->ticks, 1);
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    // After resume the next delta is measured from the moment of resume, not from the pause.
    advance(5.0);
    director->resume();
    tick(0.02);
    EXPECT_EQ(probe->ticks, 2);
    EXPECT_NEAR(probe->lastDelta, 0.02f, 1e-4);
    director->getScheduler()->unscheduleUpdateForTarget(probe);
    probe->release();
    node->release();
}

TEST_F(DirectorTest, StoppedTicksDrawNothingAndDrainNothing) {
    director->stopAnimation();
    auto* pending = new KTObject();
    pending->retain();
    pending->autorelease();
    uint32_t frames = director->getTotalFrames();
    tick(0.1);
    EXPECT_EQ(director->getTotalFrames(), frames);
    EXPECT_EQ(pending->autoreleaseCount(), 1u);
    // Changing the interval while stopped only stores it.
    size_t calls = driver.intervals.size();
    director->setAnimationInterval(1.0 / 30);
    EXPECT_EQ(driver.intervals.size(), calls);
    director->startAnimation();
    EXPECT_EQ(driver.intervals.back(), 2);
    tick(0.1);
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(pending->autoreleaseCount(), 0u);  // drained after the drawn frame
    pending->release();
    director->setAnimationInterval(1.0 / 60);
    EXPECT_EQ(driver.intervals.back(), 1);  // running: the driver changes at once
}

TEST_F(DirectorTest, RunWithSceneEntersOnTheNextFrameAfterItsSchedulerTick) {
    KTScene* scene = KTScene::create();
    auto* probe = new TickProbe(scene);
    director->getScheduler()->scheduleUpdateForTarget(probe, 0, false);
    director->runWithScene(scene);
    EXPECT_FALSE(scene->isRunning());
    EXPECT_EQ(director->getRunningScene(), nullptr);
    tick(1.0 / 60);
    EXPECT_EQ(probe->ticks, 1);
    EXPECT_FALSE(probe->sceneRunningAtTick);
    EXPECT_TRUE(scene->isRunning());
    EXPECT_EQ(director->getRunningScene(), scene);
    tick(1.0 / 60);
    EXPECT_TRUE(probe->sceneRunningAtTick);
    director->getScheduler()->unscheduleUpdateForTarget(probe);
    probe->release();
    ++m_liveAtStart;  // the scene stays with the director: there is no way to replace it
}

TEST_F(DirectorTest, ABackwardsClockGivesZeroDelta) {
    tick(0.05);
    EXPECT_NEAR(director->getDeltaTime(), 0.05f, 1e-5);
    advance(-3.0);
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(0.01);
    EXPECT_NEAR(director->getDeltaTime(), 0.01f, 1e-5);
}

// A frame counts whole however slow, with the presses made during it; a stop the stop clock saw
// counts not at all, so the frame after it advances by what the game ran before and after it; a
// gap beyond maxFrameStep() that no stop explains is taken for a stop and advances one animation
// interval. Input read first after a stop was made while the game stood.
TEST_F(DirectorTest, SlowFramesCountWholeAndAStopCountsNothing) {
    auto* node = new KTNode();
    auto* probe = new TickProbe(node);
    director->getScheduler()->scheduleUpdateForTarget(probe, 0, false);
    EXPECT_DOUBLE_EQ(director->maxFrameStep(), KTDirector::kMaxFrameStep);
    const double frame = 1.0 / 60;
    struct Case {
        double interval, before, stop, after, step;
    } cases[] = {{frame, frame, 0, 0, frame},
                 {frame, 0.2, 0, 0, 0.2},
                 {frame, 0.5, 0, 0, 0.5},
                 {frame, 0.51, 0, 0, 0.51},
                 {frame, 0.75, 0, 0, 0.75},
                 {frame, 1.0, 0, 0, 1.0},
                 {frame, 2.0, 0, 0, 2.0},
                 {frame, 4.9, 0, 0, 4.9},
                 {frame, 0.01, 0.2, 0.005, 0.015},  // stopped between two frames
                 {frame, 0.01, 1.0, 0.005, 0.015},
                 {frame, 0.01, 5.0, 0.005, 0.015},
                 {frame, 0.01, 20.0, 0.005, 0.015},
                 {frame, 0.3, 5.0, 0.45, 0.75},  // stopped in a slow frame
                 {frame, 1.2, 20.0, 0.8, 2.0},
                 {frame, 5.5, 0, 0, frame},  // longer than any frame: a stop no clock saw
                 {frame, 3600.0 * 24 * 400, 0, 0, frame},
                 {0.25, 0.25, 0, 0, 0.25},
                 {0.25, 20.0, 0, 0, 0.25},
                 {0.25, 0.1, 20.0, 0.1, 0.2},
                 {10.0, 9.0, 0, 0, 9.0},  // an interval beyond the bound is a frame of its own
                 {10.0, 20.0, 0, 0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.before << " " << c.stop << " " << c.after);
        director->setAnimationInterval(c.interval);
        tick(c.interval);
        EXPECT_NEAR(probe->lastDelta, c.interval, 1e-4);
        advance(c.before);
        const bool beyond = c.before > director->maxFrameStep();
        EXPECT_EQ(director->isStandingStill(), beyond);
        if (c.stop > 0) standStill(c.stop);
        advance(c.after);
        EXPECT_EQ(director->isStandingStill(), beyond || c.stop > 0);
        director->mainLoop();
        EXPECT_NEAR(probe->lastDelta, c.step, 1e-4);
        // Input made during a stop is dropped until it has been read, a frame between or not.
        EXPECT_EQ(director->isStandingStill(), c.stop > 0);
        director->noteInputRead();
        EXPECT_FALSE(director->isStandingStill());
        tick(c.interval);
        EXPECT_NEAR(probe->lastDelta, c.interval, 1e-4);
    }
    // A stop before the frame clock starts again (the game resumed, the animation restarted) lies
    // outside the next frame's time: nothing of that frame is taken for it.
    director->setAnimationInterval(frame);
    standStill(5.0);
    director->pause();
    director->resume();
    advance(0.1);
    director->mainLoop();
    EXPECT_NEAR(probe->lastDelta, 0.1, 1e-4);
    director->getScheduler()->unscheduleUpdateForTarget(probe);
    probe->release();
    node->release();
}

namespace {
// A process on the test's clock, its stops seen by the platform's tally: while it runs, the
// stop clock's beat notes every kBeatMilliseconds; while it is held (stopped, or a throttle's
// pause) nothing notes, and the beat due in the hold notes as it goes on, saying it was held. The
// director's readings read the totals, after a beat that is due; one of them may be held right
// after it (stopped inside the reading).
KTStopTally g_tally;
int64_t g_nextBeat = 0;   // nanoseconds of the test's clock
bool g_heldSinceBeat = false;
bool g_holdInReading = false;
double g_heldInReading = 0;

int64_t nowNanos() { return (g_now.tv_sec * 1000000 + g_now.tv_usec) * 1000; }
void noteBeat() {
    g_tally.note(nowNanos() + 1000, nowNanos(), g_heldSinceBeat);
    g_heldSinceBeat = false;
}
KTStops tallyStops() {
    // A reading waits for a beat that is due.
    if (g_nextBeat <= nowNanos()) {
        noteBeat();
        g_nextBeat = nowNanos() + KTStopTally::kBeatMilliseconds * 1000000LL;
    }
    const KTStops stops = g_tally.totals();
    if (g_holdInReading) {
        g_holdInReading = false;
        advance(g_heldInReading);
        g_heldSinceBeat = true;
        g_nextBeat = nowNanos();
    }
    return stops;
}
void run(double seconds) {
    const int64_t end = nowNanos() + static_cast<int64_t>(std::llround(seconds * 1e9));
    while (g_nextBeat <= end) {
        advance(static_cast<double>(g_nextBeat - nowNanos()) / 1e9);
        noteBeat();
        g_nextBeat += KTStopTally::kBeatMilliseconds * 1000000LL;
    }
    advance(static_cast<double>(end - nowNanos()) / 1e9);
}
void hold(double seconds) {
    advance(seconds);
    g_heldSinceBeat = true;
    if (g_nextBeat < nowNanos()) g_nextBeat = nowNanos();
}
}  // namespace

// At 60 to 2 frames a second: a throttle's short holds (20 to 50 ms every 100 ms) are play,
// counted whole with the presses made in them, and so is a frame that holds a continue sent to the
// running game (it holds nothing); a real stop anywhere in a frame counts not at all, give or take
// a beat, and drops the presses made in it; so does one that comes inside the frame's own reading.
TEST_F(DirectorTest, ThrottlesAreFramesAndStopsAreNotAtAnyFrameRate) {
    auto* node = new KTNode();
    auto* probe = new TickProbe(node);
    director->getScheduler()->scheduleUpdateForTarget(probe, 0, false);
    g_tally = KTStopTally{};
    g_heldSinceBeat = false;
    g_nextBeat = nowNanos();
    KTDirector::setStopClock(tallyStops);
    struct Case {
        const char* what;
        double throttleHold;  // held this long every 100 ms of the frame's time (0: none)
        double stopAfter, stop;  // stopped this far into the frame (stop 0: none)
        bool inReading;          // held inside the reading that starts the frame
    } cases[] = {{"a frame", 0, 0, 0, false},
                 {"a continue sent to the running game", 0, 0, 0, false},
                 {"throttled 20 ms a tenth", 0.02, 0, 0, false},
                 {"throttled 50 ms a tenth", 0.05, 0, 0, false},
                 {"stopped 0.3 s", 0, 0.6, 0.3, false},
                 {"stopped 5 s", 0, 0.6, 5.0, false},
                 {"throttled, then stopped 1 s", 0.05, 0.6, 1.0, false},
                 {"stopped 1 s in the frame's reading", 0, 0, 1.0, true}};
    for (double frame : {1.0 / 60, 0.1, 0.3, 0.5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << frame << " s frames, " << c.what);
            run(frame);
            director->mainLoop();
            director->noteInputRead();
            if (c.inReading) {
                g_holdInReading = true;
                g_heldInReading = c.stop;
                run(frame);
                director->mainLoop();
                EXPECT_NEAR(probe->lastDelta, frame, 0.03);
                EXPECT_TRUE(director->isStandingStill());
                director->noteInputRead();
                continue;
            }
            // The frame's time: run, with the throttle's holds and the stop where they fall.
            const double stopAt = std::min(c.stopAfter * frame, frame);
            double played = 0, held = 0, lastHold = 0;
            bool stopped = false;
            while (played < frame - 1e-9) {
                if (c.stop > 0 && !stopped && played >= stopAt - 1e-9) {
                    // A throttle's hold that runs on into the stop is part of it.
                    held -= lastHold;
                    hold(c.stop);
                    stopped = true;
                    continue;
                }
                lastHold = 0;
                double step = std::min(frame - played, c.throttleHold > 0 ? 0.1 - c.throttleHold : frame);
                if (c.stop > 0 && !stopped) step = std::min(step, stopAt - played);
                run(step);
                played += step;
                if (c.throttleHold > 0 && played < frame - 1e-9) {
                    hold(c.throttleHold);
                    held += c.throttleHold;
                    lastHold = c.throttleHold;
                }
            }
            EXPECT_EQ(director->isStandingStill(), c.stop > 0);
            director->mainLoop();
            // Held time that is play counts; a stop counts not at all, at most a beat of its frame
            // going with it.
            EXPECT_LE(probe->lastDelta, played + held + 1e-4);
            EXPECT_GE(probe->lastDelta, played + held - (c.stop > 0 ? 0.026 : 1e-4));
            director->noteInputRead();
            EXPECT_FALSE(director->isStandingStill());
        }
    }
    KTDirector::setStopClock(fakeStops);
    director->getScheduler()->unscheduleUpdateForTarget(probe);
    probe->release();
    node->release();
}

// The statistics measure the frames the game ran: slow ones as they came, a stop not at all.
TEST_F(DirectorTest, TheFrameRateLeavesAStopOut) {
    director->setDisplayStats(true);  // no view here: the rate is measured, no labels are made
    auto run = [&](double interval, int n) {
        for (int i = 0; i < n; ++i) tick(interval);
    };
    run(1.0 / 60, 40);
    EXPECT_NEAR(director->getFrameRate(), 60.0f, 0.5f);
    run(0.2, 6);
    EXPECT_NEAR(director->getFrameRate(), 5.0f, 0.1f);
    run(1.0 / 60, 60);
    EXPECT_NEAR(director->getFrameRate(), 60.0f, 0.5f);
    tick(20.0);
    run(1.0 / 60, 5);
    EXPECT_NEAR(director->getFrameRate(), 60.0f, 0.5f);  // still the last measure
    run(1.0 / 60, 30);
    EXPECT_NEAR(director->getFrameRate(), 60.0f, 0.5f);
    director->setDisplayStats(false);
}

TEST_F(DirectorTest, TheRealClockIsMonotonic) {
    KTDirector::setClock(nullptr);
    KTTimeRecord a, b;
    EXPECT_EQ(KTDirector::getTimeOfDay(&a), 0);
    KTDirector::getTimeOfDay(&b);
    EXPECT_GE(b.tv_sec * 1000000 + b.tv_usec, a.tv_sec * 1000000 + a.tv_usec);
    EXPECT_EQ(KTDirector::getTimeOfDay(nullptr), 0);
}

TEST_F(DirectorTest, TypeIdsAreStableHashesOfTheClassName) {
    EXPECT_EQ(TypeInfo::hashTypeName(""), 0u);
    EXPECT_EQ(TypeInfo::hashTypeName("a"), TypeInfo::hashTypeName("A"));
    EXPECT_NE(director->getClassTypeInfo(), 0u);
}

// A surface of a fixed pixel size that presents nothing.
class FixedSurface : public KTGLViewSurface {
public:
    FixedSurface(int w, int h) : m_w(w), m_h(h) {}
    void getPixelSize(int* width, int* height) const override {
        *width = m_w;
        *height = m_h;
    }
    void present() override { ++presented; }
    int presented = 0;

private:
    int m_w, m_h;
};

TEST_F(DirectorTest, GLViewSetsTheWindowSizeAndConvertToGLFlipsY) {
    if (!test::GLTestContext::ensure()) GTEST_SKIP() << test::GLTestContext::error();
    // The view, the configuration's GL values and the shader cache stay with the director; the
    // view draws on its surface in the tests after this one, so the surface lives as long.
    m_liveAtStart = -1;
    director->setOpenGLView(nullptr);  // refused, logged
    static FixedSurface surface(750, 1334);
    // The view is one for the program: a surface an earlier test gave it makes way for this one.
    if (KTEGLView* earlier = KTEGLView::sharedOpenGLView()) earlier->endView();
    KTEGLView* view = KTEGLView::createWithSurface(&surface);
    ASSERT_NE(view, nullptr);
    director->setOpenGLView(view);
    EXPECT_EQ(director->getOpenGLView(), view);
    director->setOpenGLView(nullptr);
    EXPECT_EQ(director->getOpenGLView(), view);

    view->setDesignResolutionSize(640, 1138.35f, kResolutionNoBorder);
    EXPECT_FLOAT_EQ(director->getWinSize().width, 640);
    // The 3D camera's distance (height / 1.1566 at 60 degrees) shows 0.16% less than the design
    // size, so its corners land about half a unit inside.
    for (int projection : {kKTDirectorProjection2D, kKTDirectorProjection3D}) {
        director->setProjection(projection);
        KTPoint topLeft = director->convertToGL(KTPoint(0, 0));
        EXPECT_NEAR(topLeft.x, 0.0f, 1.0f) << projection;
        EXPECT_NEAR(topLeft.y, 1138.35f, 1.0f) << projection;
        KTPoint bottomRight = director->convertToGL(KTPoint(640, 1138.35f));
        EXPECT_NEAR(bottomRight.x, 640.0f, 1.0f) << projection;
        EXPECT_NEAR(bottomRight.y, 0.0f, 1.0f) << projection;
        KTPoint centre = director->convertToGL(KTPoint(320, 1138.35f / 2));
        EXPECT_NEAR(centre.x, 320.0f, 0.01f) << projection;
        EXPECT_NEAR(centre.y, 1138.35f / 2, 0.01f) << projection;
    }
    int presented = surface.presented;
    tick(1.0 / 60);
    EXPECT_EQ(surface.presented, presented + 1);
}

}  // namespace
