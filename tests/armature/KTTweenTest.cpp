/*
 * Pins the numeric behaviour of the armature clock, the easing curves and the tween, and the way
 * bones pass transforms and parent links along their tree. Expected values are mostly worked out
 * by hand next to the check, so a changed formula shows up as a changed number. Tween tests build
 * a track, hand it to a bone's tween with play, and then read the position. Bone tests set poses
 * or links directly and look at the result on the child.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTProcessBase.h"
#include "armature/KTTween.h"
#include "armature/KTTweenEasing.h"
#include "scene/KTDirector.h"
#include "support/KiteTestEnv.h"

using namespace kite;
using namespace kite::armature;

namespace {

// Bones are nodes: the director (whose scheduler and action manager every node takes) is made
// before the live objects are counted.
class TweenTest : public test::ObjectTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        ObjectTest::SetUp();
    }
};

// A clock whose span is long enough that nothing wraps.
class Clock : public KTProcessBase {
public:
    Clock() {
        m_frameCount = 100;
        play(1000, 0, 0, 0);
    }
};

TEST_F(TweenTest, TheClockCountsFramesOfASixtiethAndDropsStalledFrames) {
    struct Case {
        const char* what;
        float speed;
        float dt;
        float frames;
    };
    // Frames are dt times speed over the frame interval, so a sixtieth of a second at speed 2
    // gives 2. The limit of one second is exclusive: exactly 1 s still counts, while 1.5 s is
    // ignored as a whole, not cut down to 1.
    const Case cases[] = {
        {"dt above 1 s is dropped", 1.0f, 1.5f, 0.0f},
        {"dt of exactly 1 s", 1.0f, 1.0f, 1.0f / kArmatureFrameInterval},
        {"speed 2", 2.0f, 1.0f / 60.0f, 2.0f},
        {"speed 0.5", 0.5f, 1.0f / 60.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh clock because the position accumulates. The object made by new is
        // owned here and given back by release().
        Clock* clock = new Clock();
        clock->setSpeedFactor(c.speed);
        clock->update(c.dt);
        EXPECT_FLOAT_EQ(clock->getFramePosition(), c.frames) << c.what;
        clock->release();
    }
    // In single precision one second is 59.999996 frames, not 60.
    EXPECT_EQ(1.0f / kArmatureFrameInterval, 59.999996f);
}

TEST_F(TweenTest, EasingCurvesKeepTheirPinnedValues) {
    struct Case {
        int type;
        float t;
        float expected;
    };
    // Worked by hand: 0.5 - 0.54545456 is about -0.04545, its square times 7.5625 is about
    // 0.015625, and adding 0.75 gives 0.765625.
    const float bounce = 7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f;
    // Type 31 follows the sine in-out curve and type -1 returns the time unchanged. The
    // exponential curves do not meet their end points exactly: 0.999 at time 1, and 1/2048 at time
    // 0.
    const Case cases[] = {
        {TweenEasing::kEaseQuadOut, 0.5f, 0.75f},
        {TweenEasing::kEaseBounceOut, 0.5f, bounce},
        {31, 0.25f, TweenEasing::apply(TweenEasing::kEaseSineInOut, 0.25f)},
        {-1, 0.3f, 0.3f},
        {TweenEasing::kEaseExpoIn, 0.0f, 0.0f},
        {TweenEasing::kEaseExpoIn, 1.0f, 0.999f},
        {TweenEasing::kEaseExpoInOut, 0.0f, 1.0f / 2048.0f},
        {TweenEasing::kEaseLinear, 0.4f, 0.4f},
        {TweenEasing::kEaseBackOut, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TweenEasing::apply(c.type, c.t), c.expected) << "type " << c.type << " at " << c.t;
    }
    // The row for type 31 compares two results of apply with each other, so this adds an
    // independent figure: (1 - cos(45 degrees)) / 2 is about 0.1464.
    EXPECT_NEAR(TweenEasing::apply(31, 0.25f), 0.1464f, 1e-4);
    EXPECT_NEAR(bounce, 0.7656f, 1e-4);
}

TEST_F(TweenTest, TheCustomCurveNeedsEightParametersAndElasticOne) {
    // Control points (0, 0), (0.2, 1), (0.8, 1), (1, 1): only the y values shape the curve.
    const float eight[8] = {0.0f, 0.0f, 0.2f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    const float c = 0.5f;
    // The cubic Bezier terms at 0.5 for the y values 0, 1, 1, 1 are 0, 0.375, 0.375 and 0.125,
    // together 0.875.
    const float expected = c * c * (3.0f * 1.0f * 0.5f) + c * (3.0f * 1.0f * 0.25f) + 0.125f;
    EXPECT_FLOAT_EQ(TweenEasing::apply(TweenEasing::kEaseCustom, eight, 8, 0.5f), expected);
    // With fewer parameters the curve is the null case: linear.
    EXPECT_FLOAT_EQ(TweenEasing::apply(TweenEasing::kEaseCustom, eight, 3, 0.5f), 0.5f);
    const float period = 0.6f;
    // The period of 0.6 must change the curve, which shows that the parameter is used. The next
    // check passes the same pointer with a count of 0 and expects the default, so the count
    // decides, not the pointer.
    EXPECT_NE(TweenEasing::apply(TweenEasing::kEaseElasticOut, &period, 1, 0.3f),
              TweenEasing::apply(TweenEasing::kEaseElasticOut, 0.3f));
    EXPECT_FLOAT_EQ(TweenEasing::apply(TweenEasing::kEaseElasticOut, &period, 0, 0.3f),
                    TweenEasing::apply(TweenEasing::kEaseElasticOut, 0.3f));
}

// Each frame's x equals its index, so an interpolated x would read directly as a position on the
// track.
KTMovementBoneData* twoFrameTrack(int duration, int lastIndex) {
    auto* track = KTMovementBoneData::create();
    track->duration = static_cast<float>(duration);
    for (int index : {0, lastIndex}) {
        auto* frame = KTFrameData::create();
        frame->frameIndex = index;
        frame->x = static_cast<float>(index);
        track->addFrameData(frame);
    }
    return track;
}

TEST_F(TweenTest, ATwoFrameSpanPlacesHalfTheTrackAtItsPlayedTime) {
    KTBone* bone = KTBone::create("b");
    KTTween* tween = bone->getTween();
    tween->play(twoFrameTrack(10, 10), 0, 10, 1, 0);
    // frameCount 10: p 0.5 is played time 4.5 of the span 0..10.
    EXPECT_FLOAT_EQ(tween->updateSpan(0.5f), 0.45f);
}

TEST_F(TweenTest, PlayingFromAFrameOfAOneFrameTrackSitsAtItsStart) {
    KTBone* bone = KTBone::create("b");
    KTTween* tween = bone->getTween();
    auto* track = KTMovementBoneData::create();
    track->duration = 1.0f;
    track->addFrameData(KTFrameData::create());
    tween->play(track, 0, 1, 1, 0);
    tween->playFromFrame(0);
    EXPECT_EQ(tween->getProgress(), 0.0f);
    // A one-frame track has no distance between frames, and a division of 0 by 0 there would give
    // NaN, so the position is tested for it explicitly.
    EXPECT_FALSE(std::isnan(tween->getFramePosition()));
}

TEST_F(TweenTest, AChildBoneComposesWithItsParentsWorldTransform) {
    KTBone* parent = KTBone::create("parent");
    KTBone* child = KTBone::create("child");
    parent->addChildBone(child);
    // Rotated so that a = 0, b = -1, c = 1, d = 0.
    parent->getPose()->x = 100.0f;
    parent->getPose()->skewX = 1.5707964f;
    parent->getPose()->skewY = -1.5707964f;
    child->getPose()->x = 10.0f;
    // Updating the parent alone must also refresh the child, whose transform is read right after.
    parent->update(0.0f);
    const KTAffineTransform world = child->getArmatureTransform();
    // The child's offset (10, 0) goes through the parent's matrix: tx = 0 * 10 + 100 = 100 and ty
    // = -1 * 10 + 0 = -10.
    EXPECT_NEAR(world.tx, 100.0f, 1e-4);
    EXPECT_NEAR(world.ty, -10.0f, 1e-4);
    EXPECT_EQ(child->getParentBone(), parent);
}

TEST_F(TweenTest, RemovingABoneWithRecursionDetachesItsSubtree) {
    KTBone* root = KTBone::create("root");
    KTBone* arm = KTBone::create("arm");
    KTBone* hand = KTBone::create("hand");
    root->addChildBone(arm);
    arm->addChildBone(hand);
    // Passing true cuts the link between arm and hand as well as the one between root and arm.
    // Both ends of each link are checked below, the parent pointer and the child list.
    arm->removeFromParent(true);
    EXPECT_EQ(arm->getParentBone(), nullptr);
    EXPECT_EQ(hand->getParentBone(), nullptr);
    EXPECT_EQ(root->getChildBones()->count(), 0u);
    EXPECT_EQ(arm->getChildBones()->count(), 0u);
}

}  // namespace
