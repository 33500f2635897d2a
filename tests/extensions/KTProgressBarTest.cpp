/*
 * Checks that a progress bar shows its value by narrowing the sprite's texture rectangle, and that
 * timed changes reach that value through tweens. The fixture gives each bar a manager of its own,
 * so nothing advances until a test feeds in time steps by hand. Percentage, rectangle width and
 * content width are then read back and have to agree. A bar must get that manager before it runs
 * an action, and its actions must be gone before the manager is released.
 */
#include "extensions/KTProgressBar.h"

#include <cmath>
#include <limits>
#include <vector>

#include "actions/KTActionInstant.h"
#include "actions/KTActionManager.h"
#include "extensions/ExtensionTestSupport.h"
#include "renderer/KTSpriteFrame.h"

namespace kite::test {
namespace {

// The bar has no creator of its own; subclasses make it like this.
class TestBar : public KTProgressBar {
public:
    static TestBar* create(KTTexture2D* texture, const KTRect& rect) {
        auto* bar = new TestBar();
        EXPECT_TRUE(bar->initWithTextureRect(texture, rect));
        bar->autorelease();
        return bar;
    }
    void finished() { ++finishedCalls; }
    int finishedCalls = 0;
};

class ProgressBarTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        m_manager = new KTActionManager();
    }
    void TearDown() override {
        // The manager and the bars with actions hold each other: break the ring.
        for (TestBar* b : m_bars) m_manager->removeAllActionsFromTarget(b);
        m_manager->release();
        SpriteGLTest::TearDown();
    }
    // A bar whose actions this test steps by hand.
    TestBar* bar(const KTRect& rect = KTRect(0, 0, 40, 10)) {
        TestBar* b = TestBar::create(blankTexture(64, 16), rect);
        b->setActionManager(m_manager);
        m_bars.push_back(b);
        return b;
    }
    // Nothing here calls onEnter on the bar, so its actions have to be resumed before time can
    // pass for them. The steps are in seconds and run in the order given.
    void step(TestBar* b, std::initializer_list<float> dts) {
        m_manager->resumeTarget(b);
        for (float dt : dts) m_manager->update(dt);
    }
    KTActionManager* m_manager = nullptr;
    // Plain pointers that hold no reference; TearDown needs them to find the targets whose actions
    // it clears.
    std::vector<TestBar*> m_bars;
};

TEST_F(ProgressBarTest, PercentageCropsTheRectangleFromTheRightAndClamps) {
    TestBar* b = bar(KTRect(8, 2, 40, 10));
    EXPECT_FLOAT_EQ(b->getPercentage(), 1.0f);
    EXPECT_FLOAT_EQ(b->getFullRectWidth(), 40.0f);

    struct Case {
        float given, stored, width;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a full width of 40, 0.5 gives 20 and 0.25 gives 10. The order matters: 0.75 comes after
    // a bar cropped to 0 and still gives 30, so the width is taken from the full rectangle, not
    // the current one. NaN is stored as 0.
    const Case cases[] = {{0.5f, 0.5f, 20}, {0.25f, 0.25f, 10}, {1.5f, 1.0f, 40}, {1.5f, 1.0f, 40},
                          {-2.0f, 0.0f, 0}, {0.75f, 0.75f, 30}, {nan, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        b->setPercentage(c.given);
        EXPECT_FLOAT_EQ(b->getPercentage(), c.stored);
        EXPECT_TRUE(b->getTextureRect().equals(KTRect(8, 2, c.width, 10)));
        EXPECT_TRUE(b->getContentSize().equals(KTSize(c.width, 10)));
    }
}

TEST_F(ProgressBarTest, TrimmedMarginsStayWhenTheBarShrinks) {
    TestBar* b = bar();
    // A trimmed frame: 40 texels shown inside a 50-wide untrimmed size.
    b->setDisplayFrame(KTSpriteFrame::createWithTexture(blankTexture(64, 16), KTRect(0, 0, 40, 10), false,
                                                        pointZero, KTSize(50, 10)));
    EXPECT_FLOAT_EQ(b->getFullContentWidth(), 50.0f);
    b->setPercentage(0.0f);
    EXPECT_FLOAT_EQ(b->getTextureRect().size.width, 0.0f);
    // The trimmed margin of 50 - 40 = 10 is not scaled with the bar: 0 + 10 here, and 20 + 10 = 30
    // at one half.
    EXPECT_FLOAT_EQ(b->getContentSize().width, 10.0f);
    b->setPercentage(0.5f);
    EXPECT_FLOAT_EQ(b->getContentSize().width, 30.0f);
    // The full widths are those of the frame, not of the cropped rectangle.
    EXPECT_FLOAT_EQ(b->getFullRectWidth(), 40.0f);
}

TEST_F(ProgressBarTest, TweensReachThePercentageAndReplaceEachOther) {
    TestBar* b = bar();
    b->updateTweenValue(0.25f, "percentage");
    EXPECT_FLOAT_EQ(b->getPercentage(), 0.25f);
    b->updateTweenValue(0.9f, "opacity");
    EXPECT_FLOAT_EQ(b->getPercentage(), 0.25f);

    // An unrelated action under its own tag shows that animateTo stops only what runs under
    // kProgressBarActionTag. Two actions are left after the second call: this delay and the newer
    // tween.
    KTAction* other = KTDelayTime::create(10.0f);
    other->setTag(5);
    b->runAction(other);
    b->animateTo(1.0f, 1.0f);
    KTAction* first = b->getActionByTag(kProgressBarActionTag);
    ASSERT_NE(first, nullptr);
    b->animateTo(1.0f, 0.0f);  // stops the first
    EXPECT_NE(b->getActionByTag(kProgressBarActionTag), first);
    EXPECT_EQ(b->getNumberOfRunningActions(), 2u);
    EXPECT_NE(b->getActionByTag(5), nullptr);

    // The zero step lets the new tween start, so the 0.5 after it counts in full: halfway from
    // 0.25 to 0 is 0.125.
    step(b, {0.0f, 0.5f});
    EXPECT_NEAR(b->getPercentage(), 0.125f, 1e-6f);
    step(b, {0.5f});
    EXPECT_FLOAT_EQ(b->getPercentage(), 0.0f);
    EXPECT_EQ(b->getActionByTag(kProgressBarActionTag), nullptr);
    EXPECT_NE(b->getActionByTag(5), nullptr);
}

TEST_F(ProgressBarTest, FollowUpActionsAndDelays) {
    TestBar* b = bar();
    // Without a follow-up action it is a plain tween.
    b->animateToThen(nullptr, 1.0f, 0.5f);
    EXPECT_NE(dynamic_cast<KTActionTween*>(b->getActionByTag(kProgressBarActionTag)), nullptr);

    b->animateToThen(KTCallFunc::create(b, callfunc_selector(TestBar::finished)), 1.0f, 0.5f);
    step(b, {0.0f, 0.6f});
    EXPECT_EQ(b->finishedCalls, 0);
    step(b, {0.6f});
    EXPECT_FLOAT_EQ(b->getPercentage(), 0.5f);
    EXPECT_EQ(b->finishedCalls, 1);

    // The two times add up to 1.5 seconds. At 0.4 the bar still waits at 0.5, and 0.4 + 0.6 + 0.5
    // brings it exactly to the end.
    b->animateToAfterDelay(nullptr, 0.5f, 1.0f, 0.0f);
    step(b, {0.0f, 0.4f});
    EXPECT_FLOAT_EQ(b->getPercentage(), 0.5f);
    step(b, {0.6f, 0.5f});
    EXPECT_NEAR(b->getPercentage(), 0.0f, 1e-6f);

    b->animateToAfterDelay(KTCallFunc::create(b, callfunc_selector(TestBar::finished)), 0.2f, 0.2f, 1.0f);
    // The steps sum to 0.5, past the 0.2 + 0.2 needed. The count of 2 includes the call made by
    // the earlier tween.
    step(b, {0.0f, 0.2f, 0.2f, 0.1f});
    EXPECT_FLOAT_EQ(b->getPercentage(), 1.0f);
    EXPECT_EQ(b->finishedCalls, 2);
}

TEST_F(ProgressBarTest, ThumbIsAChildItNeverMoves) {
    TestBar* b = bar();
    KTNode* thumb = KTNode::create();
    thumb->setPosition(KTPoint(3, 4));
    b->setThumb(thumb);
    EXPECT_EQ(b->getThumb(), thumb);
    EXPECT_EQ(thumb->getParent(), b);
    EXPECT_EQ(thumb->getZOrder(), 1);
    EXPECT_TRUE(thumb->isAnchorIgnoredForPosition());
    b->setPercentage(0.3f);
    EXPECT_TRUE(thumb->getPosition().equals(KTPoint(3, 4)));

    KTNode* second = KTNode::create();
    b->setThumb(second);
    EXPECT_EQ(thumb->getParent(), nullptr);
    // Null takes the present thumb off and adds nothing, hence the child count of 0.
    b->setThumb(nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(b->getThumb(), nullptr);
    EXPECT_EQ(b->getChildrenCount(), 0u);
}

}  // namespace
}  // namespace kite::test
