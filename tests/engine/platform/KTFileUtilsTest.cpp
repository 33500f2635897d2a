#include "platform/KTFileUtils.h"
#include "platform/linux/KTFileUtilsLinux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "support/FileTestFolder.h"
#include "support/ProcessLimit.h"

using namespace kite;

namespace {

using Strings = std::vector<std::string>;

class FileUtilsTest : public test::FileTestFolder {
protected:
    // The game's layout: folders under res, added as search paths in this order.
    void addGameSearchPaths() {
        for (const char* folder : {"res/sounds", "res/textures", "res/fonts"}) files()->addSearchPath(folder);
    }
};

TEST_F(FileUtilsTest, SearchListsAreNormalised) {
    KTFileUtils* f = files();
    EXPECT_EQ(f->getSearchPaths(), Strings({""}));
    EXPECT_EQ(f->getSearchResolutionsOrder(), Strings({""}));

    f->setSearchPaths({"res", "/abs/dir"});
    EXPECT_EQ(f->getSearchPaths(), Strings({"res/", "/abs/dir/", ""}));
    f->setSearchPaths({"", "a/"});
    EXPECT_EQ(f->getSearchPaths(), Strings({"", "a/"}));

    f->addSearchPath("b");
    f->addSearchPath("a");
    EXPECT_EQ(f->getSearchPaths(), Strings({"", "a/", "b/", "a/"}));
    f->removeSearchPath("a/");  // first occurrence only
    EXPECT_EQ(f->getSearchPaths(), Strings({"", "b/", "a/"}));
    f->removeSearchPath("missing");
    EXPECT_EQ(f->getSearchPaths(), Strings({"", "b/", "a/"}));

    f->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(f->getSearchResolutionsOrder(), Strings({"hd/", ""}));
    f->addSearchResolutionsOrder("sd");
    EXPECT_EQ(f->getSearchResolutionsOrder(), Strings({"hd/", "", "sd"}));
}

TEST_F(FileUtilsTest, ResolvesThroughSearchPathsAndResolutionsInOrder) {
    writeFile("res/top.png", "t");
    writeFile("res/sounds/tap.wav", "s");
    writeFile("res/textures/tap.wav", "t");
    writeFile("res/textures/tile.png", "sd");
    writeFile("res/textures/hd/tile.png", "hd");
    writeFile("res/fonts/sub/glyph.fnt", "f");
    addGameSearchPaths();

    EXPECT_EQ(files()->fullPathForFilename("top.png"), path("res/top.png"));
    EXPECT_EQ(files()->fullPathForFilename("tap.wav"), path("res/sounds/tap.wav"));  // earlier search path wins
    EXPECT_EQ(files()->fullPathForFilename("sub/glyph.fnt"), path("res/fonts/sub/glyph.fnt"));
    EXPECT_EQ(files()->fullPathForFilename("res/textures/tile.png"), path("res/textures/tile.png"));
    EXPECT_EQ(files()->fullPathForFilename(path("res/top.png").c_str()), path("res/top.png"));  // absolute as is

    files()->setSearchResolutionsOrder({"hd"});
    addGameSearchPaths();
    EXPECT_EQ(files()->fullPathForFilename("tile.png"), path("res/textures/hd/tile.png"));
}

TEST_F(FileUtilsTest, CacheKeepsAnswersAndMissesAreNotCached) {
    writeFile("res/textures/a.png", "a");
    addGameSearchPaths();
    const std::string first = files()->fullPathForFilename("a.png");
    EXPECT_EQ(first, path("res/textures/a.png"));

    // A file that appears earlier in the search does not change a cached answer, even
    // after addSearchPath; purging the cache does.
    writeFile("res/a.png", "top");
    files()->addSearchPath("res/fonts");
    EXPECT_EQ(files()->fullPathForFilename("a.png"), first);
    files()->purgeCachedEntries();
    EXPECT_EQ(files()->fullPathForFilename("a.png"), path("res/a.png"));

    EXPECT_EQ(files()->fullPathForFilename("late.png"), "late.png");
    writeFile("res/fonts/late.png", "x");
    EXPECT_EQ(files()->fullPathForFilename("late.png"), path("res/fonts/late.png"));
}

TEST_F(FileUtilsTest, LookupDictionaryMapsNamesButNeverOutOfTheResources) {
    writeFile("res/new.png", "n");
    writeFile("res/loaded.png", "l");
    writeFile("outside.png", "o");
    auto* lookup = KTDictionary::create();
    lookup->setObject(KTString::create("new.png"), "old.png");
    lookup->setObject(KTString::create("../outside.png"), "escape.png");
    lookup->setObject(KTString::create(""), "blank.png");
    files()->setFilenameLookupDictionary(lookup);

    EXPECT_EQ(files()->fullPathForFilename("old.png"), path("res/new.png"));
    EXPECT_EQ(files()->getNewFilename("escape.png"), "escape.png");
    EXPECT_EQ(files()->getNewFilename("blank.png"), "blank.png");

    writeFile("res/lookup.plist",
              "<plist><dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
              "<key>filenames</key><dict><key>first.png</key><string>loaded.png</string></dict></dict></plist>");
    files()->loadFilenameLookupFile("lookup.plist");
    EXPECT_EQ(files()->fullPathForFilename("first.png"), path("res/loaded.png"));
    EXPECT_EQ(files()->getNewFilename("old.png"), "old.png");  // replaced, not merged

    writeFile("res/v2.plist",
              "<plist><dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>"
              "<key>filenames</key><dict/></dict></plist>");
    files()->loadFilenameLookupFile("v2.plist");
    EXPECT_EQ(files()->getNewFilename("first.png"), "loaded.png");  // unchanged
    files()->setFilenameLookupDictionary(nullptr);
}

TEST_F(FileUtilsTest, RelativeFileNamesStayInsideTheirRoot) {
    EXPECT_STREQ(files()->fullPathFromRelativeFile("b.png", "dir/sub/a.plist"), "dir/sub/b.png");
    EXPECT_STREQ(files()->fullPathFromRelativeFile("b.png", "a.plist"), "b.png");

    writeFile("secret.txt", "outside the resources");
    writeFile("res/textures/ok.png", "ok");
    files()->addSearchPath("res/textures");
    for (const char* name : {"../secret.txt", "res/../../secret.txt", "a/../../secret.txt", "/etc/passwd", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(files()->fullPathFromRelativeFile(name, "res/textures/atlas.plist"), "");
        if (name[0] == '/') continue;  // absolute names from code are the caller's own business
        EXPECT_EQ(files()->fullPathForFilename(name), "");
        EXPECT_FALSE(files()->isFileExist(name));
        unsigned long size = 7;
        EXPECT_EQ(files()->getFileData(name, "rb", &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
    // Names that only look odd are fine.
    for (const char* name : {"./ok.png", "..ok.png", "res/textures/ok.png"}) {
        if (std::string(name) == "..ok.png") writeFile("res/textures/..ok.png", "ok");
        unsigned long size = 0;
        unsigned char* data = files()->getFileData(name, "rb", &size);
        EXPECT_NE(data, nullptr) << name;
        delete[] data;
    }
}

TEST_F(FileUtilsTest, GetFileDataReadsWholeRegularFiles) {
    const std::string contents("a\0b\nc", 5);
    writeFile("res/data.bin", contents);
    unsigned long size = 0;
    unsigned char* data = files()->getFileData("data.bin", "rb", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), contents);
    EXPECT_EQ(data[size], 0);  // a terminator follows, uncounted
    delete[] data;

    writeFile("res/empty.txt", "");
    size = 9;
    data = files()->getFileData("empty.txt", "rt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] data;
}

TEST_F(FileUtilsTest, DamagedInputsFailCleanly) {
    const std::string plistHead = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x</string>";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // null: missing
        bool fileDataFails;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, true},
        {"empty", [&](const std::string& p) { writeFile(p, ""); }, false},
        {"truncated", [&](const std::string& p) { writeFile(p, plistHead); }, false},
        {"not xml", [&](const std::string& p) { writeFile(p, std::string("\x89PNG\0\0garbage", 13)); }, false},
        {"directory", [&](const std::string& p) { std::filesystem::create_directories(path(p)); }, true},
        {"huge",
         [&](const std::string& p) {
             const std::string full = writeFile(p, "");
             // Sparse: costs no disk, yet reports a size past the read limit.
             ASSERT_EQ(truncate(full.c_str(), static_cast<off_t>(KTFileUtils::kMaxFileDataSize) + 1), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string relative = std::string("res/case-") + c.name + ".plist";
        if (c.make) c.make(relative);
        const std::string full = path(relative);

        unsigned long size = 123;
        unsigned char* data = files()->getFileData(full.c_str(), "rb", &size);
        EXPECT_EQ(data == nullptr, c.fileDataFails);
        if (data == nullptr) {
            EXPECT_EQ(size, 0u);
        }
        delete[] data;

        EXPECT_EQ(files()->createDictionaryFromFile(full), nullptr);
        KTArray* array = files()->createArrayFromFile(full);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->count(), 0u);
        array->release();
        EXPECT_EQ(KTString::createWithContentsOfFile(full.c_str()) == nullptr, c.fileDataFails);
    }
}

// What stands in a file's place at start may be anything the player's system made there: the
// read refuses all but a regular file, names what it found, and never waits (a pipe without a
// writer held the old open for good).
TEST_F(FileUtilsTest, WhatIsNotARegularFileIsNamedAndNeverWaitedFor) {
    const std::string store = path("data/tonvale/UserDefaults.plist");
    std::filesystem::create_directories(path("data/tonvale"));
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    std::filesystem::create_directories(path("folder.json"));
    std::filesystem::create_symlink(path("loop-b.json"), path("loop-a.json"));
    std::filesystem::create_symlink(path("loop-a.json"), path("loop-b.json"));
    writeFile("nine.json", "123456789");
    writeFile("eight.json", "12345678");
    const struct {
        std::string file;
        std::string problem;  // empty: read
        bool missing;
    } cases[] = {
        {store, "is a named pipe", false},
        {path("folder.json"), "is a folder", false},
        {path("loop-a.json"), "is a link that loops", false},
        {path("nine.json"), "has 9 bytes, more than the limit of 8", false},
        {path("none.json"), "does not exist", true},
        {path("eight.json"), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string contents = "before", problem = "before";
        bool missing = !c.missing;
        EXPECT_EQ(KTFileUtils::readRegularFile(c.file, 8, &contents, &problem, &missing), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(contents, c.problem.empty() ? "12345678" : "before");
    }

    // The store's read goes through getFileData: null and one line saying what is there.
    testing::internal::CaptureStdout();
    unsigned long size = 5;
    unsigned char* data = files()->getFileData(store.c_str(), "rb", &size);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(log.find("'" + store + "' is a named pipe"), std::string::npos) << log;
    delete[] data;
}

// Zip archives -------------------------------------------------------------------------------

std::string makeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& members,
                    int method) {
    zipFile zip = zipOpen(file.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& member : members) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof(info));
        EXPECT_EQ(zipOpenNewFileInZip(zip, member.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      method ? 6 : 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, member.second.data(), static_cast<unsigned>(member.second.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return file;
}

// Rewrites the declared uncompressed size (local and central headers) of every member.
void patchDeclaredSize(const std::string& file, uint32_t declared) {
    std::string bytes = test::readFile(file);
    auto patch = [&](const char* signature, size_t offset) {
        for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 4, 4)) {
            for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((declared >> (8 * i)) & 0xff);
        }
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(FileUtilsTest, ZipMembersAreReadWholeAndCheckedAgainstTheirEntry) {
    const std::string text(3000, 'k');
    const std::string zip = makeZip(path("pack.zip"), {{"dir/Note.txt", text}, {"b.bin", "bee"}}, Z_DEFLATED);

    unsigned long size = 0;
    unsigned char* data = files()->getFileDataFromZip(zip.c_str(), "dir/Note.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), text);
    delete[] data;

    struct Miss {
        const char* archive;
        const char* member;
    };
    const std::string missingArchive = path("none.zip");
    const std::string notZip = writeFile("plain.zip", "not a zip archive at all");
    for (const Miss& m : std::vector<Miss>{{zip.c_str(), "dir/note.txt"},  // names are case-sensitive
                                           {zip.c_str(), "absent"},
                                           {missingArchive.c_str(), "b.bin"},
                                           {notZip.c_str(), "b.bin"},
                                           {"", "b.bin"},
                                           {nullptr, "b.bin"},
                                           {zip.c_str(), nullptr}}) {
        SCOPED_TRACE(m.member ? m.member : "(null member)");
        size = 5;
        EXPECT_EQ(files()->getFileDataFromZip(m.archive, m.member, &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(FileUtilsTest, ZipMemberWithWrongDeclaredSizeOrDataFails) {
    const std::string body = "stored member body";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"declares more than it holds", [&](const std::string& f) { patchDeclaredSize(f, body.size() + 10); }},
        {"declares less than it holds", [&](const std::string& f) { patchDeclaredSize(f, body.size() - 4); }},
        {"declares a huge size", [&](const std::string& f) { patchDeclaredSize(f, 0xFFFFFFF0u); }},
        {"data changed after the checksum",
         [&](const std::string& f) {
             std::string bytes = test::readFile(f);
             bytes[bytes.find(body)] ^= 0x20;
             std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string zip = makeZip(path("stored.zip"), {{"m.txt", body}}, 0);
        c.damage(zip);
        unsigned long size = 5;
        EXPECT_EQ(files()->getFileDataFromZip(zip.c_str(), "m.txt", &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

// Folders -----------------------------------------------------------------------------------

TEST_F(FileUtilsTest, WritableAndCacheFoldersFollowXdgAndAreCreated) {
    EXPECT_EQ(files()->getWritablePath(), path("data/tonvale/"));
    EXPECT_EQ(files()->getCachesPath(), path("cache/tonvale/"));
    EXPECT_TRUE(std::filesystem::is_directory(path("data/tonvale")));
    EXPECT_TRUE(std::filesystem::is_directory(path("cache/tonvale")));

    // Unset or relative values fall back to the home folder, made when it is not there yet.
    ASSERT_FALSE(std::filesystem::exists(path("home")));
    unsetenv("XDG_DATA_HOME");
    setVariable("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(files()->getWritablePath(), path("home/.local/share/tonvale/"));
    EXPECT_EQ(files()->getCachesPath(), path("home/.cache/tonvale/"));
    EXPECT_TRUE(std::filesystem::is_directory(path("home/.cache/tonvale")));
}

// Each folder from the base down is looked at before anything is made in it: one refused is left
// as it was, through a link too, and so is a home the process's user does not own (the
// administrator's, run with the player's HOME), which would otherwise hold folders the player can
// no longer write in. One line says why; the game plays without saving.
TEST_F(FileUtilsTest, NothingIsMadeInAFolderBeforeItIsFoundFitForThePlayersFiles) {
    const bool root = geteuid() == 0;
    const std::string kept = "; nothing is kept there during this run.\n";
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string& home)> prepare;
        const char* untouched;  // below the test folder: a folder left as it was, or never made
        std::string said;       // "HOME" standing for the home folder
        bool xdg = false;       // XDG_DATA_HOME and XDG_CACHE_HOME name the home folder, HOME another
    } cases[] = {
        {".local writable by all", false,
         [](const std::string& home) {
             std::filesystem::create_directories(home + "/.local");
             chmod((home + "/.local").c_str(), 0777);
         },
         "home/.local", "The folder 'HOME/.local' is not used for the game's files: other users can write in it" + kept},
        {".local a link to a folder writable by all", false,
         [&](const std::string& home) {
             std::filesystem::create_directories(home);
             std::filesystem::create_directories(path("open"));
             chmod(path("open").c_str(), 0777);
             std::filesystem::create_symlink(path("open"), home + "/.local");
         },
         "open", "The folder 'HOME/.local' is not used for the game's files: other users can write in it" + kept},
        {".local another user's", true,
         [](const std::string& home) {
             std::filesystem::create_directories(home + "/.local");
             (void)!chown((home + "/.local").c_str(), 65534, 65534);
         },
         "home/.local", "The folder 'HOME/.local' is not used for the game's files: it belongs to another user" + kept},
        {".local another user's link to a folder of the player's", true,
         [&](const std::string& home) {
             std::filesystem::create_directories(home);
             std::filesystem::create_directories(path("mine"));
             std::filesystem::create_symlink(path("mine"), home + "/.local");
             (void)!lchown((home + "/.local").c_str(), 65534, 65534);
         },
         "mine", "The folder 'HOME/.local' is not used for the game's files: it belongs to another user" + kept},
        {"a home another user owns", true,
         [](const std::string& home) {
             std::filesystem::create_directories(home);
             (void)!chown(home.c_str(), 65534, 65534);
         },
         "home", "The home folder 'HOME' is not used for the game's files: it belongs to user 65534, and the game runs as user 0; "},
        {"XDG folders another user owns", true,
         [](const std::string& home) {
             std::filesystem::create_directories(home);
             (void)!chown(home.c_str(), 65534, 65534);
         },
         "home", "The folder 'HOME' is not used for the game's files: it belongs to another user" + kept, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;  // only the administrator can give a folder away
        std::filesystem::remove_all(path("home"));
        std::filesystem::remove_all(path("open"));
        std::filesystem::remove_all(path("mine"));
        const std::string home = path("home");
        c.prepare(home);
        // In a child: each line is said once per run.
        const int status = kite_test::inAChild([&] {
            const int said = open(path("said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (said < 0 || dup2(said, STDERR_FILENO) < 0) return 9;
            setenv("HOME", c.xdg ? path("").c_str() : home.c_str(), 1);
            for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
                c.xdg ? setenv(name, home.c_str(), 1) : unsetenv(name);
            }
            KTFileUtils::purgeFileUtils();
            if (!files()->getWritablePath().empty()) return 2;
            // The caches go in the home's .cache when the home may be used.
            if (files()->getCachesPath() != (std::string(c.untouched) == "home" ? "" : home + "/.cache/tonvale/")) {
                return 3;
            }
            KTFileUtils::purgeFileUtils();
            return 0;
        });
        EXPECT_EQ(status, 0);
        std::string said = c.said;
        for (size_t at = said.find("HOME"); at != std::string::npos; at = said.find("HOME", at + home.size())) {
            said.replace(at, 4, home);
        }
        if (said.back() == ' ') said += "the game plays without saving anything during this run.\n";
        EXPECT_EQ(test::readFile(path("said")), said);
        const std::string untouched = path(c.untouched);
        EXPECT_TRUE(!std::filesystem::exists(untouched) || std::filesystem::is_empty(untouched)) << untouched;
    }
}

// One decision a run, and one owner of it: the folder the first look found stays the game's while
// it is that folder, its owner's and closed to others. Swapped or opened to others during the run,
// it is given up for the rest of the run, said once, and stays so after the purge at exit. Moved
// away or removed, it is made anew, and that folder is the game's.
TEST_F(FileUtilsTest, TheFirstLookDecidesForTheRunAndEveryLaterOneAsks) {
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> change;
        const char* why;  // said when given up; null: kept
    } cases[] = {
        {"opened to others", [](const std::string& folder) { chmod(folder.c_str(), 0777); },
         "other users can write in it now"},
        {"swapped", [](const std::string& folder) {
             std::filesystem::rename(folder, folder + ".away");
             std::filesystem::create_directories(folder);
         }, "another folder is at its name now"},
        {"moved away", [](const std::string& folder) { std::filesystem::rename(folder, folder + ".away"); }, nullptr},
        {"removed", [](const std::string& folder) { std::filesystem::remove_all(folder); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("data"));
        const std::string first = path("data/tonvale/");
        const int status = kite_test::inAChild([&] {
            const int said = open(path("said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (said < 0 || dup2(said, STDERR_FILENO) < 0) return 9;
            KTFileUtils::purgeFileUtils();
            if (files()->getWritablePath() != first) return 2;
            c.change(path("data/tonvale"));
            const std::string now = c.why ? "" : first;
            if (files()->getWritablePath() != now || files()->getWritablePath() != now) return 3;
            if (!c.why && !std::filesystem::is_directory(first)) return 4;
            KTFileUtils::purgeFileUtils();
            if (KTFileUtils::currentWritablePath() != now) return 5;
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(test::readFile(path("said")),
                  c.why ? "The folder '" + first + "' changed during this run (" + c.why +
                              "): nothing more is saved there during this run.\n"
                        : "");
    }
}

TEST_F(FileUtilsTest, ResourceRootComesFromTheEnvironmentOrTheExecutable) {
    writeFile("res/here.txt", "x");
    EXPECT_TRUE(files()->isFileExist("here.txt"));
    EXPECT_TRUE(files()->isFileExist("res/here.txt"));
    EXPECT_FALSE(files()->isFileExist("res"));  // folders are not files
    EXPECT_FALSE(files()->isFileExist(""));

    unsetenv("KITE_RES_DIR");
    KTFileUtils::purgeFileUtils();
    EXPECT_EQ(files()->fullPathForFilename("here.txt"), "here.txt");

    // Without the variable the root is the res folder beside the executable.
    const std::filesystem::path exeRes = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "res";
    const bool madeFolder = std::filesystem::create_directory(exeRes);
    const std::string probe = "kite-files-probe-" + std::to_string(getpid()) + ".txt";
    std::ofstream((exeRes / probe).string()) << "p";
    EXPECT_EQ(files()->fullPathForFilename(probe.c_str()), (exeRes / probe).string());
    std::filesystem::remove(exeRes / probe);
    if (madeFolder) std::filesystem::remove(exeRes);
}

// The start checks that the resource folder can be passed through: one the player cannot list
// (mode 711) serves, as its files are opened by name; one that is missing, a file, or closed does not.
TEST_F(FileUtilsTest, TheStartTakesAResourceFolderItCanPassThrough) {
    std::filesystem::create_directories(path("open"));
    std::filesystem::create_directories(path("unlisted"));
    std::filesystem::create_directories(path("closed"));
    writeFile("file", "x");
    chmod(path("").c_str(), 0711);
    chmod(path("unlisted").c_str(), 0711);
    chmod(path("closed").c_str(), 0700);
    const struct {
        const char* folder;
        bool taken;
    } cases[] = {{"open", true}, {"unlisted", true}, {"closed", false}, {"missing", false}, {"file", false}};
    const int status = kite_test::inAChild([&] {
        // As another user: the administrator passes through any folder.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
        int wrong = 0;
        for (size_t i = 0; i < std::size(cases); ++i) {
            setenv("KITE_RES_DIR", path(cases[i].folder).c_str(), 1);
            std::string problem;
            const bool taken = KTFileUtilsLinux::checkResourceRoot({}, &problem);
            if (taken != cases[i].taken || taken != problem.empty()) wrong |= 1 << i;
        }
        return wrong;
    });
    chmod(path("").c_str(), 0700);
    if (status == 99) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(status, 0) << "bit i set: case i answered wrongly";
}

// The start also checks the files its first screen cannot do without: a folder that is there but
// is not the game's resource folder (the one above it, one of its own), or lacks a file, or holds
// it empty or as a folder, is refused in one line naming the folder, the file and KITE_RES_DIR.
TEST_F(FileUtilsTest, TheStartNamesTheResourceFileItsFirstScreenLacks) {
    writeFile("game/res/textures/a.png", "png");
    writeFile("game/res/textures/b.png", "png");
    writeFile("short/textures/a.png", "png");
    writeFile("short/textures/b.png", "");
    std::filesystem::create_directories(path("odd/textures/a.png"));
    writeFile("odd/textures/b.png", "png");
    const std::string named = "; KITE_RES_DIR names it, and must name the game's res folder";
    const struct {
        const char* folder;
        std::string problem;
    } cases[] = {
        {"game/res", ""},
        {"game", "has no textures/a.png"},
        {"game/res/textures", "has no textures/a.png"},
        {"short", "has textures/b.png empty"},
        {"odd", "has textures/a.png, which is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        setenv("KITE_RES_DIR", path(c.folder).c_str(), 1);
        std::string problem;
        EXPECT_EQ(KTFileUtilsLinux::checkResourceRoot({"textures/a.png", "textures/b.png"}, &problem),
                  c.problem.empty());
        EXPECT_EQ(problem,
                  c.problem.empty() ? "" : "the game's resource folder " + path(c.folder) + "/ " + c.problem + named);
    }
}

// Without /proc (a chroot, a sandbox) the program's folder is where the name it was started as
// leads, as a shell found it: from the folder it was started in, or along PATH; links resolved.
TEST_F(FileUtilsTest, TheProgramsFolderIsFoundByTheNameItWasStartedAsWithoutProc) {
    writeFile("game/tonvale", "#!/bin/sh\n");
    chmod(path("game/tonvale").c_str(), 0755);
    writeFile("other/tonvale", "not a program");  // cannot be run: passed over
    std::filesystem::create_directories(path("bin"));
    std::filesystem::create_symlink(path("game/tonvale"), path("bin/tonvale"));
    std::filesystem::create_symlink(path("game/tonvale"), path("self"));  // as /proc/self/exe is
    const std::string game = path("game/");
    const std::string self = path("self"), gone = path("no-proc/self/exe");
    const struct {
        std::string link, name, folder;
        bool searched;  // false: no PATH
        std::string searchPath, found;
    } cases[] = {
        {self, "tonvale", "", false, "", game},  // the link when there is one
        {gone, path("game/tonvale"), "", false, "", game},
        {gone, "game/tonvale", m_root, false, "", game},
        {gone, "../game/tonvale", path("bin"), false, "", game},
        {gone, "bin/tonvale", m_root, false, "", game},
        {gone, "tonvale", "/", true, path("none") + ":" + path("other") + ":" + path("bin"), game},
        {gone, "tonvale", game, true, "/nowhere::/elsewhere", game},  // empty: the folder it was started in
        {gone, "tonvale", m_root, true, "game", game},                // relative: from there too
        {gone, "tonvale", m_root, true, path("other"), ""},
        {gone, "tonvale", m_root, false, "", ""},
        {gone, "game/tonvale", "", false, "", ""},  // the folder it was started in is not known
        {gone, "", m_root, true, path("game"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " from " + c.folder + " along " + c.searchPath);
        std::string problem;
        EXPECT_EQ(KTFileUtilsLinux::findProgramFolder(c.link.c_str(), c.name, c.folder,
                                                      c.searched ? c.searchPath.c_str() : nullptr, &problem),
                  c.found);
        if (!c.found.empty()) continue;
        EXPECT_NE(problem.find(gone + " cannot be read"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.name.empty() ? std::string("without a name") : "'" + c.name + "'"), std::string::npos)
            << problem;
    }
}

}  // namespace
