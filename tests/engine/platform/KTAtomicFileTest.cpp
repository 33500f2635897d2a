#include "platform/KTAtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileTestFolder.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {
class AtomicFileTest : public test::FileTestFolder {
protected:
    std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path(folder))) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

unsigned permissions(const std::string& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}
}  // namespace

TEST(AtomicFileNames, ATemporaryIsAFinalNameADotAndSixLettersOrDigits) {
    const struct {
        const char* name;
        const char* finalName;  // null: not a temporary
    } cases[] = {
        {"UserDefaults.plist.a8Kq2Z", "UserDefaults.plist"},
        {"IMG_3.jpg.000000", "IMG_3.jpg"},
        {"music.XXXXXX", "music"},
        {"x.zzzzzz", "x"},
        {".abcdef", nullptr},          // no final name
        {"a.bin.Ab12Y", nullptr},      // five characters
        {"a.bin.Ab12Yz9", nullptr},    // seven
        {"a.bin.Ab-2Yz", nullptr},     // not of mkstemp's alphabet
        {"a.bin.Ab_2Yz", nullptr},
        {"a.bin.\xc3\x84" "b12Y", nullptr},
        {"a.binXAb12Yz", nullptr},     // no dot before them
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string finalName = "unchanged";
        EXPECT_EQ(KTAtomicFile::isTemporaryName(c.name, &finalName), c.finalName != nullptr) << c.name;
        EXPECT_EQ(finalName, c.finalName ? c.finalName : "unchanged") << c.name;
    }
}

TEST_F(AtomicFileTest, ASweepRemovesOnlyItsOwnTemporariesAsRegularFilesOfThatFolder) {
    const char* stale[] = {"save/a.bin.Ab12Yz", "save/a.bin.000000", "save/a.bin.XXXXXX", "save/c.bin.q1W2e3"};
    for (const char* name : stale) writeFile(name, "half a file");
    const char* kept[] = {
        "save/a.bin",          "save/a.bin.Ab12Y",  "save/a.bin.Ab12Yz9",     "save/a.bin.Ab-2Yz",
        "save/b.bin.Ab12Yz",   "save/xa.bin.Ab12Yz", "save/a.bin.Ab12Yz.part", "save/sub/a.bin.Ab12Yz",
        "other/a.bin.Ab12Yz",  "victim",
    };
    for (const char* name : kept) writeFile(name, "mine");
    fs::create_directories(path("save/a.bin.Dir123"));
    fs::create_symlink(path("victim"), path("save/a.bin.Link12"));

    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("save"), std::vector<std::string>{"a.bin", "c.bin"}), 4);
    for (const char* name : stale) EXPECT_FALSE(fs::exists(path(name))) << name;
    for (const char* name : kept) EXPECT_EQ(test::readFile(path(name)), "mine") << name;
    EXPECT_TRUE(fs::is_directory(path("save/a.bin.Dir123")));
    EXPECT_TRUE(fs::is_symlink(path("save/a.bin.Link12")));

    // A folder that is not there is nothing to sweep.
    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("missing"), std::vector<std::string>{"a.bin"}), 0);
}

TEST_F(AtomicFileTest, ASweepLeavesTheTemporaryOfASaveStillOpenInThisProcess) {
    writeFile("save/a.bin", "old");
    writeFile("save/a.bin.Ab12Yz", "left by a killed process");
    KTAtomicFile save(path("save/a.bin"));
    ASSERT_TRUE(save.isOpen());
    ASSERT_TRUE(save.append("new", 3));
    // Another spelling of the same folder finds the same file.
    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("save/../save/"), std::vector<std::string>{"a.bin"}), 1);
    EXPECT_TRUE(fs::exists(save.temporaryPath()));
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(test::readFile(path("save/a.bin")), "new");
    EXPECT_EQ(entries("save"), std::vector<std::string>{"a.bin"});
}

TEST_F(AtomicFileTest, AnUnfinishedOrFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    writeFile("save/a.bin", "old");
    {
        KTAtomicFile save(path("save/a.bin"));
        ASSERT_TRUE(save.append("new", 3));
    }
    EXPECT_EQ(test::readFile(path("save/a.bin")), "old");
    EXPECT_EQ(entries("save"), std::vector<std::string>{"a.bin"});
    EXPECT_FALSE(KTAtomicFile::write(path("missing/a.bin"), "new", 3));
    EXPECT_FALSE(KTAtomicFile::write("", "new", 3));

    // Saved files are the owner's alone unless they are for others to open.
    ASSERT_TRUE(KTAtomicFile::write(path("save/private"), "x", 1));
    ASSERT_TRUE(KTAtomicFile::write(path("save/shared"), "x", 1, true));
    EXPECT_EQ(permissions(path("save/private")), 0600u);
    EXPECT_EQ(permissions(path("save/shared")), 0644u);
}
