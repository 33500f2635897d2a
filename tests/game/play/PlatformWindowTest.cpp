#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "extensions/KTScale9Sprite.h"
#include "game/play/GamePlayTest.h"
#include "game/core/ModeKeys.h"
#include "game/screens/PopupLayer.h"
#include "game/services/Helper.h"
#include "game/services/LinuxServices.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTImage.h"

using namespace kite;
namespace fs = std::filesystem;

namespace kite::test {
namespace {

using PlatformWindowTest = GamePlayTest;

// Every file below a folder, as paths relative to it.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

TEST_F(PlatformWindowTest, AnAlertAShareAndAScoreLeaveTheirFilesUnderPlatformOnly) {
    GAME_OR_SKIP();
    const std::string writable = path("data/tonvale");
    // The picture the result screen saves.
    const std::string picture = writable + "/tonvale_shooter.jpg";
    const unsigned char pixels[8 * 8 * 4] = {};
    KTImage* image = new KTImage();
    ASSERT_TRUE(image->initWithRawData(pixels, 8, 8, 8));
    ASSERT_TRUE(image->saveToFile(picture.c_str()));
    image->release();
    const std::set<std::string> before = filesUnder(m_root);

    Helper* helper = Sharer::sharedSharer()->getHelper();
    // An alert: the messaging app is not installed.
    EXPECT_TRUE(helper->shareTo(Helper::kShareWechat, "My score", picture));
    frames(30);
    PopupLayer* alert = PopupLayer::getVisiblePopup(LocalAlerts::kAlertTag);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(text(alert->getTitleLabel()), "Oops");
    EXPECT_EQ(text(alert->getButtonLabel(0)), "Dismiss");
    EXPECT_EQ(alert->getSecondButton(), nullptr);
    // The player dismisses it; the popup goes away.
    seconds(0.3);
    clickNode(alert->getFirstButton());
    seconds(0.3);
    EXPECT_EQ(PopupLayer::getVisiblePopup(LocalAlerts::kAlertTag), nullptr);
    // A share through the system sheet.
    ServiceSettings::shared()->setText("system_version", "6.0");
    helper->share("My score", picture);
    // A new best of a real round's record.
    GameLayer* layer = start(kModeArcade, 0);
    ASSERT_NE(layer, nullptr);
    GameResult result;
    result.mode = kModeArcade;
    result.score = 77;
    layer->recordBest(result);
    frames(10);
    // The store's writer thread may be in the middle of a save: its temporary is no file the game leaves.
    KTUserDefault::sharedUserDefault()->flushAndWait();
    afterSaves();

    EXPECT_EQ(boardScores(ModeKeys::modeIndex(kModeArcade, 0)), std::vector<long long>{77});
    std::set<std::string> made;
    for (const std::string& file : filesUnder(m_root)) {
        if (!before.count(file)) made.insert(file);
    }
    // The settings store is the game's own; every service file lies under platform/.
    made.erase(fs::relative(KTUserDefault::sharedUserDefault()->getStoreFilePath(), m_root).string());
    // So are the GL driver's shader cache and the game's saved GL programs.
    for (auto it = made.begin(); it != made.end();) {
        const bool programs =
            it->rfind("cache/mesa_shader_cache/", 0) == 0 || it->rfind("cache/tonvale/programs/", 0) == 0;
        it = programs ? made.erase(it) : std::next(it);
    }
    for (const std::string& file : made) EXPECT_EQ(file.rfind("data/tonvale/platform/", 0), 0u) << file;
    for (const char* file : {"alerts.log", "leaderboard.tsv", "shared/1.jpg", "shared/1.txt"}) {
        EXPECT_EQ(made.count(std::string("data/tonvale/platform/") + file), 1u) << file;
    }
}

// Settings that cannot be saved: the player is told on screen once, never over a round in play
// (a notice there would take the board's taps), and a later failure tells nothing more.
TEST_F(PlatformWindowTest, SettingsThatCannotBeSavedAreToldOnceOnScreenOutsideARoundInPlay) {
    GAME_OR_SKIP();
    struct FailingSaves {
        FailingSaves() { KTUserDefault::setFileWriter([](const std::string&, const std::string&) { return false; }); }
        ~FailingSaves() { KTUserDefault::setFileWriter(nullptr); }
    } failing;
    const auto notices = [this] {
        int count = 0;
        KTArray* children = scene()->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i) {
            auto* popup = dynamic_cast<PopupLayer*>(children->objectAtIndex(i));
            count += popup && popup->getTitleLabel() && text(popup->getTitleLabel()) == "Progress can't be saved";
        }
        return count;
    };
    ASSERT_NE(start(kModeArcade, 0), nullptr);
    ASSERT_TRUE(tapDark());
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setIntegerForKey("unsaved", 1);
    EXPECT_FALSE(store->flushAndWait());
    play(game(), 45);  // longer than a look at the saves takes to come
    ASSERT_FALSE(game()->isOver());
    EXPECT_EQ(notices(), 0);
    KTSprite* light = lightTileOfOpenRow();
    ASSERT_NE(light, nullptr);
    clickTile(light);
    runUntil(120, [&] { return notices() > 0; });
    EXPECT_TRUE(game()->isOver());
    EXPECT_EQ(notices(), 1);
    store->setIntegerForKey("unsaved", 2);
    EXPECT_FALSE(store->flushAndWait());
    seconds(0.6);
    EXPECT_EQ(notices(), 1);
}

// A settings file found damaged is kept aside and said on screen once, with the name it is kept
// under.
TEST_F(PlatformWindowTest, ADamagedSettingsFileKeptAsideIsToldOnScreenWithItsName) {
    GAME_OR_SKIP();
    const std::string file = KTUserDefault::sharedUserDefault()->getStoreFilePath();
    KTUserDefault::purgeSharedUserDefault();
    std::ofstream(file, std::ios::trunc) << "<plist><dict><key>best</key><integer>9";
    KTUserDefault::sharedUserDefault();
    const auto notices = [this](const std::string& title) {
        std::vector<std::string> messages;
        KTArray* children = scene()->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i) {
            auto* popup = dynamic_cast<PopupLayer*>(children->objectAtIndex(i));
            if (popup && popup->getTitleLabel() && text(popup->getTitleLabel()) == title) {
                messages.push_back(popup->getMessageLabel() ? text(popup->getMessageLabel()) : "");
            }
        }
        return messages;
    };
    ASSERT_TRUE(runUntil(120, [&] { return !notices("Saved progress was damaged").empty(); }));
    seconds(1.2);
    const std::vector<std::string> shown = notices("Saved progress was damaged");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(file + ".damaged"), std::string::npos) << shown[0];
    EXPECT_TRUE(notices("Progress can't be saved").empty());
}

}  // namespace
}  // namespace kite::test
