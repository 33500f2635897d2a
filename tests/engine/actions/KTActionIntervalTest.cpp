/*
 * Tests the timed actions and the composites built from them. Two ways of driving are used: step,
 * which adds time and turns it into progress, and update, which sets progress directly. Starting
 * an action records the target and the values it begins from, so start comes before either.
 * Composites pass progress on to their members, and Probe and Recorder show when each member
 * starts, updates, stops or calls back. The later tests cover reverse, copying and who holds a
 * reference to a member.
 */
#include "actions/KTActionInterval.h"

#include <cstring>

#include "actions/KTActionInstant.h"
#include "base/KTArray.h"
#include "engine/actions/ActionTestSupport.h"

namespace kite::test {
namespace {

using IntervalTest = ActionTest;

TEST_F(IntervalTest, FirstStepIgnoresDtAndLastStepPassesExactlyOne) {
    auto* move = run(KTMoveBy::create(1.0f, KTPoint(10, 0)));
    // Three steps of 0.5 give progress 0, 0.5 and 1, because the first one counts nothing. The
    // action reports done only after the third.
    const float expected[] = {0.0f, 5.0f, 10.0f};
    for (float x : expected) {
        EXPECT_FALSE(move->isDone());
        move->step(0.5f);
        EXPECT_FLOAT_EQ(node->getPosition().x, x);
    }
    EXPECT_TRUE(move->isDone());

    // Duration 0 is kept as the smallest float step: progress 0, then 1, then done.
    auto* probe = run(Probe::create(0.0f), {0.1f, 0.1f});
    // 0.1 divided by such a tiny duration is far above 1, so this also shows that progress is
    // capped at 1.
    EXPECT_EQ(probe->updates, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_TRUE(probe->isDone());
}

TEST_F(IntervalTest, StartWithTargetResetsRunningState) {
    // The second step brings elapsed to 0.7, leaving state behind for the restart to clear. There
    // is no stop in between, so startWithTarget alone has to reset it.
    auto* probe = run(Probe::create(1.0f), {0.0f, 0.7f});
    EXPECT_FLOAT_EQ(probe->getElapsed(), 0.7f);
    run(probe, {0.3f});  // restarted: the first step again counts nothing
    EXPECT_FLOAT_EQ(probe->getElapsed(), 0.0f);
    EXPECT_FLOAT_EQ(probe->updates.back(), 0.0f);
}

// Node-changing actions: started on the node, then driven with update(t) directly.
struct ValueCase {
    const char* name;
    // May be null when the node's default state will do; the loop checks before calling it.
    std::function<void(KTNodeRGBA*)> prepare;
    std::function<KTActionInterval*()> make;
    float t;
    // Returns a float so that byte values such as opacity and colour fit the same table as
    // positions and angles.
    std::function<float(KTNodeRGBA*)> read;
    float expected;
};

TEST_F(IntervalTest, ValuesAtProgress) {
    auto rotation = [](KTNodeRGBA* n) { return n->getRotationX(); };
    // Opacity is a whole number and fractions are cut off, not rounded: fade-in at half way is 255
    // × 0.5 = 127.5, read as 127, and fade-out at a quarter is 255 × 0.75 = 191.25, read as 191.
    // The red tint, 0 to 255, gives 127 for the same reason.
    auto opacity = [](KTNodeRGBA* n) { return float(n->getOpacity()); };
    auto setRotation = [](float r) { return [r](KTNodeRGBA* n) { n->setRotation(r); }; };
    // Rotate-to turns by at most half a circle: 350 to 10 differs by -340, becomes +20 and ends at
    // 370, while -90 to 180 differs by 270, becomes -90 and ends at -180. A start of 725 is first
    // folded to 5. The bezier config lists the end point and then the two control points, so half
    // way y is 0.375 × 50 + 0.375 × 50 = 37.5 and x is 0.375 × 100 + 0.125 × 100 = 50.
    const ValueCase cases[] = {
        {"rotate-to wraps the short way", setRotation(350), [] { return KTRotateTo::create(1, 10); }, 1.0f, rotation,
         370.0f},
        {"rotate-to halfway", setRotation(350), [] { return KTRotateTo::create(1, 10); }, 0.5f, rotation, 360.0f},
        {"rotate-to from -90 to 180", setRotation(-90), [] { return KTRotateTo::create(1, 180); }, 1.0f, rotation,
         -180.0f},
        {"rotate-to folds turns", setRotation(725), [] { return KTRotateTo::create(1, 0); }, 1.0f, rotation, 0.0f},
        {"rotate-by", setRotation(10), [] { return KTRotateBy::create(1, 90); }, 0.5f, rotation, 55.0f},
        {"scale-to", [](KTNodeRGBA* n) { n->setScale(1); }, [] { return KTScaleTo::create(1, 3); }, 0.5f,
         [](KTNodeRGBA* n) { return n->getScaleX(); }, 2.0f},
        {"scale-to y", [](KTNodeRGBA* n) { n->setScale(1); }, [] { return KTScaleTo::createXY(1, 3, 0); }, 0.25f,
         [](KTNodeRGBA* n) { return n->getScaleY(); }, 0.75f},
        {"fade-in truncates", nullptr, [] { return KTFadeIn::create(1); }, 0.5f, opacity, 127.0f},
        {"fade-out", nullptr, [] { return KTFadeOut::create(1); }, 0.25f, opacity, 191.0f},
        {"fade-to", [](KTNodeRGBA* n) { n->setOpacity(200); }, [] { return KTFadeTo::create(1, 100); }, 0.5f,
         opacity, 150.0f},
        {"tint-to red", [](KTNodeRGBA* n) { n->setColor(ccc3(0, 100, 255)); },
         [] { return KTTintTo::create(1, 255, 0, 55); }, 0.5f, [](KTNodeRGBA* n) { return float(n->getColor().r); },
         127.0f},
        {"tint-to blue", [](KTNodeRGBA* n) { n->setColor(ccc3(0, 100, 255)); },
         [] { return KTTintTo::create(1, 255, 0, 55); }, 0.5f, [](KTNodeRGBA* n) { return float(n->getColor().b); },
         155.0f},
        {"bezier-by x", nullptr,
         [] { return KTBezierBy::create(1, BezierConfig{KTPoint(100, 0), KTPoint(0, 50), KTPoint(100, 50)}); }, 0.5f,
         [](KTNodeRGBA* n) { return n->getPosition().x; }, 50.0f},
        {"bezier-by y", nullptr,
         [] { return KTBezierBy::create(1, BezierConfig{KTPoint(100, 0), KTPoint(0, 50), KTPoint(100, 50)}); }, 0.5f,
         [](KTNodeRGBA* n) { return n->getPosition().y; }, 37.5f},
        {"move-to", [](KTNodeRGBA* n) { n->setPosition(KTPoint(10, 10)); },
         [] { return KTMoveTo::create(1, KTPoint(30, -10)); }, 0.5f, [](KTNodeRGBA* n) { return n->getPosition().x; },
         20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node per row, so no row inherits position, rotation or colour from the one
        // before.
        KTNodeRGBA* target = KTNodeRGBA::create();
        if (c.prepare) c.prepare(target);
        KTActionInterval* action = c.make();
        // Has to follow prepare, because the start values are read from the node here. Calling
        // update afterwards avoids the rule that the first step counts no time.
        action->startWithTarget(target);
        action->update(c.t);
        EXPECT_NEAR(c.read(target), c.expected, 1e-3f);
    }
}

TEST_F(IntervalTest, ColourActionsLeaveNodesWithoutColourAlone) {
    // A plain node has no opacity to fade, so the action must check what kind of target it has
    // before setting anything.
    KTNode* plain = KTNode::create();
    KTFadeIn* fade = KTFadeIn::create(1);
    fade->startWithTarget(plain);
    fade->update(0.5f);  // nothing to set, nothing to crash
    EXPECT_TRUE(plain->isVisible());
}

TEST_F(IntervalTest, BlinkSlicesAndRestoresVisibility) {
    auto* blink = run(KTBlink::create(1.0f, 2));
    // Two blinks over a second give slices of 0.5. The node is hidden in the first half of a slice
    // and visible in the second, and the middle itself still counts as hidden: 0.25 is hidden and
    // 0.3 visible. At 0.5 a new slice begins, and 0.8 is 0.3 into it.
    const std::pair<float, bool> table[] = {{0.0f, false}, {0.25f, false}, {0.3f, true},  {0.49f, true},
                                            {0.5f, false}, {0.75f, false}, {0.8f, true}};
    for (auto [t, visible] : table) {
        blink->update(t);
        EXPECT_EQ(node->isVisible(), visible) << "t = " << t;
    }
    // Stopping part way through must leave the node as visible as it was before the blink began.
    blink->stop();
    EXPECT_TRUE(node->isVisible());
}

// Relative moves have to add to wherever the node is now, not reset it to their start plus an
// offset. Here x becomes 5, then 105 after the outside move, then 110; an absolute write would
// throw away the 100.
TEST_F(IntervalTest, MovesStackWithEachOtherAndWithTheGame) {
    auto* a = run(KTMoveBy::create(1.0f, KTPoint(10, 0)), {0.0f});
    auto* b = run(KTMoveBy::create(1.0f, KTPoint(0, 20)), {0.0f});
    a->step(0.5f);
    b->step(0.5f);
    node->setPosition(node->getPosition() + KTPoint(100, 0));  // the game moves it too
    a->step(0.5f);
    b->step(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 110.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, 20.0f);
}

TEST_F(IntervalTest, SequenceCreatorsFoldPairs) {
    auto* a = KTDelayTime::create(1);
    auto* lone = KTSequence::create(a, nullptr);
    ASSERT_NE(lone, nullptr);
    // A sequence always holds two members, so a lone action is paired with a filler that adds no
    // time, and the duration stays 1.
    EXPECT_NE(dynamic_cast<ExtraAction*>(lone->getSecondAction()), nullptr);
    EXPECT_FLOAT_EQ(lone->getDuration(), 1.0f);

    // With no actions there is nothing to pair, and both creators answer with null.
    EXPECT_EQ(KTSequence::create(nullptr), nullptr);
    EXPECT_EQ(KTSequence::createWithArray(KTArray::create()), nullptr);

    auto* three = KTSequence::createWithArray(
        KTArray::createWithObjects(KTDelayTime::create(1), KTDelayTime::create(2), KTDelayTime::create(3), nullptr));
    ASSERT_NE(three, nullptr);
    EXPECT_FLOAT_EQ(three->getDuration(), 6.0f);
    auto* inner = dynamic_cast<KTSequence*>(three->getFirstAction());
    // Longer lists nest to the left: 1 + 2 = 3 inside, then 3 + 3 = 6 outside. Code that walks the
    // members must expect a sequence in first place.
    ASSERT_NE(inner, nullptr);  // ((a, b), c)
    EXPECT_FLOAT_EQ(inner->getDuration(), 3.0f);

    auto* spawn = KTSpawn::create(KTDelayTime::create(1), KTDelayTime::create(2), KTDelayTime::create(4), nullptr);
    // Members of a spawn run side by side, so the longest one sets the duration, where a sequence
    // would give 7.
    EXPECT_FLOAT_EQ(spawn->getDuration(), 4.0f);
}

TEST_F(IntervalTest, SequenceCallTimingAroundADelay) {
    Recorder* rec = new Recorder();
    auto* delayThenCall =
        run(KTSequence::create(KTDelayTime::create(0.5f), KTCallFunc::create(rec, callfunc_selector(Recorder::call)),
                               nullptr),
            {0.0f, 0.25f});
    // Half way through the delay, progress is 0.5. The callback has no length, so its share begins
    // only at progress 1.
    EXPECT_EQ(rec->calls, 0);
    delayThenCall->step(0.25f);  // progress reaches 1
    EXPECT_EQ(rec->calls, 1);

    auto* callThenDelay = run(KTSequence::create(KTCallFunc::create(rec, callfunc_selector(Recorder::call)),
                                                 KTDelayTime::create(0.5f), nullptr),
                              {0.0f});
    EXPECT_EQ(rec->calls, 2);  // on its first step, before the delay
    // Finishing the delay must not run the callback a second time.
    callThenDelay->step(0.5f);
    EXPECT_EQ(rec->calls, 2);
    rec->release();
}

TEST_F(IntervalTest, SequenceOfTwoInstantsRunsEachOnce) {
    Recorder* rec = new Recorder();
    auto* seq = KTSequence::create(KTCallFunc::create(rec, callfunc_selector(Recorder::call)),
                                   KTCallFunc::create(rec, callfunc_selector(Recorder::call)), nullptr);
    // With both members taking no time, the first step already runs both callbacks at progress 0.
    // The sequence itself needs a second step to be done, since the first counted nothing, and
    // that step must not call again.
    run(seq, {0.016f});
    EXPECT_EQ(rec->calls, 2);
    EXPECT_FALSE(seq->isDone());
    seq->step(0.016f);
    EXPECT_EQ(rec->calls, 2);
    EXPECT_TRUE(seq->isDone());
    rec->release();
}

TEST_F(IntervalTest, SequenceHandsOverAtTheSplit) {
    // Both probes keep a raw pointer to this vector, so it must live as long as they are driven.
    // Sharing it is what makes the order between them visible.
    std::vector<std::string> log;
    auto* seq = run(KTSequence::createWithTwoActions(Probe::create(1, &log, "a"), Probe::create(1, &log, "b")),
                    {0.0f});
    // Progress is 1.5 / 2 = 0.75 with the split at 0.5. The first member is therefore finished
    // with 1 and stopped before the second starts, and the second receives (0.75 - 0.5) / 0.5 =
    // 0.5.
    seq->step(1.5f);  // crosses from a into b in one step
    seq->step(0.5f);
    // The first member was stopped at the handover, so this stop has to reach the second one
    // alone.
    seq->stop();
    const std::vector<std::string> expected = {"a:start",  "a:update 0.00", "a:update 1.00", "a:stop",
                                               "b:start",  "b:update 0.50", "b:update 1.00", "b:stop"};
    EXPECT_EQ(log, expected);
}

TEST_F(IntervalTest, SpawnPadsTheShorterMember) {
    auto* spawn = run(KTSpawn::createWithTwoActions(KTMoveBy::create(1.0f, KTPoint(10, 0)),
                                                    KTMoveBy::create(0.5f, KTPoint(0, 10))),
                      {0.0f});
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.0f);
    // The half-second move is wrapped in a sequence that fills it up to one second. Its own pace
    // is kept: at 0.5 it has covered all 10 while the longer move is at 5.
    EXPECT_NE(dynamic_cast<KTSequence*>(spawn->getSecondAction()), nullptr);
    spawn->step(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, 10.0f);
    spawn->step(0.5f);
    // The longer move finishes while the padded one stays put at 10.
    EXPECT_FLOAT_EQ(node->getPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, 10.0f);
    EXPECT_TRUE(spawn->isDone());
}

TEST_F(IntervalTest, RepeatOfAnInstantRunsItExactlyTimesAndZeroFinishesAtOnce) {
    for (uint32_t times : {0u, 1u, 3u}) {
        SCOPED_TRACE(times);
        Recorder* rec = new Recorder();
        auto* repeat = KTRepeat::create(KTCallFunc::create(rec, callfunc_selector(Recorder::call)), times);
        run(repeat);
        int steps = 0;
        // The cap on steps turns a repeat that never finishes into a failed check instead of a
        // hang.
        while (!repeat->isDone() && steps < 10) {
            repeat->step(0.016f);
            ++steps;
        }
        EXPECT_TRUE(repeat->isDone());
        EXPECT_EQ(rec->calls, static_cast<int>(times));
        // The total length is next to nothing, so the first step counts no time and the second
        // passes the end. Even three repetitions have to fit into those two steps.
        EXPECT_LE(steps, 2);
        rec->release();
    }
}

// A body that ends in an instant step (wait, then act) acts once per repetition, also when the
// last boundary and the end fall on the same frame.
TEST_F(IntervalTest, RepeatOfAWaitThenActActsOncePerRepetition) {
    // A body of 0.1 s takes six frames at 1/60, so each boundary falls on or right beside a frame
    // and rounding decides which side it lands on. Several counts are tried because that rounding
    // differs with the total duration.
    for (uint32_t times : {1u, 3u, 6u, 7u}) {
        SCOPED_TRACE(times);
        Recorder* rec = new Recorder();
        auto* body = KTSequence::create(KTDelayTime::create(0.1f),
                                        KTCallFunc::create(rec, callfunc_selector(Recorder::call)), nullptr);
        auto* repeat = run(KTRepeat::create(body, times));
        int steps = 0;
        // Seven repetitions need about 43 steps, counting the first one that adds no time, so 1000
        // is reached only when the repeat fails to end.
        while (!repeat->isDone() && steps < 1000) {
            repeat->step(1.0f / 60);
            ++steps;
        }
        EXPECT_TRUE(repeat->isDone());
        EXPECT_EQ(rec->calls, static_cast<int>(times));
        rec->release();
    }
}

TEST_F(IntervalTest, RepeatRestartsTheInnerActionAtEachBoundary) {
    auto* probe = Probe::create(1.0f);
    auto* repeat = run(KTRepeat::create(probe, 3), {0.0f, 0.5f});
    EXPECT_FLOAT_EQ(probe->updates.back(), 0.5f);
    // Elapsed goes from 0.5 to 1.5: the first run is completed and stopped, the second started,
    // and the remaining half given to it. That makes two starts against one stop.
    repeat->step(1.0f);  // crosses the first boundary
    EXPECT_EQ(probe->starts, 2);
    EXPECT_EQ(probe->stops, 1);
    EXPECT_NEAR(probe->updates.back(), 0.5f, 1e-5f);
    // Elapsed reaches 3, which closes the second run and plays the third to its end. There must be
    // no fourth start, so starts and stops both finish at 3.
    repeat->step(1.5f);  // past the end
    EXPECT_TRUE(repeat->isDone());
    EXPECT_FLOAT_EQ(probe->updates.back(), 1.0f);
    EXPECT_EQ(probe->starts, 3);
    EXPECT_EQ(probe->stops, 3);

    // Zero times never touches the inner action.
    auto* idle = Probe::create(1.0f);
    auto* none = run(KTRepeat::create(idle, 0), {0.016f});
    EXPECT_TRUE(none->isDone());
    EXPECT_TRUE(idle->updates.empty());
}

TEST_F(IntervalTest, RepeatForeverCarriesOvershootIntoTheNextRun) {
    auto* probe = Probe::create(1.0f);
    // The repeated action is stepped here, not just updated, so its own elapsed time grows: 0 +
    // 0.3 + 0.3 + 0.3 = 0.9.
    auto* forever = run(KTRepeatForever::create(probe), {0.0f, 0.3f, 0.3f, 0.3f});
    EXPECT_NEAR(probe->getElapsed(), 0.9f, 1e-5f);
    // 0.9 + 0.3 = 1.2 overruns the one-second run by 0.2, and the new run starts with that 0.2. As
    // a restarted action ignores its first step, the restart has to use that step up before the
    // overshoot can count.
    forever->step(0.3f);
    EXPECT_NEAR(probe->getElapsed(), 0.2f, 1e-5f);
    EXPECT_EQ(probe->starts, 2);
    EXPECT_FALSE(forever->isDone());
}

// Actions that go to an absolute value have no reverse, since their starting point is unknown in
// advance. One such member makes the whole composite return null, not a partly reversed one, so
// callers must check.
TEST_F(IntervalTest, ReverseOfCompositesNeedsEveryMemberReversible) {
    auto* seq = KTSequence::create(KTMoveBy::create(1, KTPoint(5, 0)), KTRotateTo::create(1, 90), nullptr);
    EXPECT_EQ(seq->reverse(), nullptr);
    EXPECT_EQ(KTSpawn::create(KTScaleTo::create(1, 2), KTMoveBy::create(1, KTPoint(1, 1)), nullptr)->reverse(),
              nullptr);
    EXPECT_EQ(KTRepeatForever::create(KTFadeTo::create(1, 3))->reverse(), nullptr);

    auto* ok = dynamic_cast<KTSequence*>(
        KTSequence::create(KTMoveBy::create(1, KTPoint(5, 0)), KTDelayTime::create(2), nullptr)->reverse());
    ASSERT_NE(ok, nullptr);
    // Reversing swaps the order as well as the members: the delay comes first, then the move by
    // -5.
    EXPECT_NE(dynamic_cast<KTDelayTime*>(ok->getFirstAction()), nullptr);
    run(ok, {0.0f, 3.0f});
    EXPECT_FLOAT_EQ(node->getPosition().x, -5.0f);

    node->setPosition(KTPoint(0, 0));
    auto* bezier = KTBezierBy::create(1, BezierConfig{KTPoint(10, 0), KTPoint(0, 5), KTPoint(10, 5)});
    run(bezier, {0.0f, 1.0f});
    // The reversed curve starts from where the first one ended and has to come back to the origin,
    // with small float errors allowed.
    run(bezier->reverse(), {0.0f, 1.0f});
    EXPECT_NEAR(node->getPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(node->getPosition().y, 0.0f, 1e-4f);
}

TEST_F(IntervalTest, CopiesCarryParametersNotRunningState) {
    auto* original = KTSequence::create(KTMoveBy::create(1, KTPoint(10, 0)), KTDelayTime::create(1), nullptr);
    original->setTag(7);
    // Leaves the original a quarter of the way through, so that any running state carried into the
    // copy would show in its elapsed time.
    run(original, {0.0f, 0.5f});
    auto* copy = static_cast<KTSequence*>(original->copy()->autorelease());
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);
    EXPECT_FLOAT_EQ(copy->getElapsed(), 0.0f);
    // Members are copied as well, so the copy can run on another node without disturbing the
    // original.
    EXPECT_NE(copy->getFirstAction(), original->getFirstAction());

    // A curve-to copied before it ever ran still ends at its absolute end.
    auto* bezierTo = KTBezierTo::create(1, BezierConfig{KTPoint(40, 40), KTPoint(0, 40), KTPoint(40, 0)});
    auto* bezierCopy = static_cast<KTBezierTo*>(bezierTo->copy()->autorelease());
    // The start differs from the origin on purpose. The offset to the end, 35 on each axis, can be
    // worked out only when the copy starts.
    node->setPosition(KTPoint(5, 5));
    run(bezierCopy, {0.0f, 1.0f});
    EXPECT_FLOAT_EQ(node->getPosition().x, 40.0f);
    EXPECT_FLOAT_EQ(node->getPosition().y, 40.0f);

    auto* repeat = static_cast<KTRepeat*>(KTRepeat::create(KTDelayTime::create(1), 4)->copy()->autorelease());
    EXPECT_EQ(repeat->getTimes(), 4u);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 4.0f);
}

TEST_F(IntervalTest, ReinitialisingACompositeReleasesOldMembers) {
    auto* a = KTDelayTime::create(1);
    auto* b = KTDelayTime::create(1);
    a->retain();
    b->retain();
    auto* seq = KTSequence::createWithTwoActions(a, b);
    auto* spawn = KTSpawn::createWithTwoActions(a, b);
    // The same two actions are members of both composites, which is why each composite adds one
    // reference.
    EXPECT_EQ(a->retainCount(), 4u);  // ours, the pool's, the sequence's, the spawn's
    ASSERT_TRUE(seq->initWithTwoActions(KTDelayTime::create(2), KTDelayTime::create(3)));
    ASSERT_TRUE(spawn->initWithTwoActions(KTDelayTime::create(2), KTDelayTime::create(3)));
    // Both composites have let go of their old members, leaving our reference and the pool's.
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_EQ(b->retainCount(), 2u);
    EXPECT_FLOAT_EQ(seq->getDuration(), 5.0f);

    // The same members again stay alive.
    auto* c = seq->getFirstAction();
    // Here the old and new members are the same objects. The new ones must be retained before the
    // old are released, as the opposite order could drop a last reference and leave the sequence
    // with a freed member.
    ASSERT_TRUE(seq->initWithTwoActions(c, seq->getSecondAction()));
    EXPECT_GE(c->retainCount(), 1u);
    // Gives back the references taken at the start, which the fixture's live-object count would
    // otherwise include.
    a->release();
    b->release();
}

}  // namespace
}  // namespace kite::test
