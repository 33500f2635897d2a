// The layout helpers of the screens and the label fit rule.

#include <gtest/gtest.h>

#include "game/ScreenTest.h"
#include "game/screens/ScreenLayout.h"
#include "game/ui/ScreenKit.h"
#include "scene/KTNode.h"
#include "scene/KTTouch.h"

namespace kite::test {
namespace {

class ScreenLayoutTest : public ScreenTest {
protected:
    static KTNode* box(KTNode* parent, float width, float height, float scale = 1) {
        KTNode* child = KTNode::create();
        child->setContentSize(KTSize(width, height));
        child->setAnchorPoint(KTPoint(0.5f, 0.5f));
        child->setScale(scale);
        child->setPosition(KTPoint(99, 99));
        parent->addChild(child);
        return child;
    }
};

TEST_F(ScreenLayoutTest, ChildrenLineUpCentredOnTheOrigin) {
    SCREEN_OR_SKIP();
    KTNode* row = KTNode::create();
    EXPECT_FLOAT_EQ(alignChildrenHorizontally(row, 10), -10);
    EXPECT_FLOAT_EQ(alignChildrenVertically(row, 10), -10);

    KTNode* single = box(row, 40, 20);
    EXPECT_FLOAT_EQ(alignChildrenHorizontally(row, 10), 40);
    EXPECT_FLOAT_EQ(single->getPositionX(), 0);
    EXPECT_FLOAT_EQ(single->getPositionY(), 0);

    row->removeAllChildrenWithCleanup(true);
    KTNode* a = box(row, 100, 20);
    KTNode* b = box(row, 50, 30);
    EXPECT_FLOAT_EQ(alignChildrenHorizontally(row, 10), 160);
    EXPECT_FLOAT_EQ(a->getPositionX(), -30);
    EXPECT_FLOAT_EQ(b->getPositionX(), 55);
    EXPECT_FLOAT_EQ(a->getPositionY(), 0);

    // Scaled children count with their shown size; the first goes to the top.
    KTNode* column = KTNode::create();
    KTNode* top = box(column, 10, 40, 0.5f);  // 20 high on screen
    KTNode* bottom = box(column, 10, 30);
    EXPECT_FLOAT_EQ(alignChildrenVertically(column, 10), 60);
    EXPECT_FLOAT_EQ(top->getPositionY(), 20);
    EXPECT_FLOAT_EQ(bottom->getPositionY(), -15);
    EXPECT_FLOAT_EQ(top->getPositionX(), 0);
    KTNode* wide = box(row, 100, 10, 2.0f);
    EXPECT_FLOAT_EQ(alignChildrenHorizontally(row, 0), 350);
    EXPECT_FLOAT_EQ(wide->getPositionX(), 75);
}

TEST_F(ScreenLayoutTest, LabelsShowAtTheirDesignSizeUnlessTooWide) {
    SCREEN_OR_SKIP();
    // 640 pixels for 640 units: the display scale is 1.
    EXPECT_FLOAT_EQ(ScreenKit::displayScale(), 1.0f);
    KTLabelTTF* label = ScreenKit::label("Shuffle", 50, KTColor3B{0, 0, 0});
    ASSERT_NE(label, nullptr);
    const float width = label->getContentSize().width;
    EXPECT_FLOAT_EQ(ScreenKit::fitLabel(label, width + 1), 1.0f);
    EXPECT_FLOAT_EQ(ScreenKit::fitLabel(label, width / 2), 0.5f);
}

// The default window of the game: 405 x 720 pixels for a 640-unit-wide design.
class ScreenSmallWindowTest : public ScreenTest {
protected:
    void SetUp() override {
        m_windowWidth = 405;
        m_windowHeight = 720;
        ScreenTest::SetUp();
    }
};

TEST_F(ScreenSmallWindowTest, LabelsRenderAtTheWindowScaleAndClicksLandInDesignUnits) {
    SCREEN_OR_SKIP();
    const float s = ScreenKit::displayScale();
    EXPECT_NEAR(s, 405.0f / 640, 1e-4);
    KTLabelTTF* label = ScreenKit::label("Classic", 50, KTColor3B{0, 0, 0});
    ASSERT_NE(label, nullptr);
    // Rendered at 50 x s pixels, shown at 1 / s: about 50 units high, sharp on the window.
    EXPECT_FLOAT_EQ(label->getFontSize(), 50 * s);
    EXPECT_FLOAT_EQ(label->getScale(), 1 / s);
    const float width = label->getContentSize().width;
    EXPECT_FLOAT_EQ(ScreenKit::fitLabel(label, 10 * width), 1 / s);
    EXPECT_FLOAT_EQ(ScreenKit::fitLabel(label, 100), 100 / width);

    // A click on a node's centre reaches the node through the window's pixels.
    struct Recorder : public KTLayer {
        KT_CREATE_FUNC(Recorder)
        bool onTouchBegan(KTTouch* touch, KTEvent*) override {
            where = touch->getLocation();
            return true;
        }
        KTPoint where{-1, -1};
    };
    auto* recorder = Recorder::create();
    recorder->setTouchMode(kTouchesOneByOne);
    recorder->setTouchPriority(-100000);
    recorder->setTouchEnabled(true);
    scene()->addChildAtZ(recorder, 60);
    frames(1);
    KTNode* target = KTNode::create();
    target->setContentSize(KTSize(200, 100));
    target->setPosition(KTPoint(400, 900));
    scene()->addChild(target);
    clickNode(target);
    EXPECT_NEAR(recorder->where.x, 500, 1.6f);  // one window pixel is 1.58 units
    EXPECT_NEAR(recorder->where.y, 950, 1.6f);
}

}  // namespace
}  // namespace kite::test
