/*
 * Checks how a node's displayed opacity and colour derive from its own values and its parent's.
 * Cascading is switched on at the parent, whose next set pushes its displayed value down to the
 * children, while their own values stay as set.
 */
#include <gtest/gtest.h>

#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "SceneTestFixture.h"

namespace kite {
namespace {

class KTNodeRGBATest : public test::SceneTest {
protected:
};

TEST_F(KTNodeRGBATest, CascadedOpacityMultipliesIntoChildren) {
    KTNodeRGBA* parent = KTNodeRGBA::create();
    KTNodeRGBA* full = KTNodeRGBA::create();
    KTNodeRGBA* partial = KTNodeRGBA::create();
    parent->addChild(full);
    parent->addChild(partial);
    partial->setOpacity(100);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);
    EXPECT_EQ(full->getDisplayedOpacity(), 128);
    // Each value is scaled by the parent's out of 255: 100 * 128 / 255 is 50.2, kept as 50.
    EXPECT_EQ(partial->getDisplayedOpacity(), 50);
    EXPECT_EQ(partial->getOpacity(), 100);

    // A child with cascading picks its parent's displayed value up when it changes.
    partial->setCascadeOpacityEnabled(true);
    // 200 * 128 / 255 is 100.4, so 100 shows.
    partial->setOpacity(200);
    EXPECT_EQ(partial->getDisplayedOpacity(), 100);
}

TEST_F(KTNodeRGBATest, CascadedColourMultipliesChannels) {
    KTNodeRGBA* parent = KTNodeRGBA::create();
    KTNodeRGBA* child = KTNodeRGBA::create();
    parent->addChild(child);
    child->setColor(ccc3(255, 128, 0));
    parent->setColor(ccc3(128, 255, 255));
    EXPECT_TRUE(ccc3BEqual(child->getDisplayedColor(), ccc3(255, 128, 0))) << "no cascading yet";
    parent->setCascadeColorEnabled(true);
    parent->setColor(ccc3(128, 255, 255));
    // Channel by channel: 255 * 128 / 255 is 128, 128 * 255 / 255 is 128, and 0 stays 0.
    EXPECT_TRUE(ccc3BEqual(child->getDisplayedColor(), ccc3(128, 128, 0)));
    EXPECT_TRUE(ccc3BEqual(child->getColor(), ccc3(255, 128, 0)));
    EXPECT_FALSE(child->isOpacityModifyRGB());
}

}  // namespace
}  // namespace kite
