#include "platform/KTUserDefault.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTPlist.h"
#include "platform/KTSettingsFile.h"
#include "platform/linux/KTFileUtilsLinux.h"
#include "support/FileTestFolder.h"
#include "support/NumericLocale.h"
#include "support/FolderSwap.h"

using namespace kite;

namespace {

class UserDefaultTest : public test::FileTestFolder {
protected:
    KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    // A fresh store that knows only what is on disk.
    KTUserDefault* reopen() {
        KTUserDefault::purgeSharedUserDefault();
        return store();
    }
    std::string legacyPath() { return path("cache/tonvale/UserDefault.xml"); }
    std::string storePath() { return path("data/tonvale/UserDefaults.plist"); }
    void writeLegacy(const std::string& children) {
        writeFile("cache/tonvale/UserDefault.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot>" + children + "</userDefaultRoot>\n");
    }
};

// What a forked child did, for the parent to check: its exit status and what it wrote to stderr.
struct ChildRun {
    int status = 0;
    std::string stderrText;
    bool endedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs body in a forked child (ended by SIGALRM after 10 s) whose exit code is body's result.
ChildRun runInChild(const std::function<int()>& body) {
    int errors[2];
    ChildRun run;
    if (pipe(errors) != 0) return run;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        _exit(body());
    }
    close(errors[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.stderrText.append(buffer, static_cast<size_t>(n));
    }
    close(errors[0]);
    waitpid(child, &run.status, 0);
    return run;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string settingsWith(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
           "</dict>\n</plist>\n";
}

TEST_F(UserDefaultTest, ValuesKeepTheirKindAcrossFlushAndReload) {
    EXPECT_EQ(store()->getStoreFilePath(), storePath());
    EXPECT_EQ(store()->getIntegerForKey("never set", 7), 7);
    EXPECT_EQ(store()->getStringForKey("never set", "dflt"), "dflt");

    store()->setIntegerForKey("best", 5);
    EXPECT_EQ(store()->getIntegerForKey("best"), 5);  // readable before any flush
    store()->setIntegerForKey("best", -12);
    store()->setBoolForKey("sound", true);
    store()->setFloatForKey("speed", 0.1f);
    store()->setStringForKey("name", "Zoë <&> \"quoted\"  ");
    store()->setStringForKey("empty", "");
    EXPECT_FALSE(std::filesystem::exists(storePath()));
    ASSERT_TRUE(store()->flush());

    KTUserDefault* again = reopen();
    EXPECT_EQ(again->getIntegerForKey("best"), -12);
    EXPECT_TRUE(again->getBoolForKey("sound", false));
    EXPECT_EQ(again->getFloatForKey("speed"), 0.1f);
    EXPECT_EQ(again->getStringForKey("name"), "Zoë <&> \"quoted\"  ");
    EXPECT_EQ(again->getStringForKey("empty", "dflt"), "");

    // Unsaved values are not dropped when the store goes away.
    again->setIntegerForKey("late", 3);
    EXPECT_EQ(reopen()->getIntegerForKey("late"), 3);
}

TEST_F(UserDefaultTest, KeysAreListedMovedWithTheirKindAndRemovedForGood) {
    store()->setFloatForKey("time", 12.5f);
    store()->setIntegerForKey("count", 77);
    store()->setStringForKey("name", "Ann");
    store()->setIntegerForKey("taken", 1);
    EXPECT_EQ(store()->getKeys(), (std::vector<std::string>{"time", "count", "name", "taken"}));
    ASSERT_TRUE(store()->flush());

    EXPECT_TRUE(store()->moveValueForKey("count", "taken"));  // replaces what "taken" held
    EXPECT_TRUE(store()->moveValueForKey("time", "new time"));
    EXPECT_FALSE(store()->moveValueForKey("never set", "name"));
    store()->removeValueForKey("name");
    store()->removeValueForKey("never set");
    EXPECT_TRUE(store()->hasUnsavedChanges());
    EXPECT_EQ(store()->getKeys(), (std::vector<std::string>{"taken", "new time"}));
    // The rest of the index still finds its entries after those before them went.
    store()->setIntegerForKey("taken", 78);
    EXPECT_EQ(store()->getIntegerForKey("taken"), 78);

    KTUserDefault* again = reopen();
    EXPECT_EQ(again->getKeys(), (std::vector<std::string>{"taken", "new time"}));
    EXPECT_EQ(again->getStringForKey("new time"), "12.5");  // still a float: its text is the shortest
    EXPECT_EQ(again->getFloatForKey("new time"), 12.5f);
    EXPECT_EQ(again->getIntegerForKey("count", -1), -1);
    EXPECT_EQ(again->getStringForKey("name", "gone"), "gone");

    // A removed key does not come back from the legacy file.
    writeLegacy("<old>5</old>");
    again = reopen();
    again->removeValueForKey("old");
    EXPECT_EQ(again->getIntegerForKey("old", -1), -1);
    EXPECT_EQ(reopen()->getIntegerForKey("old", -1), -1);
}

TEST_F(UserDefaultTest, SettingTheValueAKeyHoldsLeavesNothingToSave) {
    store()->setIntegerForKey("best", 5);
    store()->setFloatForKey("speed", 0.f);
    store()->setStringForKey("name", "Ann");
    EXPECT_TRUE(store()->hasUnsavedChanges());
    ASSERT_TRUE(store()->flush());
    EXPECT_FALSE(store()->hasUnsavedChanges());
    store()->setIntegerForKey("best", 5);
    store()->setFloatForKey("speed", 0.f);
    store()->setStringForKey("name", "Ann");
    EXPECT_FALSE(store()->hasUnsavedChanges());
    // Another value, another kind, or a float with other bits is a change.
    struct Change {
        const char* what;
        void (*set)(KTUserDefault*);
    } changes[] = {
        {"value", [](KTUserDefault* s) { s->setIntegerForKey("best", 6); }},
        {"kind", [](KTUserDefault* s) { s->setFloatForKey("best", 5.f); }},
        {"negative zero", [](KTUserDefault* s) { s->setFloatForKey("speed", -0.f); }},
        {"text", [](KTUserDefault* s) { s->setStringForKey("name", "Ann "); }},
        {"new key", [](KTUserDefault* s) { s->setBoolForKey("sound", false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(store()->flush());
        change.set(store());
        EXPECT_TRUE(store()->hasUnsavedChanges());
    }
    ASSERT_TRUE(store()->flush());
    store()->setFloatForKey("nan", std::nanf(""));
    ASSERT_TRUE(store()->flush());
    store()->setFloatForKey("nan", std::nanf(""));
    EXPECT_TRUE(store()->hasUnsavedChanges());
    EXPECT_EQ(reopen()->getFloatForKey("speed", 1.f), 0.f);
}

// The settings file's writer, watched: records the thread and the text of each write, can hold
// the writes made off the main thread until released and fail the next one.
class WatchedWriter {
public:
    KTUserDefault::FileWriter writer() {
        return [this](const std::string& path, const std::string& contents) {
            std::unique_lock<std::mutex> lock(m_mutex);
            const bool onMain = std::this_thread::get_id() == m_main;
            m_threads.push_back(std::this_thread::get_id());
            m_contents.push_back(contents);
            m_changed.notify_all();
            // A write on the main thread is never held: the test fails instead of hanging.
            if (!onMain) m_changed.wait(lock, [this] { return !m_holding; });
            if (m_failNext && !onMain) {
                m_failNext = false;
                return false;
            }
            lock.unlock();
            return KTPlist::writeFileAtomically(path, contents);
        };
    }
    void hold() { set(m_holding, true); }
    void release() { set(m_holding, false); }
    void failNextOffMain() { set(m_failNext, true); }
    // Waits until n writes have begun.
    void awaitWrites(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_threads.size() >= n; });
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    std::vector<std::string> contents() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_contents;
    }
    std::thread::id mainThread() const { return m_main; }

private:
    void set(bool& flag, bool value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        flag = value;
        m_changed.notify_all();
    }
    const std::thread::id m_main = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread::id> m_threads;
    std::vector<std::string> m_contents;
    bool m_holding = false;
    bool m_failNext = false;
};

class UserDefaultWriterTest : public UserDefaultTest {
protected:
    void SetUp() override {
        UserDefaultTest::SetUp();
        KTUserDefault::setFileWriter(m_writer.writer());
    }
    void TearDown() override {
        m_writer.release();
        KTUserDefault::purgeSharedUserDefault();
        KTUserDefault::setFileWriter(nullptr);
        UserDefaultTest::TearDown();
    }
    bool fileHolds(const std::string& text) { return test::readFile(storePath()).find(text) != std::string::npos; }
    WatchedWriter m_writer;
};

TEST_F(UserDefaultWriterTest, AFlushReturnsBeforeTheWriteWhichRunsOnTheWriterThread) {
    m_writer.hold();
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flush());
    // The write is held, yet the caller is here: it did not wait for the disk.
    m_writer.awaitWrites(1);
    ASSERT_NE(m_writer.threads()[0], m_writer.mainThread());
    EXPECT_EQ(store()->getIntegerForKey("best"), 5);
    EXPECT_FALSE(store()->hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(storePath()));
    m_writer.release();
    store()->waitForWrites();
    EXPECT_TRUE(fileHolds("<integer>5</integer>")) << test::readFile(storePath());

    // Every later flush goes through the same one thread.
    for (int i = 0; i < 3; ++i) {
        store()->setIntegerForKey("round", i);
        ASSERT_TRUE(store()->flushAndWait());
    }
    const auto threads = m_writer.threads();
    ASSERT_EQ(threads.size(), 4u);
    for (const auto& thread : threads) EXPECT_EQ(thread, threads[0]);
    EXPECT_EQ(reopen()->getIntegerForKey("round"), 2);
}

// The save before the process may end writes nothing when nothing changed since the last one; it
// waits for the one running.
TEST_F(UserDefaultWriterTest, AWaitedSaveWritesOnlyWhatChanged) {
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flushAndWait());
    ASSERT_TRUE(store()->flushAndWait());
    EXPECT_EQ(m_writer.threads().size(), 1u);
    m_writer.hold();
    store()->setIntegerForKey("best", 6);
    store()->flush();
    m_writer.awaitWrites(2);
    std::thread releaser([this] { m_writer.release(); });
    EXPECT_TRUE(store()->flushAndWait());
    releaser.join();
    EXPECT_EQ(m_writer.threads().size(), 2u);
    EXPECT_TRUE(fileHolds("<integer>6</integer>")) << test::readFile(storePath());
}

TEST_F(UserDefaultWriterTest, FlushesDuringAWriteBecomeOneWriteOfTheNewestValues) {
    m_writer.hold();
    store()->setIntegerForKey("day", 1);
    store()->flush();
    m_writer.awaitWrites(1);
    ASSERT_NE(m_writer.threads()[0], m_writer.mainThread());
    for (int day = 2; day <= 4; ++day) {
        store()->setIntegerForKey("day", day);
        store()->flush();
        EXPECT_EQ(store()->getIntegerForKey("day"), day);
    }
    m_writer.release();
    store()->waitForWrites();
    const auto contents = m_writer.contents();
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_NE(contents[1].find("<integer>4</integer>"), std::string::npos) << contents[1];
    EXPECT_TRUE(fileHolds("<integer>4</integer>"));
}

// The purge (the program's end) waits for the write it finds running and writes here what the
// file still lacks: a store opened next reads the newest values.
TEST_F(UserDefaultWriterTest, APurgeDuringAWriteLeavesTheNewestValues) {
    m_writer.hold();
    store()->setIntegerForKey("day", 1);
    store()->flush();
    m_writer.awaitWrites(1);
    store()->setIntegerForKey("day", 2);
    store()->flush();                     // waits behind the held write
    store()->setIntegerForKey("day", 3);  // never flushed
    store()->setStringForKey("name", "Ann");
    std::thread releaser([this] { m_writer.release(); });
    KTUserDefault::purgeSharedUserDefault();
    releaser.join();
    EXPECT_TRUE(fileHolds("<integer>3</integer>")) << test::readFile(storePath());
    const size_t writes = m_writer.threads().size();
    KTUserDefault* again = store();
    EXPECT_EQ(again->getIntegerForKey("day"), 3);
    EXPECT_EQ(again->getStringForKey("name"), "Ann");
    EXPECT_FALSE(again->hasUnsavedChanges());
    EXPECT_EQ(m_writer.threads().size(), writes);  // the writer ended with the store
}

TEST_F(UserDefaultWriterTest, AFailedWriteIsLoggedAndItsValuesAreWrittenAgain) {
    m_writer.failNextOffMain();
    store()->setIntegerForKey("best", 7);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(store()->flush());  // taken; the failure comes later
    store()->waitForWrites();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("settings not saved to '" + storePath() + "'"), std::string::npos) << log;
    EXPECT_TRUE(store()->hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(storePath()));
    // The next flush writes them.
    ASSERT_TRUE(store()->flushAndWait());
    EXPECT_FALSE(store()->hasUnsavedChanges());
    EXPECT_TRUE(fileHolds("<integer>7</integer>"));

    // A failure with no flush after it: the purge writes them.
    m_writer.failNextOffMain();
    store()->setIntegerForKey("best", 8);
    EXPECT_FALSE(store()->flushAndWait());
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 8);
    EXPECT_FALSE(store()->hasUnsavedChanges());
}

// The player is told that the settings are not saved once per opening of the store: stderr
// at the first failed save, and the screens once they ask; later failures say nothing more.
TEST_F(UserDefaultWriterTest, AFailedSaveIsToldOnceOnStderrAndOnceToTheScreens) {
    store()->setIntegerForKey("best", 1);
    ASSERT_TRUE(store()->flushAndWait());
    EXPECT_FALSE(KTUserDefault::takeSaveProblem());
    for (int value : {2, 3}) {
        m_writer.failNextOffMain();
        store()->setIntegerForKey("best", value);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store()->flushAndWait());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.empty(), value == 3) << said;
        EXPECT_NE(value == 2 ? said.find("The settings cannot be saved to '" + storePath() + "'") : 0,
                  std::string::npos);
        EXPECT_EQ(KTUserDefault::takeSaveProblem(), value == 2);
    }
    EXPECT_FALSE(KTUserDefault::takeSaveProblem());
}

// The line names the file as the log does: a line break or a terminal's control sequence in its
// folder's name cannot end the line, forge another or drive the terminal.
TEST_F(UserDefaultWriterTest, TheFailedSaveLineNamesTheFileEscaped) {
    setVariable("XDG_DATA_HOME", path("da\nta\x1b[31m"));
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();
    m_writer.failNextOffMain();
    store()->setIntegerForKey("best", 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store()->flushAndWait());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("The settings cannot be saved to '" + path("da\\x0ata\\x1b[31m") +
                        "/tonvale/UserDefaults.plist' (the log says why)"),
              0u)
        << said;
    EXPECT_EQ(occurrences(said, "\n"), 1u) << said;
}

TEST_F(UserDefaultTest, ReadingAsAnotherKindFollowsOneRule) {
    struct Case {
        const char* stored;
        int asInt;
        bool asBool;
        float asFloat;
    };
    const Case texts[] = {
        {"12", 12, true, 12.0f},   {"12.9abc", 12, true, 12.9f}, {" -3", -3, true, -3.0f}, {"abc", 0, false, 0.0f},
        {"0", 0, false, 0.0f},     {"YES", 0, true, 0.0f},       {"true", 0, true, 0.0f},  {"", 0, false, 0.0f},
        {"1e20", INT_MAX, true, 1e20f},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(c.stored);
        store()->setStringForKey("k", c.stored);
        EXPECT_EQ(store()->getIntegerForKey("k", 99), c.asInt);
        EXPECT_EQ(store()->getBoolForKey("k", !c.asBool), c.asBool);
        EXPECT_FLOAT_EQ(store()->getFloatForKey("k", 99.0f), c.asFloat);
    }
    store()->setFloatForKey("f", -2.75f);
    EXPECT_EQ(store()->getIntegerForKey("f"), -2);
    EXPECT_EQ(store()->getStringForKey("f"), "-2.75");
    EXPECT_TRUE(store()->getBoolForKey("f"));
    store()->setIntegerForKey("i", 40);
    EXPECT_EQ(store()->getStringForKey("i"), "40");
    EXPECT_EQ(store()->getFloatForKey("i"), 40.0f);
    store()->setBoolForKey("b", true);
    EXPECT_EQ(store()->getIntegerForKey("b"), 1);
    EXPECT_EQ(store()->getStringForKey("b"), "1");
}

// A library that calls setlocale may leave the process writing "0,5" or a point of two bytes:
// the file holds "0.5" all the same, and a file saved under either reads back under the other.
TEST_F(UserDefaultTest, NumbersAreStoredAlikeUnderAnyLocale) {
    store()->setFloatForKey("speed", 0.5f);
    store()->setFloatForKey("third", 1.0f / 3);
    ASSERT_TRUE(store()->flushAndWait());
    const std::string inC = test::readFile(storePath());
    ASSERT_NE(inC.find("<real>0.5</real>"), std::string::npos) << inC;

    const int locales = test::underEachNumericLocale([&](const char* name) {
        SCOPED_TRACE(name);
        KTUserDefault* again = reopen();
        EXPECT_EQ(again->getFloatForKey("speed"), 0.5f);
        EXPECT_EQ(again->getFloatForKey("third"), 1.0f / 3);
        EXPECT_EQ(again->getStringForKey("speed"), "0.5");
        again->setStringForKey("text", "2.5 tiles");
        EXPECT_EQ(again->getFloatForKey("text"), 2.5f);
        again->setFloatForKey("quarter", 0.25f);
        ASSERT_TRUE(again->flushAndWait());
        const std::string written = test::readFile(storePath());
        EXPECT_NE(written.find("<real>0.25</real>"), std::string::npos) << written;
        writeLegacy("<old>1.5</old>");
        EXPECT_EQ(reopen()->getFloatForKey("old"), 1.5f);
    });
    if (locales == 0) GTEST_SKIP() << test::missingLocale("de_DE.UTF-8");
}

TEST_F(UserDefaultTest, LegacyKeysMigrateOnceAndTheEmptiedFileGoes) {
    writeLegacy("<best>42</best><sound>yes</sound><name>Ann</name><blank/>");

    EXPECT_EQ(store()->getIntegerForKey("best", 0), 42);
    EXPECT_FALSE(store()->getBoolForKey("sound", true));  // only "true" is true
    EXPECT_EQ(store()->getStringForKey("blank", "dflt"), "dflt");
    // A value of the store's own: the legacy one is not read.
    store()->setStringForKey("name", "Bob");
    EXPECT_EQ(store()->getStringForKey("name"), "Bob");
    // The legacy file keeps every key until a later start reads it back from the settings file.
    EXPECT_NE(test::readFile(legacyPath()).find("<best>42</best>"), std::string::npos);

    KTUserDefault* again = reopen();
    EXPECT_FALSE(std::filesystem::exists(legacyPath()));
    EXPECT_EQ(again->getIntegerForKey("best", 0), 42);
    EXPECT_FALSE(again->getBoolForKey("sound", true));
    EXPECT_EQ(again->getStringForKey("name"), "Bob");
}

// A legacy value fills only a key the store never had, and leaves the legacy file only once a
// later start has read it back from the settings file.
TEST_F(UserDefaultTest, LegacyValuesNeverReplaceNewerOnesAndLeaveOnlyOnceReadBack) {
    // Unreadable at one start, readable at a later one: the values saved meanwhile stay.
    struct Case {
        const char* what;
        std::function<void()> spoil, mend;
    };
    const Case cases[] = {
        {"a permission", [&] { chmod(legacyPath().c_str(), 0); }, [&] { chmod(legacyPath().c_str(), 0644); }},
        {"an input/output error",
         [&] {
             const std::string legacy = legacyPath();
             setSettingsFileReader([legacy](const std::string& file, std::string* bytes) {
                 if (file == legacy) return EIO;
                 *bytes = test::readFile(file);
                 return 0;
             });
         },
         [&] { setSettingsFileReader(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();  // a new run's look at the folders
        std::filesystem::remove_all(path("data"));
        writeLegacy("<notes>10</notes><name>Ann</name>");
        std::filesystem::create_directories(path("data/tonvale"));
        // Folders the child may pass through; the data folder its own, as a player's is.
        for (const char* folder : {"", "data"}) chmod(path(folder).c_str(), 0777);
        if (geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 65534, 65534), 0); }
        c.spoil();
        const ChildRun run = runInChild([&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
            KTUserDefault* s = KTUserDefault::sharedUserDefault();
            if (s->getIntegerForKey("notes", 0) != 0) return 2;  // the legacy file not read
            s->setIntegerForKey("notes", 1000);
            KTUserDefault::purgeSharedUserDefault();
            return 0;
        });
        c.mend();
        // The folder back to the user of the checks below.
        if (geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 0, 0), 0); }
        ASSERT_TRUE(run.endedWith(0)) << "status " << run.status << "\n" << run.stderrText;
        KTUserDefault* s = reopen();
        EXPECT_EQ(s->getIntegerForKey("notes"), 1000);
        EXPECT_EQ(s->getStringForKey("name"), "Ann");  // a key the store never had
        // The settings file held "notes" at this start; "name" moved in and waits to be read back.
        EXPECT_EQ(test::readFile(legacyPath()).find("notes"), std::string::npos);
        EXPECT_NE(test::readFile(legacyPath()).find("Ann"), std::string::npos);
        EXPECT_EQ(reopen()->getStringForKey("name"), "Ann");
        EXPECT_FALSE(std::filesystem::exists(legacyPath()));
    }

    // The settings file a link to a file on a drive's mount point, the drive not mounted yet: the
    // move-in lands under the mount point, and is made again once the drive is mounted.
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();  // a new run's look at the folders
    std::filesystem::remove_all(path("data"));
    writeLegacy("<notes>10</notes>");
    std::filesystem::create_directories(path("data/tonvale"));
    std::filesystem::create_directories(path("drive"));
    std::filesystem::create_symlink(path("drive/UserDefaults.plist"), storePath());
    EXPECT_EQ(store()->getIntegerForKey("notes"), 10);
    KTUserDefault::purgeSharedUserDefault();
    ASSERT_TRUE(std::filesystem::exists(path("drive/UserDefaults.plist")));
    std::filesystem::rename(path("drive"), path("under the mount"));
    writeFile("drive/UserDefaults.plist", settingsWith("<key>best</key><integer>5</integer>\n"));  // mounted
    KTUserDefault* s = store();
    EXPECT_EQ(s->getIntegerForKey("best"), 5);
    EXPECT_EQ(s->getIntegerForKey("notes"), 10);
}

// A legacy value set anew leaves the legacy file only once the settings file holds the new one:
// while it does not, the game reads the new value in memory, and the disk keeps the old.
TEST_F(UserDefaultTest, ALegacyValueStaysUntilItsNewValueIsSaved) {
    // The settings file a link into a folder that is not there (its drive not mounted): no save
    // can make it, and the old value stays for a later run.
    std::filesystem::create_directories(path("data/tonvale"));
    writeLegacy("<coins>900</coins>");
    std::filesystem::create_symlink(path("unmounted/UserDefaults.plist"), storePath());
    store()->setIntegerForKey("coins", 901);
    EXPECT_EQ(store()->getIntegerForKey("coins"), 901);
    KTUserDefault::purgeSharedUserDefault();
    EXPECT_NE(test::readFile(legacyPath()).find("<coins>900</coins>"), std::string::npos);
    writeFile("unmounted/UserDefaults.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n");
    EXPECT_EQ(store()->getIntegerForKey("coins", -1), 900);
    KTUserDefault::purgeSharedUserDefault();
    std::filesystem::remove(storePath());

    // A save that fails once: the old value goes once a later start reads the new one back.
    writeLegacy("<coins>900</coins><gems>5</gems>");
    int failures = 1;
    KTUserDefault::setFileWriter([&failures](const std::string& file, const std::string& contents) {
        return failures-- <= 0 && KTPlist::writeFileAtomically(file, contents);
    });
    KTUserDefault* s = reopen();
    s->setIntegerForKey("coins", 902);
    EXPECT_FALSE(s->flushAndWait());
    EXPECT_EQ(s->getIntegerForKey("coins"), 902);
    s->setIntegerForKey("gems", 6);
    EXPECT_TRUE(s->flushAndWait());
    KTUserDefault::setFileWriter(nullptr);
    EXPECT_NE(test::readFile(legacyPath()).find("<coins>900</coins>"), std::string::npos);
    EXPECT_EQ(reopen()->getIntegerForKey("coins"), 902);
    EXPECT_FALSE(std::filesystem::exists(legacyPath()));
    EXPECT_EQ(store()->getIntegerForKey("gems"), 6);
}

TEST_F(UserDefaultTest, ALegacyFileIsLookedForWhenTheStoreOpens) {
    // Missing when the store opened: it is not looked for again while the store is open.
    EXPECT_EQ(store()->getIntegerForKey("best", 1), 1);
    writeLegacy("<best>42</best>");
    EXPECT_EQ(store()->getIntegerForKey("best", 1), 1);
    store()->setIntegerForKey("other", 2);
    EXPECT_NE(test::readFile(legacyPath()).find("42"), std::string::npos);
    // The next store finds and migrates it.
    EXPECT_EQ(reopen()->getIntegerForKey("best", 1), 42);
    EXPECT_EQ(store()->getIntegerForKey("other"), 2);
}

TEST_F(UserDefaultTest, DamagedFilesNeverCrashOrDestroyData) {
    writeFile("data/tonvale/UserDefaults.plist", "<plist><dict><key>best</key><integer>9");  // torn
    writeLegacy("<best>not closed");
    EXPECT_EQ(store()->getIntegerForKey("best", 4), 4);
    EXPECT_TRUE(std::filesystem::exists(storePath() + ".damaged"));  // kept for the player
    store()->setIntegerForKey("best", 8);
    ASSERT_TRUE(store()->flush());
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 8);

    std::filesystem::remove(legacyPath());
    std::filesystem::create_directories(legacyPath());  // a folder where the file should be
    EXPECT_EQ(store()->getIntegerForKey("best"), 8);
}

// A file with more after its first whole document (what a save in place cut short leaves, or two
// files run together) reads as that document; the whole file is copied aside where it can be, and
// the next save writes the document alone. A first document that is not whole is damage: kept
// aside, said once to the screens with its new name.
TEST_F(UserDefaultTest, AFileReadsAsItsFirstWholeDocument) {
    const std::string first = settingsWith("<key>best</key><integer>9</integer>\n");
    const std::string second = "<plist version=\"1.0\"><dict><key>best</key><integer>10</integer></dict></plist>\n";
    for (const std::string& more : {second, first, std::string("9"), std::string("<key>be"), first.substr(0, 60)}) {
        SCOPED_TRACE(more);
        KTUserDefault::purgeSharedUserDefault();
        std::filesystem::remove(storePath() + ".damaged");
        writeFile("data/tonvale/UserDefaults.plist", first + more);
        EXPECT_EQ(store()->getIntegerForKey("best", -1), 9);
        EXPECT_EQ(KTUserDefault::takeSetAside(), "");
        EXPECT_EQ(test::readFile(storePath() + ".damaged"), first + more);  // the copy
        EXPECT_EQ(test::readFile(storePath()), first + more);               // until the next save
        store()->setIntegerForKey("other", 1);
        ASSERT_TRUE(store()->flushAndWait());
        EXPECT_EQ(firstDocumentLength(test::readFile(storePath())), test::readFile(storePath()).size());
        EXPECT_EQ(reopen()->getIntegerForKey("best", -1), 9);
    }
    // A comment after it is part of the document; a document not whole is damage.
    std::filesystem::remove(storePath() + ".damaged");
    writeFile("data/tonvale/UserDefaults.plist", first + "<!-- edited by hand -->\n");
    EXPECT_EQ(reopen()->getIntegerForKey("best", -1), 9);
    EXPECT_FALSE(std::filesystem::exists(storePath() + ".damaged"));
    writeFile("data/tonvale/UserDefaults.plist", first.substr(0, first.size() - 12) + second);
    EXPECT_EQ(reopen()->getIntegerForKey("best", -1), -1);
    EXPECT_EQ(KTUserDefault::takeSetAside(), storePath() + ".damaged");
    EXPECT_EQ(KTUserDefault::takeSetAside(), "");
}

// One decision per run: a settings folder swapped for another during the run, or opened to other
// users, gets nothing more from the store, at a flush or at exit, nor from any other writer of the
// game's files. One moved away or removed is made anew, and the store saves everything there.
TEST_F(UserDefaultTest, AFolderThatChangedDuringTheRunGetsNothingMore) {
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> change;
        bool saved;  // the store's values reach the folder at its name
    } cases[] = {
        {"swapped", [](const std::string& folder) {
             std::filesystem::rename(folder, folder + ".away");
             std::filesystem::create_directories(folder);
         }, false},
        {"opened to all", [](const std::string& folder) { chmod(folder.c_str(), 0777); }, false},
        {"moved away", [](const std::string& folder) { std::filesystem::rename(folder, folder + ".away"); }, true},
        {"removed", [](const std::string& folder) { std::filesystem::remove_all(folder); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own per case: one given up stays so for the process.
        setVariable("XDG_DATA_HOME", path("data" + std::to_string(++n)));
        const std::string folder = path("data" + std::to_string(n) + "/tonvale");
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();  // a new run's look at the folders
        store()->setIntegerForKey("best", 5);
        ASSERT_TRUE(store()->flushAndWait());
        c.change(folder);
        store()->setIntegerForKey("best", 6);
        EXPECT_EQ(store()->flushAndWait(), c.saved);
        EXPECT_EQ(KTFileUtils::sharedFileUtils()->getWritablePath(), c.saved ? folder + "/" : "");
        store()->setIntegerForKey("best", 7);
        KTUserDefault::purgeSharedUserDefault();  // the write at exit
        KTFileUtils::purgeFileUtils();
        const std::string file = folder + "/UserDefaults.plist";
        EXPECT_EQ(test::readFile(file).find("<integer>7</integer>") != std::string::npos, c.saved);
        if (std::string(c.what) == "opened to all") {
            EXPECT_NE(test::readFile(file).find("<integer>5</integer>"), std::string::npos);
        }
        // Still given up after the purge at exit: the services' last lines go nowhere.
        EXPECT_EQ(KTFileUtils::currentWritablePath(), c.saved ? folder + "/" : "");
        chmod(folder.c_str(), 0700);
    }
}

// A kept value may hold any number of "</plist>" in a CDATA section or a comment: with the rest of
// a save cut short after it, the file still reads as its first whole document.
TEST_F(UserDefaultTest, AnyNumberOfEndTagsInsideAValueLeavesTheFirstDocumentWhole) {
    std::string tags;
    for (int i = 0; i < 70; ++i) tags += "</plist>";
    const std::string first = settingsWith("<key>best</key><integer>9</integer>\n<key>kept</key><data><![CDATA[" +
                                           tags + "]]><!-- " + tags + " --></data>\n");
    writeFile("data/tonvale/UserDefaults.plist", first + first.substr(0, 200));
    EXPECT_EQ(store()->getIntegerForKey("best", -1), 9);
    EXPECT_EQ(KTUserDefault::takeSetAside(), "");
}

// However many end tags follow a first document that never ends, or a whole one, finding where it
// ends costs no more than two parses.
TEST_F(UserDefaultTest, FindingTheFirstDocumentTakesAtMostTwoParses) {
    std::string tags;
    for (int i = 0; i < 4000; ++i) tags += "<plist></plist>";
    const std::string whole = settingsWith("<key>best</key><integer>9</integer>\n");
    const struct {
        std::string bytes;
        size_t length;
    } cases[] = {{"<plist>" + tags, 0}, {tags, 15}, {whole + tags, whole.rfind('>') + 1}, {whole, whole.size()}};
    for (const auto& c : cases) {
        int parses = 0;
        EXPECT_EQ(firstDocumentLength(c.bytes, &parses), c.length);
        EXPECT_LE(parses, 2);
    }
}

// What the store writes holds no "--" and no "->" after its declaration, kept values included, so
// a save in place can always hide the old document in a comment; every text reads back as it was.
TEST_F(UserDefaultTest, TheStoreWritesNoDashPairsAndItsTextsReadBack) {
    writeFile("data/tonvale/UserDefaults.plist",
              settingsWith("<key>kept</key><data a=\"p--q\"><![CDATA[c--d->e]]><!-- a note --></data>\n"));
    const std::vector<std::string> texts = {"a--b", "x->y", "---", "-", "--", "<!-- c -->", "]]>", "- -",
                                            std::string(30000, '-')};
    KTUserDefault* s = store();
    for (size_t i = 0; i < texts.size(); ++i) s->setStringForKey(("text " + std::to_string(i)).c_str(), texts[i]);
    s->setStringForKey("key--with->dashes", "v-");
    ASSERT_TRUE(s->flushAndWait());
    const std::string written = test::readFile(storePath());
    const size_t body = written.find("?>") + 2;
    EXPECT_EQ(written.find("--", body), std::string::npos) << written;
    EXPECT_EQ(written.find("->", body), std::string::npos) << written;
    EXPECT_NE(written.find("<data a=\"p-&#45;q\">c-&#45;d-&gt;e</data>"), std::string::npos) << written;
    // A run of dashes grows at most threefold: every other one a reference.
    EXPECT_LT(written.size(), 3 * 30000 + 1000u);
    s = reopen();
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(s->getStringForKey(("text " + std::to_string(i)).c_str()), texts[i]);
    EXPECT_EQ(s->getStringForKey("key--with->dashes"), "v-");
}

TEST_F(UserDefaultTest, SettingsSurviveAProcessKilledDuringFlush) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(ready[0]);
        KTUserDefault* s = KTUserDefault::sharedUserDefault();
        for (int i = 0; i < 2000; ++i) s->setStringForKey(("song " + std::to_string(i)).c_str(), std::string(40, 'x'));
        for (int round = 0;; ++round) {
            s->setIntegerForKey("round", round);
            // Round 1 is on disk before the parent is told; later rounds keep writes running.
            if (round == 1) {
                if (!s->flushAndWait()) _exit(3);
                if (write(ready[1], "r", 1) != 1) _exit(4);
            } else if (!s->flush()) {
                _exit(3);
            }
        }
    }
    close(ready[1]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << status;

    KTUserDefault* s = store();
    EXPECT_FALSE(std::filesystem::exists(storePath() + ".damaged"));
    EXPECT_GE(s->getIntegerForKey("round", -1), 1);
    EXPECT_EQ(s->getStringForKey("song 0"), std::string(40, 'x'));
    EXPECT_EQ(s->getStringForKey("song 1999"), std::string(40, 'x'));
    // The write the kill cut short left nothing behind once the store opened.
    for (const auto& entry : std::filesystem::directory_iterator(path("data/tonvale"))) {
        EXPECT_EQ(entry.path().filename().string(), "UserDefaults.plist");
    }
}

// A program that ends without closing the store (a value flushed, or only set, after the purge)
// still leaves every value in the file.
TEST_F(UserDefaultTest, AStoreLeftOpenAtExitIsWritten) {
    store()->setIntegerForKey("before", 1);
    KTUserDefault::purgeSharedUserDefault();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        KTUserDefault* s = KTUserDefault::sharedUserDefault();
        s->setIntegerForKey("flushed", 2);
        s->flush();
        s->setIntegerForKey("only set", 3);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    KTUserDefault* s = store();
    EXPECT_EQ(s->getIntegerForKey("before"), 1);
    EXPECT_EQ(s->getIntegerForKey("flushed"), 2);
    EXPECT_EQ(s->getIntegerForKey("only set"), 3);
}

// A child forked while the writer runs (a program starting a helper) does not have its thread:
// its exit neither waits for that thread nor writes the parent's values, and its own flushes
// start a writer of its own.
TEST_F(UserDefaultTest, AForkedChildsExitLeavesTheStoreAlone) {
    store()->setIntegerForKey("flushed", 1);
    ASSERT_TRUE(store()->flush());
    store()->waitForWrites();
    store()->setIntegerForKey("only set", 2);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(20);  // a child stuck joining a thread it does not have ends here
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not end by itself";
    const std::string onDisk = test::readFile(storePath());
    EXPECT_NE(onDisk.find("flushed"), std::string::npos) << onDisk;
    EXPECT_EQ(onDisk.find("only set"), std::string::npos) << onDisk;

    // A child that flushes on purpose has a writer of its own: its values reach the file.
    const pid_t writing = fork();
    ASSERT_NE(writing, -1);
    if (writing == 0) {
        alarm(20);
        store()->setIntegerForKey("child", 3);
        _exit(store()->flushAndWait() ? 0 : 1);
    }
    ASSERT_EQ(waitpid(writing, &status, 0), writing);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's flush did not end";
    EXPECT_NE(test::readFile(storePath()).find("child"), std::string::npos);
}

TEST_F(UserDefaultTest, ALinkedSettingsFileStaysALinkAndTheFileItLeadsToGetsTheValues) {
    writeFile("home/dotfiles/tonvale.plist",
              "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>name</key><string>Ann</string></dict></plist>\n");
    std::filesystem::create_directories(path("data/tonvale"));
    std::filesystem::create_symlink("../../home/dotfiles/tonvale.plist", storePath());
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flush());
    store()->flushAndWait();
    EXPECT_TRUE(std::filesystem::is_symlink(storePath()));
    EXPECT_NE(test::readFile(path("home/dotfiles/tonvale.plist")).find("<integer>5</integer>"), std::string::npos);
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 5);
    EXPECT_EQ(store()->getStringForKey("name"), "Ann");

    // The legacy file, as its keys move out, the same.
    writeFile("home/dotfiles/legacy.xml", "<?xml version=\"1.0\"?>\n<userDefaultRoot><old>7</old><kept>1</kept></userDefaultRoot>\n");
    KTUserDefault::purgeSharedUserDefault();
    std::filesystem::create_directories(path("cache/tonvale"));
    std::filesystem::create_symlink(path("home/dotfiles/legacy.xml"), legacyPath());
    EXPECT_EQ(store()->getIntegerForKey("old"), 7);
    EXPECT_EQ(reopen()->getIntegerForKey("old"), 7);  // read back: it leaves the legacy file
    EXPECT_TRUE(std::filesystem::is_symlink(legacyPath()));
    const std::string legacy = test::readFile(path("home/dotfiles/legacy.xml"));
    EXPECT_EQ(legacy.find("<old>"), std::string::npos) << legacy;
    EXPECT_NE(legacy.find("<kept>1</kept>"), std::string::npos) << legacy;
    EXPECT_TRUE(std::filesystem::is_symlink(storePath()));
    EXPECT_NE(test::readFile(path("home/dotfiles/tonvale.plist")).find("<integer>7</integer>"), std::string::npos);

    // A link to a file not made yet, in a folder that is there: a first run, whose save makes it,
    // with or without an earlier version's legacy file (even an empty one), whose values move in.
    for (const char* legacy : {"", "<none/>", "<coins>900</coins><gems>5</gems>"}) {
        SCOPED_TRACE(legacy);
        KTUserDefault::purgeSharedUserDefault();
        std::filesystem::remove(legacyPath());
        if (legacy[0] != '\0') writeLegacy(std::string(legacy) == "<none/>" ? "" : legacy);
        std::filesystem::remove(storePath());
        std::filesystem::remove(path("home/dotfiles/new.plist"));
        std::filesystem::create_symlink(path("home/dotfiles/new.plist"), storePath());
        store()->setIntegerForKey("best", 9);
        EXPECT_TRUE(store()->flushAndWait());
        EXPECT_TRUE(std::filesystem::exists(path("home/dotfiles/new.plist")));
        const bool values = std::string(legacy).find("coins") != std::string::npos;
        if (values) {
            EXPECT_EQ(store()->getIntegerForKey("coins"), 900);
        }
        KTUserDefault::purgeSharedUserDefault();
        EXPECT_TRUE(std::filesystem::is_symlink(storePath()));
        EXPECT_EQ(store()->getIntegerForKey("best"), 9);
        if (values) {
            EXPECT_EQ(store()->getIntegerForKey("coins"), 900);
            EXPECT_EQ(test::readFile(legacyPath()).find("coins"), std::string::npos);
            EXPECT_EQ(store()->getIntegerForKey("gems"), 5);
        }
    }
}

TEST_F(UserDefaultTest, OpeningRemovesTheTemporariesOfWritesThatNeverEndedAndNothingElse) {
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flush());
    KTUserDefault::purgeSharedUserDefault();
    // The legacy file is saved too, as its keys move out.
    const char* stale[] = {"data/tonvale/UserDefaults.plist.kite-tmp-a8Kq2Z", "data/tonvale/UserDefaults.plist.a8Kq2Z",
                           "data/tonvale/UserDefaults.plist.kite-tmp-XXXXXX", "cache/tonvale/UserDefault.xml.Q9w8E7",
                           "data/tonvale/UserDefaults.plist.Qz81aB"};
    for (const char* name : stale) writeFile(name, "<plist><dict><key>best</key>");
    const char* kept[] = {
        "data/tonvale/UserDefaults.plist.damaged",  "data/tonvale/UserDefaults.plist.a8Kq2",
        "data/tonvale/UserDefaults.plist.a8Kq2Zz",  "data/tonvale/UserDefaults.plist.a8-q2Z",
        "data/tonvale/UserDefaults.plistXa8Kq2Z",   "data/tonvale/Scores.plist.a8Kq2Z",
        "data/tonvale/xUserDefaults.plist.a8Kq2Z",  "cache/tonvale/UserDefaults.plist.a8Kq2Z",
        "data/UserDefaults.plist.a8Kq2Z",           "cache/tonvale/UserDefault.xml.bak",
        "data/tonvale/UserDefault.xml.Q9w8E7",      "data/tonvale/UserDefaults.plist.backup",
        "data/tonvale/UserDefaults.plist.orig12",   "data/tonvale/UserDefaults.plist.000000",
        "data/tonvale/UserDefaults.plist.XXXXXX",   "cache/tonvale/UserDefault.xml.backup",
    };
    for (const char* name : kept) writeFile(name, "mine");
    std::filesystem::create_directories(path("data/tonvale/UserDefaults.plist.Dir123"));
    std::filesystem::create_symlink(path("data/tonvale/UserDefaults.plist"),
                                    path("data/tonvale/UserDefaults.plist.Link12"));

    EXPECT_EQ(store()->getIntegerForKey("best"), 5);
    for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(path("data/tonvale/UserDefaults.plist.Dir123")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("data/tonvale/UserDefaults.plist.Link12")));
}

// A settings file that is there but cannot be read is never written over (nor beside): the
// game plays on in memory, says once which file and why, and the next start that can read the
// file reads it. Each case makes the file unreadable one way and readable again (when it can).
TEST_F(UserDefaultTest, ASettingsFileThatCannotBeReadIsLeftAloneAndReadOnceItCan) {
    const std::string saved = settingsWith("<key>best_arcade</key><integer>4321</integer>\n");
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> spoil;
        std::function<void()> mend;  // null: stays unreadable
        bool asAnotherUser;          // the store runs as a user the file does not let in
    };
    const std::string target = path("elsewhere/UserDefaults.plist");
    const Case cases[] = {
        {"owned by another user, mode 0600", "Permission denied",
         [&] {
             writeFile("data/tonvale/UserDefaults.plist", saved);
             chmod(storePath().c_str(), geteuid() == 0 ? 0600 : 0);
         },
         [&] { chmod(storePath().c_str(), 0644); }, true},
        {"a link to a file on a drive not mounted", "which is not there, nor its folder",
         [&] { std::filesystem::create_symlink(target, storePath()); },
         [&] { writeFile("elsewhere/UserDefaults.plist", saved); }, false},
        {"an input/output error", "Input/output error",
         [&] {
             writeFile("data/tonvale/UserDefaults.plist", saved);
             setSettingsFileReader([](const std::string&, std::string*) { return EIO; });
         },
         [&] { setSettingsFileReader(nullptr); }, false},
        {"a named pipe", "a named pipe", [&] { mkfifo(storePath().c_str(), 0600); }, nullptr, false},
        {"a folder", "a folder", [&] { std::filesystem::create_directories(storePath()); }, nullptr, false},
        {"larger than any file the engine reads", "more than the limit",
         [&] {
             writeFile("data/tonvale/UserDefaults.plist", saved);
             std::filesystem::resize_file(storePath(), KTFileUtils::kMaxFileDataSize + 1);  // sparse
         },
         nullptr, false},
    };
    // Folders another user may pass through, the data folder that user's own when the store runs
    // as them, as a player's own data folder is.
    std::filesystem::create_directories(path("data/tonvale"));
    for (const char* folder : {"", "data"}) chmod(path(folder).c_str(), 0777);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();  // a new run's look at the folders
        std::filesystem::remove_all(path("data/tonvale"));
        std::filesystem::remove_all(path("elsewhere"));
        std::filesystem::create_directories(path("data/tonvale"));
        if (c.asAnotherUser && geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 65534, 65534), 0); }
        c.spoil();
        const ChildRun run = runInChild([&] {
            if (c.asAnotherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
            KTUserDefault* s = KTUserDefault::sharedUserDefault();
            if (s->getIntegerForKey("best_arcade", -1) != -1) return 2;
            s->setIntegerForKey("best_arcade", 7);
            if (s->getIntegerForKey("best_arcade") != 7) return 3;  // playing on in memory
            if (s->flushAndWait() || !s->hasUnsavedChanges()) return 4;
            s->flush();
            KTUserDefault::purgeSharedUserDefault();
            return 0;
        });
        // The folder back to the user of the checks below.
        if (c.asAnotherUser && geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 0, 0), 0); }
        ASSERT_TRUE(run.endedWith(0)) << "status " << run.status << "\n" << run.stderrText;
        EXPECT_EQ(occurrences(run.stderrText, "'" + storePath() + "' cannot be read"), 1u) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.reason), std::string::npos) << run.stderrText;
        // Nothing written over it or beside it.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("data/tonvale"))) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"UserDefaults.plist"});
        EXPECT_FALSE(std::filesystem::exists(target));
        if (!c.mend) continue;
        c.mend();
        EXPECT_EQ(reopen()->getIntegerForKey("best_arcade"), 4321);
    }
}

// The path on stderr is shown as the log shows it: a line break or a terminal's control sequence in
// a folder's name cannot end the line, forge another or drive the terminal.
TEST_F(UserDefaultTest, TheUnreadableSettingsFileIsNamedEscapedOnStderr) {
    setVariable("XDG_DATA_HOME", path("da\nta\x1b[2J"));
    KTUserDefault::purgeSharedUserDefault();
    KTFileUtils::purgeFileUtils();
    std::filesystem::create_directories(path("da\nta\x1b[2J/tonvale/UserDefaults.plist"));  // a folder
    const ChildRun run = runInChild([] {
        KTUserDefault::sharedUserDefault()->getIntegerForKey("best_arcade", 0);
        KTUserDefault::purgeSharedUserDefault();
        return 0;
    });
    ASSERT_TRUE(run.endedWith(0)) << run.stderrText;
    EXPECT_EQ(run.stderrText.rfind("The settings file '" + path("da\\x0ata\\x1b[2J") +
                                       "/tonvale/UserDefaults.plist' cannot be read: ",
                                   0),
              0u)
        << run.stderrText;
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
}

// A settings file linked in from a folder the player cannot write, the file itself theirs to
// write: no temporary can be made beside it, so every save writes it in place; the link stays.
TEST_F(UserDefaultTest, ALinkedSettingsFileInAFolderThePlayerCannotWriteIsWrittenInPlace) {
    writeFile("home/locked/tonvale.plist", settingsWith("<key>best_arcade</key><integer>4321</integer>\n"));
    std::filesystem::create_directories(path("data/tonvale"));
    std::filesystem::create_symlink(path("home/locked/tonvale.plist"), storePath());
    for (const char* folder : {"", "data", "home"}) chmod(path(folder).c_str(), 0777);
    if (geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 65534, 65534), 0); }
    chmod(path("home/locked/tonvale.plist").c_str(), 0666);
    chmod(path("home/locked").c_str(), 0555);
    const ChildRun run = runInChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
        KTUserDefault* s = KTUserDefault::sharedUserDefault();
        if (s->getIntegerForKey("best_arcade", -1) != 4321) return 2;
        s->setIntegerForKey("best_arcade", 7);
        s->setStringForKey("name", "a longer value than the file held before");
        if (!s->flushAndWait()) return 3;
        s->setStringForKey("name", "short");  // a shorter file: nothing of the longer one stays
        if (!s->flushAndWait()) return 4;
        KTUserDefault::purgeSharedUserDefault();
        return 0;
    });
    chmod(path("home/locked").c_str(), 0755);
    if (geteuid() == 0) { ASSERT_EQ(chown(path("data/tonvale").c_str(), 0, 0), 0); }
    ASSERT_TRUE(run.endedWith(0)) << "status " << run.status << "\n" << run.stderrText;
    EXPECT_TRUE(std::filesystem::is_symlink(storePath()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("home/locked"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"tonvale.plist"});
    KTUserDefault* s = reopen();
    EXPECT_EQ(s->getIntegerForKey("best_arcade"), 7);
    EXPECT_EQ(s->getStringForKey("name"), "short");
    EXPECT_EQ(test::readFile(path("home/locked/tonvale.plist")).find("longer"), std::string::npos);
}

// The player's files never go in a folder another user owns or may write in: from the base
// folder down, each folder the game makes (or finds made) must be the player's or the
// administrator's, and closed to others' writes. A group-writable folder of the player's is
// theirs. Refused, the game plays with its values in memory and says once why.
TEST_F(UserDefaultTest, AFolderAnotherUserCouldChangeIsNotUsed) {
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string& base)> prepare;
        bool used;
        const char* reason;
    } cases[] = {
        {"the player's own", false, [](const std::string&) {}, true, nullptr},
        {"group-writable", false, [](const std::string& base) { chmod((base + "/tonvale").c_str(), 0770); }, true,
         nullptr},
        {"a link of the player's to a folder of theirs", false,
         [](const std::string& base) {
             std::filesystem::create_directories(base + "-mine");
             std::filesystem::remove(base + "/tonvale");
             std::filesystem::create_symlink(base + "-mine", base + "/tonvale");
         },
         true, nullptr},
        {"writable by all", false, [](const std::string& base) { chmod((base + "/tonvale").c_str(), 0777); }, false,
         "other users can write in it"},
        {"writable by all, sticky", false, [](const std::string& base) { chmod((base + "/tonvale").c_str(), 01777); },
         false, "other users can write in it"},
        {"another user's", true, [](const std::string& base) { (void)!chown((base + "/tonvale").c_str(), 65534, 65534); },
         false, "it belongs to another user"},
        {"a link another user planted", true,
         [](const std::string& base) {
             std::filesystem::create_directories(base + "-mine");
             std::filesystem::remove(base + "/tonvale");
             std::filesystem::create_symlink(base + "-mine", base + "/tonvale");
             (void)!lchown((base + "/tonvale").c_str(), 65534, 65534);
         },
         false, "it belongs to another user"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue;  // only the administrator can give a folder away
        // A base of its own per case: each refusal is said once per run and folder.
        const std::string base = path("base" + std::to_string(++n));
        std::filesystem::create_directories(base + "/tonvale");
        c.prepare(base);
        setVariable("XDG_DATA_HOME", base);
        KTUserDefault::purgeSharedUserDefault();
        KTFileUtils::purgeFileUtils();
        testing::internal::CaptureStderr();
        const std::string writable = files()->getWritablePath();
        files()->getWritablePath();
        KTUserDefault* s = KTUserDefault::sharedUserDefault();
        s->setIntegerForKey("best_arcade", 7);
        EXPECT_EQ(s->getIntegerForKey("best_arcade"), 7);
        EXPECT_EQ(s->flushAndWait(), c.used);
        KTUserDefault::purgeSharedUserDefault();
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.used) {
            EXPECT_EQ(writable, base + "/tonvale/");
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(writable, "");
            EXPECT_EQ(occurrences(said, "The folder '" + base + "/tonvale' is not used for the game's files: " +
                                            c.reason + "; nothing is kept there during this run."),
                      1u)
                << said;
            EXPECT_EQ(occurrences(said, "\n"), 1u) << said;
            EXPECT_FALSE(std::filesystem::exists(base + "-mine/UserDefaults.plist"));
            EXPECT_FALSE(std::filesystem::exists(base + "/tonvale/UserDefaults.plist"));
        }
    }
}

// With no home (HOME unset, empty or relative, and no account entry, as in a container or under
// a user id the system does not list) the game keeps nothing, rather than in a shared folder: it
// plays with its settings in memory and says so once. An absolute XDG folder is still used.
TEST_F(UserDefaultTest, WithNoHomeTheGamePlaysWithoutSavingAndSaysSoOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "only the administrator can run as a user the system does not list";
    constexpr uid_t kUnlisted = 54321;
    if (getpwuid(kUnlisted)) GTEST_SKIP() << "user " << kUnlisted << " is listed here";
    std::filesystem::create_directories(path("cwd"));
    std::filesystem::create_directories(path("xdg"));
    for (const char* folder : {"", "cwd", "xdg"}) ASSERT_EQ(chown(path(folder).c_str(), kUnlisted, kUnlisted), 0);
    const std::string xdg = path("xdg");
    const struct {
        const char* what;
        const char* home;       // null: unset
        const char* dataHome;   // null: unset
        bool saves;
        const char* said;
    } cases[] = {
        {"HOME unset", nullptr, nullptr, false, "the game plays without saving anything during this run."},
        {"HOME empty", "", nullptr, false, "the game plays without saving anything during this run."},
        {"HOME relative", "home", "relative", false, "the game plays without saving anything during this run."},
        {"an absolute XDG_DATA_HOME", nullptr, xdg.c_str(), true, "no absolute XDG_CACHE_HOME: the game keeps no caches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = runInChild([&] {
            if (setgroups(0, nullptr) != 0 || setgid(kUnlisted) != 0 || setuid(kUnlisted) != 0) return 9;
            if (chdir(path("cwd").c_str()) != 0) return 10;
            c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
            c.dataHome ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CACHE_HOME");
            KTUserDefault::purgeSharedUserDefault();
            KTFileUtils::purgeFileUtils();
            if (!KTFileUtils::currentCachesPath().empty()) return 2;
            const std::string writable = KTFileUtils::currentWritablePath();
            if (writable != (c.saves ? xdg + "/tonvale/" : "")) return 3;
            KTUserDefault* s = KTUserDefault::sharedUserDefault();
            s->setIntegerForKey("best_arcade", 7);
            if (s->getIntegerForKey("best_arcade") != 7) return 4;  // playing on in memory
            if (s->flushAndWait() != c.saves) return 5;
            // Told on screen too, once, where nothing can be saved.
            if (KTUserDefault::takeSaveProblem() == c.saves || KTUserDefault::takeSaveProblem()) return 6;
            files()->getWritablePath();
            files()->getCachesPath();
            KTUserDefault::purgeSharedUserDefault();
            KTFileUtils::purgeFileUtils();
            return 0;
        });
        ASSERT_TRUE(run.endedWith(0)) << "status " << run.status << "\n" << run.stderrText;
        EXPECT_EQ(occurrences(run.stderrText, "No home folder"), 1u) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.said), std::string::npos) << run.stderrText;
        EXPECT_EQ(occurrences(run.stderrText, "\n"), 1u) << run.stderrText;
        EXPECT_TRUE(std::filesystem::is_empty(path("cwd")));
        EXPECT_EQ(std::filesystem::exists(xdg + "/tonvale/UserDefaults.plist"), c.saves);
    }
}

// Entries written by hand or by a newer version stay in the file, in their place, through
// every later write; setting or removing such a key is the game's to do.
TEST_F(UserDefaultTest, EntriesTheStoreDoesNotReadAreWrittenBackAsTheyWere) {
    const std::string array = "<array><integer>3</integer><string>three</string></array>";
    const std::string date = "<date>2026-05-01T10:00:00Z</date>";
    const std::string data = "<data>AAECAwQ=</data>";
    const std::string unknown = "<set kind=\"new\"><integer>1</integer></set>";
    writeFile("data/tonvale/UserDefaults.plist",
              settingsWith("<key>best</key><integer>9</integer>\n<key>list</key>" + array + "\n<key>when</key>" + date +
                           "\n<key>blob</key>" + data + "\n<key>later</key>" + unknown + "\n"));
    EXPECT_EQ(store()->getKeys(), std::vector<std::string>{"best"});
    EXPECT_EQ(store()->getStringForKey("when", "none"), "none");
    EXPECT_FALSE(store()->moveValueForKey("blob", "moved"));
    store()->setIntegerForKey("best", 10);
    ASSERT_TRUE(store()->flushAndWait());
    reopen()->setIntegerForKey("round", 2);
    KTUserDefault::purgeSharedUserDefault();
    // The file's text without the indentation between elements.
    const auto elements = [this] {
        std::string text;
        for (const char c : test::readFile(storePath())) {
            if (c == '\n') {
                while (!text.empty() && text.back() == ' ') text.pop_back();
            } else if (c != ' ' || text.empty() || text.back() != '>') {
                text += c;
            }
        }
        return text;
    };
    std::string onDisk = elements();
    EXPECT_NE(onDisk.find("<key>best</key><integer>10</integer><key>list</key>" + array + "<key>when</key>" + date +
                          "<key>blob</key>" + data + "<key>later</key>" + unknown + "<key>round</key>"),
              std::string::npos)
        << onDisk;
    EXPECT_EQ(store()->getIntegerForKey("best"), 10);
    EXPECT_EQ(store()->getIntegerForKey("round"), 2);

    store()->setIntegerForKey("list", 4);  // the game's value now
    store()->removeValueForKey("when");
    ASSERT_TRUE(store()->flushAndWait());
    onDisk = elements();
    EXPECT_EQ(onDisk.find("<array>"), std::string::npos) << onDisk;
    EXPECT_EQ(onDisk.find("<date>"), std::string::npos) << onDisk;
    EXPECT_NE(onDisk.find(data), std::string::npos) << onDisk;
    EXPECT_EQ(reopen()->getIntegerForKey("list"), 4);

    // Texts inside such an entry read back the same: white space only, a carriage return.
    KTUserDefault::purgeSharedUserDefault();
    writeFile("data/tonvale/UserDefaults.plist",
              settingsWith("<key>texts</key><array><string>&#32;&#32;</string><string>a&#13;b</string></array>\n"));
    store()->setIntegerForKey("round", 3);
    ASSERT_TRUE(store()->flushAndWait());
    const std::string written = test::readFile(storePath());
    KTDictionary* read = KTPlist::createDictionaryFromData(written.data(), written.size());
    ASSERT_NE(read, nullptr) << test::readFile(storePath());
    auto* texts = dynamic_cast<KTArray*>(read->objectForKey(std::string("texts")));
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(texts->count(), 2u);
    EXPECT_EQ(dynamic_cast<KTString*>(texts->objectAtIndex(0))->getString(), "  ");
    EXPECT_EQ(dynamic_cast<KTString*>(texts->objectAtIndex(1))->getString(), "a\rb");
    read->release();
}

// Each damaged file is kept aside under a name of its own; once every name is taken the newest
// replaces the last name, the oldest copies stay, and the store saves again.
TEST_F(UserDefaultTest, EachDamagedFileIsKeptAsideUnderANameOfItsOwn) {
    const std::string first = "<plist><dict><key>best</key><integer>1";
    const std::string second = "<plist><dict><key>best</key><integer>2";
    writeFile("data/tonvale/UserDefaults.plist", first);
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flushAndWait());
    writeFile("data/tonvale/UserDefaults.plist", second);
    EXPECT_EQ(reopen()->getIntegerForKey("best", -1), -1);
    store()->setIntegerForKey("best", 6);
    ASSERT_TRUE(store()->flushAndWait());
    EXPECT_EQ(test::readFile(storePath() + ".damaged"), first);
    EXPECT_EQ(test::readFile(storePath() + ".damaged-2"), second);
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 6);

    for (int copy = 3; copy <= kDamagedCopiesKept; ++copy) {
        writeFile("data/tonvale/UserDefaults.plist.damaged-" + std::to_string(copy), "an older copy");
    }
    const std::string last = "<plist><dict><key>best</key><integer>3";
    writeFile("data/tonvale/UserDefaults.plist", last);
    KTUserDefault* s = reopen();
    s->setIntegerForKey("best", 7);
    EXPECT_TRUE(s->flushAndWait());
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 7);
    EXPECT_EQ(test::readFile(storePath() + ".damaged"), first);
    EXPECT_EQ(test::readFile(storePath() + ".damaged-" + std::to_string(kDamagedCopiesKept - 1)), "an older copy");
    EXPECT_EQ(test::readFile(storePath() + ".damaged-" + std::to_string(kDamagedCopiesKept)), last);
    EXPECT_FALSE(std::filesystem::exists(storePath() + ".damaged-" + std::to_string(kDamagedCopiesKept + 1)));

    // Through a link: the linked file is kept aside beside itself, and the link stays one.
    KTUserDefault::purgeSharedUserDefault();
    std::filesystem::remove(storePath());
    writeFile("dotfiles/tonvale.plist", first);
    std::filesystem::create_symlink(path("dotfiles/tonvale.plist"), storePath());
    reopen()->setIntegerForKey("best", 8);
    EXPECT_TRUE(store()->flushAndWait());
    EXPECT_TRUE(std::filesystem::is_symlink(storePath()));
    EXPECT_EQ(test::readFile(path("dotfiles/tonvale.plist.damaged")), first);
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 8);
}

// A child forked while the parent's writer is inside a write (holding the writer's locks) uses
// the store as any process does: its flush ends, and its values reach the file.
TEST_F(UserDefaultWriterTest, AChildForkedDuringAWriteFlushesItsOwnValues) {
    m_writer.hold();
    store()->setIntegerForKey("parent", 1);
    store()->flush();
    m_writer.awaitWrites(1);  // the writer thread is inside the write now
    const ChildRun run = runInChild([this] {
        KTUserDefault::setFileWriter(nullptr);  // the held writer is the parent's
        store()->setIntegerForKey("child", 2);
        if (!store()->flushAndWait()) return 2;
        return fileHolds("<key>child</key>") ? 0 : 3;
    });
    EXPECT_TRUE(run.endedWith(0)) << "status " << run.status << (WIFSIGNALED(run.status) ? " (hung)" : "") << "\n"
                                  << run.stderrText;
    m_writer.release();
    store()->waitForWrites();
    EXPECT_TRUE(fileHolds("<key>parent</key>"));
}

// The atomic file's own lock, held for a moment by every save on any thread, is free in a child
// forked at any moment. Forks while a thread starts and drops saves without pause (so it holds
// that lock much of the time): a child that found it held would wait forever (its alarm ends it).
TEST_F(UserDefaultTest, ChildrenForkedWhileAThreadSavesCanSave) {
    std::filesystem::create_directories(path("saves"));
    std::atomic<bool> stop{false};
    std::thread saver([&] {
        while (!stop) KTAtomicFile dropped(path("saves/busy"));
    });
    int stuck = 0;
    for (int i = 0; i < 40; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(5);
            _exit(KTAtomicFile::write(path("saves/child"), "y", 1) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++stuck;
    }
    stop = true;
    saver.join();
    EXPECT_EQ(stuck, 0);
}

// A static whose destructor uses the store after the store's exit hook ran, as an embedding
// program's may; armed only in the child of the test below.
struct LateStoreUser {
    bool armed = false;
    ~LateStoreUser() {
        if (!armed) return;
        KTUserDefault* s = KTUserDefault::sharedUserDefault();
        s->setIntegerForKey("late set", 2);
        s->setIntegerForKey("late flushed", 3);
        s->flush();
    }
} s_lateStoreUser;

TEST_F(UserDefaultTest, AStoreUsedAfterItsExitHookWritesEveryValueAtOnce) {
    const ChildRun run = runInChild([this] {
        store()->setIntegerForKey("before", 1);
        s_lateStoreUser.armed = true;  // runs after the store's exit hook: registered before it
        std::exit(0);
        return 1;
    });
    EXPECT_TRUE(run.endedWith(0)) << "status " << run.status << "\n" << run.stderrText;
    KTUserDefault* s = store();
    EXPECT_EQ(s->getIntegerForKey("before"), 1);
    EXPECT_EQ(s->getIntegerForKey("late set"), 2);
    EXPECT_EQ(s->getIntegerForKey("late flushed"), 3);
}

TEST_F(UserDefaultTest, AnyTextAndKeyReadBackAfterAFlush) {
    const std::string texts[] = {"a\r\nb", "\r", "   ", "\t", " \n x \n ", "<&>\"'", "", "line\rend\r"};
    int n = 0;
    for (const auto& text : texts) {
        store()->setStringForKey(("text" + std::to_string(n++)).c_str(), text);
        store()->setStringForKey(("key" + text).c_str(), "value of " + text);
    }
    ASSERT_TRUE(store()->flush());
    KTUserDefault* reopened = reopen();
    n = 0;
    for (const auto& text : texts) {
        EXPECT_EQ(reopened->getStringForKey(("text" + std::to_string(n++)).c_str(), "missing"), text);
        EXPECT_EQ(reopened->getStringForKey(("key" + text).c_str(), "missing"), "value of " + text);
    }
}

// The file cannot hold a NUL byte: memory keeps what the file does, so a value reads the same
// before and after a restart.
TEST_F(UserDefaultTest, ATextWithANulIsKeptUpToItInMemoryAndOnDisk) {
    const struct {
        std::string text, kept;
    } cases[] = {{std::string("1\0|0", 4), "1"}, {std::string("\0on", 3), ""}, {std::string("ab\0", 3), "ab"}};
    int n = 0;
    for (const auto& c : cases) store()->setStringForKey(("nul" + std::to_string(n++)).c_str(), c.text);
    n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(store()->getStringForKey(("nul" + std::to_string(n++)).c_str(), "?"), c.kept);
    }
    ASSERT_TRUE(store()->flush());
    KTUserDefault* reopened = reopen();
    n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(reopened->getStringForKey(("nul" + std::to_string(n++)).c_str(), "?"), c.kept);
    }
}

// The data folder's name swapped between the owner's look and the save (as another user may rename
// the entries of a parent they can write in): the settings land in the folder looked at, now moved
// away, and nothing in the folder put at its name.
TEST_F(UserDefaultTest, ASaveGoesToTheFolderLookedAtNotToWhatIsPutAtItsNameSince) {
    const std::string folder = path("data/tonvale");
    store()->setIntegerForKey("best", 5);
    ASSERT_TRUE(store()->flushAndWait());
    std::filesystem::create_directories(path("theirs"));
    bool saved = false;
    {
        kite_test::SwapAtNextLook swap(folder, path("theirs"));
        store()->setIntegerForKey("best", 6);
        saved = store()->flushAndWait();
        ASSERT_TRUE(swap.happened());
    }
    EXPECT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_NE(test::readFile(folder + ".away/UserDefaults.plist").find("<integer>6</integer>"), std::string::npos);
}

}  // namespace
