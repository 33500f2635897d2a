/*
 * Checks the easing wrappers by what they pass on to the action inside them. Each case wraps a
 * fresh probe, calls update on the ease directly, with no node or scheduler involved, and reads
 * back the fraction the probe was handed. The probe also flags its own reverse, so a test can see
 * that reversing an ease reversed the inner action too while the ease kept its class. The Bezier
 * ease has tests of its own because its result depends on four values set after creation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "actions/KTActionInterval.h"
#include "layout_toolkit/KTEditorEases.h"
#include "support/KiteTestEnv.h"

using namespace kite;
using namespace kite::extension;

namespace {

// An inner action that records the fraction it is handed; its reverse is another probe.
class Probe : public KTActionInterval {
public:
    // Hands back an autoreleased probe, so no test releases one itself. The duration of 2 is what
    // the copy test later expects to read from a copied ease.
    static Probe* create() {
        auto* probe = new Probe();
        probe->initWithDuration(2.0f);
        probe->autorelease();
        return probe;
    }
    void update(float t) override { handed = t; }
    // The new probe differs only in its flag. Finding isReverse set on an ease's inner action
    // therefore proves that the ease called reverse() on it.
    KTFiniteTimeAction* reverse() override {
        Probe* reversed = create();
        reversed->isReverse = true;
        return reversed;
    }
    // Unlike create(), this returns an object the caller has to release. Only the duration is
    // carried over; the copy starts with no fraction and no reverse flag.
    KTObject* copyWithZone(CopyZone*) override {
        auto* copy = new Probe();
        copy->initWithDuration(getDuration());
        return copy;
    }
    // Starts at -1, which no expected value in these tests equals, so a probe that was never
    // updated cannot pass for one that was handed 0.
    float handed = -1.0f;
    bool isReverse = false;
};

using Maker = std::function<KTActionEase*(KTActionInterval*)>;

// Wraps the static create of one class in a common function type, so that curves of different
// classes can sit in one table.
template <typename T>
Maker maker() {
    return [](KTActionInterval* inner) { return T::create(inner); };
}

// Makes a new probe for each call, so a fraction left by an earlier case cannot satisfy a later
// one.
float handed(const Maker& make, float t) {
    Probe* probe = Probe::create();
    make(probe)->update(t);
    return probe->handed;
}

class EditorEasesTest : public test::ObjectTest {};

TEST_F(EditorEasesTest, CurvesHandTheInnerActionTheirFraction) {
    // The expected values can be worked out by hand. Quintic in-out at 0.75 is 1 - 16 * 0.25^5 =
    // 0.984375, and circle in at 0.6 is 1 - sqrt(1 - 0.36) = 0.2.
    const struct {
        const char* name;
        Maker make;
        float t;
        float expected;
    } cases[] = {
        {"quadratic in", maker<KTEaseQuadraticActionIn>(), 0.5f, 0.25f},
        {"quadratic out", maker<KTEaseQuadraticActionOut>(), 0.5f, 0.75f},
        {"quadratic in-out", maker<KTEaseQuadraticActionInOut>(), 0.25f, 0.125f},
        {"quadratic in-out", maker<KTEaseQuadraticActionInOut>(), 0.5f, 0.5f},
        {"quadratic in-out", maker<KTEaseQuadraticActionInOut>(), 0.75f, 0.875f},
        {"cubic in", maker<KTEaseCubicActionIn>(), 0.5f, 0.125f},
        {"cubic out", maker<KTEaseCubicActionOut>(), 0.5f, 0.875f},
        {"cubic in-out", maker<KTEaseCubicActionInOut>(), 0.25f, 0.0625f},
        {"cubic in-out", maker<KTEaseCubicActionInOut>(), 0.75f, 0.9375f},
        {"quartic in", maker<KTEaseQuarticActionIn>(), 0.5f, 0.0625f},
        {"quartic out", maker<KTEaseQuarticActionOut>(), 0.5f, 0.9375f},
        {"quartic in-out", maker<KTEaseQuarticActionInOut>(), 0.75f, 0.96875f},
        {"quartic in-out", maker<KTEaseQuarticActionInOut>(), 0.25f, 0.03125f},
        {"quintic in", maker<KTEaseQuinticActionIn>(), 0.5f, 0.03125f},
        {"quintic out", maker<KTEaseQuinticActionOut>(), 0.5f, 0.96875f},
        {"quintic in-out", maker<KTEaseQuinticActionInOut>(), 0.75f, 0.984375f},
        {"circle in", maker<KTEaseCircleActionIn>(), 1.0f, 1.0f},
        {"circle in", maker<KTEaseCircleActionIn>(), 0.6f, 0.2f},
        {"circle out", maker<KTEaseCircleActionOut>(), 0.0f, 0.0f},
        {"circle out", maker<KTEaseCircleActionOut>(), 0.4f, 0.8f},
        {"circle in-out", maker<KTEaseCircleActionInOut>(), 0.3f, 0.1f},
        {"circle in-out", maker<KTEaseCircleActionInOut>(), 0.7f, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.t));
        EXPECT_NEAR(handed(c.make, c.t), c.expected, 1e-6f);
    }
    // Every curve runs from 0 to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(handed(c.make, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(handed(c.make, 1.0f), 1.0f, 1e-6f);
    }
}

TEST_F(EditorEasesTest, BezierUsesItsFourValues) {
    Probe* probe = Probe::create();
    KTEaseBezierAction* unset = KTEaseBezierAction::create(probe);
    // With all four values at 0 the curve is flat, even at t = 1. Since the probe starts at -1,
    // reading 0 also shows that update reached it.
    for (float t : {0.0f, 0.5f, 1.0f}) {
        unset->update(t);
        EXPECT_EQ(probe->handed, 0.0f);
    }
    KTEaseBezierAction* ease = KTEaseBezierAction::create(probe);
    // At t = 0.5 the values 0, 0, 1, 1 weigh in as 3 * 0.5 * 0.25 + 0.125 = 0.5.
    ease->setBezierParams(0.0f, 0.0f, 1.0f, 1.0f);
    ease->update(0.5f);
    EXPECT_FLOAT_EQ(probe->handed, 0.5f);
    // At the ends only an outer value counts: the first at t = 0, the last at t = 1. The curve
    // need not run from 0 to 1.
    ease->setBezierParams(0.2f, 0.0f, 0.0f, 0.9f);
    ease->update(0.0f);
    EXPECT_FLOAT_EQ(probe->handed, 0.2f);
    ease->update(1.0f);
    EXPECT_FLOAT_EQ(probe->handed, 0.9f);
}

TEST_F(EditorEasesTest, ReversesAndCopiesKeepTheClassAndTheBezierValues) {
    KTEaseBezierAction* bezier = KTEaseBezierAction::create(Probe::create());
    bezier->setBezierParams(0.0f, 0.2f, 0.8f, 1.0f);
    auto* reversed = dynamic_cast<KTEaseBezierAction*>(bezier->reverse());
    ASSERT_NE(reversed, nullptr);
    // Reversing swaps the order of the values, so 0, 0.2, 0.8, 1 becomes 1, 0.8, 0.2, 0.
    EXPECT_EQ(reversed->getP0(), 1.0f);
    EXPECT_EQ(reversed->getP1(), 0.8f);
    EXPECT_EQ(reversed->getP2(), 0.2f);
    EXPECT_EQ(reversed->getP3(), 0.0f);
    EXPECT_TRUE(static_cast<Probe*>(reversed->getInnerAction())->isReverse);

    auto* copy = static_cast<KTEaseBezierAction*>(bezier->copy()->autorelease());
    EXPECT_EQ(copy->getP1(), 0.2f);
    EXPECT_EQ(copy->getP2(), 0.8f);
    EXPECT_EQ(copy->getP3(), 1.0f);
    // The inner action is copied as well, not shared, and the duration of 2 comes through with it.
    EXPECT_NE(copy->getInnerAction(), bezier->getInnerAction());
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);

    const Maker makers[] = {maker<KTEaseQuadraticActionIn>(),  maker<KTEaseQuadraticActionOut>(),
                            maker<KTEaseQuadraticActionInOut>(), maker<KTEaseCubicActionIn>(),
                            maker<KTEaseCubicActionOut>(),     maker<KTEaseCubicActionInOut>(),
                            maker<KTEaseQuarticActionIn>(),    maker<KTEaseQuarticActionOut>(),
                            maker<KTEaseQuarticActionInOut>(), maker<KTEaseQuinticActionIn>(),
                            maker<KTEaseQuinticActionOut>(),   maker<KTEaseQuinticActionInOut>(),
                            maker<KTEaseCircleActionIn>(),     maker<KTEaseCircleActionOut>(),
                            maker<KTEaseCircleActionInOut>()};
    for (const Maker& make : makers) {
        KTActionEase* ease = make(Probe::create());
        SCOPED_TRACE(typeid(*ease).name());
        KTFiniteTimeAction* back = ease->reverse();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(typeid(*back), typeid(*ease));  // the same class, not the opposite form
        EXPECT_TRUE(static_cast<Probe*>(static_cast<KTActionEase*>(back)->getInnerAction())->isReverse);
        KTObject* copied = ease->copy()->autorelease();
        EXPECT_EQ(typeid(*copied), typeid(*ease));
    }
    EXPECT_EQ(KTEaseCircleActionIn::create(nullptr), nullptr);
}

}  // namespace
