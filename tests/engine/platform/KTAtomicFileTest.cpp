#include "platform/KTAtomicFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "platform/KTPlist.h"
#include "platform/KTSettingsFile.h"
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

TEST(AtomicFileNames, ATemporaryCarriesTheMarkOrAnEarlierSuffixNoPersonWrites) {
    const struct {
        const char* name;
        const char* finalName;  // null: not a temporary
    } cases[] = {
        {"UserDefaults.plist.kite-tmp-a8Kq2Z", "UserDefaults.plist"},
        {"IMG_3.jpg.kite-tmp-000000", "IMG_3.jpg"},
        {"music.kite-tmp-backup", "music"},
        {".kite-tmp-abcdef", nullptr},          // no final name
        {"a.bin.kite-tmp-Ab12Y", nullptr},      // five characters
        {"a.bin.kite-tmp-Ab-2Yz", nullptr},     // not of mkstemp's alphabet
        {"a.bin.kite_tmp-Ab12Yz", nullptr},
        // The form earlier versions left: unless the six characters read as a person's.
        {"UserDefaults.plist.a8Kq2Z", "UserDefaults.plist"},
        {"a.bin.Ab12Yz", "a.bin"},
        {"a.bin.q1W2e3", "a.bin"},
        {"a.bin.Qz81aB", "a.bin"},
        // Not all three kinds, or too few changes of kind: a person may have named it so.
        {"a.bin.abcDEF", nullptr},
        {"a.bin.x7y8z9", nullptr},
        {"a.bin.AB12CD", nullptr},
        {"a.bin.myCopy", nullptr},
        {"a.bin.copyV2", nullptr},
        {"a.bin.2020v2", nullptr},
        {"a.bin.Dec2nd", nullptr},
        {"a.bin.BackUp", nullptr},
        {"defaults.json.backup", nullptr},
        {"a.bin.damage", nullptr},
        {"a.bin.Backup", nullptr},
        {"a.bin.orig12", nullptr},
        {"a.bin.Copy01", nullptr},
        {"a.bin.v1Copy", nullptr},
        {"a.bin.BACKUP", nullptr},
        {"a.bin.000000", nullptr},
        {"a.bin.XXXXXX", nullptr},
        {"a.bin.damaged", nullptr},
        {"a.bin.Ab12Y", nullptr},
        {"a.bin.Ab12Yz9", nullptr},
        {"a.bin.Ab_2Yz", nullptr},
        {"a.bin.\xc3\x84" "b12Y", nullptr},
        {"a.binXAb12Yz", nullptr},              // no dot before them
        {".Ab12Yz", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string finalName = "unchanged";
        EXPECT_EQ(KTAtomicFile::isTemporaryName(c.name, &finalName), c.finalName != nullptr) << c.name;
        EXPECT_EQ(finalName, c.finalName ? c.finalName : "unchanged") << c.name;
    }
}

TEST_F(AtomicFileTest, ASweepRemovesOnlyItsOwnTemporariesAsRegularFilesOfThatFolder) {
    const char* stale[] = {"save/a.bin.kite-tmp-Ab12Yz", "save/a.bin.kite-tmp-000000", "save/a.bin.Ab12Yz",
                           "save/c.bin.q1W2e3"};
    for (const char* name : stale) writeFile(name, "half a file");
    const char* kept[] = {
        "save/a.bin",          "save/a.bin.backup",    "save/a.bin.orig12",       "save/a.bin.damaged",
        "save/a.bin.Copy01",   "save/a.bin.000000",    "save/a.bin.kite-tmp-Ab1", "save/b.bin.kite-tmp-Ab12Yz",
        "save/xa.bin.Ab12Yz",  "save/a.bin.Ab12Yz.part", "save/sub/a.bin.kite-tmp-Ab12Yz",
        "other/a.bin.kite-tmp-Ab12Yz", "victim",
    };
    for (const char* name : kept) writeFile(name, "mine");
    fs::create_directories(path("save/a.bin.kite-tmp-Dir123"));
    fs::create_symlink(path("victim"), path("save/a.bin.kite-tmp-Link12"));

    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("save"), std::vector<std::string>{"a.bin", "c.bin"}), 4);
    for (const char* name : stale) EXPECT_FALSE(fs::exists(path(name))) << name;
    for (const char* name : kept) EXPECT_EQ(test::readFile(path(name)), "mine") << name;
    EXPECT_TRUE(fs::is_directory(path("save/a.bin.kite-tmp-Dir123")));
    EXPECT_TRUE(fs::is_symlink(path("save/a.bin.kite-tmp-Link12")));

    // A folder that is not there is nothing to sweep.
    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("missing"), std::vector<std::string>{"a.bin"}), 0);
}

TEST_F(AtomicFileTest, ASaveThroughALinkReplacesTheFileItLeadsToAndTheLinkStays) {
    writeFile("dotfiles/real.bin", "old");
    fs::create_directories(path("save"));
    fs::create_symlink("../dotfiles/real.bin", path("save/hop.bin"));        // relative, as people link
    fs::create_symlink(path("save/hop.bin"), path("save/a.bin"));            // a chain of two
    fs::permissions(path("dotfiles/real.bin"), fs::perms(0640));

    ASSERT_TRUE(KTAtomicFile::write(path("save/a.bin"), "new", 3));
    EXPECT_TRUE(fs::is_symlink(path("save/a.bin")));
    EXPECT_TRUE(fs::is_symlink(path("save/hop.bin")));
    EXPECT_EQ(test::readFile(path("dotfiles/real.bin")), "new");
    EXPECT_EQ(permissions(path("dotfiles/real.bin")), 0640u);  // the file replaced keeps its mode
    EXPECT_EQ(entries("dotfiles"), std::vector<std::string>{"real.bin"});
    EXPECT_EQ(entries("save"), (std::vector<std::string>{"a.bin", "hop.bin"}));

    // A link to a file not there yet: the file is made when its folder exists...
    fs::create_symlink(path("dotfiles/later.bin"), path("save/later.bin"));
    ASSERT_TRUE(KTAtomicFile::write(path("save/later.bin"), "made", 4));
    EXPECT_TRUE(fs::is_symlink(path("save/later.bin")));
    EXPECT_EQ(test::readFile(path("dotfiles/later.bin")), "made");
    // ...and the save fails, the link left as it was, when it does not (a drive not mounted).
    fs::create_symlink(path("unmounted/x.bin"), path("save/gone.bin"));
    EXPECT_FALSE(KTAtomicFile::write(path("save/gone.bin"), "new", 3));
    EXPECT_TRUE(fs::is_symlink(path("save/gone.bin")));
    EXPECT_FALSE(fs::exists(path("unmounted")));
    // A loop of links is refused, not followed forever.
    fs::create_symlink(path("save/loop2"), path("save/loop1"));
    fs::create_symlink(path("save/loop1"), path("save/loop2"));
    EXPECT_FALSE(KTAtomicFile::write(path("save/loop1"), "new", 3));
    EXPECT_TRUE(fs::is_symlink(path("save/loop1")));

    // The sweep of a linked name reaches the marked temporaries beside the file it leads to.
    writeFile("dotfiles/real.bin.kite-tmp-Ab12Yz", "half");
    writeFile("dotfiles/real.bin.Ab12Yz", "not ours: no save of the earlier form went there");
    EXPECT_EQ(KTAtomicFile::removeStaleTemporaries(path("save"), std::vector<std::string>{"a.bin"}), 1);
    EXPECT_FALSE(fs::exists(path("dotfiles/real.bin.kite-tmp-Ab12Yz")));
    EXPECT_TRUE(fs::exists(path("dotfiles/real.bin.Ab12Yz")));
}

// A save gives the file the mode asked for, never wider than the file's own, unless the caller
// keeps the file's own or the save goes through a link (the linked file's mode is its owner's).
TEST_F(AtomicFileTest, ASaveSetsTheModeAskedForUnlessTheFilesOwnIsKept) {
    const struct {
        bool shareable;
        KTAtomicFile::ExistingMode existing;
        unsigned before, after;
    } cases[] = {
        {false, KTAtomicFile::ExistingMode::Set, 0644, 0600},
        {true, KTAtomicFile::ExistingMode::Set, 0600, 0600},
        {true, KTAtomicFile::ExistingMode::Set, 0664, 0644},
        {false, KTAtomicFile::ExistingMode::Keep, 0644, 0644},
        {true, KTAtomicFile::ExistingMode::Keep, 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        writeFile("a.bin", "old");
        fs::permissions(path("a.bin"), fs::perms(c.before));
        ASSERT_TRUE(KTAtomicFile::write(path("a.bin"), "new", 3, c.shareable, c.existing));
        EXPECT_EQ(permissions(path("a.bin")), c.after);
    }
    // A new file gets the mode asked for whatever the caller keeps.
    ASSERT_TRUE(KTAtomicFile::write(path("new.bin"), "new", 3, false, KTAtomicFile::ExistingMode::Keep));
    EXPECT_EQ(permissions(path("new.bin")), 0600u);
}

TEST_F(AtomicFileTest, ASweepLeavesTheTemporaryOfASaveStillOpenInThisProcess) {
    writeFile("save/a.bin", "old");
    writeFile("save/a.bin.kite-tmp-Ab12Yz", "left by a killed process");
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

// Through a link into a folder that takes no temporary, only a regular file is written in place:
// a named pipe there is not even opened (a reader holding it would see its end), and the save fails.
TEST_F(AtomicFileTest, ALinkedPipeInAFolderThatTakesNoTemporaryIsNotOpened) {
    fs::create_directories(path("locked"));
    fs::create_directories(path("save"));
    ASSERT_EQ(mkfifo(path("locked/pipe").c_str(), 0666), 0);
    chmod(path("locked/pipe").c_str(), 0666);  // the player may write it
    fs::create_symlink(path("locked/pipe"), path("save/a.bin"));
    for (const char* folder : {"", "save"}) chmod(path(folder).c_str(), 0777);
    chmod(path("locked").c_str(), 0555);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // A reader holds the pipe (without one, opening it to write would fail anyway).
    const int reader = open(path("locked/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(inotify_add_watch(watch, path("locked/pipe").c_str(), IN_OPEN), 0);
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root the folder would take the temporary.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        _exit(KTAtomicFile::write(path("save/a.bin"), "new", 3) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(path("locked").c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    char events[4096];
    EXPECT_LE(read(watch, events, sizeof events), 0) << "the pipe was opened";
    close(watch);
    close(reader);
    EXPECT_TRUE(fs::is_symlink(path("save/a.bin")));
}

// A file written in place (through a link into a folder that takes no temporary) that has no room
// for the new bytes (a full disk; here a file-size limit) keeps its old bytes: the save fails
// before any of it is written over.
TEST_F(AtomicFileTest, AFileWrittenInPlaceWithoutRoomForTheNewBytesKeepsItsOldOnes) {
    fs::create_directories(path("locked"));
    fs::create_directories(path("save"));
    const std::string old(100, 'o');
    writeFile("locked/a.bin", old);
    chmod(path("locked/a.bin").c_str(), 0666);  // the player may write it
    fs::create_symlink(path("locked/a.bin"), path("save/a.bin"));
    for (const char* folder : {"", "save"}) chmod(path(folder).c_str(), 0777);
    chmod(path("locked").c_str(), 0555);
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root the folder would take the temporary.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(8);
        const std::string longer(4000, 'n');
        _exit(KTAtomicFile::write(path("save/a.bin"), longer.data(), longer.size()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(path("locked").c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(test::readFile(path("locked/a.bin")), old);
    EXPECT_TRUE(fs::is_symlink(path("save/a.bin")));
}

// Runs body in a forked child as a user other than root (root writes anything) and answers
// whether it ended with status 0.
template <typename Body>
bool asAnotherUser(Body body) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A write in place that stops part-way over the old bytes (here a file-size limit below the
// file's length; a full copy-on-write disk stops so too) puts them back: the file keeps its old
// bytes exactly, whether the new content is shorter or as long.
TEST_F(AtomicFileTest, AWriteInPlaceCutShortOverTheOldBytesPutsThemBack) {
    std::string old;
    for (int i = 0; old.size() < 4000; ++i) old += std::to_string(i) + ",";
    old.resize(4000);
    for (const size_t length : {size_t{3000}, size_t{4000}}) {
        SCOPED_TRACE(length);
        fs::remove_all(path("locked"));
        fs::remove_all(path("save"));
        fs::create_directories(path("locked"));
        fs::create_directories(path("save"));
        writeFile("locked/a.bin", old);
        chmod(path("locked/a.bin").c_str(), 0666);  // the player may write it
        fs::create_symlink(path("locked/a.bin"), path("save/a.bin"));
        for (const char* folder : {"", "save"}) chmod(path(folder).c_str(), 0777);
        chmod(path("locked").c_str(), 0555);
        const bool failed = asAnotherUser([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1000, 1000};
            const std::string newer(length, 'n');
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 && !KTAtomicFile::write(path("save/a.bin"), newer.data(), length);
        });
        chmod(path("locked").c_str(), 0755);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(test::readFile(path("locked/a.bin")) == old);  // byte for byte (4000 of them)
        EXPECT_EQ(entries("locked"), std::vector<std::string>{"a.bin"});
    }
}

// One rule for a file the player can write, by its name or through a link: where no temporary
// can be made beside it, or its rename is refused (a shared folder whose sticky bit keeps
// another user's file), the save reaches the file itself, which stays whose it was. A file that
// cannot be written either keeps its bytes and the save fails.
TEST_F(AtomicFileTest, WhereTheFileCanBeWrittenTheSaveReachesIt) {
    const struct {
        const char* what;
        const char* file;   // the file written
        const char* saved;  // the name saved to (a link to the file when it differs)
        unsigned folderMode, fileMode;
        bool saves;
    } cases[] = {
        {"a file in a folder the player cannot write", "closed/a.bin", "closed/a.bin", 0555, 0666, true},
        {"a link to a file in such a folder", "closed/a.bin", "save/a.bin", 0555, 0666, true},
        {"a link to another's file in a shared folder", "shared/a.bin", "save/a.bin", 01777, 0666, true},
        {"a file that cannot be written", "closed/a.bin", "closed/a.bin", 0555, 0644, false},
        {"a link to another's file it cannot write", "shared/a.bin", "save/a.bin", 01777, 0644, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"closed", "shared", "save"}) {
            if (fs::exists(path(folder))) chmod(path(folder).c_str(), 0755);
            fs::remove_all(path(folder));
            fs::create_directories(path(folder));
        }
        writeFile(c.file, "the old bytes, longer than the new");
        chmod(path(c.file).c_str(), c.fileMode);
        if (std::string(c.saved) != c.file) fs::create_symlink(path(c.file), path(c.saved));
        for (const char* folder : {"", "save"}) chmod(path(folder).c_str(), 0777);
        const std::string folder = fs::path(path(c.file)).parent_path().string();
        chmod(folder.c_str(), c.folderMode);
        const bool saved = asAnotherUser([&] { return KTAtomicFile::write(path(c.saved), "new bytes", 9); });
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(test::readFile(path(c.file)), c.saves ? "new bytes" : "the old bytes, longer than the new");
        struct stat info {};
        ASSERT_EQ(lstat(path(c.file).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 07777, c.fileMode);
        EXPECT_EQ(entries(fs::path(c.file).parent_path().string()), std::vector<std::string>{"a.bin"});
        if (std::string(c.saved) != c.file) { EXPECT_TRUE(fs::is_symlink(path(c.saved))); }
    }
}

// A settings file whose one value is `value`, padded to about `length` bytes.
std::string settingsDocument(const std::string& value, size_t length, const std::string& extra = "") {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n<key>v</key><string>" +
                       value + "</string>\n<key>pad</key><string>" + extra;
    const std::string fill = value == "old" ? "abcdefghij" : "ABCDEFGHIJ";  // a mix of the two shows
    while (text.size() + 30 < length) text += fill;
    return text + "</string>\n</dict>\n</plist>\n";
}

// What the text reads as: its first whole document's values, "" when it is damaged.
std::string valuesRead(const std::string& bytes) {
    const size_t length = firstDocumentLength(bytes);
    if (length == 0) return "";
    KTDictionary* values = KTPlist::createDictionaryFromData(bytes.data(), length);
    std::string read;
    for (const char* key : {"v", "pad"}) {
        auto* v = values ? dynamic_cast<KTString*>(values->objectForKey(key)) : nullptr;
        read += v ? v->getString() + "|" : std::string("?|");
    }
    if (values) values->release();
    return read;
}

// Where the copy the save in place makes first finds no room (a file-size limit here, a full
// disk), the save goes on in the plain order, which needs no room beyond the new bytes, at any
// size: nothing says a step of it failed. New bytes that do not fit fail before any old byte goes.
TEST_F(AtomicFileTest, ASaveInPlaceWithoutRoomForItsCopyIsMadeWhereTheNewBytesFit) {
    const struct {
        size_t oldLength, newLength;
        rlim_t limit;  // the old, spaces and the copy do not fit
        bool saves;
    } cases[] = {{300, 3000, 4000, true}, {6000, 7000, 9000, true}, {9000, 6000, 9500, true}, {6000, 9000, 8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldLength) + " to " + std::to_string(c.newLength));
        fs::create_directories(path("closed"));
        const std::string old = settingsDocument("old", c.oldLength);
        writeFile("closed/a.plist", old);
        chmod(path("closed/a.plist").c_str(), 0666);
        chmod(path("").c_str(), 0777);
        chmod(path("closed").c_str(), 0555);  // no temporary: in place
        const std::string newer = settingsDocument("new", c.newLength);
        const std::string said = path("said");
        const bool saved = asAnotherUser([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
            static std::FILE* out = std::fopen(said.c_str(), "w");
            if (!out) return false;
            setLogOutput([](const char* line, size_t length) {
                std::fwrite(line, 1, length, out);
                std::fflush(out);
            });
            return KTAtomicFile::write(path("closed/a.plist"), newer.data(), newer.size());
        });
        chmod(path("closed").c_str(), 0755);
        EXPECT_EQ(saved, c.saves);
        EXPECT_TRUE(test::readFile(path("closed/a.plist")) == (c.saves ? newer : old));
        // Where it saves, one line says the file is written in place; none that the save failed.
        EXPECT_EQ(test::readFile(said).find("File too large") == std::string::npos, c.saves);
    }
}

// Saves in place killed at any step, before a system call or part-way through a write (at a
// page's end), leave a file that reads as the values before or after, shorter, longer, or across
// pages; a second save killed at the same step does too, and every save after them succeeds.
TEST_F(AtomicFileTest, SavesInPlaceKilledAtAnyStepReadAsTheOldOrTheNewValuesAndLaterSavesSucceed) {
    const struct {
        size_t oldLength, newLength;
        const char* newExtra;  // "--" or "->": the plain order, over the old bytes of one page here
    } cases[] = {
        {9000, 3000, ""}, {3000, 9000, ""}, {5000, 5000, ""}, {200, 100, ""}, {9000, 3000, "a--b"}, {3000, 9000, "a->b"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> documents = {
            settingsDocument("old", c.oldLength), settingsDocument("new", c.newLength, c.newExtra),
            settingsDocument("third", c.oldLength + 700), settingsDocument("fourth", 7000),
            settingsDocument("fifth", c.newLength + 5000)};
        for (int kill = 1;; ++kill) {
            bool reached = false;
            for (const bool partial : {false, true}) {
                const std::string trace = std::to_string(c.oldLength) + " to " + std::to_string(c.newLength) +
                                          c.newExtra + ", killed at step " + std::to_string(kill) +
                                          (partial ? " part-way" : "");
                if (fs::exists(path("closed"))) chmod(path("closed").c_str(), 0755);
                fs::remove_all(path("closed"));
                fs::create_directories(path("closed"));
                writeFile("closed/a.plist", documents[0]);
                chmod(path("closed/a.plist").c_str(), 0666);
                chmod(path("").c_str(), 0777);
                chmod(path("closed").c_str(), 0555);  // no temporary: in place
                const std::string file = path("closed/a.plist");
                std::string before = valuesRead(documents[0]);
                for (size_t save = 1; save < documents.size(); ++save) {
                    SCOPED_TRACE(trace + ", save " + std::to_string(save));
                    const std::string& newer = documents[save];
                    const bool killed = save <= 2;  // the first two, then two that run to their end
                    const bool ended = asAnotherUser([&] {
                        int step = 0;
                        KTAtomicFile::setInPlaceStepHook([&](const KTAtomicFile::InPlaceStep& s) {
                            if (!killed || ++step != kill) return;
                            // A kill cuts a write at a page's end (the kernel copies page by page).
                            const size_t cut = 4096 - s.at % 4096;
                            if (partial && s.kind == KTAtomicFile::InPlaceStep::Kind::Write && s.length > cut) {
                                if (pwrite(s.fd, s.bytes, cut, static_cast<off_t>(s.at)) < 0) _exit(7);
                            }
                            _exit(3);  // killed
                        });
                        return KTAtomicFile::write(file, newer.data(), newer.size());
                    });
                    const std::string read = valuesRead(test::readFile(file));
                    EXPECT_TRUE(read == before || read == valuesRead(newer)) << "read as '" << read.substr(0, 40) << "'";
                    if (ended) {
                        EXPECT_TRUE(test::readFile(file) == newer);
                        if (save == 1) reached = true;
                    }
                    if (!killed) { EXPECT_TRUE(ended); }
                    before = read;
                }
                chmod(path("closed").c_str(), 0755);
                EXPECT_EQ(entries("closed"), std::vector<std::string>{"a.plist"});
            }
            if (reached || kill > 20) {
                EXPECT_TRUE(reached);
                break;
            }
        }
    }
}

// A file that is read as its first document keeps what a cut save left after it, and the next
// save in place judges only that document: a comment before its root (what a save cut after it
// hid the old document in) and bytes holding "-->" after its end do not stop it.
TEST_F(AtomicFileTest, ASaveInPlaceJudgesTheDocumentReadNotWhatFollowsIt) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string newer = settingsDocument("new", 6000);
    const std::string cut = settingsDocument("cut", 6000);
    const std::string body = cut.substr(head.size());
    const std::string cases[] = {
        // a kill after the comment opened: the old document hidden, the copy read
        head + "<!--" + std::string(5000, 'o') + "   -->" + body + "<plist><dict>-->",
        // a kill before it: the old document read, a copy after it
        cut + "   -->" + body.substr(0, 3000),
    };
    for (const std::string& before : cases) {
        ASSERT_EQ(valuesRead(before), valuesRead(cut));
        if (fs::exists(path("closed"))) chmod(path("closed").c_str(), 0755);
        fs::remove_all(path("closed"));
        fs::create_directories(path("closed"));
        writeFile("closed/a.plist", before);
        chmod(path("closed/a.plist").c_str(), 0666);
        chmod(path("").c_str(), 0777);
        chmod(path("closed").c_str(), 0555);
        int plainWrites = 0;  // over the old bytes, from the start
        const bool ok = asAnotherUser([&] {
            KTAtomicFile::setInPlaceStepHook([&](const KTAtomicFile::InPlaceStep& s) {
                if (s.kind == KTAtomicFile::InPlaceStep::Kind::Write && s.at == 0) ++plainWrites;
            });
            return KTAtomicFile::write(path("closed/a.plist"), newer.data(), newer.size()) && plainWrites == 0;
        });
        chmod(path("closed").c_str(), 0755);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(test::readFile(path("closed/a.plist")) == newer);
    }
}

}  // namespace

namespace {

// A file that is no XML document (a shader program, a list) over one page, in a folder that
// takes no temporary file, its bytes holding "->" and "--": saved in place in the plain order.
TEST_F(AtomicFileTest, AFileThatIsNoDocumentIsSavedInPlaceAtAnySize) {
    fs::create_directories(path("locked"));
    std::string old(6000, 'o');
    old.replace(5000, 2, "->");
    writeFile("locked/a.bin", old);
    chmod(path("locked/a.bin").c_str(), 0666);
    chmod(path("").c_str(), 0777);
    chmod(path("locked").c_str(), 0555);
    std::string fresh(6000, 'n');
    fresh.replace(100, 2, "--");
    const bool ok = asAnotherUser([&] { return KTAtomicFile::write(path("locked/a.bin"), fresh.data(), fresh.size()); });
    chmod(path("locked").c_str(), 0755);
    EXPECT_TRUE(ok);
    EXPECT_EQ(test::readFile(path("locked/a.bin")), fresh);
}

}  // namespace
