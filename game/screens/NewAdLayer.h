#pragma once
// NewAdLayer: the promotion of the game's sequel. Its static helpers decide, for the home
// screen's icon, the result screen's image and the full-screen popup (which the award check
// opens), whether the promotion is due and which localized image shows it; the layer itself is
// that popup. The promotion runs only while the sequel is not installed (its URL scheme cannot
// be opened), the remote switch is on and the player has followed it at most twice; the popup
// comes at most three times, more than a day apart.
//
// Ownership: create() adds the popup to the running scene (z and tag 9999), which holds it
// until it closes. Closing and following finish on a later frame, never inside the touch
// handler. Main thread only.

#include <string>

#include "base/KTTypes.h"
#include "game/ui/BackKey.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"

namespace kite {
class KTNode;
class KTSprite;
class KTTouch;
}  // namespace kite

// What the promotion decisions depend on, gathered in one place so they can be checked alone.
struct PromotionFacts {
    bool sequelInstalled = false;
    std::string switchText;  // the remote switch as last received
    int clicks = 0;          // "kx2_click_ios"
    int shows = 0;           // "kx2_show_times"
    long long lastShow = 0;  // "kx2_show_day", seconds since the epoch (stored as 32 unsigned bits)
    long long now = 0;
};

class NewAdLayer : public kite::KTLayerColor, public BackKeyTarget {
public:
    enum Kind { kPopupImage = 0, kHomeImage = 1, kResultImage = 2 };
    static constexpr const char* kSequelScheme = "tonvale2://zorn";
    static constexpr const char* kClicksKey = "kx2_click_ios";
    static constexpr const char* kShowsKey = "kx2_show_times";
    static constexpr const char* kShowTimeKey = "kx2_show_day";
    static constexpr const char* kCloseImage = "kx2_ad_close.png";
    static constexpr int kMaxClicks = 2;  // promoted while the clicks are at most this
    static constexpr int kMaxShows = 3;
    static constexpr long long kShowGap = 86400;  // the popup waits more than this after a show
    static constexpr int kTag = 9999;             // tag in the running scene (z ScreenZ::kSequelPromotion)
    static constexpr int kContainerTag = 100;
    static constexpr int kTouchPriority = TouchPriority::kPromotion;
    static constexpr float kSlideSeconds = 0.3f;
    static constexpr float kFollowDelay = 0.3f;

    // ---- decisions (pure) ----
    // The icon and the result image: not installed, switch on, clicks at most 2.
    static bool isPromoted(const PromotionFacts& facts);
    // The popup: promoted, fewer than three shows and the last one more than a day ago.
    static bool isPopupDue(const PromotionFacts& facts);
    // The suffix of a language index: cn tw fr es ru ko jp pt ar, en for the others.
    static const char* languageSuffix(int languageIndex);
    // "kx2_ad_" (0), "kx2_home_" (1) or "kx2_result_" (2) + suffix + ".png"; "" for other kinds.
    static std::string imageName(int kind, int languageIndex);
    // The same in the current language.
    static std::string imageName(int kind);
    // The image fitted into a window (both in design units): the width it is shown at. Tall
    // images keep 20 units above and below, every image 20 at each side; small ones grow up to
    // 1.75 times. The own promotion sizes its image by the same rule.
    static float fittedWidth(const kite::KTSize& image, const kite::KTSize& window);

    // ---- the game's calls ----
    // The facts as the settings store, the switch, the platform and the services clock say.
    static PromotionFacts currentFacts();
    // The home icon's image (and "AD_home_show_ios") when promoted, else "".
    static std::string homeIconImage();
    // The result screen's image (and "AD_result_show_ios") when promoted, else "".
    static std::string resultImage();
    // True when the popup is due; then the showing is counted (shows + 1, now) and
    // "AD_pop_show_ios" sent.
    static bool shouldShowPopup();
    // The popup, added to the running scene and sliding in (autoreleased); null without a
    // running scene or when the popup image cannot be loaded. The kind is kept; the popup
    // always shows the popup image.
    static NewAdLayer* create(int kind);

    // The links that the popup, the home icon and the result image open (service settings
    // "sequel_popup_url", "sequel_home_url", "sequel_result_url"; empty: nothing opens).
    static std::string popupLink();
    static std::string homeLink();
    static std::string resultLink();

    int getKind() const { return m_kind; }
    bool isReady() const { return m_ready; }
    kite::KTSprite* getImage() const { return m_image; }
    kite::KTSprite* getCloseButton() const { return m_close; }

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    // Escape: the close button, once it takes taps (after the slide-in).
    void goBack() override {
        if (m_ready) closeSoon();
    }
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchCancelled(kite::KTTouch* touch, kite::KTEvent* event) override;

private:
    NewAdLayer() = default;
    bool initWithKind(int kind);
    static bool inside(kite::KTSprite* sprite, kite::KTTouch* touch);
    void slideDone();
    void follow();
    // Stops everything and removes the layer on the next frame.
    void closeSoon();

    int m_kind = 0;
    bool m_ready = false;
    bool m_closing = false;
    kite::KTNode* m_container = nullptr;  // a child
    kite::KTSprite* m_image = nullptr;    // a child of the container
    kite::KTSprite* m_close = nullptr;    // a child of the container
};
