// The armature developer screen in the real game: three figures from the XML, JSON and binary
// files of res/dev/armature (two made through the render component), each playing its
// movements in turn; a click moves the nearest figure on; the Menu key draws the collision
// polygons.

#include <gtest/gtest.h>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "base/KTDictionary.h"
#include "game/ScreenTest.h"
#include "game/dev/DevArmatureScene.h"
#include "renderer/KTGL.h"

namespace kite::test {
namespace {

class DevArmatureSceneTest : public ScreenTest {
protected:
    DevArmatureLayer* layer() {
        KTArray* children = scene() ? scene()->getChildren() : nullptr;
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* found = dynamic_cast<DevArmatureLayer*>(children->objectAtIndex(i))) return found;
        }
        return nullptr;
    }
};

TEST_F(DevArmatureSceneTest, ThreeFiguresPlayTheirMovementsInTurn) {
    frames(2);
    DevArmatureLayer::openAtNextFrame();
    frames(3);
    DevArmatureLayer* layer = this->layer();
    ASSERT_NE(layer, nullptr);
    const auto& figures = layer->figures();
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0]->getName(), "walker");
    EXPECT_EQ(figures[1]->getName(), "crane");
    EXPECT_EQ(figures[2]->getName(), "crawler");
    for (armature::KTArmature* figure : figures) {
        EXPECT_TRUE(figure->isRunning()) << figure->getName();
        EXPECT_GT(figure->getBoneDictionary()->count(), 4u) << figure->getName();
    }
    // The walker blends into "walk" (6 frames), loops it twice (40 frames a pass), then waves.
    EXPECT_EQ(figures[0]->getAnimation()->getCurrentMovementID(), "walk");
    frames(80);
    EXPECT_EQ(figures[0]->getAnimation()->getCurrentMovementID(), "walk");
    frames(10);
    EXPECT_EQ(figures[0]->getAnimation()->getCurrentMovementID(), "wave");

    // A click next to the crawler moves it on to "curl".
    EXPECT_EQ(figures[2]->getAnimation()->getCurrentMovementID(), "crawl");
    click(figures[2]->getParent()->convertToWorldSpace(figures[2]->getPosition()));
    frames(1);
    EXPECT_EQ(figures[2]->getAnimation()->getCurrentMovementID(), "curl");

    // The Menu key shows the polygons: one more line loop per body of the crane (its parts
    // have contours).
    const unsigned long plain = drawCallCount;
    frames(1);
    const unsigned long perFrame = drawCallCount - plain;
    layer->onMenuKey();
    EXPECT_TRUE(layer->showsCollisionPolygons());
    const unsigned long before = drawCallCount;
    frames(1);
    EXPECT_GE(drawCallCount - before, perFrame + 5);
}

}  // namespace
}  // namespace kite::test
