#pragma once
// AwardLayer: the daily gift of notes. Over a dimmed screen a white card reads the title and
// "+ amount Lucky Notes" with a note icon, six particle rings burst behind it, and after two
// seconds the card flies to the notes counter in the home screen's top-right corner.
//
// checkDailyAward decides: the first check of a calendar day (the wall clock's day stamp differs
// from the saved "date_of_award") gives 1000 notes to a new player (one never given an award:
// AppDelegate::markNewUser) and an even amount from 100 to 400 otherwise. The day and the notes
// are saved in one write at that moment, so leaving the game while the card is up loses nothing,
// and a game ended before that write keeps neither; the card's flight only shows it. When it arrives the
// analytics event "notes_user" is sent with the balance, the home screen (found by its tag then)
// refreshes its counter (DimissDelegate::onDismiss), and a visible post-game panel redraws its
// table.
//
// While the card is up (2.25 s) the layer swallows every touch; it then fades and goes by itself.

#include <string>

#include "scene/KTLayer.h"

namespace kite {
class KTLabelTTF;
class KTNodeRGBA;
class KTTexture2D;
class KTTouch;
namespace extension {
class KTScale9Sprite;
}
}  // namespace kite

class AwardLayer : public kite::KTLayerColor {
public:
    static constexpr int kTag = 12345;
    static constexpr int kBurstCount = 6;
    static constexpr int kNewUserAmount = 1000;
    // The saved day of the last award.
    static constexpr char kDayKey[] = "date_of_award";
    // Seconds from showIn until the card starts its flight, and the flight's length.
    static constexpr float kShowSeconds = 2.25f;
    static constexpr float kFlightSeconds = 0.5f;

    // An autoreleased layer with the card, not yet shown; null when it cannot be built.
    static AwardLayer* create(const std::string& title, int amount);
    // The daily decision (see above); an award is shown over `scene`. Otherwise, when the
    // promotion popup is due, shows that.
    static void checkDailyAward(kite::KTNode* scene);
    // The daily amount for a draw r of the screen random source (0 to 2^31 - 1): 100 to 400,
    // always even.
    static int dailyAmount(unsigned int r);

    ~AwardLayer() override;

    // Adds the layer to the scene (z INT_MAX - 1, tag 12345) and starts the show; nothing for null.
    void showIn(kite::KTNode* scene);
    // The six particle rings, at the layer's centre.
    void playBurst(float dt = 0);

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;

    // For inspection.
    kite::KTNodeRGBA* getPanel() const { return m_panel; }
    kite::KTLabelTTF* getTitleLabel() const { return m_titleLabel; }
    kite::KTLabelTTF* getAmountLabel() const { return m_amountLabel; }
    kite::KTLabelTTF* getNotesLabel() const { return m_notesLabel; }
    int getAmount() const { return m_amount; }
    bool isShowing() const { return m_showing; }

private:
    AwardLayer() = default;
    bool initWithTitle(const std::string& title, int amount);
    void close();
    void arrived();

    kite::KTNodeRGBA* m_panel = nullptr;                  // a child
    kite::extension::KTScale9Sprite* m_card = nullptr;    // a child of the panel
    kite::KTLabelTTF* m_titleLabel = nullptr;             // a child of the panel
    kite::KTLabelTTF* m_amountLabel = nullptr;            // a child of the panel
    kite::KTLabelTTF* m_notesLabel = nullptr;             // a child of the panel
    bool m_showing = true;
    std::string m_title;
    int m_amount = 0;
    kite::KTTexture2D* m_burstTextures[kBurstCount] = {};  // retained, or null when missing
};
