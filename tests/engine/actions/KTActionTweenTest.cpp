/*
 * Steps a tween that sends numbers under a string key to its target, and checks the values and
 * keys that arrive. The recording node implements the delegate interface and stores what it gets;
 * one helper runs a one-second tween on a fresh node, and another compares the records with the
 * expected values. Copying, easing and a target without the interface are checked apart from these
 * helpers.
 */
#include "actions/KTActionTween.h"

#include <string>
#include <utility>
#include <vector>

#include "actions/KTActionEase.h"
#include "engine/actions/ActionTestSupport.h"

namespace kite::test {
namespace {

// A node that records every tween value it receives.
class TweenTarget : public KTNode, public KTActionTweenDelegate {
public:
    static TweenTarget* create() {
        auto* node = new TweenTarget();
        node->init();
        node->autorelease();
        return node;
    }
    // The pair's string copies the key, so a record stays valid whatever becomes of the pointer.
    void updateTweenValue(float value, const char* key) override { received.emplace_back(key, value); }
    std::vector<float> values() const {
        std::vector<float> out;
        for (const auto& r : received) out.push_back(r.second);
        return out;
    }
    std::vector<std::pair<std::string, float>> received;
};

class ActionTweenTest : public ActionTest {
protected:
    // Starts the tween on a fresh target and steps it through 0, 0.25 ... 1 of a second.
    std::vector<std::pair<std::string, float>> quarterSteps(KTFiniteTimeAction* tween) {
        TweenTarget* target = TweenTarget::create();
        tween->startWithTarget(target);
        // The first step counts as time 0, so this one and the four quarters give five updates;
        // 0.25 adds up to 1 without rounding.
        tween->step(0.0f);
        for (int i = 0; i < 4; ++i) tween->step(0.25f);
        EXPECT_TRUE(tween->isDone());
        return target->received;
    }
};

void expectValues(const std::vector<std::pair<std::string, float>>& got, const char* key,
                  const std::vector<float>& expected) {
    // A fatal check, which leaves this function: the loop below indexes expected by the size of
    // got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, key) << "update " << i;
        EXPECT_NEAR(got[i].second, expected[i], 1e-6f) << "update " << i;
    }
}

TEST_F(ActionTweenTest, SendsItsValuesWithItsKeyAndEndsExactlyOnTheTarget) {
    KTActionTween* tween = KTActionTween::create(1.0f, "percentage", 0.0f, 1.0f);
    expectValues(quarterSteps(tween), "percentage", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f});

    // Reverse swaps the ends; a tween between equal ends sends that value throughout.
    expectValues(quarterSteps(tween->reverse()), "percentage", {1.0f, 0.75f, 0.5f, 0.25f, 0.0f});
    expectValues(quarterSteps(KTActionTween::create(1.0f, "k", 2.0f, 2.0f)), "k", {2, 2, 2, 2, 2});

    // An awkward pair of ends still arrives exactly at the end value.
    auto odd = quarterSteps(KTActionTween::create(1.0f, "size", 0.1f, 123.456f));
    ASSERT_FALSE(odd.empty());
    // Compared without a tolerance: in float arithmetic, from + (to - from) need not give the end
    // value back.
    EXPECT_EQ(odd.back().second, 123.456f);
}

TEST_F(ActionTweenTest, CopyKeepsTagDurationKeyAndEnds) {
    KTActionTween* tween = KTActionTween::create(2.0f, "m_preferredSize", 10.0f, 30.0f);
    tween->setTag(77);
    auto* copy = static_cast<KTActionTween*>(tween->copy()->autorelease());
    EXPECT_EQ(copy->getTag(), 77);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);
    EXPECT_EQ(copy->getKey(), "m_preferredSize");
    EXPECT_FLOAT_EQ(copy->getFrom(), 10.0f);
    EXPECT_FLOAT_EQ(copy->getTo(), 30.0f);

    // The copy owns its key: it outlives a caller's temporary string.
    std::string key = "temporary";
    KTActionTween* fromTemp = KTActionTween::create(1.0f, key.c_str(), 0.0f, 1.0f);
    // A tween that kept only the caller's pointer could no longer read the first text after this.
    key.assign("overwritten");
    EXPECT_EQ(fromTemp->getKey(), "temporary");
}

TEST_F(ActionTweenTest, WrappedInAnEaseTheValueFollowsTheCurve) {
    TweenTarget* target = TweenTarget::create();
    KTActionEase* eased = KTEaseSineOut::create(KTActionTween::create(1.0f, "percentage", 0.0f, 100.0f));
    eased->startWithTarget(target);
    // Calls update directly with progress 0.5, so a single value arrives: sin(0.5 * pi / 2) =
    // 0.70710678, times 100.
    eased->update(0.5f);
    ASSERT_EQ(target->received.size(), 1u);
    EXPECT_NEAR(target->received[0].second, 70.710678f, 1e-3f);
}

TEST_F(ActionTweenTest, ATargetThatIsNotATweenDelegateIsLeftAlone) {
    // The fixture's node is a plain colour node.
    KTActionTween* tween = KTActionTween::create(1.0f, "percentage", 0.0f, 1.0f);
    // A position away from the origin makes a reset to zero visible as well as a move.
    node->setPosition(KTPoint(3.0f, 4.0f));
    tween->startWithTarget(node);
    tween->step(0.0f);
    tween->step(1.0f);
    EXPECT_TRUE(tween->isDone());
    EXPECT_TRUE(node->getPosition().equals(KTPoint(3.0f, 4.0f)));
}

}  // namespace
}  // namespace kite::test
