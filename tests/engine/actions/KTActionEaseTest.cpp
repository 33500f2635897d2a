/*
 * Checks that easing actions bend the progress given to the action they wrap. An ease receives
 * linear progress in update, applies its curve and passes the result to the inner action's update,
 * so a Probe inside shows the curve's output directly. Other tests wrap a real move and read the
 * node's position, or look at what reverse, copy and creation from null return. The ease owns the
 * timing, while the inner action merely supplies the duration and the effect.
 */
#include "actions/KTActionEase.h"

#include <cmath>
#include <cstring>

#include "engine/actions/ActionTestSupport.h"

namespace kite::test {
namespace {

using EaseTest = ActionTest;

// One point on one curve. The maker takes the inner action so that the loop can keep the Probe and
// read back what reached it; t is the linear progress and expected the eased one.
struct EaseCase {
    const char* name;
    std::function<KTActionEase*(KTActionInterval*)> make;
    float t;
    float expected;
};

// Each ease is driven with update(t) and the value its inner action receives is checked.
TEST_F(EaseTest, CurvesAtTheirKeyPoints) {
    // Worked values: ease-out is 0.25^(1/2) = 0.5; exponential-in ends at 2^0 - 0.001 = 0.999;
    // exponential-out at 0.1 is 1 - 2^-1 = 0.5; the in-out form starts at 0.5 × 2^-10 =
    // 0.00048828125 and ends the same distance below 1. Sine-in is 1 - cos 45° = 0.2929.
    // Elastic-out at 0.15 has its sine at 1, leaving 1 + 2^-1.5, about 1.354. Back-out at 0.65
    // mirrors back-in at 0.35: 1 + 0.092613.
    const EaseCase cases[] = {
        {"plain", [](KTActionInterval* i) { return KTActionEase::create(i); }, 0.3f, 0.3f},
        {"ease-out rate 2", [](KTActionInterval* i) { return KTEaseOut::create(i, 2.0f); }, 0.25f, 0.5f},
        {"exp-in at 0", [](KTActionInterval* i) { return KTEaseExponentialIn::create(i); }, 0.0f, 0.0f},
        {"exp-in stops short", [](KTActionInterval* i) { return KTEaseExponentialIn::create(i); }, 1.0f, 0.999f},
        {"exp-out at 1", [](KTActionInterval* i) { return KTEaseExponentialOut::create(i); }, 1.0f, 1.0f},
        {"exp-out mid", [](KTActionInterval* i) { return KTEaseExponentialOut::create(i); }, 0.1f, 0.5f},
        {"exp-in-out at 0", [](KTActionInterval* i) { return KTEaseExponentialInOut::create(i); }, 0.0f,
         0.00048828125f},
        {"exp-in-out at 1", [](KTActionInterval* i) { return KTEaseExponentialInOut::create(i); }, 1.0f,
         0.99951171875f},
        {"sine-in mid", [](KTActionInterval* i) { return KTEaseSineIn::create(i); }, 0.5f, 0.29289323f},
        {"sine-out mid", [](KTActionInterval* i) { return KTEaseSineOut::create(i); }, 0.5f, 0.70710677f},
        {"sine-in-out mid", [](KTActionInterval* i) { return KTEaseSineInOut::create(i); }, 0.5f, 0.5f},
        {"elastic-in end", [](KTActionInterval* i) { return KTEaseElasticIn::create(i); }, 1.0f, 1.0f},
        {"elastic-out start", [](KTActionInterval* i) { return KTEaseElasticOut::create(i); }, 0.0f, 0.0f},
        {"elastic-out overshoots", [](KTActionInterval* i) { return KTEaseElasticOut::create(i); }, 0.15f,
         1.0f + std::exp2(-1.5f)},
        {"elastic-in-out end", [](KTActionInterval* i) { return KTEaseElasticInOut::create(i); }, 1.0f, 1.0f},
        {"bounce-out first landing", [](KTActionInterval* i) { return KTEaseBounceOut::create(i); },
         1.5f / 2.75f, 0.75f},
        {"bounce-out end", [](KTActionInterval* i) { return KTEaseBounceOut::create(i); }, 1.0f, 1.0f},
        {"bounce-in start", [](KTActionInterval* i) { return KTEaseBounceIn::create(i); }, 0.0f, 0.0f},
        {"bounce-in-out mid", [](KTActionInterval* i) { return KTEaseBounceInOut::create(i); }, 0.5f, 0.5f},
        {"back-in dips below 0", [](KTActionInterval* i) { return KTEaseBackIn::create(i); }, 0.35f, -0.092613f},
        {"back-out passes 1", [](KTActionInterval* i) { return KTEaseBackOut::create(i); }, 0.65f, 1.092613f},
        {"back-in-out end", [](KTActionInterval* i) { return KTEaseBackInOut::create(i); }, 1.0f, 1.0f},
        {"back-in-out start", [](KTActionInterval* i) { return KTEaseBackInOut::create(i); }, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* inner = Probe::create(1.0f);
        KTActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr);
        // Called without startWithTarget, which works because the Probe's update records the value
        // and never uses a target.
        ease->update(c.t);
        ASSERT_EQ(inner->updates.size(), 1u);
        // The tolerance is below the 0.00049 gap at the ends of the exponential in-out curve, so a
        // version that returned exactly 0 or 1 there would fail.
        EXPECT_NEAR(inner->updates[0], c.expected, 2e-4f);
    }
}

// An elastic curve divides by its period, so a zero has to be replaced before it is used. All
// three variants must settle on the same replacement.
TEST_F(EaseTest, ZeroPeriodBecomesTheInOutDefaultForEveryElasticEase) {
    std::function<KTEaseElastic*(KTActionInterval*)> makers[] = {
        [](KTActionInterval* i) { return KTEaseElasticIn::createWithPeriod(i, 0.0f); },
        [](KTActionInterval* i) { return KTEaseElasticOut::createWithPeriod(i, 0.0f); },
        [](KTActionInterval* i) { return KTEaseElasticInOut::createWithPeriod(i, 0.0f); },
    };
    for (auto& make : makers) {
        Probe* inner = Probe::create(1.0f);
        KTEaseElastic* ease = make(inner);
        // The period is read after this update, so the test holds whether the replacement happens
        // at creation or at first use.
        ease->update(0.4f);
        EXPECT_TRUE(std::isfinite(inner->updates.back()));
        const float period = ease->getPeriod();
        uint32_t bits = 0;
        // Copies the bytes because reading a float through an integer pointer is undefined.
        // Comparing bits pins the exact rounding of the default, which a near comparison would let
        // drift.
        std::memcpy(&bits, &period, sizeof bits);
        EXPECT_EQ(bits, 0x3EE66667u);
    }
}

TEST_F(EaseTest, EaseDrivesTheInnerActionOverItsOwnDuration) {
    auto* move = KTMoveBy::create(2.0f, KTPoint(100, 0));
    // The first step counts no time, so three steps are needed to cover two seconds: 0, then 1,
    // then 2.
    auto* ease = run(KTEaseExponentialIn::create(move), {0.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(ease->getDuration(), 2.0f);
    EXPECT_TRUE(ease->isDone());
    EXPECT_NEAR(node->getPosition().x, 99.9f, 1e-3f);  // 0.1% short by design
    EXPECT_FLOAT_EQ(move->getElapsed(), 0.0f);          // the inner action is never stepped
    ease->stop();
    // Stopping the ease must also stop the inner action, or the move would keep a pointer to the
    // node.
    EXPECT_EQ(move->getTarget(), nullptr);
    EXPECT_EQ(ease->getTarget(), nullptr);
}

TEST_F(EaseTest, ReverseSwapsTheCurveAroundTheInnerReverse) {
    auto* easeOut = dynamic_cast<KTEaseOut*>(KTEaseOut::create(KTMoveBy::create(1, KTPoint(1, 0)), 2.0f)->reverse());
    ASSERT_NE(easeOut, nullptr);
    // The reverse of a rate curve uses the inverse rate: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(easeOut->getRate(), 0.5f);

    auto* sine = KTEaseSineIn::create(KTMoveBy::create(1, KTPoint(4, 0)))->reverse();
    auto* sineOut = dynamic_cast<KTEaseSineOut*>(sine);
    ASSERT_NE(sineOut, nullptr);
    run(sineOut, {0.0f, 1.0f});
    // Sine-out reaches exactly 1 at the end, so the reversed move covers its full -4.
    EXPECT_FLOAT_EQ(node->getPosition().x, -4.0f);

    auto* elastic = dynamic_cast<KTEaseElasticOut*>(
        KTEaseElasticIn::createWithPeriod(KTDelayTime::create(1), 0.6f)->reverse());
    ASSERT_NE(elastic, nullptr);
    // The custom period has to survive the change of type from in to out.
    EXPECT_FLOAT_EQ(elastic->getPeriod(), 0.6f);

    // No reverse inside, none outside.
    EXPECT_EQ(KTEaseBounceIn::create(KTScaleTo::create(1, 2))->reverse(), nullptr);
}

TEST_F(EaseTest, CopiesWrapACopyAndOnlyThePlainEaseKeepsItsTag) {
    auto* sine = KTEaseSineOut::create(KTDelayTime::create(1));
    sine->setTag(5);
    // copy hands its caller a reference, so autorelease gives it to the pool. The tag reads -1,
    // the value of an untagged action, even though the source had 5.
    auto* sineCopy = static_cast<KTEaseSineOut*>(sine->copy()->autorelease());
    EXPECT_EQ(sineCopy->getTag(), -1);
    // The inner action is duplicated too. A shared one would have a single target and running
    // state for both eases.
    EXPECT_NE(sineCopy->getInnerAction(), sine->getInnerAction());

    auto* plain = KTActionEase::create(KTDelayTime::create(1));
    plain->setTag(5);
    EXPECT_EQ(static_cast<KTActionEase*>(plain->copy()->autorelease())->getTag(), 5);

    auto* rate = static_cast<KTEaseOut*>(KTEaseOut::create(KTDelayTime::create(3), 4.0f)->copy()->autorelease());
    EXPECT_FLOAT_EQ(rate->getRate(), 4.0f);
    // The duration of 3 comes from the wrapped delay and the rate of 4 from the ease itself, so
    // both parts were copied.
    EXPECT_FLOAT_EQ(rate->getDuration(), 3.0f);
}

// Creation without an inner action yields null and not an ease that fails later, so callers
// building from an optional action must check the result.
TEST_F(EaseTest, MissingInnerActionGivesNull) {
    EXPECT_EQ(KTEaseSineIn::create(nullptr), nullptr);
    EXPECT_EQ(KTEaseOut::create(nullptr, 2.0f), nullptr);
    EXPECT_EQ(KTEaseElasticInOut::createWithPeriod(nullptr, 0.3f), nullptr);
}

}  // namespace
}  // namespace kite::test
