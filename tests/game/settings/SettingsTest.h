#pragma once
// Fixture of the settings tests: the whole game (the play fixture, so games can be started and
// played afterwards), with helpers that open the settings screen from the home screen's More
// tile and its sub-screens from their tiles, all by clicks through the real touch path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KTArray.h"
#include "extensions/KTScale9Sprite.h"
#include "game/play/GamePlayTest.h"
#include "game/screens/MoreLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/screens/PopupLayer.h"
#include "game/screens/SubScreen.h"
#include "game/screens/AdOptions.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTUserDefault.h"
#include "support/KiteTestEnv.h"

namespace kite::test {

class SettingsTest : public GamePlayTest {
protected:
    // The screens are checked by their pixels and their one-pixel lines: one pixel a design unit.
    SettingsTest() { useHalfWindow(false); }
    void SetUp() override {
        GamePlayTest::SetUp();
        // The store id the rating rows open (the store stand-in records the page).
        ServiceSettings::shared()->setText("store_app_id", "tonvale");
        ServiceSettings::shared()->setText("store_page_url", "https://store.example/app/");
        // The ad options screen's explanation popup would cover it; its own tests turn it on.
        KTUserDefault::sharedUserDefault()->setBoolForKey(AdOptions::kShowAboutKey, false);
    }

    // A click with the desktop taking links or not, and the frames after it.
    void clickWithDesktop(KTNode* node, bool desktopTakes) {
        desktopTakesLinks() = desktopTakes;
        clickNode(node);
        seconds(0.4);
        desktopTakesLinks() = true;
    }
    // Closes the shown popup of that tag with its button; false when none was shown.
    bool closePopup(int tag) {
        PopupLayer* popup = PopupLayer::getVisiblePopup(tag);
        if (!popup) return false;
        clickNode(popup->getFirstButton());
        seconds(0.3);
        return PopupLayer::getVisiblePopup(tag) == nullptr;
    }

    MoreLayer* more() { return scene() ? dynamic_cast<MoreLayer*>(scene()->getChildByTag(ScreenTag::kMore)) : nullptr; }
    HomeLayer* home() { return scene() ? dynamic_cast<HomeLayer*>(scene()->getChildByTag(HomeLayer::kTag)) : nullptr; }

    // Clicks More on the home screen and waits for the settings to be in place.
    MoreLayer* openMore() {
        HomeLayer* h = readyHome();
        if (!h) return nullptr;
        clickNode(h->getTile(HomeLayer::kMoreTile));
        seconds(0.4);
        return more();
    }

    // The sub-screens in the scene, in the order they were added.
    std::vector<SubScreen*> subScreens() {
        std::vector<SubScreen*> found;
        KTArray* children = scene() ? scene()->getChildren() : nullptr;
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* s = dynamic_cast<SubScreen*>(children->objectAtIndex(i))) found.push_back(s);
        }
        return found;
    }

    // The ad options screen in the scene (it is not a sub-screen: it slides vertically).
    AdOptions* adOptions() {
        KTArray* children = scene() ? scene()->getChildren() : nullptr;
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* a = dynamic_cast<AdOptions*>(children->objectAtIndex(i))) return a;
        }
        return nullptr;
    }

    // Clicks a settings tile and waits for a sub-screen's slide-in; the sub-screen, or null.
    template <class Screen>
    Screen* openTile(int tile) {
        MoreLayer* m = more();
        if (!m) return nullptr;
        clickNode(m->getTile(tile));
        seconds(0.4);
        std::vector<SubScreen*> screens = subScreens();
        return screens.empty() ? nullptr : dynamic_cast<Screen*>(screens.back());
    }

    // Clicks a sub-screen's back button and waits for the slide-out.
    void back(SubScreen* screen) {
        clickNode(screen->getChildByTag(SubScreen::kBackTag));
        seconds(0.4);
    }

    static std::string lastEventLabel(const char* id) {
        const auto& events = MobClickCpp::recentEvents();
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->id == id) return it->label;
        }
        return "<none>";
    }
    static int eventCount(const char* id) {
        int n = 0;
        for (const AnalyticsEvent& e : MobClickCpp::recentEvents()) n += e.id == id;
        return n;
    }
    static KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    // What the settings file on disk holds (the flushed state), once the writes already handed
    // to the store's writer have ended.
    static std::string storedFile() {
        store()->waitForWrites();
        FILE* f = std::fopen(store()->getStoreFilePath().c_str(), "rb");
        if (!f) return "";
        std::string text;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
        return text;
    }
};

}  // namespace kite::test
