/*
 * Plays movements on a small figure in fixed steps of 1/60 second and compares a text log of the
 * reported events, and the bones' poses, with expected values. SetUp registers the figure, creates
 * the armature from it and connects an EventLog to both callbacks. run() advances the log's
 * counter and the armature together, so the number after "@" in a movement event is the count of
 * updates so far. A test that starts a new log clears both the text and the counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTBone.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTTween.h"
#include "armature/runtime/FigureSupport.h"
#include "base/KTArray.h"
#include "base/KTString.h"

using namespace kite;
using namespace kite::armature;

namespace {

// Writes every event as one word: "start:walk@3" is a start event of walk after 3 updates.
class EventLog : public KTObject {
public:
    // The type indexes kinds directly, so the words must stay in the order of the event values.
    // When replay is set, a start event calls play() from inside the callback, while the animation
    // is still reporting.
    void onMovement(KTArmature* /*armature*/, int type, const char* name) {
        static const char* kinds[] = {"start", "complete", "loop"};
        text += std::string(kinds[type]) + ":" + name + "@" + std::to_string(frame) + " ";
        if (type == kMovementStart && !replay.empty() && replays-- > 0) animation->play(replay);
    }
    // Writes the two frame numbers it is given, not the update counter: "body.hand_up@5/5" for the
    // event on wave's key frame 5.
    void onFrame(KTBone* bone, const char* name, int origin, int current) {
        text += bone->getName() + "." + name + "@" + std::to_string(origin) + "/" + std::to_string(current) + " ";
    }

    std::string text;
    // Updates since the log was last reset. Events reported from inside play() carry the count
    // already reached, which is 0 right after a reset.
    int frame = 0;
    KTArmatureAnimation* animation = nullptr;
    std::string replay;  // a movement to play from every start event
    // How many more start events may replay; it bounds the replaying even if starts were reported
    // at once.
    int replays = 0;
};

class ArmatureAnimationTest : public test::FigureTest {
protected:
    // A figure "dancer" of two bones: body (key frames in every movement) and cape (only in
    // walk). Movements: walk (loops, 24 frames), wave (once, 10 frames, an event at 5), a and b
    // (once, 4 and 6 frames), slow (loops, scale 0.5).
    void SetUp() override {
        FigureTest::SetUp();
        test::Figure figure("dancer");
        figure.bone("body", "", 0, 0, {});
        figure.bone("cape", "body", 0, 0, {});
        auto* walk = figure.movement("walk", 24, true);
        test::Figure::track(walk, "body", {{0, 0}, {12, 10}, {24, 0}});
        test::Figure::track(walk, "cape", {{0, 0}, {24, 5}});
        auto* wave = figure.movement("wave", 10, false);
        // The zeros are there to reach the last field: frame 5, x 4, y 0, display 0, easing 0,
        // event "hand_up".
        test::Figure::track(wave, "body", {{0, 0}, {5, 4, 0, 0, 0, "hand_up"}, {10, 0}});
        test::Figure::track(figure.movement("a", 4, false), "body", {{0, 0}, {4, 1}});
        // The last pose shown is that of frame duration - 1.
        test::Figure::track(figure.movement("b", 6, false), "body", {{0, 0}, {5, 1}});
        auto* slow = figure.movement("slow", 8, true);
        slow->scale = 0.5f;
        test::Figure::track(slow, "body", {{0, 0}, {8, 1}});
        // Must come before create(), which finds the figure by its registered name.
        figure.install();

        m_armature = KTArmature::create("dancer");
        ASSERT_NE(m_armature, nullptr);
        m_armature->retain();
        m_log = new EventLog();
        m_log->animation = m_armature->getAnimation();
        m_armature->getAnimation()->setMovementEventCallback(
            m_log, static_cast<MovementEventCallback>(&EventLog::onMovement));
        m_armature->getAnimation()->setFrameEventCallback(m_log, static_cast<FrameEventCallback>(&EventLog::onFrame));
    }
    void TearDown() override {
        // Both pointers are still null if SetUp stopped at its assertion. The armature and the log
        // must be released before the base TearDown, which ends in the leak check.
        if (m_armature) m_armature->release();
        if (m_log) m_log->release();
        FigureTest::TearDown();
    }

    // At speed 1 an update moves a movement on by one frame. The counter goes up first, so an
    // event of the first update is marked @1.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            ++m_log->frame;
            m_armature->update(1.0f / 60.0f);
        }
    }
    KTArmatureAnimation* animation() { return m_armature->getAnimation(); }
    KTBone* bone(const char* name) { return m_armature->getBone(name); }

    KTArmature* m_armature = nullptr;
    EventLog* m_log = nullptr;
};

TEST_F(ArmatureAnimationTest, MovementsReportTheirEventsInOrder) {
    struct Case {
        const char* what;
        const char* movement;
        int durationTo;
        int frames;
        const char* events;
    };
    // A blend delays the start event until it ends: with 5 blend frames walk starts at 5 and loops
    // at 5 + 24 = 29. With -1 these movements have no blend, and the start comes from inside
    // play(), at 0.
    const Case cases[] = {
        {"a loop of 24 frames passes every 24 updates", "walk", -1, 50, "start:walk@0 loop:walk@24 loop:walk@48 "},
        {"a blend of 5 frames, then the loop", "walk", 5, 30, "start:walk@5 loop:walk@29 "},
        {"once: one complete, then nothing", "wave", -1, 30,
         "start:wave@0 body.hand_up@5/5 complete:wave@10 "},
    };
    // The cases run on one armature, so each play() also has to replace whatever the case before
    // left.
    for (const Case& c : cases) {
        m_log->text.clear();
        m_log->frame = 0;
        animation()->play(c.movement, c.durationTo);
        run(c.frames);
        EXPECT_EQ(m_log->text, c.events) << c.what;
    }
}

TEST_F(ArmatureAnimationTest, TheBlendEasesOutOfThePreviousPose) {
    animation()->play("walk");
    run(12);
    const float from = bone("body")->getPose()->x;
    // Without a clear distance from wave's first x of 0, the last check would pass with no blend
    // at all.
    EXPECT_GT(from, 9.0f);
    animation()->play("wave", 10);
    KTTween* tween = bone("body")->getTween();
    run(3);
    // Three of ten blend frames give p = 0.3, eased to sin(0.3 * pi / 2), about 0.454. From an x
    // of 10 the pose has then come down to about 5.46.
    const float p = 3.0f / 10.0f;
    EXPECT_NEAR(tween->getProgress(), std::sin(p * 3.14159265f / 2.0f), 1e-5);
    // From where walk left it towards wave's first frame, x 0.
    EXPECT_NEAR(bone("body")->getPose()->x, from - from * std::sin(p * 3.14159265f / 2.0f), 1e-3);
}

TEST_F(ArmatureAnimationTest, SequencesPlayOnceOrCycle) {
    animation()->playSequence({"a", "b"}, -1, false);
    run(20);
    // The next movement starts in the update that completes the one before: a ends at 4, b at 4 +
    // 6 = 10. The updates after that add nothing.
    EXPECT_EQ(m_log->text, "start:a@0 complete:a@4 start:b@4 complete:b@10 ");
    EXPECT_FLOAT_EQ(bone("body")->getPose()->x, 1.0f);  // b's last pose

    m_log->text.clear();
    m_log->frame = 0;
    std::vector<std::string> names{"a", "b"};
    animation()->playSequence(names, -1, true);
    run(20);
    // One cycle takes 4 + 6 = 10 updates, so 20 updates hold two whole cycles and the start of a
    // third.
    EXPECT_EQ(m_log->text,
              "start:a@0 complete:a@4 start:b@4 complete:b@10 start:a@10 complete:a@14 start:b@14 complete:b@20 "
              "start:a@20 ");

    m_log->text.clear();
    auto* array = KTArray::create();
    array->addObject(KTString::create("b"));
    animation()->playSequenceArray(array, -1, false);
    EXPECT_EQ(animation()->getCurrentMovementID(), "b");
}

TEST_F(ArmatureAnimationTest, ABoneWithoutATrackIsHiddenUnlessItIgnoresMissingTracks) {
    animation()->play("walk");
    EXPECT_FALSE(bone("cape")->getTween()->isComplete());
    animation()->play("wave");
    EXPECT_TRUE(bone("cape")->getTween()->isComplete());
    EXPECT_EQ(bone("cape")->getDisplayManager()->getCurrentDisplayIndex(), -1);

    animation()->play("walk");
    // Has to be set before wave is played: the missing track is dealt with inside play(), as the
    // checks without an update show.
    bone("cape")->setIgnoringMissingTrack(true);
    animation()->play("wave");
    EXPECT_FALSE(bone("cape")->getTween()->isComplete());
}

TEST_F(ArmatureAnimationTest, SpeedScaleMultipliesTheMovementsScale) {
    animation()->play("slow");
    EXPECT_FLOAT_EQ(bone("body")->getTween()->getSpeedFactor(), 0.5f);
    // Takes effect on the movement already playing, with no new play() or update: 2.0 * 0.5 = 1.0.
    animation()->setSpeedScale(2.0f);
    EXPECT_FLOAT_EQ(bone("body")->getTween()->getSpeedFactor(), 1.0f);
    EXPECT_FLOAT_EQ(animation()->getSpeedFactor(), 1.0f);
}

TEST_F(ArmatureAnimationTest, PlayFromFrameJumpsWithoutFrameEvents) {
    animation()->play("wave");
    run(7);
    // The seven updates have already passed frame 5 and logged its event; clearing here leaves
    // only what the jumps might report.
    m_log->text.clear();
    animation()->playFromFrame(10);  // the duration: outside the movement
    // Still where the seven updates left it, so the refused jump moved nothing.
    EXPECT_EQ(animation()->getCurrentFrameIndex(), 6);
    animation()->playFromFrame(5);  // onto the key frame with the event: not reported
    EXPECT_EQ(m_log->text, "");
    EXPECT_NEAR(bone("body")->getPose()->x, 4.0f, 1e-4);
    // Goes to frame 0 and holds there: the five updates that follow must leave x at 0 instead of
    // moving it towards 4.
    animation()->pauseAtFrame(0);
    run(5);
    EXPECT_TRUE(animation()->isPaused());
    EXPECT_NEAR(bone("body")->getPose()->x, 0.0f, 1e-4);
}

TEST_F(ArmatureAnimationTest, CallsThatNameNothingAreIgnored) {
    animation()->play("walk");
    run(3);
    // Comparing the log also catches a restart of walk, which the movement's name alone would not
    // show.
    const std::string before = m_log->text;
    animation()->play("no_such_movement");
    animation()->playByIndex(99);
    animation()->playByIndex(-1);
    animation()->playSequence({}, -1, true);
    // One bad index refuses the whole list: 42 lies beyond the five movements, and starting the
    // valid 0 would have logged a start.
    animation()->playSequenceByIndex({0, 42}, -1, true);
    animation()->playSequenceArray(nullptr, -1, true);
    run(1);
    EXPECT_EQ(animation()->getCurrentMovementID(), "walk");
    EXPECT_EQ(m_log->text, before);
}

TEST_F(ArmatureAnimationTest, AReceiverThatPlaysFromEveryStartCannotHoldAnUpdate) {
    // Each start plays walk again with no blend, which at once queues another start: each one
    // waits for the next update.
    m_log->replay = "walk";
    // Far more than the four starts expected, so it is not this limit that ends the chain.
    m_log->replays = 1000;
    animation()->play("walk", 0);
    run(3);
    EXPECT_EQ(m_log->text, "start:walk@0 start:walk@1 start:walk@2 start:walk@3 ");
}

TEST_F(ArmatureAnimationTest, DataWithoutMovementsGivesAnAnimationThatPlaysNothing) {
    test::Figure still("still");
    still.bone("only", "", 5, 5, {});
    auto* manager = KTArmatureDataManager::getInstance();
    // Registers the armature record alone; install() would add an animation record too, and the
    // case is a figure that has none.
    manager->addArmatureData("still", still.data(), test::kFigureFile);
    KTArmature* armature = KTArmature::create("still");
    ASSERT_NE(armature, nullptr);
    armature->getAnimation()->play("anything");
    armature->getAnimation()->playByIndex(0);
    armature->update(1.0f / 60.0f);
    EXPECT_EQ(armature->getAnimation()->getMovementCount(), 0);
    EXPECT_NE(armature->getBone("only"), nullptr);
}

}  // namespace
