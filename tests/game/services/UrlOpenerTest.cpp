#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/services/Helper.h"
#include "game/services/LinuxServices.h"
#include "game/services/ServiceSettings.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {
// A recording program stands first on PATH as "xdg-open"; it writes its argument vector.
class UrlOpenerTest : public test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        std::filesystem::create_directories(path("bin"));
        ASSERT_EQ(symlink(KITE_RECORD_ARGV, path("bin/xdg-open").c_str()), 0);
        const char* oldPath = std::getenv("PATH");
        setVariable("PATH", path("bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
        setVariable("KITE_ARGV_RECORD", path("argv.txt"));
    }

    Helper* helper() { return Sharer::sharedSharer()->getHelper(); }
    LocalUrlOpener* opener() { return static_cast<LocalUrlOpener*>(PlatformServices::shared()->urls()); }

    // Each recorded run's arguments, sorted (the runs may finish in any order).
    std::vector<std::vector<std::string>> runs() {
        opener()->waitForChildren();
        std::vector<std::vector<std::string>> result;
        const std::string text = test::readFile(path("argv.txt"));
        std::vector<std::string> run;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\0') {
                run.push_back(text.substr(start, i - start));
                start = i + 1;
            } else if (text[i] == '\n' && start == i) {
                result.push_back(run);
                run.clear();
                start = i + 1;
            }
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

const std::string kLongUrl = "https://example.org/?" + std::string(10 * 1024, 'q');

struct UrlCase {
    std::string url;
    bool web;         // opened when links open
    bool canOpen;     // without installed schemes
};

const std::vector<UrlCase>& urlCases() {
    static const std::vector<UrlCase> cases = {
        {"http://example.org/a", true, true},
        {"HTTPS://example.org/b", true, true},
        {"https://example.org/?q=$(touch${IFS}pwned);ls&x='y'|id`id`", true, true},
        {kLongUrl, true, true},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"tonvale2://zorn", false, false},
        {"https://example.org/a b", false, true},  // a raw space: not a link to hand over
        {" http://example.org/", false, false},
        {"-http://example.org/", false, false},
        {"", false, false},
    };
    return cases;
}
}  // namespace

TEST_F(UrlOpenerTest, OnlyHttpAndHttpsReachTheBrowserWithExactArguments) {
    ServiceSettings::shared()->setFlag("open_urls", true);
    std::vector<std::vector<std::string>> expected;
    for (const UrlCase& c : urlCases()) {
        helper()->openUrl(c.url);
        if (c.web) expected.push_back({"xdg-open", c.url});
    }
    std::sort(expected.begin(), expected.end());
    const auto made = runs();
    EXPECT_EQ(made.size(), expected.size());
    EXPECT_TRUE(made == expected) << "the recorded runs differ";  // too long to print
    EXPECT_FALSE(std::filesystem::exists(m_root + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    const std::string log = platformFile("urls.log");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), urlCases().size() - 1);
}

TEST_F(UrlOpenerTest, LinksAreOnlyRecordedUnlessTheSettingOpensThem) {
    for (const UrlCase& c : urlCases()) helper()->openUrl(c.url);
    helper()->openMakerPage();  // no address set: nothing
    ServiceSettings::shared()->setText("maker_page_url", "https://example.org/maker");
    helper()->openMakerPage();
    EXPECT_TRUE(runs().empty());
    const std::string log = platformFile("urls.log");
    EXPECT_NE(log.find(R"("open":"tonvale2://zorn","opened":false)"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("open":"https://example.org/maker","opened":false)"), std::string::npos) << log;
    // One line per link but the empty one.
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), urlCases().size());
}

TEST_F(UrlOpenerTest, CanOpenAnswersForWebLinksAndInstalledSchemes) {
    for (const UrlCase& c : urlCases()) EXPECT_EQ(helper()->canOpenUrl(c.url), c.canOpen) << c.url;
    ServiceSettings::shared()->setList("installed_schemes", {"Tonvale2", "game"});
    EXPECT_TRUE(helper()->canOpenUrl("tonvale2://zorn"));
    EXPECT_TRUE(helper()->canOpenUrl("game:open"));
    EXPECT_FALSE(helper()->canOpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(helper()->canOpenUrl("tonvale3://zorn"));
    EXPECT_FALSE(std::filesystem::exists(path("argv.txt")));  // probing opens nothing
}
