// The makers' additions to the action set: shake, single-axis moves, the blended eases and
// the delayed call.
#include <cmath>
#include <cstdlib>

#include "actions/KTActionManager.h"
#include "engine/actions/ActionTestSupport.h"
#include "extensions/KTDelayedCall.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTMoveByExt.h"
#include "extensions/KTShake.h"

namespace kite::test {
namespace {

using MakersActionsTest = ActionTest;

// Offsets are measured from here, so a shake that ends properly brings the node back to this
// point.
const KTPoint kHome(100.0f, 200.0f);

TEST_F(MakersActionsTest, ShakeStaysWithinItsStrengthAndStopsWhereTheNodeBelongs) {
    // A fixed seed makes std::rand give the same sequence on each run, so a failure can be
    // repeated.
    std::srand(7);
    node->setPosition(kHome);
    KTShake* shake = KTShake::create(0.25f, KTPoint(10.0f, -10.0f), false);
    // The zero step starts the action's clock; the steps after it then count in full.
    run(shake, {0.0f});
    float largest = 0.0f;
    while (!shake->isDone()) {
        shake->step(1.0f / 60.0f);
        const KTPoint offset = node->getPosition() - kHome;
        EXPECT_LE(std::fabs(offset.x), 10.0f);
        EXPECT_LE(std::fabs(offset.y), 10.0f);
        largest = std::fmax(largest, std::fabs(offset.x));
    }
    EXPECT_GT(largest, 0.0f);  // it did shake
    // The last step may leave an offset on the node, and stop() has to take it off.
    shake->stop();
    EXPECT_TRUE(node->getPosition().equals(kHome));

    // Moves that others make during the shake stay in effect.
    shake = KTShake::create(0.25f, KTPoint(10.0f, 10.0f), false);
    run(shake, {0.0f, 0.05f});
    // The shake may only remove its own offset, not restore a saved position: x has to end at 130,
    // not at 100. The tolerance covers rounding from adding and subtracting offsets.
    node->setPositionX(node->getPositionX() + 30.0f);
    shake->step(0.05f);
    shake->stop();
    EXPECT_NEAR(node->getPositionX(), kHome.x + 30.0f, 1e-4f);
    EXPECT_NEAR(node->getPositionY(), kHome.y, 1e-4f);
}

TEST_F(MakersActionsTest, DampenedShakeShrinksToNothing) {
    std::srand(11);
    node->setPosition(kHome);
    KTShake* shake = KTShake::create(1.0f, KTPoint(20.0f, 20.0f), true);
    run(shake, {0.0f});
    for (int frame = 1; frame <= 10; ++frame) {
        shake->step(0.1f);
        const float t = frame * 0.1f;
        const KTPoint offset = node->getPosition() - kHome;
        // The limit falls in a straight line with time: 20 at the start, 10 at t 0.5, 0 at the
        // end. The small margin absorbs the rounding of ten summed steps.
        EXPECT_LE(std::fabs(offset.x), 20.0f * (1.0f - t) + 1e-3f) << "t " << t;
        EXPECT_NEAR(shake->getStrength().x, 20.0f * (1.0f - t), 1e-3f);
    }
    // Strength is 0 by now, so the node is home even before stop() is called.
    EXPECT_NEAR(node->getPositionX(), kHome.x, 1e-3f);
}

TEST_F(MakersActionsTest, ShakeWithAFrequencyHoldsItsOffsetBetweenShakes) {
    std::srand(3);
    node->setPosition(kHome);
    KTShake* shake = KTShake::createWithFrequency(1.0f, KTPoint(10.0f, 10.0f), false, 4);
    run(shake);
    struct Step {
        float t;
        bool moves;
    };
    // Four shakes per run put the boundaries at 0.25, 0.5 and 0.75. An update moves the node only
    // when it is the first past a boundary: 0.6 passes 0.5 and moves, 0.7 is in the same quarter
    // and holds. The first and last updates move it too.
    const Step steps[] = {{0.0f, true},  {0.1f, false}, {0.25f, true}, {0.3f, false},
                          {0.6f, true},  {0.7f, false}, {0.8f, true},  {1.0f, true}};
    for (const Step& s : steps) {
        const KTPoint before = node->getPosition();
        shake->update(s.t);
        EXPECT_EQ(!node->getPosition().equals(before), s.moves) << "t " << s.t;
    }
}

TEST_F(MakersActionsTest, ShakeCopyKeepsItsFrequency) {
    // 1 / (1 / n) falls just short of n in floats for some n; the copy must not lose one.
    for (int frequency : {0, 1, 3, 4, 7, 10, 13, 25, 49, 60}) {
        KTShake* shake = KTShake::createWithFrequency(0.5f, KTPoint(4.0f, 5.0f), true, frequency);
        shake->setTag(9);
        auto* copy = static_cast<KTShake*>(shake->copy()->autorelease());
        EXPECT_EQ(copy->getFrequency(), frequency);
        EXPECT_EQ(copy->getTag(), 9);
        EXPECT_FLOAT_EQ(copy->getDuration(), 0.5f);
        EXPECT_TRUE(copy->isDampening());
        EXPECT_TRUE(copy->getInitialStrength().equals(KTPoint(4.0f, 5.0f)));
    }
    // A shake has no reverse, so callers get null and must not chain on it.
    EXPECT_EQ(KTShake::create(1.0f, KTPoint(1.0f, 1.0f), false)->reverse(), nullptr);
}

TEST_F(MakersActionsTest, ShakeRepeatedForeverDoesNotWander) {
    std::srand(5);
    node->setPosition(kHome);
    // 600 frames are 10 seconds, or well over a hundred runs of this short shake. If a run left
    // its offset behind, the next would start from the shifted place and the errors would add up
    // beyond the strength.
    KTRepeatForever* forever = KTRepeatForever::create(KTShake::create(0.05f, KTPoint(10.0f, 10.0f), false));
    run(forever, {0.0f});
    for (int frame = 0; frame < 600; ++frame) {
        forever->step(1.0f / 60.0f);
        const KTPoint offset = node->getPosition() - kHome;
        ASSERT_LE(std::fabs(offset.x), 10.0f) << "frame " << frame;
        ASSERT_LE(std::fabs(offset.y), 10.0f) << "frame " << frame;
    }
}

TEST_F(MakersActionsTest, SingleAxisMovesLeaveTheOtherAxisToTheGame) {
    node->setPosition(KTPoint(0.0f, 0.0f));
    KTMoveToY* toY = KTMoveToY::create(1.0f, 100.0f);
    run(toY, {0.0f});
    for (int frame = 1; frame <= 4; ++frame) {
        // Set before each step, so a move that also wrote x would overwrite it and fail the check
        // below.
        node->setPositionX(frame * 7.0f);  // the game owns x
        toY->step(0.25f);
        EXPECT_FLOAT_EQ(node->getPositionX(), frame * 7.0f);
        EXPECT_FLOAT_EQ(node->getPositionY(), frame * 25.0f);
    }

    node->setPosition(KTPoint(10.0f, 5.0f));
    KTMoveToX* toX = KTMoveToX::create(1.0f, -30.0f);
    run(toX, {0.0f, 0.5f});
    // From 10 to -30 is a delta of -40, and half of it leads to -10.
    EXPECT_TRUE(node->getPosition().equals(KTPoint(-10.0f, 5.0f)));
    node->setPositionY(50.0f);
    toX->step(0.5f);
    EXPECT_TRUE(node->getPosition().equals(KTPoint(-30.0f, 50.0f)));
    // The reverse undoes the last start's delta.
    auto* back = static_cast<KTMoveByExt*>(toX->reverse());
    run(back, {0.0f, 1.0f});
    EXPECT_TRUE(node->getPosition().equals(KTPoint(10.0f, 50.0f)));

    // A move on both axes writes both; moves stack with what else moved the node.
    node->setPosition(KTPoint(0.0f, 0.0f));
    KTMoveByExt* both = KTMoveByExt::create(1.0f, KTPoint(10.0f, 20.0f));
    run(both, {0.0f, 0.5f});
    // Halfway the node is at (5, 10), and this push makes it (6, 11). The second half adds another
    // (5, 10), giving (11, 21).
    node->setPosition(node->getPosition() + KTPoint(1.0f, 1.0f));
    both->step(0.5f);
    EXPECT_TRUE(node->getPosition().equals(KTPoint(11.0f, 21.0f)));

    auto* copy = static_cast<KTMoveToY*>(toY->copy()->autorelease());
    EXPECT_FLOAT_EQ(copy->getEndValue(), 100.0f);
}

TEST_F(MakersActionsTest, BlendedEasesAtTheirKeyPoints) {
    struct Case {
        const char* name;
        bool out;
        float t;
        float expected;
    };
    const float pi = 3.14159265f;
    // Both curves average an exponential and a sine ease. "In mid" is about 0.162 and "out mid"
    // about 0.838. At 0 the in formula would give about -0.00001, outside the tolerance, so that
    // end needs its own case. At 1 the 0.001 term leaves it at 0.9995.
    const Case cases[] = {
        {"in at 0", false, 0.0f, 0.0f},
        {"in at 1", false, 1.0f, 0.9995f},
        {"in mid", false, 0.5f, 0.5f * (std::exp2(-5.0f) - 0.001f + 1.0f - std::cos(pi / 4))},
        {"out at 0", true, 0.0f, 0.0f},
        {"out mid", true, 0.5f, 0.5f * (1.0f - std::exp2(-5.0f) + std::sin(pi / 4))},
        {"out at 1", true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* inner = Probe::create(1.0f);
        KTActionEase* ease = c.out ? static_cast<KTActionEase*>(KTEaseSinExpOut::create(inner))
                                   : static_cast<KTActionEase*>(KTEaseSinExpIn::create(inner));
        ease->update(c.t);
        ASSERT_EQ(inner->updates.size(), 1u);
        // Compared exactly, because the averaged formula would stop at about 0.9995 and leave the
        // inner action short of its end.
        if (c.t == 1.0f && c.out) {
            EXPECT_EQ(inner->updates[0], 1.0f);
        } else {
            EXPECT_NEAR(inner->updates[0], c.expected, 1e-6f);
        }
    }

    EXPECT_EQ(KTEaseSinExpOut::create(nullptr), nullptr);
    KTEaseSinExpOut* out = KTEaseSinExpOut::create(KTMoveBy::create(2.0f, KTPoint(5.0f, 0.0f)));
    out->setTag(4);
    auto* copy = static_cast<KTEaseSinExpOut*>(out->copy()->autorelease());
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);
    // The copy needs an inner action of its own, since a running action keeps state. Unlike the
    // shake's copy, it does not take over the tag.
    EXPECT_NE(copy->getInnerAction(), out->getInnerAction());
    EXPECT_NE(copy->getTag(), 4);
    // Reversing keeps the same ease and reverses only the action inside: out stays out, in stays
    // in.
    auto* reversed = dynamic_cast<KTEaseSinExpOut*>(out->reverse());
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(dynamic_cast<KTMoveBy*>(reversed->getInnerAction()), nullptr);
    EXPECT_NE(dynamic_cast<KTEaseSinExpIn*>(KTEaseSinExpIn::create(Probe::create(1.0f))->reverse()), nullptr);
}

// A node with a member function to call later.
class CallCounter : public KTNode {
public:
    static CallCounter* create() {
        auto* n = new CallCounter();
        n->init();
        n->autorelease();
        return n;
    }
    void fired() { ++calls; }
    int calls = 0;
};

TEST_F(MakersActionsTest, ASecondDelayedCallReplacesThePendingOne) {
    auto* manager = new KTActionManager();
    CallCounter* counter = CallCounter::create();
    // With its own manager, the test alone decides how time passes for the counter. It must be set
    // before the first delayed call is run.
    counter->setActionManager(manager);

    runDelayedCall(counter, callfunc_selector(CallCounter::fired), 1.0f);
    manager->resumeTarget(counter);
    manager->update(0.0f);
    manager->update(0.6f);
    // The first call has 0.4 s left here. Starting the second removes it, so just one action is
    // running and the full second counts anew.
    KTSequence* second = runDelayedCall(counter, callfunc_selector(CallCounter::fired), 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTag(), kDelayedCallActionTag);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(counter), 1u);
    manager->resumeTarget(counter);  // the counter is not in a running scene
    manager->update(0.0f);
    manager->update(0.6f);  // the first would have fired here
    EXPECT_EQ(counter->calls, 0);
    // The second call is now at 1.1 s, past its delay of 1 s, and fires once. A further second
    // brings no repeat, and the manager has dropped the finished sequence.
    manager->update(0.5f);
    EXPECT_EQ(counter->calls, 1);
    manager->update(1.0f);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(counter), 0u);

    EXPECT_EQ(runDelayedCall(nullptr, callfunc_selector(CallCounter::fired), 1.0f), nullptr);
    // The counter's actions are cleared before the test gives up the manager it created with new.
    manager->removeAllActionsFromTarget(counter);
    manager->release();
}

}  // namespace
}  // namespace kite::test
