/*
 * Exercises a bone's display list: how sprites and nested armatures are built for it, switched,
 * drawn, hit-tested and given collision contours. Tests describe a figure, call install, and then
 * create the armature by name, so the figure data has to be registered first. From there
 * changeDisplay picks what the bone shows, update carries the bone's transform to the skin and its
 * collision vertices, and results are read from the display manager, the shown node or the texture
 * atlas. Nothing is shown by a bone without a movement until changeDisplay is called, which
 * several tests check first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTBone.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTSkin.h"
#include "armature/runtime/FigureSupport.h"
#include "base/KTArray.h"
#include "renderer/KTTextureAtlas.h"

using namespace kite;
using namespace kite::armature;

namespace {

constexpr KTColor4B kDisplayRed{255, 0, 0, 255};
constexpr KTColor4B kDisplayGreen{0, 255, 0, 255};

class DisplayTest : public test::FigureTest {
protected:
    void SetUp() override {
        FigureTest::SetUp();
        // One 16-unit cell per colour, matched to the names in order. The two arm frames share a
        // colour, so tests tell them apart by frame name or anchor, not by pixels.
        test::addCellFrames(test::makeCellTexture({kDisplayRed, kDisplayGreen, kDisplayGreen}, 16), 16,
                            {"red.png", "hero/arm.png", "arm.png"});
    }

    // Registers a texture record under a name without a file extension, which is how sprite
    // displays such as "arm.png" find it. Each inner list of contours is one polygon and later
    // becomes one collision body, with corners in the order given.
    static void addTexture(const char* name, float pivotX, float pivotY,
                           std::initializer_list<std::initializer_list<KTPoint>> contours = {}) {
        auto* texture = KTTextureData::create();
        texture->name = name;
        texture->width = 16.0f;
        texture->height = 16.0f;
        texture->pivotX = pivotX;
        texture->pivotY = pivotY;
        for (const auto& corners : contours) {
            auto* contour = KTContourData::create();
            for (const KTPoint& corner : corners) contour->addVertex(corner);
            texture->addContourData(contour);
        }
        KTArmatureDataManager::getInstance()->addTextureData(name, texture, test::kFigureFile);
    }

    // The cast is unchecked and the index must be below the contour's corner count. Tests call
    // this again after each update instead of keeping the vertex pointer.
    static KTContourVertex2* vertex(ColliderBody* body, unsigned i) {
        return static_cast<KTContourVertex2*>(body->getWorldVertices()->objectAtIndex(i));
    }
};

// The folder is part of the name and the extension is not: "hero/arm.png" must take the 0.25 pivot
// of its own record and not the 0.1 of "arm". Both "arm" and "arm.jpg" must end up on the frame
// "arm.png".
TEST_F(DisplayTest, SpriteDisplaysFindTheirFrameAndTextureRecordByName) {
    addTexture("hero/arm", 0.25f, 0.75f);
    addTexture("arm", 0.1f, 0.9f);
    test::Figure figure("hero");
    figure.bone("a", "", 0, 0, {{kDisplaySprite, "hero/arm.png"}});
    figure.bone("b", "", 0, 0, {{kDisplaySprite, "arm"}});
    figure.bone("c", "", 0, 0, {{kDisplaySprite, "arm.jpg"}, {kDisplaySprite, "missing.png"}});
    figure.install();
    KTArmature* armature = KTArmature::create("hero");
    ASSERT_NE(armature, nullptr);
    struct Case {
        const char* bone;
        const char* frame;
        float anchorX;
    };
    for (const Case& c : {Case{"a", "hero/arm.png", 0.25f}, Case{"b", "arm.png", 0.1f}, Case{"c", "arm.png", 0.1f}}) {
        // Displays are built with the armature, so the skin can be inspected here although no
        // changeDisplay call has been made.
        auto* skin = dynamic_cast<KTSkin*>(armature->getBone(c.bone)->getDisplayManager()->getDisplayAt(0)->getDisplay());
        ASSERT_NE(skin, nullptr) << c.bone;
        EXPECT_EQ(skin->getDisplayName(), c.frame) << c.bone;
        EXPECT_FLOAT_EQ(skin->getAnchorPoint().x, c.anchorX) << c.bone;
    }
    // A frame missing from the cache gives no node: showing it hides the bone.
    KTBone* c = armature->getBone("c");
    EXPECT_EQ(c->getDisplayManager()->getDisplayAt(1)->getDisplay(), nullptr);
    c->changeDisplay(0, false);
    EXPECT_NE(c->getDisplayNode(), nullptr);
    c->changeDisplay(1, false);
    EXPECT_EQ(c->getDisplayNode(), nullptr);
}

TEST_F(DisplayTest, ChangingTheDisplayIndexHidesForcesAndIgnoresWhatIsOutside) {
    test::Figure figure("swap");
    figure.bone("hand", "", 0, 0, {{kDisplaySprite, "red.png"}, {kDisplaySprite, "arm.png"}});
    auto* move = figure.movement("move", 10, true);
    // The last number of each key is the display index: display 1 at frame 0, display 0 at frame 5
    // and display 1 again at frame 10.
    test::Figure::track(move, "hand", {{0, 0, 0, 1}, {5, 0, 0, 0}, {10, 0, 0, 1}});
    figure.install();
    KTArmature* armature = KTArmature::create("swap");
    KTBone* hand = armature->getBone("hand");
    KTDisplayManager* displays = hand->getDisplayManager();
    EXPECT_EQ(displays->getCurrentDisplayIndex(), 1);  // the first frame of the first movement

    hand->changeDisplay(-1, false);
    EXPECT_EQ(hand->getDisplayNode(), nullptr);
    hand->changeDisplay(-1, false);  // nothing the second time
    EXPECT_EQ(displays->getCurrentDisplayIndex(), -1);
    // The list has two displays, so 0 and 1 are valid, -1 hides the bone and 2 is the first index
    // outside. An ignored call must not set the forced flag either, which is why the next one
    // passes true.
    hand->changeDisplay(2, false);  // past the list: ignored
    hand->changeDisplay(99, true);
    EXPECT_EQ(displays->getCurrentDisplayIndex(), -1);
    EXPECT_FALSE(displays->isForced());

    hand->changeDisplay(0, true);
    armature->getAnimation()->play("move");
    for (int i = 0; i < 8; ++i) armature->update(1.0f / 60.0f);
    EXPECT_EQ(displays->getCurrentDisplayIndex(), 0);  // key frames leave a forced display alone
    // Choosing the same display without force lifts the hold. Eight updates plus four go past the
    // movement's ten frames, so the key at frame 0 comes round again and may now switch the bone
    // to display 1.
    hand->changeDisplay(0, false);
    for (int i = 0; i < 4; ++i) armature->update(1.0f / 60.0f);  // into the next pass's first key frame
    EXPECT_EQ(displays->getCurrentDisplayIndex(), 1);
}

TEST_F(DisplayTest, SkinsTakeTheirTransformColourAndQuadFromTheirBone) {
    test::Figure figure("skinned");
    KTBoneData* body = figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    // The skew is written into the display data before the armature is created, because the skin
    // takes its transform from that data.
    auto* skinData = static_cast<KTSpriteDisplayData*>(body->getDisplayData(0))->skinData;
    skinData->skewX = 0.5f;
    skinData->skewY = -0.5f;
    figure.install();
    KTArmature* armature = KTArmature::create("skinned");
    KTBone* bone = armature->getBone("body");
    bone->changeDisplay(0, false);
    auto* skin = static_cast<KTSkin*>(bone->getDisplayNode());
    // Skew is in radians and node rotation in degrees: 0.5 × 57.2958 = 28.648. The y skew changes
    // sign on the way, so -0.5 also reads as +28.65.
    EXPECT_NEAR(skin->getRotationX(), 28.65f, 0.01f);
    EXPECT_NEAR(skin->getRotationY(), 28.65f, 0.01f);

    bone->setColor(KTColor3B{128, 255, 255});
    EXPECT_EQ(skin->getColor().r, 128);
    // The colour has to reach the quad's vertices as well as the node's property, since the
    // vertices are what gets drawn.
    EXPECT_EQ(skin->getQuad().bl.colors.r, 128);
    armature->setColor(KTColor3B{255, 255, 64});  // the cascade replaces the bone's own colour
    EXPECT_EQ(skin->getColor().r, 255);
    EXPECT_EQ(skin->getColor().b, 64);

    KTTextureAtlas* atlas = skin->getTextureAtlas();
    ASSERT_NE(atlas, nullptr);
    // Emptied so that the count below covers just the quad appended by updateTransform.
    atlas->removeAllQuads();
    skin->setVisible(false);
    skin->updateTransform();
    ASSERT_EQ(atlas->getTotalQuads(), 1u);  // still appended
    const KTQuad3FColor4BTex2F& quad = atlas->getQuads()[0];
    // A hidden skin keeps its place in the atlas but has all four corners at the origin, so the
    // quad covers no area and draws nothing.
    for (const KTVertex3F& v : {quad.bl.vertices, quad.br.vertices, quad.tl.vertices, quad.tr.vertices}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
    }
    // The quad an armature draws is the one updateTransform makes, vertex z and visibility included.
    skin->setVertexZ(3.0f);
    for (bool visible : {true, false}) {
        skin->setVisible(visible);
        skin->updateTransform();
        // Zero-filled, then compared byte by byte with the appended quad, so positions, colours
        // and texture coordinates must match exactly, with no float tolerance. The atlas is not
        // emptied between passes, hence the look at its last quad.
        KTQuad3FColor4BTex2F drawn{};
        skin->writeQuad(&drawn);
        const KTQuad3FColor4BTex2F& appended = atlas->getQuads()[atlas->getTotalQuads() - 1];
        EXPECT_EQ(std::memcmp(&drawn, &appended, sizeof drawn), 0) << "visible " << visible;
        // Hiding also drops the vertex z: 3 while visible, 0 when collapsed.
        EXPECT_EQ(drawn.tr.vertices.z, visible ? 3.0f : 0.0f);
    }
    atlas->removeAllQuads();
}

TEST_F(DisplayTest, NestedArmaturesComeAndGoWithTheirDisplay) {
    test::Figure shield("shield");
    shield.bone("plate", "", 0, 0, {{kDisplaySprite, "red.png"}});
    shield.install();
    test::Figure knight("knight");
    // The third display names the armature being built. Following it would build a knight inside
    // each knight without end.
    knight.bone("arm", "", 0, 0, {{kDisplayArmature, "shield"}, {kDisplaySprite, "arm.png"}, {kDisplayArmature, "knight"}});
    knight.install();
    KTArmature* armature = KTArmature::create("knight");
    KTBone* arm = armature->getBone("arm");
    // A display naming its own armature is not built.
    EXPECT_EQ(arm->getDisplayManager()->getDisplayAt(2)->getDisplay(), nullptr);
    arm->changeDisplay(0, false);
    KTArmature* nested = arm->getChildArmature();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getParentBone(), arm);
    // The nested skins write into the outer armature's atlas: one draw for both figures.
    arm->getChildArmature()->getBone("plate")->changeDisplay(0, false);
    // A step of zero time refreshes transforms without advancing any animation, so the newly shown
    // plate is in place before the visit.
    armature->update(0.0f);
    // The counter keeps running across draws, so the difference is checked and not its value.
    const unsigned long before = drawCallCount;
    armature->visit();
    EXPECT_EQ(drawCallCount - before, 1u);
    arm->changeDisplay(1, false);
    EXPECT_EQ(arm->getChildArmature(), nullptr);
    // The nested armature is read after it stopped being the child, so switching away must detach
    // it without destroying it.
    EXPECT_EQ(nested->getParentBone(), nullptr);
}

TEST_F(DisplayTest, CollisionBodiesFollowTheSkinInTheArmaturesParentSpace) {
    // A triangle and a four-cornered contour; the differing corner counts show below that bodies
    // keep the order of the contours.
    addTexture("red", 0.5f, 0.5f, {{{10, 0}, {20, 0}, {20, 10}}, {{0, 0}, {1, 1}, {2, 0}, {1, -1}}});
    test::Figure figure("target");
    figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.install();
    KTArmature* armature = KTArmature::create("target");
    KTBone* body = armature->getBone("body");
    EXPECT_EQ(body->getCollisionBodies(), nullptr);  // nothing shown
    body->changeDisplay(0, false);
    KTArray* bodies = body->getCollisionBodies();
    ASSERT_NE(bodies, nullptr);
    ASSERT_EQ(bodies->count(), 2u);
    auto* first = static_cast<ColliderBody*>(bodies->objectAtIndex(0));
    auto* second = static_cast<ColliderBody*>(bodies->objectAtIndex(1));
    EXPECT_EQ(first->getWorldVertices()->count(), 3u);
    EXPECT_EQ(second->getWorldVertices()->count(), 4u);
    // The vertices exist as soon as the display is shown but stay at zero until an update moves
    // them.
    EXPECT_EQ(vertex(first, 0)->x, 0.0f);
    EXPECT_EQ(vertex(first, 0)->y, 0.0f);

    armature->setPosition(KTPoint(100.0f, 50.0f));
    // The result is dropped: the call is there to refresh the armature's transform after
    // setPosition, ahead of the update that uses it.
    armature->getNodeToParentTransform();
    armature->update(0.0f);
    // The corner (10, 0) plus the armature position (100, 50) gives (110, 50). The bone sits at
    // the origin and adds nothing.
    EXPECT_FLOAT_EQ(vertex(first, 0)->x, 110.0f);
    EXPECT_FLOAT_EQ(vertex(first, 0)->y, 50.0f);

    // An inactive detector keeps its last vertices.
    body->changeDisplay(-1, false);
    armature->setPosition(KTPoint(0.0f, 0.0f));
    armature->getNodeToParentTransform();
    armature->update(0.0f);
    // Had the detector still followed the bone, the armature's return to the origin would have put
    // this corner at 10.
    EXPECT_FLOAT_EQ(vertex(first, 0)->x, 110.0f);
}

TEST_F(DisplayTest, ADetectorSetOnTheShownDisplayIsTheOneTheBoneMoves) {
    addTexture("red", 0.5f, 0.5f, {{{10, 0}, {20, 0}, {20, 10}}});
    test::Figure figure("late");
    figure.bone("body", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.install();
    KTArmature* armature = KTArmature::create("late");
    KTBone* body = armature->getBone("body");
    body->changeDisplay(0, false);
    KTDecorativeDisplay* shown = body->getDisplayManager()->getDisplayAt(0);
    KTColliderDetector* detector = shown->getColliderDetector();
    ASSERT_NE(detector, nullptr);
    // Taking the detector off the display may drop the display's reference, and both the detector
    // and its first body are used afterwards.
    detector->retain();
    auto* first = static_cast<ColliderBody*>(detector->getBodies()->objectAtIndex(0));

    // Taken off the shown display: the bone no longer moves it.
    shown->setColliderDetector(nullptr);
    armature->setPosition(KTPoint(100.0f, 50.0f));
    armature->getNodeToParentTransform();
    armature->update(0.0f);
    // Still the starting zero; a detector that was moved would read 110 here.
    EXPECT_EQ(vertex(first, 0)->x, 0.0f);

    // Put back: the next move reaches it.
    shown->setColliderDetector(detector);
    armature->setPosition(KTPoint(200.0f, 50.0f));
    armature->getNodeToParentTransform();
    armature->update(0.0f);
    // 200 + 10, from the latest position alone; the move missed while detached leaves no trace.
    EXPECT_FLOAT_EQ(vertex(first, 0)->x, 210.0f);
    EXPECT_FLOAT_EQ(vertex(first, 0)->y, 50.0f);
    // Balances the retain above and has to follow the last read of the body, which belongs to the
    // detector.
    detector->release();
}

TEST_F(DisplayTest, APointOnTheSkinIsOnTheDisplay) {
    test::Figure figure("button");
    figure.bone("face", "", 0, 0, {{kDisplaySprite, "red.png"}});
    figure.install();
    KTArmature* armature = KTArmature::create("button");
    KTBone* face = armature->getBone("face");
    EXPECT_FALSE(face->getDisplayManager()->containsPoint(0.0f, 0.0f));  // nothing shown
    face->changeDisplay(0, false);
    armature->update(0.0f);
    // A 16-unit skin centred on the bone spans -8 to 8 on both axes, so (3, -3) is inside and (30,
    // 0) is outside.
    EXPECT_TRUE(face->getDisplayManager()->containsPoint(3.0f, -3.0f));  // skin centred on the bone
    EXPECT_FALSE(face->getDisplayManager()->containsPoint(30.0f, 0.0f));
}

}  // namespace
