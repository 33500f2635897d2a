#pragma once
// AboutLayer: the settings sub-screen "About". A first group of rows opens the thanks
// (CreditsLayer), the store's rating page and, when a newer version is known, the store page
// as an update; a second group opens the feedback e-mail and the game's social pages (E-mail,
// Wechat and Weibo in Simplified Chinese, E-mail, Facebook and Twitter otherwise). The version
// label sits in the lower right corner. The icons of the second group are frames of the
// "share_icons" sheet, loaded while the screen lives.
//
// CreditsLayer: the thanked names (res "thanks.txt", one per line) in a scrolling list under
// the publisher line; closing it gives the about screen its buttons back.

#include <string>
#include <vector>

#include "extensions/KTButton.h"
#include "game/screens/SubScreen.h"

namespace kite::extension {
class KTScrollViewExt;
}

class AboutLayer : public RowButtonScreen {
public:
    static constexpr int kThanksTag = 99;
    static constexpr int kRateTag = 114;
    // The version number above which the update row shows.
    static constexpr int kBuildVersion = 19;

    // A link of the second group: its icon frame, text key, sub-label and address.
    struct Link {
        const char* frame;
        const char* key;
        std::string handle;
        std::string address;
    };
    static Link link(int index);
    // The links of the second group for a language: 0, 3, 4 in Simplified Chinese, else 0, 1, 2.
    static std::vector<int> linksFor(int language);

    static AboutLayer* create();
    ~AboutLayer() override;

    void onButtonClicked(kite::KTButton* button) override;
    // Every button of the screen, the back button included.
    void setButtonsEnabled(bool enabled);

    // The rows in order (first group, then the second); for inspection.
    const std::vector<kite::KTButton*>& getRows() const { return m_rows; }
    int firstGroupSize() const { return m_firstGroup; }

private:
    AboutLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);
    // A row with its icon, label (returned through `label` when given) and arrow.
    kite::KTButton* addRow(float top, int tag, kite::KTNode* icon, const std::string& text,
                           kite::KTLabelTTF** label = nullptr);

    std::vector<kite::KTButton*> m_rows;  // children
    int m_firstGroup = 0;
    bool m_framesLoaded = false;
};

class CreditsLayer : public SubScreen {
public:
    static CreditsLayer* create();
    // The names shown: two empty lines, then one name per line of the thanks file.
    static std::string creditsText();

    // Slides out; the about screen gets its back button back at once, its rows at the end.
    void close() override;
    kite::extension::KTScrollViewExt* getNames() const { return m_names; }
    kite::KTLabelTTF* getNamesLabel() const { return m_namesLabel; }

    // The text shown instead of the thanks file (tests); empty: the file again.
    static void setTextForTesting(const std::string& text);

private:
    CreditsLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);
    void onSlidOut() override;

    kite::extension::KTScrollViewExt* m_names = nullptr;  // a child
    kite::KTLabelTTF* m_namesLabel = nullptr;             // in the scroll view
};
