/*
 * Takes the data manager through registering, looking up, removing and re-registering data files,
 * and checks what is left in the name tables, the per-file record and the reader's list of loaded
 * files. The path given when data is added ties these together, since removing a path takes away
 * the names listed under it. Fixture files go through addArmatureFileInfo, while the name-clash
 * test decodes small skeletons built in memory.
 */
#include <gtest/gtest.h>

#include "armature/KTArmatureRecords.h"
#include "armature/ArmatureTestSupport.h"
#include "base/KTDictionary.h"

using namespace kite;
using namespace kite::armature;

namespace {

class ArmatureDataManagerTest : public test::ArmatureTest {};

const std::string kTwoBones =
    "<skeleton><armatures><armature name=\"%A\"><b name=\"root\"/><b name=\"%B\" parent=\"root\"/></armature>"
    "</armatures></skeleton>";

// Replaces the first "%A", then the first "%B", so the armature name must not itself contain "%B".
// skeleton("hero", "arm") gives an armature hero with the bones root and arm.
std::string skeleton(const std::string& armature, const std::string& bone) {
    std::string text = kTwoBones;
    text.replace(text.find("%A"), 2, armature);
    text.replace(text.find("%B"), 2, bone);
    return text;
}

TEST_F(ArmatureDataManagerTest, RegisteringAFileTwiceReadsItOnce) {
    const std::string path = test::armatureFixture("knight.xml");
    EXPECT_FALSE(manager()->isAutoLoadSheets());
    manager()->addArmatureFileInfo(path);
    KTArmatureData* first = manager()->getArmatureData("knight");
    ASSERT_NE(first, nullptr);
    manager()->addArmatureFileInfo(path);
    // Comparing pointers shows that the record was kept; a second read would have put a new object
    // under the name.
    EXPECT_EQ(manager()->getArmatureData("knight"), first);
    EXPECT_TRUE(manager()->isAutoLoadSheets());
    const ConfigFileRecord* record = manager()->getConfigFileRecord(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->armatures, (std::vector<std::string>{"knight"}));
    EXPECT_EQ(record->animations, (std::vector<std::string>{"knight"}));
    EXPECT_EQ(record->textures, (std::vector<std::string>{"body", "arm"}));
}

TEST_F(ArmatureDataManagerTest, RemovingAnUnknownFileChangesNothing) {
    manager()->addArmatureFileInfo(test::armatureFixture("knight.xml"));
    manager()->removeArmatureFileInfo("never/registered.xml");
    EXPECT_EQ(manager()->getConfigFileRecord("never/registered.xml"), nullptr);
    EXPECT_NE(manager()->getArmatureData("knight"), nullptr);
    EXPECT_EQ(manager()->getTextureDatas()->count(), 2u);
}

TEST_F(ArmatureDataManagerTest, ARemovedFileIsReadAgainWhenAddedAgain) {
    const std::string path = test::armatureFixture("knight.xml");
    manager()->addArmatureFileInfo(path);
    manager()->removeArmatureFileInfo(path);
    EXPECT_EQ(manager()->getArmatureData("knight"), nullptr);
    EXPECT_EQ(manager()->getAnimationData("knight"), nullptr);
    EXPECT_EQ(manager()->getTextureData("body"), nullptr);
    EXPECT_EQ(manager()->getConfigFileRecord(path), nullptr);
    // The reader notes loaded paths separately from the manager's record. If that note outlived
    // the removal, the add below would be skipped and the lookups would give null.
    EXPECT_FALSE(KTDataReaderHelper::getInstance()->isFileLoaded(path));

    manager()->addArmatureFileInfo(path);
    EXPECT_NE(manager()->getArmatureData("knight"), nullptr);
    EXPECT_NE(manager()->getTextureData("body"), nullptr);
    EXPECT_EQ(manager()->getConfigFileRecord(path)->armatures.size(), 1u);
}

TEST_F(ArmatureDataManagerTest, TheLaterOfTwoFilesWinsAndEitherRemovalRemovesTheName) {
    for (const char* removed : {"first.xml", "second.xml"}) {
        SCOPED_TRACE(removed);
        decode("first.xml", skeleton("hero", "arm"));
        decode("second.xml", skeleton("hero", "leg"));
        KTArmatureData* hero = manager()->getArmatureData("hero");
        ASSERT_NE(hero, nullptr);
        EXPECT_NE(hero->getBoneData("leg"), nullptr);
        EXPECT_EQ(hero->getBoneData("arm"), nullptr);
        manager()->removeArmatureFileInfo(removed);
        // The two files share one entry for hero, so removing first.xml drops it even though the
        // surviving record came from second.xml.
        EXPECT_EQ(manager()->getArmatureData("hero"), nullptr);
        manager()->removeArmatureFileInfo("first.xml");
        manager()->removeArmatureFileInfo("second.xml");
    }
}

TEST_F(ArmatureDataManagerTest, RecordsAddedInCodeAreListedUnderTheirPath) {
    auto* armature = KTArmatureData::create();
    armature->name = "made";
    manager()->addArmatureData("made", armature, "code");
    // A repeated add lists the name again under "code", while the table still holds one armature
    // under it.
    manager()->addArmatureData("made", armature, "code");
    EXPECT_EQ(manager()->getConfigFileRecord("code")->armatures, (std::vector<std::string>{"made", "made"}));
    EXPECT_EQ(manager()->getArmatureData("made"), armature);
    manager()->removeArmatureData("made");
    EXPECT_EQ(manager()->getArmatureData("made"), nullptr);
    manager()->removeArmatureData("made");
    // A null record is not stored, so the count below stays at zero.
    manager()->addArmatureData("none", nullptr, "code");
    EXPECT_EQ(manager()->getArmatureDatas()->count(), 0u);
}

}  // namespace
