/*
 * Checks the plain data records behind armatures and animations, and the helper that does
 * arithmetic on their transforms. The first tests cover defaults, differences between two frames,
 * colour packing, copying between record kinds and adding to containers. The later ones turn
 * records into affine matrices and back, express a pose relative to its parent, and compose it
 * with the parent again. Angles are in radians and are held as skewX and skewY, which have
 * opposite signs for a pure rotation. Records live on the stack or come from create().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "armature/KTArmatureRecords.h"
#include "armature/KTTransformHelper.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "support/KiteTestEnv.h"

using namespace kite;
using namespace kite::armature;

namespace {

class ArmatureRecordsTest : public test::ObjectTest {};

constexpr float kTwoPi = 6.2831855f;

TEST_F(ArmatureRecordsTest, FreshRecordsHoldTheirDefaults) {
    auto* base = KTBaseData::create();
    EXPECT_EQ(base->scaleX, 1.0f);
    EXPECT_EQ(base->scaleY, 1.0f);
    EXPECT_EQ(base->x, 0.0f);
    EXPECT_FALSE(base->useColor);
    // The channels start as opaque white, but useColor is off, so a fresh record does not count as
    // carrying a colour.
    EXPECT_EQ(base->a, 255);
    EXPECT_EQ(base->r, 255);
    EXPECT_EQ(base->g, 255);
    EXPECT_EQ(base->b, 255);

    auto* texture = KTTextureData::create();
    EXPECT_EQ(texture->pivotX, 0.5f);
    EXPECT_EQ(texture->pivotY, 0.5f);

    auto* movement = KTMovementData::create();
    EXPECT_TRUE(movement->loop);
    EXPECT_EQ(movement->scale, 1.0f);
    EXPECT_EQ(movement->tweenEasing, 0);

    EXPECT_FLOAT_EQ(KTArmatureData::create()->dataVersion, 0.1f);
    // Each display class sets its own type tag when created, which lets code holding a plain
    // KTDisplayData pointer tell which class to cast to.
    EXPECT_EQ(KTDisplayData::create()->displayType, kDisplayNone);
    EXPECT_EQ(KTSpriteDisplayData::create()->displayType, kDisplaySprite);
    EXPECT_EQ(KTArmatureDisplayData::create()->displayType, kDisplayArmature);
    EXPECT_EQ(KTParticleDisplayData::create()->displayType, kDisplayParticle);

    auto* frame = KTFrameData::create();
    // These values also stand when a data file gives null for a frame's duration or tween flag, so
    // changing them changes how such files play.
    EXPECT_EQ(frame->duration, 1);
    EXPECT_TRUE(frame->isTween);
    EXPECT_EQ(frame->blendFunc.src, 1u);
    EXPECT_EQ(frame->blendFunc.dst, 0x303u);
    EXPECT_EQ(KTBoneData::create()->displayDataList->count(), 0u);
}

// One row of input and expected output for subtract. The source and target skews are each used for
// both skewX and skewY; toTurns becomes the target's tweenRotate, and limit asks for the short way
// round.
struct SubtractCase {
    const char* what;
    float fromSkew, toSkew;
    bool colorOnFrom, colorOnTo;
    float toTurns;
    bool limit;
    float skewX, skewY;  // expected
    bool useColor;
    int alpha;
};

TEST_F(ArmatureRecordsTest, SubtractGivesTheChangeBetweenTwoFrames) {
    // With limit on, a difference beyond half a turn is shifted by one full turn, and just once.
    // From 3 to -3 the change is -6, which becomes about 0.283; from 5 to -5 it is -10, which
    // becomes about -3.717 and stays there although that is still more than half a turn.
    const SubtractCase cases[] = {
        {"no colour on either frame", 0.0f, 0.5f, false, false, 0.0f, false, 0.5f, 0.5f, false, 0},
        {"colour on the target frame", 0.0f, 0.0f, false, true, 0.0f, false, 0.0f, 0.0f, true, -155},
        {"colour on the source frame", 0.0f, 0.0f, true, false, 0.0f, false, 0.0f, 0.0f, true, -155},
        {"the short way round", 3.0f, -3.0f, false, false, 0.0f, true, -6.0f + kTwoPi, -6.0f + kTwoPi, false, 0},
        {"the long way without limit", 3.0f, -3.0f, false, false, 0.0f, false, -6.0f, -6.0f, false, 0},
        {"folded only once", 5.0f, -5.0f, false, false, 0.0f, true, -10.0f + kTwoPi, -10.0f + kTwoPi, false, 0},
        {"one extra turn after folding", 3.0f, -3.0f, false, false, 1.0f, true, -6.0f + 2 * kTwoPi, -6.0f, false, 0},
    };
    for (const SubtractCase& c : cases) {
        SCOPED_TRACE(c.what);
        KTBaseData from, to, change;
        from.skewX = from.skewY = c.fromSkew;
        to.skewX = to.skewY = c.toSkew;
        // Both frames carry colour values; only useColor says whether they count.
        from.a = 255;
        to.a = 100;
        from.useColor = c.colorOnFrom;
        to.useColor = c.colorOnTo;
        // Extra turns are applied after the fold, added to skewX and taken from skewY. With one
        // turn, -6 + 2 pi becomes -6 + 4 pi for skewX and goes back to -6 for skewY.
        to.tweenRotate = c.toTurns;
        to.x = 7.0f;
        to.scaleX = 3.0f;
        // The change record gets a value of its own first, to show that subtract leaves zOrder
        // alone.
        change.zOrder = 4;
        change.subtract(&from, &to, c.limit);
        EXPECT_NEAR(change.skewX, c.skewX, 1e-4f);
        EXPECT_NEAR(change.skewY, c.skewY, 1e-4f);
        EXPECT_EQ(change.useColor, c.useColor);
        // With colour on either frame the change is 100 - 255 = -155. With colour on neither, the
        // channel is set to 0 instead of keeping the 255 of a fresh record.
        EXPECT_EQ(change.a, c.alpha);
        EXPECT_EQ(change.r, 0);
        EXPECT_EQ(change.x, 7.0f);
        // Scale is a plain difference, 3 - 1 = 2, not a ratio, so adding the change back to the
        // source gives the target.
        EXPECT_EQ(change.scaleX, 2.0f);
        EXPECT_EQ(change.zOrder, 4);
    }
    // About 0.283: the turn from 3.0 to -3.0 radians the short way.
    KTBaseData from, to, change;
    from.skewX = 3.0f;
    to.skewX = -3.0f;
    change.subtract(&from, &to, true);
    EXPECT_NEAR(change.skewX, 0.283f, 1e-3f);
}

TEST_F(ArmatureRecordsTest, ColourDifferencesOfExtremeChannelsDoNotOverflow) {
    KTBaseData from, to, change;
    from.useColor = true;
    from.a = -2147483647 - 1;
    to.a = 2147483647;
    change.subtract(&from, &to, false);
    // The true difference is 4294967295, which does not fit an int, so the result stops at the
    // largest int instead of wrapping round to -1.
    EXPECT_EQ(change.a, 2147483647);
}

TEST_F(ArmatureRecordsTest, ColourBytesAreTheLowEightBits) {
    KTBaseData data;
    data.setColor(ccc4(1, 2, 3, 4));
    EXPECT_EQ(data.r, 1);
    EXPECT_EQ(data.a, 4);
    // Setting the channels does not switch colour on; useColor has to be set separately.
    EXPECT_FALSE(data.useColor);
    // Channels are ints and may lie outside a byte. 256 is 0x100, whose low byte is 0, and 511 is
    // 0x1ff, whose low byte is 255; clamping would have given 255 for both.
    data.r = 256;
    data.g = 511;
    const KTColor4B color = data.getColor();
    EXPECT_EQ(color.r, 0);
    EXPECT_EQ(color.g, 255);
    EXPECT_EQ(color.b, 3);
}

TEST_F(ArmatureRecordsTest, CopyingAFrameKeepsItsIndexAndTexts) {
    KTFrameData source;
    source.x = 3.0f;
    source.duration = 9;
    source.displayIndex = -1;
    source.tweenEasing = 5;
    source.isTween = false;
    source.blendFunc = KTBlendFunc{0x302, 1};
    source.easingParams = {0.1f, 0.2f, 0.3f};
    // The count, not the length of the vector, decides how much is copied: three values are stored
    // but two reach the target.
    source.easingParamCount = 2;
    source.frameIndex = 40;
    source.eventName = "hit";

    KTFrameData target;
    target.frameIndex = 12;
    target.eventName = "own";
    target.copy(&source);
    EXPECT_EQ(target.x, 3.0f);
    EXPECT_EQ(target.duration, 9);
    EXPECT_EQ(target.displayIndex, -1);
    EXPECT_EQ(target.tweenEasing, 5);
    EXPECT_FALSE(target.isTween);
    EXPECT_EQ(target.blendFunc.src, 0x302u);
    EXPECT_EQ(target.easingParamCount, 2);
    EXPECT_EQ(target.easingParams, (std::vector<float>{0.1f, 0.2f}));
    // The place on the timeline and the event text belong to the target frame, so copying the pose
    // and tween settings of another frame must not move it or change what it fires.
    EXPECT_EQ(target.frameIndex, 12);
    EXPECT_EQ(target.eventName, "own");

    // A count beyond what the source holds still gives exactly that many values.
    source.easingParamCount = 4;
    // The source stores three values but claims four, so the missing fourth is filled with 0 and
    // code that loops up to the count stays inside the vector.
    target.copy(&source);
    EXPECT_EQ(target.easingParams.size(), 4u);
    EXPECT_EQ(target.easingParams[3], 0.0f);

    // From a plain transform only the transform is copied.
    KTBaseData plain;
    plain.y = 6.0f;
    target.copy(&plain);
    EXPECT_EQ(target.y, 6.0f);
    EXPECT_EQ(target.duration, 9);
}

TEST_F(ArmatureRecordsTest, SpriteDisplayCopiesItsSkin) {
    KTSpriteDisplayData source;
    source.displayName = "arm.png";
    source.skinData->x = 5.0f;
    KTSpriteDisplayData target;
    target.copy(&source);
    EXPECT_EQ(target.displayName, "arm.png");
    EXPECT_EQ(target.skinData->x, 5.0f);
    KTArmatureDisplayData nested;
    nested.displayName = "shield";
    // The type tag is copied along with the name even from another kind of display. The skin is
    // left as it was, so the 5 from the first copy is still there.
    target.copy(&nested);
    EXPECT_EQ(target.displayType, kDisplayArmature);
    EXPECT_EQ(target.skinData->x, 5.0f);
}

TEST_F(ArmatureRecordsTest, ContainersKeepWhatIsAdded) {
    auto* animation = KTAnimationData::create();
    auto* first = KTMovementData::create();
    first->name = "walk";
    auto* second = KTMovementData::create();
    second->name = "walk";
    animation->addMovement(first);
    animation->addMovement(second);
    // Movements are looked up by name and the later one replaces the earlier, but movementNames
    // records every add. The list can therefore be longer than the count and hold the same name
    // twice.
    EXPECT_EQ(animation->getMovementCount(), 1);
    EXPECT_EQ(animation->getMovement("walk"), second);
    EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"walk", "walk"}));

    auto* armature = KTArmatureData::create();
    auto* bone = KTBoneData::create();
    bone->name = "arm";
    auto* replacement = KTBoneData::create();
    replacement->name = "arm";
    armature->addBoneData(bone);
    armature->addBoneData(replacement);
    EXPECT_EQ(armature->getBoneData("arm"), replacement);
    EXPECT_EQ(armature->boneDatas->count(), 1u);
    EXPECT_EQ(armature->getBoneData("leg"), nullptr);

    auto* track = KTMovementBoneData::create();
    track->addFrameData(KTFrameData::create());
    EXPECT_NE(track->getFrameData(0), nullptr);
    // An index past the end or below zero gives null, so callers can probe for a frame without
    // checking the count first.
    EXPECT_EQ(track->getFrameData(1), nullptr);
    EXPECT_EQ(track->getFrameData(-1), nullptr);

    auto* contour = KTContourData::create();
    contour->addVertex(KTPoint{1.0f, 2.0f});
    ASSERT_EQ(contour->vertexList->count(), 1u);
    auto* vertex = static_cast<KTContourVertex2*>(contour->vertexList->objectAtIndex(0));
    EXPECT_EQ(vertex->x, 1.0f);
    EXPECT_EQ(vertex->y, 2.0f);
    // A count of one means the list is the vertex's sole holder. A reference left over from
    // addVertex would keep the vertex alive after the contour is gone.
    EXPECT_EQ(vertex->retainCount(), 1u);
}

TEST_F(ArmatureRecordsTest, RecordsAndMatricesConvertBothWays) {
    struct Case {
        const char* what;
        float x, y, skewX, skewY, scaleX, scaleY;
    };
    // The scales are positive and the angles well within half a turn because a matrix cannot tell
    // a negative scale from a half turn. Other inputs could come back as a different record for
    // the same matrix.
    const Case cases[] = {
        {"a rotation", 10.0f, 20.0f, 0.5f, -0.5f, 1.0f, 1.0f},
        {"a sheared and scaled pose", -3.0f, 4.0f, 0.3f, 0.1f, 2.0f, 0.5f},
        {"no turn", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTBaseData record;
        record.x = c.x;
        record.y = c.y;
        record.skewX = c.skewX;
        record.skewY = c.skewY;
        record.scaleX = c.scaleX;
        record.scaleY = c.scaleY;
        const KTAffineTransform m = TransformHelper::recordToMatrix(&record);
        // The x axis (a, b) comes from scaleX and skewY, and the y axis (c, d) from scaleY and
        // skewX. The crossing is easy to get wrong, and the sheared case, with different skews and
        // scales, would show a swap.
        EXPECT_NEAR(m.a, c.scaleX * std::cos(c.skewY), 1e-6f);
        EXPECT_NEAR(m.b, c.scaleX * std::sin(c.skewY), 1e-6f);
        EXPECT_NEAR(m.c, c.scaleY * std::sin(c.skewX), 1e-6f);
        EXPECT_NEAR(m.d, c.scaleY * std::cos(c.skewX), 1e-6f);
        EXPECT_EQ(m.tx, c.x);
        EXPECT_EQ(m.ty, c.y);

        KTBaseData back;
        TransformHelper::matrixToRecord(m, &back);
        EXPECT_NEAR(back.x, c.x, 1e-6f);
        EXPECT_NEAR(back.y, c.y, 1e-6f);
        EXPECT_NEAR(back.skewX, c.skewX, 1e-5f);
        EXPECT_NEAR(back.skewY, c.skewY, 1e-5f);
        EXPECT_NEAR(back.scaleX, c.scaleX, 1e-5f);
        EXPECT_NEAR(back.scaleY, c.scaleY, 1e-5f);
    }
    KTBaseData rotation;
    rotation.skewX = 0.5f;
    rotation.skewY = -0.5f;
    const KTAffineTransform m = TransformHelper::recordToMatrix(&rotation);
    // A positive skewX with the opposite skewY sends the x axis towards negative y, so the turn is
    // clockwise where y points up.
    EXPECT_NEAR(m.b, -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(m.c, std::sin(0.5f), 1e-6f);
}

TEST_F(ArmatureRecordsTest, RelativeToParent) {
    // A pose relative to itself is the identity.
    KTBaseData node;
    node.x = 30.0f;
    node.y = -12.0f;
    node.skewX = 0.7f;
    node.skewY = -0.2f;
    node.scaleX = 1.5f;
    node.scaleY = 0.8f;
    KTBaseData parent;
    // The helper overwrites its first argument, so the parent has to be a separate copy of the
    // pose.
    parent.copy(&node);
    TransformHelper::relativeToParent(&node, &parent);
    EXPECT_NEAR(node.x, 0.0f, 1e-4f);
    EXPECT_NEAR(node.y, 0.0f, 1e-4f);
    EXPECT_NEAR(node.skewX, 0.0f, 1e-5f);
    EXPECT_NEAR(node.skewY, 0.0f, 1e-5f);
    EXPECT_NEAR(node.scaleX, 1.0f, 1e-5f);
    EXPECT_NEAR(node.scaleY, 1.0f, 1e-5f);

    // Under a parent at (100, 0) turned a quarter (skewX = -skewY = pi/2), the point
    // (100, -10) is (10, 0) in the parent's frame.
    KTBaseData child;
    child.x = 100.0f;
    child.y = -10.0f;
    KTBaseData turned;
    turned.x = 100.0f;
    turned.skewX = 1.5707964f;
    turned.skewY = -1.5707964f;
    // The offset from the parent is (0, -10). The parent's matrix maps (x, y) to (y, -x), so its
    // inverse maps (x, y) to (-y, x) and gives (10, 0).
    TransformHelper::relativeToParent(&child, &turned);
    EXPECT_NEAR(child.x, 10.0f, 1e-4f);
    EXPECT_NEAR(child.y, 0.0f, 1e-4f);

    // A parent scaled to nothing has no inverse; the result stays finite.
    KTBaseData flat;
    flat.scaleX = 0.0f;
    KTBaseData other;
    other.x = 3.0f;
    // A zero scaleX makes a and b zero, and so the determinant. Dividing by it would put
    // infinities or NaN into the pose, and these would spread to whatever is computed from it.
    TransformHelper::relativeToParent(&other, &flat);
    EXPECT_TRUE(std::isfinite(other.x));
    EXPECT_TRUE(std::isfinite(other.skewX));
}

TEST_F(ArmatureRecordsTest, AddSubtractAndComposeRecords) {
    KTBaseData target, source;
    target.x = 1.0f;
    source.x = 2.0f;
    source.skewY = 0.5f;
    source.scaleX = 0.5f;
    // Scales are summed like the other fields, 1 + 0.5 = 1.5, so the source acts as a change such
    // as KTBaseData::subtract produces, not as a pose. subtractRecord undoes the step exactly.
    TransformHelper::addRecord(&target, &source);
    EXPECT_EQ(target.x, 3.0f);
    EXPECT_EQ(target.skewY, 0.5f);
    EXPECT_EQ(target.scaleX, 1.5f);
    TransformHelper::subtractRecord(&target, &source);
    EXPECT_EQ(target.x, 1.0f);
    EXPECT_EQ(target.skewY, 0.0f);
    EXPECT_EQ(target.scaleX, 1.0f);

    // A child at (10, 0) under a parent at world (100, 0) whose matrix is a = 0, b = -1,
    // c = 1, d = 0 ends at (100, -10).
    KTBaseData parent;
    parent.x = 100.0f;
    parent.skewX = 1.5707964f;
    parent.skewY = -1.5707964f;
    parent.scaleX = 2.0f;
    // The matrix leaves out the parent's scaleX of 2 on purpose: position must come from the
    // matrix alone. If the record's scale were applied as well, y would be -20 instead of -10.
    const KTAffineTransform parentMatrix = affineTransformMake(0.0f, -1.0f, 1.0f, 0.0f, 100.0f, 0.0f);
    KTBaseData child;
    child.x = 10.0f;
    child.skewX = 0.25f;
    child.scaleX = 1.5f;
    TransformHelper::composeWithParent(&child, &parent, parentMatrix);
    EXPECT_NEAR(child.x, 100.0f, 1e-5f);
    EXPECT_NEAR(child.y, -10.0f, 1e-5f);
    // Skews add up, 0.25 + pi / 2 here, while scales multiply, 1.5 * 2 = 3 below. This differs
    // from addRecord, which sums the scales.
    EXPECT_NEAR(child.skewX, 0.25f + 1.5707964f, 1e-6f);
    EXPECT_NEAR(child.skewY, -1.5707964f, 1e-6f);
    EXPECT_EQ(child.scaleX, 3.0f);
    EXPECT_EQ(child.scaleY, 1.0f);
}

}  // namespace
