/*
 * Checks how armature XML becomes the manager's armature, animation and texture records. The
 * knight fixture is loaded from disk and compared field by field, while hand-written texts go
 * through decode under a chosen file name. The manager is the state a test's steps share: after a
 * load, records are looked up in it by name, and removing the file name they were decoded under
 * drops them again. The damaged texts run one after another on one manager, so each run has to
 * leave it empty for the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "armature/ArmatureTestSupport.h"
#include "armature/KTArmatureRecords.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"

using namespace kite;
using namespace kite::armature;

namespace {

class DataReaderXmlTest : public test::ArmatureTest {
protected:
    // Loads by path, so the fixture must be found on disk; decode, used by the other tests, is
    // handed the text itself.
    void loadKnight() { manager()->addArmatureFileInfo(test::armatureFixture("knight.xml")); }
};

// The cast is unchecked and the index goes straight to the array, so a caller first asserts that
// the contour exists and how many vertices it has.
KTContourVertex2* vertexAt(KTContourData* contour, unsigned index) {
    return static_cast<KTContourVertex2*>(contour->vertexList->objectAtIndex(index));
}

TEST_F(DataReaderXmlTest, TheKnightFixtureReadsAsItsRecords) {
    loadKnight();
    KTArmatureData* knight = manager()->getArmatureData("knight");
    ASSERT_NE(knight, nullptr);
    // Counts and pointers that later lines rely on use ASSERT, which ends the test here; the plain
    // field checks use EXPECT so that one run reports every wrong field.
    ASSERT_EQ(knight->boneDatas->count(), 3u);
    KTBoneData* arm = knight->getBoneData("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parentName, "body");
    EXPECT_EQ(arm->zOrder, 2);
    EXPECT_EQ(arm->x, 0.0f);  // XML bones carry no transform
    ASSERT_EQ(arm->displayDataList->count(), 2u);
    EXPECT_EQ(arm->getDisplayData(0)->displayType, kDisplaySprite);
    EXPECT_EQ(arm->getDisplayData(0)->displayName, "arm.png");
    EXPECT_EQ(arm->getDisplayData(1)->displayType, kDisplayArmature);
    EXPECT_EQ(arm->getDisplayData(1)->displayName, "shield");
    EXPECT_EQ(knight->getBoneData("hand")->parentName, "arm");
    EXPECT_EQ(knight->getBoneData("body")->parentName, "");

    KTAnimationData* animation = manager()->getAnimationData("knight");
    ASSERT_NE(animation, nullptr);
    // Vector equality also pins the order, "walk" before "idle", which a lookup by name would not
    // show.
    EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"walk", "idle"}));
    KTMovementData* walk = animation->getMovement("walk");
    KTMovementData* idle = animation->getMovement("idle");
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(idle, nullptr);
    KTMovementBoneData* body = walk->getTrack("body");
    ASSERT_NE(body, nullptr);
    // Two frames come from the file and the reader appends a third, the closing frame, at the end
    // of the track.
    ASSERT_EQ(body->getFrameCount(), 3);
    KTFrameData* first = body->getFrameData(0);
    KTFrameData* second = body->getFrameData(1);
    KTFrameData* closing = body->getFrameData(2);
    // The bones form the chain body, arm, hand. The child-frame rows below use this track to show
    // that positions are stored relative to the parent's frame.
    KTMovementBoneData* hand = walk->getTrack("hand");
    ASSERT_NE(hand, nullptr);
    KTTextureData* bodyTexture = manager()->getTextureData("body");
    KTTextureData* armTexture = manager()->getTextureData("arm");
    ASSERT_NE(bodyTexture, nullptr);
    ASSERT_NE(armTexture, nullptr);
    ASSERT_EQ(bodyTexture->contourDataList->count(), 1u);
    auto* contour = static_cast<KTContourData*>(bodyTexture->contourDataList->objectAtIndex(0));
    // vertexAt(contour, 2) in the table below needs this third vertex.
    ASSERT_EQ(contour->vertexList->count(), 3u);

    // Each row holds a label, the value read and the value expected. Angles turn from degrees to
    // radians: kX 170 followed by -170 is 20 degrees apart the short way, so the first is stored
    // as 170 - 360 = -190 degrees and a tween does not swing through 340. The durations add up as
    // 5 + 3 = 8, which puts the closing frame at index 8. The vertical pivot is counted from the
    // other edge, (20 - 5) / 20 = 0.75. The alpha row pins 254, one below the exact product 255.
    const test::RecordValue values[] = {
        {"movement dr", walk->duration, 8},
        {"movement to", walk->durationTo, 4},
        {"movement drTW", walk->durationTween, 16},
        {"movement lp 1 loops", walk->loop, 1},
        {"movement twE NaN is linear", walk->tweenEasing, 0},
        {"movement lp 0", idle->loop, 0},
        {"movement twE 2 becomes 3", idle->tweenEasing, 3},
        {"track sc", body->scale, 2},
        {"track dl above 0 less one", body->delay, -0.5},
        {"track duration is the sum", body->duration, 8},
        {"frame y 10 points up", first->y, -10},
        {"frame kY 90", first->skewY, -1.5707963},
        {"frame kX 170 unwrapped", first->skewX, 2.9670597 - 6.2831853},
        {"next frame kX -170", second->skewX, -2.9670597},
        {"frame twE 2 becomes 3", first->tweenEasing, 3},
        {"frame twE 7", second->tweenEasing, 7},
        {"frame bd 8 source", first->blendFunc.src, 0x302},
        {"frame bd 8 destination", first->blendFunc.dst, 1},
        {"frame bd 1 source", second->blendFunc.src, 1},
        {"frame bd 1 destination", second->blendFunc.dst, 0x303},
        {"alpha 2.55 x 100 + 0", first->a, 254},
        {"red without attributes", first->r, 100},
        {"green", first->g, 100},
        {"blue", first->b, 100},
        {"colour used", first->useColor, 1},
        {"no colour on the next frame", second->useColor, 0},
        {"tweenFrame false", second->isTween, 0},
        {"dI -1", second->displayIndex, -1},
        {"first index", first->frameIndex, 0},
        {"second index after dr 5", second->frameIndex, 5},
        {"closing frame at the end", closing->frameIndex, 8},
        {"closing frame repeats x", closing->x, 4},
        {"closing frame repeats easing", closing->tweenEasing, 7},
        {"child frame relative to its parent's", hand->getFrameData(0)->x, 5},
        {"child y relative to its parent's", hand->getFrameData(0)->y, 5},
        {"later child frame paired with the later parent frame", hand->getFrameData(1)->x, 5},
        {"unparseable twE keeps linear", idle->getTrack("body")->getFrameData(0)->tweenEasing, 0},
        {"pivot x", bodyTexture->pivotX, 0.25},
        {"pivot y", bodyTexture->pivotY, 0.25},
        {"zero width keeps the centre", armTexture->pivotX, 0.5},
        {"height 20, pY 5", armTexture->pivotY, 0.75},
        {"contour vertex x", vertexAt(contour, 2)->x, 10},
        {"contour vertex y points up", vertexAt(contour, 2)->y, -20},
    };
    // The tolerance absorbs single-precision rounding in the radians and ratios, yet is far too
    // small to let a whole-number field be off by one. The label is printed because a failure
    // would otherwise name only v.actual.
    for (const auto& v : values) EXPECT_NEAR(v.actual, v.expected, 1e-5) << v.what;
    // Names are strings and do not fit the numeric table, so they are compared separately.
    EXPECT_EQ(first->eventName, "step");
    EXPECT_EQ(first->soundName, "steps.wav");
    // The closing frame repeats the position and easing of the last frame, as the table shows, but
    // its event name is empty.
    EXPECT_EQ(closing->eventName, "");
}

// The text is identical in each step, so the file name alone decides whether it is read as XML. An
// upper-case extension, no extension, and a dot that belongs to a directory each give no armature.
// The accepted name comes last because the counts of 0 before it need an empty manager.
TEST_F(DataReaderXmlTest, TheExtensionPicksTheForm) {
    const std::string text = test::readFileForArmature(test::armatureFixture("knight.xml"));
    decode("upper/knight.XML", text);
    EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
    decode("plain", text);
    EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
    decode("dir.v2/knight", text);
    EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
    decode("knight.xml", text);
    EXPECT_NE(manager()->getArmatureData("knight"), nullptr);
}

// One row of the damaged-input table: a label for failure messages, the XML to decode, and the
// checks to run on what was read.
struct DamagedCase {
    const char* what;
    const char* text;
    // The manager is passed in because the table's lambdas capture nothing. A failed ASSERT inside
    // one returns from that lambda alone, so the loop still goes on to remove the file.
    std::function<void(KTArmatureDataManager*)> check;
};

TEST_F(DataReaderXmlTest, DamagedFilesGiveFewerRecords) {
    // Each text breaks one rule or a few related ones and keeps a valid neighbour where it can, so
    // a check shows both what is dropped and that the rest survives.
    const DamagedCase cases[] = {
        {"not XML", "<skeleton><armatures><armature name=\"a\">",
         [](KTArmatureDataManager* m) { EXPECT_EQ(m->getArmatureDatas()->count(), 0u); }},
        {"no root element", "<!-- nothing -->", [](KTArmatureDataManager* m) {}},
        {"armature, bone and movement without names",
         "<s><armatures><armature><b name=\"x\"/></armature><armature name=\"a\"><b/><b name=\"r\"/></armature>"
         "</armatures><animations><animation><mov name=\"m\"/></animation><animation name=\"a\"><mov><b name=\"r\">"
         "<f/></b></mov><mov name=\"m\"><b><f/></b><b name=\"r\"><f/></b></mov></animation></animations></s>",
         [](KTArmatureDataManager* m) {
             // The nameless armature is skipped together with its bone "x", leaving "a".
             EXPECT_EQ(m->getArmatureDatas()->count(), 1u);
             KTArmatureData* a = m->getArmatureData("a");
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->boneDatas->count(), 1u);
             KTAnimationData* animation = m->getAnimationData("a");
             ASSERT_NE(animation, nullptr);
             EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"m"}));
             // The nameless track inside "m" is skipped while its sibling "r" is kept.
             EXPECT_EQ(animation->getMovement("m")->tracks->count(), 1u);
         }},
        {"animation of no known armature, movement bone of no bone, track without frames",
         "<s><armatures><armature name=\"a\"><b name=\"r\"/><b name=\"q\"/></armature></armatures><animations>"
         "<animation name=\"ghost\"><mov name=\"m\"><b name=\"r\"><f/></b></mov></animation>"
         "<animation name=\"a\"><mov name=\"m\"><b name=\"nobody\"><f/></b><b name=\"q\"/><b name=\"r\"><f dr=\"2\"/>"
         "</b><b name=\"r\"><f/><f/><f/></b></mov></animation></animations></s>",
         [](KTArmatureDataManager* m) {
             // No armature is called "ghost", so its animation gets no record even though its
             // movement and bone are well formed.
             EXPECT_EQ(m->getAnimationData("ghost"), nullptr);
             KTMovementData* movement = m->getAnimationData("a")->getMovement("m");
             // Of the four tracks one remains: "nobody" is no bone of the armature, "q" has no
             // frames, and the second "r" is a duplicate.
             EXPECT_EQ(movement->tracks->count(), 1u);
             ASSERT_NE(movement->getTrack("r"), nullptr);
             // The first track of a bone counts: one frame and its closing frame.
             EXPECT_EQ(movement->getTrack("r")->getFrameCount(), 2);
             // The closing frame sits at the sum of the durations, here the single dr of 2. The
             // dropped duplicate would have given three frames of its own.
             EXPECT_EQ(movement->getTrack("r")->getFrameData(1)->frameIndex, 2);
         }},
        {"no version reads x and y",
         "<s><armatures><armature name=\"a\"><b name=\"r\"/></armature></armatures><animations><animation "
         "name=\"a\"><mov name=\"m\"><b name=\"r\"><f x=\"3\" kite_x=\"9\"/></b></mov></animation></animations>"
         "<TextureAtlas><SubTexture name=\"t\" width=\"10\" height=\"10\" pX=\"5\" kite_pX=\"1\"/></TextureAtlas></s>",
         [](KTArmatureDataManager* m) {
             // Both attributes are present with different values, so the result shows which one
             // was read: 3 from x, not 9 from kite_x.
             EXPECT_EQ(m->getAnimationData("a")->getMovement("m")->getTrack("r")->getFrameData(0)->x, 3.0f);
             // pX 5 over width 10 gives 0.5; taking kite_pX would give 0.1.
             EXPECT_FLOAT_EQ(m->getTextureData("t")->pivotX, 0.5f);
         }},
        {"version 2.0 reads kite_x and kite_y",
         "<s version=\"2.0\"><armatures><armature name=\"a\"><b name=\"r\"/></armature></armatures><animations>"
         "<animation name=\"a\"><mov name=\"m\"><b name=\"r\"><f x=\"3\" kite_x=\"9\"/></b></mov></animation>"
         "</animations><TextureAtlas><SubTexture name=\"t\" width=\"10\" height=\"10\" pX=\"5\" kite_pX=\"1\"/>"
         "</TextureAtlas></s>",
         [](KTArmatureDataManager* m) {
             EXPECT_EQ(m->getAnimationData("a")->getMovement("m")->getTrack("r")->getFrameData(0)->x, 9.0f);
             // The same texture now gives 1 / 10 = 0.1, so the version switches the texture
             // attributes as well as those of the frames.
             EXPECT_FLOAT_EQ(m->getTextureData("t")->pivotX, 0.1f);
         }},
        {"zero-sized texture",
         "<s><TextureAtlas><SubTexture name=\"t\" pX=\"5\" pY=\"5\"/></TextureAtlas></s>",
         [](KTArmatureDataManager* m) {
             // With no width or height there is nothing to divide 5 by, so the pivot stays at the
             // centre.
             EXPECT_EQ(m->getTextureData("t")->pivotX, 0.5f);
             EXPECT_EQ(m->getTextureData("t")->pivotY, 0.5f);
         }},
        {"bone-parent cycles",
         "<s><armatures><armature name=\"a\"><b name=\"x\" parent=\"y\"/><b name=\"y\" parent=\"x\"/>"
         "<b name=\"self\" parent=\"self\"/><b name=\"z\" parent=\"x\"/><b name=\"orphan\" parent=\"gone\"/>"
         "</armature></armatures></s>",
         [](KTArmatureDataManager* m) {
             KTArmatureData* a = m->getArmatureData("a");
             // In the loop x to y to x one link is enough to cut: x keeps its parent and y becomes
             // a root. "self" loses its link too, while "z" merely hangs below the loop and keeps
             // its own.
             EXPECT_EQ(a->getBoneData("x")->parentName, "y");
             EXPECT_EQ(a->getBoneData("y")->parentName, "");
             EXPECT_EQ(a->getBoneData("self")->parentName, "");
             EXPECT_EQ(a->getBoneData("z")->parentName, "x");
             // A parent name that matches no bone is kept as written; only loops are cut.
             EXPECT_EQ(a->getBoneData("orphan")->parentName, "gone");
         }},
        {"durations beyond the int range",
         "<s><armatures><armature name=\"a\"><b name=\"r\"/></armature></armatures><animations><animation "
         "name=\"a\"><mov name=\"m\" dr=\"99999999999\"><b name=\"r\"><f dr=\"2147483647\"/><f dr=\"5\"/>"
         "</b></mov></animation></animations></s>",
         [](KTArmatureDataManager* m) {
             KTMovementData* movement = m->getAnimationData("a")->getMovement("m");
             // 99999999999 does not fit an int and is held at the largest one.
             EXPECT_EQ(movement->duration, INT_MAX);
             KTMovementBoneData* track = movement->getTrack("r");
             // The first frame's duration already reaches INT_MAX. Adding the next 5 would
             // overflow a signed int, so the closing index stays at the same limit instead of
             // turning negative.
             EXPECT_EQ(track->getFrameData(1)->frameIndex, INT_MAX);
             EXPECT_EQ(track->getFrameData(2)->frameIndex, INT_MAX);
         }},
        {"a parent track without frames and one without durations",
         "<s><armatures><armature name=\"a\"><b name=\"p\"/><b name=\"c\" parent=\"p\"/></armature></armatures>"
         "<animations><animation name=\"a\"><mov name=\"m\"><b name=\"c\"><f x=\"1\"/><f x=\"2\"/></b><b name=\"p\"/>"
         "</mov><mov name=\"n\"><b name=\"p\"><f dr=\"0\" x=\"10\"/><f dr=\"-3\"/></b><b name=\"c\"><f x=\"12\" "
         "dr=\"0\"/><f/></b></mov></animation></animations></s>",
         [](KTArmatureDataManager* m) {
             KTAnimationData* animation = m->getAnimationData("a");
             // The parent "p" has a track element but no frames to subtract, so the child keeps
             // its own x of 2.
             EXPECT_EQ(animation->getMovement("m")->getTrack("c")->getFrameData(1)->x, 2.0f);
             EXPECT_EQ(animation->getMovement("m")->getTrack("p"), nullptr);
             // Spans of length 0 and below are passed over: the frame pairs with the last one.
             EXPECT_EQ(animation->getMovement("n")->getTrack("c")->getFrameData(0)->x, 12.0f);
         }},
    };
    for (const DamagedCase& c : cases) {
        // The checks run inside lambdas, whose failure messages would not say which row they
        // belong to without this trace.
        SCOPED_TRACE(c.what);
        decode("damaged.xml", c.text);
        c.check(manager());
        // The name must match the one given to decode. Many rows reuse the names "a", "r" and "m",
        // so records left behind here could satisfy or spoil the next row's checks.
        manager()->removeArmatureFileInfo("damaged.xml");
        // Removal has to clear the three kinds of record, including textures, which belong to no
        // armature.
        EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
        EXPECT_EQ(manager()->getAnimationDatas()->count(), 0u);
        EXPECT_EQ(manager()->getTextureDatas()->count(), 0u);
    }
}

}  // namespace
