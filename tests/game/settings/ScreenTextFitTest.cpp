// Every screen and popup in every language at the game's own window (405 x 720, the smallest it
// opens): no label leaves the window or the cell it sits on, no two labels overlap, none is
// shrunk below a readable size. Checked from the labels' boxes in the node tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTGeometry.h"
#include "extensions/KTScrollView.h"
#include "game/core/GameResult.h"
#include "game/core/LocalizedString.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/AwardLayer.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameSubList.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/LoadingLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ShareLayer.h"
#include "game/screens/SongsPicker.h"
#include "game/screens/ThemeLayer.h"
#include "game/screens/TileMovement.h"
#include "game/settings/SettingsTest.h"
#include "scene/KTScheduler.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenuItem.h"

namespace kite::test {
namespace {

struct Box {
    KTLabelTTF* label;
    KTRect rect;          // world
    KTNode* clip;         // the scroll view it is shown through, or null
};

KTRect worldBox(KTNode* node) {
    const KTSize size = node->getContentSize();
    return rectApplyAffineTransform(KTRect(0, 0, size.width, size.height), node->getNodeToWorldTransform());
}

void collect(KTNode* node, KTNode* clip, std::vector<Box>* out) {
    if (!node->isVisible()) return;
    if (dynamic_cast<extension::KTScrollView*>(node)) clip = node;
    auto* label = dynamic_cast<KTLabelTTF*>(node);
    if (label && label->getString()[0] != '\0' && label->getString() != std::string(" ")) {
        out->push_back({label, worldBox(label), clip});
    }
    KTArray* children = node->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        collect(static_cast<KTNode*>(children->objectAtIndex(i)), clip, out);
    }
}

bool isAncestor(KTNode* a, KTNode* b) {
    for (KTNode* n = b->getParent(); n; n = n->getParent()) {
        if (n == a) return true;
    }
    return false;
}

// A label's box holds the line's room above and below the glyphs as well: about a seventh of
// its height above them and a tenth below. What only that room covers is not counted.
constexpr float kRoomAbove = 0.14f;
constexpr float kLineRoom = 0.25f;  // above and below together

// The faults of one screen's labels, one line each.
std::string faults(KTNode* screen, const KTSize& window) {
    constexpr float kSlack = 1;
    std::vector<Box> boxes;
    collect(screen, nullptr, &boxes);
    std::ostringstream out;
    auto name = [](const Box& b) {
        std::ostringstream text;
        text << "\"" << b.label->getString() << "\" (" << b.rect.getMinX() << "," << b.rect.getMinY() << " - "
             << b.rect.getMaxX() << "," << b.rect.getMaxY() << ")";
        return text.str();
    };
    KTRect windowRect(-kSlack, -kSlack, window.width + 2 * kSlack, window.height + 2 * kSlack);
    std::vector<Box> inView;
    for (const Box& b : boxes) {
        KTRect area = windowRect;
        if (b.clip) {
            const KTRect view = worldBox(b.clip);
            // A row scrolled out of its view is not seen.
            if (!b.rect.intersectsRect(view)) continue;
            area = KTRect(view.origin.x - kSlack, -1e6f, view.size.width + 2 * kSlack, 2e6f);
        }
        inView.push_back(b);
        const float room = kRoomAbove * b.rect.size.height;
        if (b.rect.getMinX() < area.getMinX() || b.rect.getMaxX() > area.getMaxX() ||
            b.rect.getMinY() < area.getMinY() - room || b.rect.getMaxY() > area.getMaxY() + room) {
            out << name(b) << " leaves the window\n";
        }
        // A label on a cell, tile or row button (not a caption under an icon) stays on it.
        KTNode* parent = b.label->getParent();
        if (dynamic_cast<KTSprite*>(parent) || dynamic_cast<KTMenuItem*>(parent)) {
            const KTRect cell = worldBox(parent);
            const float middle = b.rect.getMidY();
            const bool on = cell.size.width > 0 && middle > cell.getMinY() && middle < cell.getMaxY();
            if (on && (b.rect.getMinX() < cell.getMinX() - kSlack || b.rect.getMaxX() > cell.getMaxX() + kSlack)) {
                out << name(b) << " leaves its cell\n";
            }
        }
        const float shownSize = b.label->getFontSize() * b.label->getNodeToWorldTransform().d;
        const float designSize = b.label->getFontSize() / ScreenKit::displayScale();
        if (shownSize < std::min(designSize, ScreenKit::kMinReadableSize) - 0.5f) {
            out << name(b) << " is " << shownSize << " units high\n";
        }
    }
    // Side by side a few units of box are not seen; one above the other the line's room is not.
    constexpr float kInk = 4;
    for (size_t i = 0; i < inView.size(); ++i) {
        for (size_t j = i + 1; j < inView.size(); ++j) {
            const Box &a = inView[i], &b = inView[j];
            if (a.clip != b.clip || isAncestor(a.label, b.label) || isAncestor(b.label, a.label)) continue;
            const float w = std::min(a.rect.getMaxX(), b.rect.getMaxX()) - std::max(a.rect.getMinX(), b.rect.getMinX());
            const float h = std::min(a.rect.getMaxY(), b.rect.getMaxY()) - std::max(a.rect.getMinY(), b.rect.getMinY());
            const float lineRoom = kLineRoom * std::min(a.rect.size.height, b.rect.size.height);
            if (w > kInk && h > std::max(kInk, lineRoom)) out << name(a) << " overlaps " << name(b) << "\n";
        }
    }
    return out.str();
}

class ScreenTextFitTest : public SettingsTest {
protected:
    ScreenTextFitTest() {
        m_windowWidth = 405;
        m_windowHeight = 720;
    }

    // A screen in the running scene, left to finish its entrance, checked and removed.
    std::string check(const char* what, KTNode* screen, float settle = 0) {
        if (!screen) return std::string(what) + ": not built\n";
        if (!screen->getParent()) scene()->addChildAtZ(screen, ScreenZ::kPopup);
        // The entrance runs on the timers alone: nothing needs drawing to be measured.
        for (float t = 0; t < settle; t += 1.0f / 30) KTDirector::sharedDirector()->getScheduler()->update(1.0f / 30);
        std::string found = faults(screen, KTDirector::sharedDirector()->getWinSize());
        screen->removeFromParentWithCleanup(true);
        return found.empty() ? "" : std::string(what) + ":\n" + found;
    }
    PopupLayer* popup(const char* title, const char* message, const char* first, const char* second) {
        auto text = [](const char* key) { return key ? ScreenKit::localized(key) : std::string(); };
        const std::string t = text(title), m = text(message), f = text(first), s = text(second);
        return PopupLayer::create(title ? t.c_str() : nullptr, message ? m.c_str() : nullptr, nullptr, f.c_str(),
                                  second ? s.c_str() : nullptr);
    }
};

TEST_F(ScreenTextFitTest, EveryScreenAndPopupFitsInEveryLanguage) {
    SCREEN_OR_SKIP();
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    GameResult result;
    result.mode = 0;
    result.score = 25123;
    result.taps = 25;
    result.bestKind = 1;
    result.playOnCost = 40;
    result.canContinue = true;
    result.failedTileColour = KTColor3B{252, 62, 57};
    const KTSize window = KTDirector::sharedDirector()->getWinSize();
    result.failPosition = KTPoint(window.width / 2, window.height / 2);
    std::string all;
    for (int language = 0; language < LocalizedString::kLanguageCount; ++language) {
        if (!strings->isLanguageAvailable(language)) continue;
        strings->saveLanguage(language);
        strings->loadStrings();
        std::string found;
        found += check("home", HomeLayer::create());
        for (int mode = 0; mode < 6; ++mode) {
            found += check("level list", GameSubList::create(KTSize(window.width / 2, window.height / 4), mode));
        }
        found += check("settings", MoreLayer::create());
        found += check("songs", SongsPicker::create());
        found += check("tile movement", TileMovement::create());
        found += check("theme", ThemeLayer::create());
        found += check("language", LanguageLayer::create());
        found += check("profile", ProfileLayer::create());
        found += check("statistics", ProfileDetail::create(1, strings->getString("Games Played")));
        found += check("best scores", ProfileDetail::create(0, strings->getString("Best Score")));
        found += check("about", AboutLayer::create());
        found += check("credits", CreditsLayer::create());
        found += check("ad options", AdOptions::create());
        found += check("result", GameOver::createWithResult(result), 3);
        found += check("continue", GameScore::create(result), 1.5f);
        found += check("award", AwardLayer::create(strings->getString("Daily Check-in Award!"), 300), 0.5f);
        found += check("new player's award", AwardLayer::create(strings->getString("New-User Award!"), 1000), 0.5f);
        ShareLayer* share = ShareLayer::create("text", "");
        if (share) share->show(0);
        found += check("share", share, 1);
        found += check("social question", popup("Like us on Facebook.", nullptr, "Like", "No"));
        found += check("rating question", popup("Rate 5 if you like the game.", nullptr, "toRate", "Later"));
        found += check("update question", popup("Rate 5 for new update.", nullptr, "toRate", "Never Show Again"));
        found += check("reset question", popup("Are you sure to erase all saved data?", nullptr, "OK", "Cancel"));
        found += check("ad options notice", popup("Ad Options", "About Ad iOS", "OK", "Never Show Again"));
        if (!found.empty()) all += std::string("[") + LocalizedString::languageCode(language) + "]\n" + found;
    }
    EXPECT_EQ(all, "");
}

}  // namespace
}  // namespace kite::test
