/*
 * Builds figures from records, creates armatures from them and checks the bone tree, the number of
 * draw calls, the pixels drawn and how long the data lives. The usual path is to install the
 * figure, create the armature by name, show its displays with showAll() and then visit it; a new
 * armature shows nothing until a display is chosen. Batching is measured by the draw calls of one
 * visit, placement by reading single pixels back from the framebuffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTBone.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTSkin.h"
#include "armature/runtime/FigureSupport.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "effects/KTParticleSystemQuad.h"
#include "renderer/KTGL.h"
#include "renderer/KTTextureAtlas.h"

using namespace kite;
using namespace kite::armature;

namespace {

// Opaque pure colours, so one pixel read back tells which cell was drawn there.
constexpr KTColor4B kRedCell{255, 0, 0, 255};
constexpr KTColor4B kGreenCell{0, 255, 0, 255};
constexpr KTColor4B kBlueCell{0, 0, 255, 255};

class ArmatureTest : public test::FigureTest {
protected:
    // Frames red.png, green.png (one texture) and blue.png (another), 16 x 16 each.
    void SetUp() override {
        FigureTest::SetUp();
        // The two cells make one 32 x 16 texture and take their names in order, so green.png
        // begins at x 16. The batching tests rely on red and green sharing this texture and on
        // blue having its own.
        test::addCellFrames(test::makeCellTexture({kRedCell, kGreenCell}, 16), 16, {"red.png", "green.png"});
        test::addCellFrames(test::makeCellTexture({kBlueCell}, 16), 16, {"blue.png"});
    }

    // The counter is a running total, so only the difference across the visit belongs to this
    // node.
    static unsigned long drawCallsOf(KTNode* node) {
        const unsigned long before = drawCallCount;
        node->visit();
        return drawCallCount - before;
    }
    // Gives every bone its first display. Bones without displays are not meant for this helper.
    static void showAll(KTArmature* armature) {
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(armature->getBoneDictionary(), element) {
            static_cast<KTBone*>(element->getObject())->changeDisplay(0, false);
        }
        // Brings the armature up to date with the new displays while no animation time passes.
        armature->update(0.0f);
    }
};

TEST_F(ArmatureTest, AnArmatureWithoutANameIsAnEmptyNewArmature) {
    // The cast gives both list elements one type, which the loop needs to deduce it. The second
    // round meets the "new_armature" records left by the first and must still give an empty
    // armature.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        KTArmature* armature = KTArmature::create(name);
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->getName(), "new_armature");
        EXPECT_EQ(armature->getBoneDictionary()->count(), 0u);
        auto* manager = KTArmatureDataManager::getInstance();
        EXPECT_NE(manager->getArmatureData("new_armature"), nullptr);
        EXPECT_NE(manager->getAnimationData("new_armature"), nullptr);
    }
    // A name that is given but not registered fails, unlike a missing one.
    EXPECT_EQ(KTArmature::create("never_registered"), nullptr);
}

TEST_F(ArmatureTest, ParentsAreBuiltBeforeTheirChildrenAndCyclesEnd) {
    test::Figure figure("knight");
    figure.bone("arm", "body", 0, 0, {});  // listed before its parent
    figure.bone("body", "", 0, 0, {});
    figure.bone("loop_a", "loop_b", 0, 0, {});  // a cycle made in code
    figure.bone("loop_b", "loop_a", 0, 0, {});
    figure.install();
    KTArmature* armature = KTArmature::create("knight");
    ASSERT_NE(armature, nullptr);
    // The arm could only get this parent if the body was built first, although the records list
    // the arm earlier.
    EXPECT_EQ(armature->getBone("arm")->getParentBone(), armature->getBone("body"));
    EXPECT_TRUE(armature->getRootBones()->containsObject(armature->getBone("body")));
    EXPECT_FALSE(armature->getRootBones()->containsObject(armature->getBone("arm")));
    // Building must end in spite of the cycle and keep both bones. Which of the two ends up as the
    // other's parent is left open.
    ASSERT_NE(armature->getBone("loop_a"), nullptr);
    ASSERT_NE(armature->getBone("loop_b"), nullptr);
    EXPECT_EQ(armature->getBoneDictionary()->count(), 4u);
}

TEST_F(ArmatureTest, SkinsShareOneDrawUntilTheTextureOrBlendChanges) {
    struct Case {
        const char* what;
        const char* middle;  // the middle bone's frame
        bool additive;
        unsigned long draws;
    };
    const Case cases[] = {
        {"three skins of one texture", "green.png", false, 1},
        {"an additive skin between two", "green.png", true, 3},
        {"another texture between two", "blue.png", false, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, since the records of earlier cases stay registered until
        // TearDown.
        const std::string name = "trio" + std::to_string(n++);
        test::Figure figure(name.c_str());
        figure.bone("low", "", 0, 0, {{kDisplaySprite, "red.png"}}, 0);
        // The z order keeps this skin between the two red ones. Drawn first or last, it would
        // leave the reds side by side and the count would be 2 instead of 3.
        figure.bone("middle", "", 0, 0, {{kDisplaySprite, c.middle}}, 1);
        figure.bone("high", "", 0, 0, {{kDisplaySprite, "red.png"}}, 2);
        figure.install();
        KTArmature* armature = KTArmature::create(name.c_str());
        ASSERT_NE(armature, nullptr);
        showAll(armature);
        if (c.additive) armature->getBone("middle")->setBlendFunc(KTBlendFunc{GL_SRC_ALPHA, GL_ONE});
        // A change in the middle splits the skins into red, middle, red: three draws. With the
        // same texture and blending all three go out in one.
        EXPECT_EQ(drawCallsOf(armature), c.draws) << c.what;
        // The atlases are emptied after drawing: the next frame draws the same.
        EXPECT_EQ(drawCallsOf(armature), c.draws) << c.what << ", second frame";
    }
}

TEST_F(ArmatureTest, AParticleDisplayFlushesTheSkinsDrawnBeforeIt) {
    test::Figure figure("fire");
    figure.bone("low", "", 0, 0, {{kDisplaySprite, "red.png"}}, 0);
    figure.bone("flame", "", 0, 0, {{kDisplayParticle, "particles/ExplodingRing.plist"}}, 1);
    figure.bone("high", "", 0, 0, {{kDisplaySprite, "red.png"}}, 2);
    // Never shown: still let go of when the armature goes (the leak check).
    figure.bone("smoke", "", 0, 0, {{kDisplayParticle, "particles/ExplodingRing.plist"}}, 3);
    figure.install();
    KTArmature* armature = KTArmature::create("fire");
    ASSERT_NE(armature, nullptr);
    showAll(armature);
    // showAll() gave this bone its display as well; index -1 takes it away before the visit, so it
    // adds no draw to the count.
    armature->getBone("smoke")->changeDisplay(-1, false);
    auto* flame = dynamic_cast<KTParticleSystemQuad*>(armature->getBone("flame")->getDisplayNode());
    // The next line needs a real particle system, so a failed cast has to end the test here.
    ASSERT_NE(flame, nullptr);
    flame->setTexture(test::makeCellTexture({kGreenCell}, 4));  // its image lies in another folder
    for (int i = 0; i < 10; ++i) armature->update(1.0f / 60.0f);  // particles are born
    // The two skins go out apart (2), the particles between them (1).
    EXPECT_EQ(drawCallsOf(armature), 3u);
}

TEST_F(ArmatureTest, LivingArmaturesKeepTheirDataAfterTheFileIsRemoved) {
    test::Figure figure("ghost");
    figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.bone("arm", "body", 8, 0, {{kDisplaySprite, "green.png"}});
    auto* walk = figure.movement("walk", 20, true);
    test::Figure::track(walk, "body", {{0, 0}, {10, 5}, {20, 0}});
    test::Figure::track(walk, "arm", {{0, 0}, {20, 10}});
    figure.install();
    KTArmature* armature = KTArmature::create("ghost");
    ASSERT_NE(armature, nullptr);
    armature->getAnimation()->play("walk");
    KTArmatureDataManager::getInstance()->removeArmatureFileInfo(test::kFigureFile);
    // The test means something only once the manager has let go of the figure.
    ASSERT_EQ(KTArmatureDataManager::getInstance()->getArmatureData("ghost"), nullptr);
    // Sixty updates take the 20-frame walk through three loops, with a visit after each, so both
    // animating and drawing go on after the removal.
    for (int i = 0; i < 60; ++i) {
        armature->update(1.0f / 60.0f);
        armature->visit();
    }
    EXPECT_EQ(armature->getArmatureData()->name, "ghost");
    EXPECT_NE(armature->getBone("arm")->getDisplayNode(), nullptr);
    // Playing by name again, with a blend this time, must still find the movement without the
    // manager's entry.
    armature->getAnimation()->play("walk", 5);
    armature->update(1.0f / 60.0f);
}

TEST_F(ArmatureTest, ATwoBoneFigureDrawsItsSkinsWhereItsBonesAre) {
    // Body at (64, 64), arm 32 to its right: version 0.5 data put the set-up pose in the bones.
    test::Figure figure("pair");
    figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.bone("arm", "body", 32, 0, {{kDisplaySprite, "blue.png"}}, 1);
    figure.install();
    KTArmature* armature = KTArmature::create("pair");
    ASSERT_NE(armature, nullptr);
    showAll(armature);
    armature->setPosition(KTPoint(64.0f, 64.0f));
    // Removes whatever is in the framebuffer, so the pixels read below come from this visit alone.
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    armature->visit();
    // Skins are centred on their bones (anchor 0.5), 16 x 16.
    const std::vector<uint8_t> body = test::GLTestContext::readPixels(64, 64, 1, 1);
    // The armature's 64 plus the arm's own offset of 32 gives 96.
    const std::vector<uint8_t> arm = test::GLTestContext::readPixels(96, 64, 1, 1);
    // The body covers x 56 to 72 and the arm 88 to 104, so 80 lies in the gap and keeps the clear
    // colour.
    const std::vector<uint8_t> between = test::GLTestContext::readPixels(80, 64, 1, 1);
    // Compares red, green and blue only; the fourth byte, alpha, is left out.
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(arm.begin(), arm.begin() + 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(between.begin(), between.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(ArmatureTest, ArmaturesDrawnOneAfterAnotherKeepTheirSkinsWhenTheSharedBufferWraps) {
    // Two figures of 2100 skins pass the shared vertex buffer's first 4096 quads: the second
    // and the third run start again in fresh storage. Each figure's top skin is blue.
    constexpr int kSkins = 2100;
    test::Figure figure("crowd");
    for (int i = 0; i < kSkins; ++i) {
        const std::string name = "b" + std::to_string(i);
        // All the skins lie on the same spot, and z order i puts the last one on top. The pixel is
        // blue only if the end of the run is drawn correctly.
        figure.bone(name.c_str(), "", 0, 0, {{kDisplaySprite, i == kSkins - 1 ? "blue.png" : "red.png"}}, i);
    }
    figure.install();
    KTArmature* left = KTArmature::create("crowd");
    KTArmature* right = KTArmature::create("crowd");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    showAll(left);
    showAll(right);
    left->setPosition(KTPoint(40.0f, 40.0f));
    // 80 apart, so the 16-wide skins of the two figures do not cover each other.
    right->setPosition(KTPoint(120.0f, 40.0f));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    // Each figure: the red run, then the blue skin (another texture).
    EXPECT_EQ(drawCallsOf(left), 2u);
    // This run takes the total from 2100 to 4200 quads, past the 4096 of the first storage. The
    // count must not change, so the wrap may not split the run.
    EXPECT_EQ(drawCallsOf(right), 2u);
    // Draws the first figure again after the wrap: its skins must come out the same although the
    // other figure has used the buffer in between.
    EXPECT_EQ(drawCallsOf(left), 2u);
    for (int x : {40, 120}) {
        const std::vector<uint8_t> pixel = test::GLTestContext::readPixels(x, 40, 1, 1);
        EXPECT_EQ(std::vector<uint8_t>(pixel.begin(), pixel.begin() + 3), (std::vector<uint8_t>{0, 0, 255})) << x;
    }
}

TEST_F(ArmatureTest, ABoneMovedOnlyByItsParentDoesNotDriftAway) {
    test::Figure figure("swing");
    figure.bone("body", "", 0, 0, {});
    figure.bone("arm", "body", 30, 0, {});
    auto* raise = figure.movement("raise", 4, false);
    // The movement has 4 frames and the last pose shown is frame 3, so the keys end there. The
    // body stays at 0 throughout and the arm gains 6.
    test::Figure::track(raise, "body", {{0, 0}, {3, 0}});
    test::Figure::track(raise, "arm", {{0, 0}, {3, 6}});
    figure.install();
    KTArmature* armature = KTArmature::create("swing");
    armature->getAnimation()->play("raise");
    for (int i = 0; i < 10; ++i) armature->update(1.0f / 60.0f);
    // The drift could only show once the arm's own tween has stopped, so the movement must be over
    // before x is taken.
    ASSERT_TRUE(armature->getAnimation()->isComplete());
    const float x = armature->getBone("arm")->getArmatureTransform().tx;
    // The parent keeps moving (the owner turns it); the arm's own tween is complete.
    for (int i = 0; i < 20; ++i) {
        // Makes the arm work out its transform again from its parent. If the 6 were added to the
        // last result each time, 20 updates would take x from 36 to 156.
        armature->getBone("body")->setTransformDirty(true);
        armature->update(1.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(armature->getBone("arm")->getArmatureTransform().tx, x);
    // The set-up 30 plus the tween's 6. Comparing with the earlier x alone would miss an error
    // made during the first ten updates.
    EXPECT_FLOAT_EQ(x, 36.0f);
}

TEST_F(ArmatureTest, AnArmatureWithNothingShownKeepsItsAnchorAndSize) {
    test::Figure figure("bare");
    figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.install();
    KTArmature* armature = KTArmature::create("bare");
    EXPECT_EQ(armature->getContentSize().width, 0.0f);
    EXPECT_EQ(armature->getAnchorPoint().x, 0.0f);
    showAll(armature);
    // The single 16-wide skin is centred on the armature's origin and spans -8 to 8. That gives a
    // width of 16 and an anchor of 8 / 16 = 0.5, which keeps the origin where it was.
    armature->fitToBones();
    EXPECT_FLOAT_EQ(armature->getContentSize().width, 16.0f);
    EXPECT_FLOAT_EQ(armature->getAnchorPoint().x, 0.5f);
}

}  // namespace
