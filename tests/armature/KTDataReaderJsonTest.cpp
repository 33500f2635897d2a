/*
 * Loads the same armature data as JSON text and as a binary file encoded from that text, then
 * compares the records both readers build. The test class writes and registers a file in the
 * resource folder, or decodes text directly under a made-up name; small helpers then reach into
 * the manager for the hero's bones, movements and tracks. Tables hold the expected values,
 * including the places where the two forms are known to differ. Rounds reuse the same names and
 * paths, so each removes what it loaded before the next begins.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "KlbEncoder.h"
#include "armature/ArmatureTestSupport.h"
#include "armature/KTArmatureRecords.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"

using namespace kite;
using namespace kite::armature;

namespace {

enum class Form { Json, Klb };

// A failed encoding is reported with the encoder's message but does not stop the caller, which
// then gets whatever bytes were produced. The string is built from iterators because the data may
// contain zero bytes, which would cut off a C string.
std::string klbTwin(const std::string& json, bool zlib = false) {
    std::vector<unsigned char> bytes;
    std::string error;
    test::KlbEncodeOptions options;
    options.zlib = zlib;
    EXPECT_TRUE(test::encodeKlb(json, options, bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

class DataReaderJsonTest : public test::ArmatureTest {
protected:
    // Registers the text as the data file anim/hero.KiteJson, or its binary twin as
    // anim/hero.klb, in the resource folder, and returns the path.
    std::string registerAs(const std::string& json, Form form, bool zlib = false) {
        const std::string relative = form == Form::Json ? "anim/hero.KiteJson" : "anim/hero.klb";
        // The file is written below res/ but registered without that prefix, since the manager
        // finds relative names in the resource folder. Later rounds overwrite the same file, so
        // callers must remove the returned path first; a path that is still registered is not read
        // again.
        writeFile("res/" + relative, form == Form::Json ? json : klbTwin(json, zlib));
        manager()->addArmatureFileInfo(relative);
        return relative;
    }

    // Decodes the text, or its binary twin, as data file `stem` + ".json" / ".klb".
    void decodeAs(const std::string& json, Form form, const std::string& stem = "damaged") {
        // The record is filed under stem plus extension, so callers have to use that same name to
        // look it up or remove it.
        if (form == Form::Json) {
            decode(stem + ".json", json);
        } else {
            decode(stem + ".klb", klbTwin(json));
        }
    }
};

// Follows the pointers without checks, so hero must have been loaded and must have a bone called
// body.
KTBoneData* bodyBone(KTArmatureDataManager* m) { return m->getArmatureData("hero")->getBoneData("body"); }

KTBaseData* bodySkin(KTArmatureDataManager* m) {
    // The cast holds because the first display of body is a sprite in the hero fixtures; skinData
    // exists on that class and not on every kind of display.
    return static_cast<KTSpriteDisplayData*>(bodyBone(m)->getDisplayData(0))->skinData;
}

KTMovementData* heroMovement(KTArmatureDataManager* m, const char* name) {
    return m->getAnimationData("hero")->getMovement(name);
}

// Gives null if the animation, the movement or the track is missing, so a test can assert on the
// result once before reading through it many times.
KTMovementBoneData* bodyTrack(KTArmatureDataManager* m) {
    KTAnimationData* animation = m->getAnimationData("hero");
    KTMovementData* walk = animation ? animation->getMovement("walk") : nullptr;
    return walk ? walk->getTrack("body") : nullptr;
}

// One row: a value read from the records after loading, and what each load should give, in
// the column order v0.2 JSON, v0.2 binary, v0.5 JSON, v0.5 binary, v1.1 JSON, v1.1 binary.
struct FormRow {
    const char* what;
    // Returns double so that one table can hold flags, ints and floats alike; a bool arrives as 0
    // or 1.
    std::function<double(KTArmatureDataManager*)> read;
    std::vector<double> expected;
};

TEST_F(DataReaderJsonTest, TheHeroFixturesReadAlikeInBothFormsWhereTheFormsAgree) {
    // A full turn below 3 is about -3.283, the same direction. Files before version 1.0 get a
    // frame's angle shifted in this way, while in 1.1 it stays 3.
    const double unwrapped = 3.0 - 6.283185307;
    // Where a row's JSON and binary columns differ, the difference is expected behaviour to be
    // kept. For example, the v0.5 binary reader meets the bones before the content scale, so x
    // stays 100, while JSON gives 100 * 0.5 = 50. Before 0.3 a track gets an extra closing frame
    // and positions are running sums of dr: the frames stand at 0, 4 and 10. From 0.3 on the
    // position is read from fi.
    const FormRow rows[] = {
        {"armature version", [](auto* m) { return m->getArmatureData("hero")->dataVersion; },
         {0.2, 0.2, 0.5, 0.5, 1.1, 1.1}},
        {"bone x 100 at content scale 0.5; the binary scale comes after the list in v0.5",
         [](auto* m) { return bodyBone(m)->x; }, {50, 50, 50, 100, 50, 50}},
        {"bone y", [](auto* m) { return bodyBone(m)->y; },
         {20, 20, 20, 40, 20, 20}},
        {"bone z", [](auto* m) { return bodyBone(m)->zOrder; },
         {1, 1, 1, 1, 1, 1}},
        {"bone kX", [](auto* m) { return bodyBone(m)->skewX; },
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
        {"bone cY", [](auto* m) { return bodyBone(m)->scaleY; },
         {3, 3, 3, 3, 3, 3}},
        {"bone colour counts from 1.1", [](auto* m) { return bodyBone(m)->useColor; },
         {0, 0, 0, 0, 1, 1}},
        {"bone alpha", [](auto* m) { return bodyBone(m)->a; },
         {255, 255, 255, 255, 10, 10}},
        {"bone blue", [](auto* m) { return bodyBone(m)->b; },
         {255, 255, 255, 255, 40, 40}},
        {"skin x at content scale",
         [](auto* m) { return bodySkin(m)->x; },
         {50, 50, 50, 100, 50, 50}},
        {"skin cX",
         [](auto* m) { return bodySkin(m)->scaleX; },
         {1.5, 1.5, 1.5, 1.5, 1.5, 1.5}},
        {"display types 0, 1, 2 and another",
         [](auto* m) {
             KTBoneData* body = m->getArmatureData("hero")->getBoneData("body");
             double code = 0;
             // Packs the four types into one number as decimal digits. The types 0, 1, 2 and 7
             // give 127, the leading zero being lost.
             for (int i = 0; i < 4; ++i) code = code * 10 + body->getDisplayData(i)->displayType;
             return code;
         },
         {127, 127, 127, 127, 127, 127}},
        {"movement without lp loops", [](auto* m) { return heroMovement(m, "walk")->loop; },
         {1, 1, 1, 1, 1, 1}},
        {"lp 1 (a number): JSON false, binary text \"1\"",
         [](auto* m) { return heroMovement(m, "idle")->loop; }, {0, 1, 0, 1, 0, 1}},
        {"lp true", [](auto* m) { return heroMovement(m, "run")->loop; }, {1, 1, 1, 1, 1, 1}},
        {"lp false", [](auto* m) { return heroMovement(m, "stop")->loop; },
         {0, 0, 0, 0, 0, 0}},
        {"sc with dr", [](auto* m) { return heroMovement(m, "walk")->scale; },
         {2, 2, 2, 2, 2, 2}},
        {"sc without dr", [](auto* m) { return heroMovement(m, "idle")->scale; },
         {1, 1, 1, 1, 1, 1}},
        {"movement twE taken as it is", [](auto* m) { return heroMovement(m, "walk")->tweenEasing; },
         {5, 5, 5, 5, 5, 5}},
        {"movement drTW", [](auto* m) { return heroMovement(m, "walk")->durationTween; },
         {20, 20, 20, 20, 20, 20}},
        {"track dl", [](auto* m) { return bodyTrack(m)->delay; }, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25}},
        {"a track without frames is left out",
         [](auto* m) { return heroMovement(m, "walk")->tracks->count(); }, {1, 1, 1, 1, 1, 1}},
        {"frames, with a closing frame before 0.3", [](auto* m) { return bodyTrack(m)->getFrameCount(); },
         {3, 3, 2, 2, 2, 2}},
        {"track duration", [](auto* m) { return bodyTrack(m)->duration; }, {10, 10, 0, 0, 0, 0}},
        {"second frame: dr sum before 0.3, fi after", [](auto* m) { return bodyTrack(m)->getFrameData(1)->frameIndex; },
         {4, 4, 7, 7, 7, 7}},
        {"closing frame at the track's end",
         [](auto* m) { return bodyTrack(m)->getFrameData(2) ? bodyTrack(m)->getFrameData(2)->frameIndex : -1; },
         {10, 10, -1, -1, -1, -1}},
        {"frame dr read only before 0.3", [](auto* m) { return bodyTrack(m)->getFrameData(0)->duration; },
         {4, 4, 1, 1, 1, 1}},
        {"frame twE 2 stays 2", [](auto* m) { return bodyTrack(m)->getFrameData(0)->tweenEasing; }, {2, 2, 2, 2, 2, 2}},
        {"frame dI", [](auto* m) { return bodyTrack(m)->getFrameData(0)->displayIndex; }, {1, 1, 1, 1, 1, 1}},
        {"frame bd_src", [](auto* m) { return bodyTrack(m)->getFrameData(0)->blendFunc.src; },
         {770, 770, 770, 770, 770, 770}},
        {"frame bd_dst", [](auto* m) { return bodyTrack(m)->getFrameData(0)->blendFunc.dst; }, {1, 1, 1, 1, 1, 1}},
        {"second frame's default blend", [](auto* m) { return bodyTrack(m)->getFrameData(1)->blendFunc.dst; },
         {0x303, 0x303, 0x303, 0x303, 0x303, 0x303}},
        {"tweenFrame false", [](auto* m) { return bodyTrack(m)->getFrameData(0)->isTween; }, {0, 0, 0, 0, 0, 0}},
        {"easing parameters counted", [](auto* m) { return bodyTrack(m)->getFrameData(0)->easingParamCount; },
         {2, 2, 2, 2, 2, 2}},
        {"easing parameter", [](auto* m) { return bodyTrack(m)->getFrameData(0)->easingParams.at(1); },
         {0.25, 0.25, 0.25, 0.25, 0.25, 0.25}},
        {"frame x at content scale", [](auto* m) { return bodyTrack(m)->getFrameData(0)->x; }, {5, 5, 5, 10, 5, 5}},
        {"rotation unwrapped before 1.0", [](auto* m) { return bodyTrack(m)->getFrameData(0)->skewX; },
         {unwrapped, unwrapped, unwrapped, unwrapped, 3, 3}},
        {"texture without pX: JSON 0, binary keeps 0.5", [](auto* m) { return m->getTextureData("body")->pivotX; },
         {0, 0.5, 0, 0.5, 0, 0.5}},
        {"pX taken as it is", [](auto* m) { return m->getTextureData("arm")->pivotX; }, {2, 2, 2, 2, 2, 2}},
        {"contour in reverse order",
         [](auto* m) {
             auto* contour = static_cast<KTContourData*>(m->getTextureData("body")->contourDataList->objectAtIndex(0));
             // The corner stored first is the one written last in the file, so its x is 3.
             return static_cast<KTContourVertex2*>(contour->vertexList->objectAtIndex(0))->x;
         },
         {3, 3, 3, 3, 3, 3}},
    };

    // The order must match the column pairs of the table above, because the index is used to work
    // out the column.
    const char* fixtures[] = {"hero_v02.json", "hero_v05.json", "hero_v11.json"};
    for (size_t version = 0; version < 3; ++version) {
        const std::string json = test::readFileForArmature(test::armatureFixture(fixtures[version]));
        for (Form form : {Form::Json, Form::Klb}) {
            // Two columns per version, JSON first: v0.5 is version 1, so its binary form reads
            // column 1 * 2 + 1 = 3.
            const size_t column = version * 2 + (form == Form::Klb ? 1 : 0);
            SCOPED_TRACE(std::string(fixtures[version]) + (form == Form::Json ? " as JSON" : " as binary"));
            // Compression is requested for the v1.1 file alone, so the binary rounds cover both
            // plain and compressed containers. The JSON form ignores the flag.
            const std::string path = registerAs(json, form, version == 2);
            ASSERT_NE(manager()->getArmatureData("hero"), nullptr);
            // The rows read through these pointers without checking them, so a failed load has to
            // end the test here instead of crashing inside a row.
            ASSERT_NE(bodyTrack(manager()), nullptr);
            for (const FormRow& row : rows) EXPECT_NEAR(row.read(manager()), row.expected[column], 1e-4) << row.what;

            KTBoneData* body = manager()->getArmatureData("hero")->getBoneData("body");
            EXPECT_EQ(body->getDisplayData(0)->displayName, "body.png");
            EXPECT_EQ(body->getDisplayData(1)->displayName, "shield");
            // A particle file name gets the folder of the data file put in front, so
            // fx/spark.plist becomes anim/fx/spark.plist. Image and armature names stay as written
            // because they are looked up by name.
            EXPECT_EQ(body->getDisplayData(2)->displayName, "anim/fx/spark.plist");
            EXPECT_EQ(manager()->getArmatureData("hero")->getBoneData("arm")->parentName, "body");
            EXPECT_EQ(bodyTrack(manager())->getFrameData(0)->eventName, "hit");
            const ConfigFileRecord* record = manager()->getConfigFileRecord(path);
            ASSERT_NE(record, nullptr);
            const std::vector<std::string> sheets{"anim/sheets/hero.plist", "anim/sheets/plain.plist"};
            EXPECT_EQ(record->plistFiles, sheets);
            EXPECT_EQ(record->armatures, (std::vector<std::string>{"hero"}));
            EXPECT_EQ(record->textures, (std::vector<std::string>{"body", "arm"}));

            // All the fixtures define hero, so a leftover from one round could make a failed load
            // in the next look like a success. The zero counts also show that the file's record
            // listed everything it had added.
            manager()->removeArmatureFileInfo(path);
            EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
            EXPECT_EQ(manager()->getAnimationDatas()->count(), 0u);
            EXPECT_EQ(manager()->getTextureDatas()->count(), 0u);
        }
    }
}

TEST_F(DataReaderJsonTest, PathsWithoutAFolderAndWithoutSheetLoading) {
    const std::string json = test::readFileForArmature(test::armatureFixture("hero_v02.json"));
    for (Form form : {Form::Json, Form::Klb}) {
        SCOPED_TRACE(form == Form::Json ? "JSON" : "binary");
        // Decoded without registering: sheets are not loaded, names have no folder.
        decodeAs(json, form, "hero");
        KTBoneData* body = manager()->getArmatureData("hero")->getBoneData("body");
        EXPECT_EQ(body->getDisplayData(2)->displayName, "fx/spark.plist");
        const std::string path = form == Form::Json ? "hero.json" : "hero.klb";
        // The same fixture lists two sheets when it is registered, so an empty list here means
        // they were skipped, not that the file names none.
        EXPECT_TRUE(manager()->getConfigFileRecord(path)->plistFiles.empty());
        manager()->removeArmatureFileInfo(path);
    }
}

struct DamagedRow {
    const char* what;
    const char* json;
    // Gets the form because the two readers lose different parts of a damaged file. Returning void
    // lets a check use ASSERT_, which then leaves just the check, so the caller's cleanup still
    // runs.
    std::function<void(KTArmatureDataManager*, Form)> check;
};

TEST_F(DataReaderJsonTest, DamagedFilesGiveFewerRecords) {
    const DamagedRow rows[] = {
        {"a root that is an array", "[{\"armature_data\": []}]",
         [](KTArmatureDataManager* m, Form) { EXPECT_EQ(m->getArmatureDatas()->count(), 0u); }},
        {"a display whose type is not its second member",
         R"({"armature_data": [{"k": 0, "version": 0.5, "name": "a", "bone_data": [{"name": "b",
             "display_data": [{"displayType": 1, "name": "x"}, {"name": "y", "displayType": 1}]}]}]})",
         [](KTArmatureDataManager* m, Form form) {
             KTBoneData* bone = m->getArmatureData("a")->getBoneData("b");
             ASSERT_NE(bone, nullptr);
             // The binary reader expects displayType as the second member and drops the first
             // display, which has it in front. JSON finds members by name and keeps both, so y is
             // at index 1 there and at index 0 in binary.
             EXPECT_EQ(bone->displayDataList->count(), form == Form::Json ? 2u : 1u);
             EXPECT_EQ(bone->getDisplayData(form == Form::Json ? 1 : 0)->displayName, "y");
         }},
        {"an armature without its bone list",
         R"({"armature_data": [{"k": 0, "version": 0.5, "name": "a"}, {"k": 0, "version": 0.5, "name": "b",
             "bone_data": []}]})",
         [](KTArmatureDataManager* m, Form form) {
             // Without a bone list, JSON still gives an armature with no bones, while the binary
             // form gives none at all. An empty list is enough for both, as b shows.
             EXPECT_EQ(m->getArmatureData("a") != nullptr, form == Form::Json);
             EXPECT_NE(m->getArmatureData("b"), nullptr);
         }},
        {"a contour corner without y",
         R"({"texture_data": [{"name": "t", "contour_data": [{"vertex": [{"x": 1}, {"x": 2, "y": 3}]}]}]})",
         [](KTArmatureDataManager* m, Form form) {
             auto* contour = static_cast<KTContourData*>(m->getTextureData("t")->contourDataList->objectAtIndex(0));
             // JSON keeps the corner that lacks y, and the binary reader leaves it out and goes on
             // with the next one, (2, 3).
             EXPECT_EQ(contour->vertexList->count(), form == Form::Json ? 2u : 1u);
         }},
        {"values written as null",
         R"({"content_scale": null, "armature_data": [{"k": 0, "version": null, "name": "a", "bone_data": [
             {"name": "b", "x": null, "cX": null, "z": null}]}], "animation_data": [{"name": "a", "mov_data": [
             {"name": "m", "dr": null, "sc": null, "lp": null, "mov_bone_data": [{"name": "b", "frame_data": [
             {"dr": null, "dI": null, "tweenFrame": null, "twEP": [null, 2]}]}]}]}]})",
         [](KTArmatureDataManager* m, Form) {
             KTArmatureData* a = m->getArmatureData("a");
             // A null counts as if the member were absent, so the record's default stays: 0.1 for
             // the version, 1 for a scale, true for loop. Reading null as zero would shrink the
             // bone to nothing and stop the movement from looping.
             EXPECT_FLOAT_EQ(a->dataVersion, 0.1f);
             EXPECT_EQ(a->getBoneData("b")->x, 0.0f);
             EXPECT_EQ(a->getBoneData("b")->scaleX, 1.0f);
             KTMovementData* movement = m->getAnimationData("a")->getMovement("m");
             EXPECT_EQ(movement->scale, 1.0f);
             EXPECT_TRUE(movement->loop);
             KTFrameData* frame = movement->getTrack("b")->getFrameData(0);
             EXPECT_EQ(frame->duration, 1);
             EXPECT_EQ(frame->displayIndex, 0);
             EXPECT_TRUE(frame->isTween);
             // Inside a list a null becomes 0 instead of being skipped, because the meaning of an
             // easing parameter depends on its position.
             EXPECT_EQ(frame->easingParams, (std::vector<float>{0.0f, 2.0f}));
         }},
        {"colour by version: before 1.1 a first member with children, from 1.1 the \"color\" member",
         R"({"armature_data": [{"k": 0, "version": 0.5, "name": "old", "bone_data": [
             {"color": {"a": 1, "r": 2, "g": 3, "b": 4}, "name": "four"}, {"color": {"a": 1}, "name": "one"},
             {"name": "named", "color": {"a": 1, "r": 2, "g": 3, "b": 4}}]},
             {"k": 0, "version": 1.1, "name": "new", "bone_data": [{"name": "two", "color": {"a": 1, "r": 2}}]}]})",
         [](KTArmatureDataManager* m, Form form) {
             const bool binary = form == Form::Klb;
             KTArmatureData* old = m->getArmatureData("old");
             // Before 1.1 the binary reader takes a first member that has children as the colour,
             // whatever the version says about colour in JSON, which ignores it. With the name in
             // front, as in the bone called named, both forms ignore it.
             EXPECT_EQ(old->getBoneData("four")->useColor, binary);
             EXPECT_EQ(old->getBoneData("four")->b, binary ? 4 : 255);
             EXPECT_EQ(old->getBoneData("one")->useColor, binary);
             // One child is too few for a colour: the flag is set in binary, but the channels keep
             // their 255.
             EXPECT_EQ(old->getBoneData("one")->a, 255);
             EXPECT_FALSE(old->getBoneData("named")->useColor);
             KTBoneData* two = m->getArmatureData("new")->getBoneData("two");
             EXPECT_TRUE(two->useColor);
             // From 1.1 both forms set the flag, but they treat a partial colour differently. JSON
             // takes the channels it finds, so a is 1 and g stays 255; binary leaves all four at
             // their defaults when some are missing.
             EXPECT_EQ(two->a, binary ? 255 : 1);
             EXPECT_EQ(two->g, 255);
         }},
        {"bone-parent cycles",
         R"({"armature_data": [{"k": 0, "version": 0.5, "name": "a", "bone_data": [{"name": "x", "parent": "y"},
             {"name": "y", "parent": "x"}, {"name": "s", "parent": "s"}]}]})",
         [](KTArmatureDataManager* m, Form) {
             KTArmatureData* a = m->getArmatureData("a");
             EXPECT_EQ(a->getBoneData("x")->parentName, "y");
             // The cycle is broken at the bone that closes it: x keeps y as its parent, and y,
             // which would lead back to x, loses its own. A bone that names itself loses its
             // parent too. Walking up the parents of these bones therefore comes to an end.
             EXPECT_EQ(a->getBoneData("y")->parentName, "");
             EXPECT_EQ(a->getBoneData("s")->parentName, "");
         }},
        {"durations beyond the int range",
         R"({"armature_data": [{"k": 0, "version": 0.2, "name": "a", "bone_data": []}], "animation_data": [
             {"name": "a", "mov_data": [{"name": "m", "dr": 2147483647, "mov_bone_data": [{"name": "b", "frame_data": [
             {"dr": 2147483647}, {"dr": 2147483647}]}]}]}]})",
         [](KTArmatureDataManager* m, Form) {
             KTMovementData* movement = m->getAnimationData("a")->getMovement("m");
             EXPECT_EQ(movement->duration, INT_MAX);
             KTMovementBoneData* track = movement->getTrack("b");
             EXPECT_EQ(track->getFrameData(1)->frameIndex, INT_MAX);
             // Before 0.3 positions are sums of dr. The second frame stands at 2147483647, and
             // adding the second dr for the closing frame would overflow, so the sum stops at
             // INT_MAX instead of turning negative.
             EXPECT_EQ(track->getFrameData(2)->frameIndex, INT_MAX);
         }},
    };
    for (const DamagedRow& row : rows) {
        for (Form form : {Form::Json, Form::Klb}) {
            SCOPED_TRACE(std::string(row.what) + (form == Form::Json ? " (JSON)" : " (binary)"));
            decodeAs(row.json, form);
            row.check(manager(), form);
            // Several rows reuse the armature name a and all share one file name, so the data must
            // go before the next load. The count then shows that even a partly read file can be
            // removed completely.
            manager()->removeArmatureFileInfo(form == Form::Json ? "damaged.json" : "damaged.klb");
            EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
        }
    }
    // Text that is no JSON, bytes that are no container.
    decode("damaged.json", "{\"armature_data\": [");
    decode("damaged.klb", "{\"armature_data\": []}");
    EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
}

TEST_F(DataReaderJsonTest, SpriteSheetListsStopAtAMissingEntry) {
    const std::string json = R"({"config_file_path": ["one.png", null, "two.png"]})";
    for (Form form : {Form::Json, Form::Klb}) {
        SCOPED_TRACE(form == Form::Json ? "JSON" : "binary");
        // Goes through registration because decoding alone does not load sheets and would leave
        // the list empty.
        const std::string path = registerAs(json, form);
        // The null ends the list, so two.png after it is not reached. The entry before it is kept,
        // with its extension changed to .plist and the data file's folder put in front.
        EXPECT_EQ(manager()->getConfigFileRecord(path)->plistFiles, (std::vector<std::string>{"anim/one.plist"}));
        manager()->removeArmatureFileInfo(path);
    }
}

}  // namespace
