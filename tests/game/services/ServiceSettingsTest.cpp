/*
 * Checks how the service settings are read from a JSON file and served by typed getters that give
 * an empty or default value instead of failing. The tests put a file, or something that is not a
 * readable file, in its place, then ask the shared object and compare the answers. That object is
 * kept between calls, so a changed file is seen only after purge() or useFile(). Changes made
 * through the setters are tested in memory only.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/services/ServiceSettings.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
class ServiceSettingsTest : public test::GameDataTest {};

TEST_F(ServiceSettingsTest, EachKindReadsBackAndEverythingElseIsEmpty) {
    writeFile("data/tonvale/services.json", R"({
        "analytics_app_key": "abc\"def", "open_urls": true, "retries": 3.5,
        "installed_schemes": ["tonvale2", 7, "mail"], "one_scheme": "fb",
        "nested": {"a": 1}, "off": false, "nothing": null})");
    ServiceSettings* settings = ServiceSettings::shared();
    EXPECT_EQ(settings->filePath(), path("data/tonvale/services.json"));
    EXPECT_EQ(settings->text("analytics_app_key"), "abc\"def");
    EXPECT_TRUE(settings->flag("open_urls"));
    EXPECT_DOUBLE_EQ(settings->number("retries", 0), 3.5);
    // An element of another kind is skipped and the rest keep their order: the 7 disappears. A
    // single text, as in the next line, reads as a list of one.
    EXPECT_EQ(settings->list("installed_schemes"), (std::vector<std::string>{"tonvale2", "mail"}));
    EXPECT_EQ(settings->list("one_scheme"), std::vector<std::string>{"fb"});

    // Absent keys and keys of another kind give the empty value.
    EXPECT_EQ(settings->text("game_server"), "");
    // Getters do not convert: the number 3.5 is not given as text, a filled text is not a true
    // flag, and a text read as a number gives the caller's default, here -1.
    EXPECT_EQ(settings->text("retries"), "");
    EXPECT_EQ(settings->text("nested"), "");
    EXPECT_FALSE(settings->flag("off"));
    EXPECT_FALSE(settings->flag("analytics_app_key"));
    EXPECT_FALSE(settings->flag("missing"));
    EXPECT_DOUBLE_EQ(settings->number("analytics_app_key", -1), -1);
    EXPECT_TRUE(settings->list("nothing").empty());
    // has() asks only whether the key is there, so a null value counts although every getter
    // treats it as empty.
    EXPECT_TRUE(settings->has("nothing"));
}

TEST_F(ServiceSettingsTest, UnusableFilesLeaveEverySettingEmpty) {
    // The last two cases are valid JSON whose top level is not an object, so parsing alone is not
    // enough to accept a file.
    const struct {
        const char* name;
        const char* contents;  // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"cut JSON", R"({"open_urls": tru)"},
        {"a list", R"(["open_urls", true])"},
        {"a text", R"("open_urls")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the purge, later cases would be answered from what the first one loaded.
        // Removing the file as well matters for the case that writes none; remove() accepts a
        // missing file.
        ServiceSettings::purge();
        std::filesystem::remove(path("data/tonvale/services.json"));
        if (c.contents) writeFile("data/tonvale/services.json", c.contents);
        EXPECT_FALSE(ServiceSettings::shared()->flag("open_urls"));
        EXPECT_FALSE(ServiceSettings::shared()->has("open_urls"));
    }
}

// What stands in the file's place is named in the one line, and a pipe is not waited for.
TEST_F(ServiceSettingsTest, SomethingElseInTheFilesPlaceIsNamed) {
    const std::string file = path("data/tonvale/services.json");
    // Opening a pipe for reading normally blocks until a writer comes, so that case would hang if
    // the file were simply opened. The last case is one brace and 1048576 spaces, a single byte
    // over the limit. An ASSERT inside a lambda leaves only the lambda, not the test.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"is a named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"is a folder", [&] { std::filesystem::create_directories(file); }},
        {"is a link that loops", [&] { std::filesystem::create_symlink(file, file); }},
        {"has 1048577 bytes, more than the limit of 1048576",
         [&] { writeFile("data/tonvale/services.json", "{" + std::string(1 << 20, ' ')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceSettings::purge();
        std::filesystem::create_directories(path("data/tonvale"));
        // remove_all clears whatever the case before left, a folder included, and removes a link
        // itself without following it. The parent folder has to exist before make() runs.
        std::filesystem::remove_all(file);
        c.make();
        // The capture starts before the first shared() call after the purge, because that call
        // reads the file and prints the line.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ServiceSettings::shared()->has("open_urls"));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("settings file '" + file + "' " + c.what + "; every service setting is empty"),
                  std::string::npos)
            << log;
        // Something unusable in the file's place must not be reported as a missing file.
        EXPECT_EQ(log.find("no settings file"), std::string::npos) << log;
    }
    std::filesystem::remove_all(file);
}

TEST_F(ServiceSettingsTest, AnotherFileAndChangesInMemory) {
    writeFile("data/tonvale/services.json", R"({"device_kind": "tablet"})");
    const std::string other = writeFile("elsewhere/mine.json", R"({"device_kind": "phone"})");
    ServiceSettings::useFile(other);
    EXPECT_EQ(ServiceSettings::shared()->filePath(), other);
    EXPECT_EQ(ServiceSettings::shared()->text("device_kind"), "phone");

    // A setter replaces the value together with its kind, so the former text "phone" now reads as
    // empty.
    ServiceSettings::shared()->setFlag("device_kind", true);
    EXPECT_EQ(ServiceSettings::shared()->text("device_kind"), "");
    ServiceSettings::shared()->setList("schemes", {"a", "b"});
    EXPECT_EQ(ServiceSettings::shared()->list("schemes").size(), 2u);
    ServiceSettings::shared()->remove("schemes");
    EXPECT_FALSE(ServiceSettings::shared()->has("schemes"));

    ServiceSettings::useFile("");  // back to the writable directory's file
    EXPECT_EQ(ServiceSettings::shared()->text("device_kind"), "tablet");
}

}  // namespace
