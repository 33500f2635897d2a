#pragma once
// UserData: what the player has done and chosen, kept in the settings store: a plays and a
// taps counter per ModeIndex (0-37), the ad kind of each of the six mode families, the two ad
// switches, the notes balance and the notices. Every setter writes the store in the same call.
// One object, created and owned by the service locator (Sharer::getUserData).
//
// The notes balance is stored obfuscated under "kTC" (see TextObfuscation.h): it keeps the
// number out of plain sight in the settings file and is not a protection.

#include <string>

#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"

namespace kite {
class KTArray;
}

// Tile colours by tile kind: 0 white, 1 dark, 2 yellow start tile, 3 red, 4 green, 5 grey.
extern const kite::KTColor3B TileColors[6];

class UserData : public kite::KTObject {
public:
    static constexpr int kModeFamilyCount = 6;
    // The ad kinds of a mode family.
    static constexpr int kAdBanner = 0;
    static constexpr int kAdPopUp = 1;
    // The 28-letter key of the notes balance's obfuscation.
    static const char kNotesKey[];

    KT_CREATE_FUNC(UserData)
    // Loads the counters and the notes balance, then the ad kinds and switches.
    bool init();

    // Reads the 38 plays and taps counters and the notes balance (clamped at 0).
    void load();
    bool isLoaded() const { return m_loaded; }
    // Unless flushOnly, writes every counter and the balance again; always flushes.
    void save(bool flushOnly);

    // Counters. Indexes outside 0-37 change nothing and read as 0 or "". Additions saturate
    // at the int range.
    void addPlays(int index, int delta, bool flush);
    void setPlays(int index, int value, bool flush);
    int getPlays(int index) const;
    int getTotalPlays() const;
    std::string getPlaysKey(int index) const;
    std::string getPlaysText(int index) const;
    void addTaps(int index, int delta, bool flush);
    void setTaps(int index, int value, bool flush);
    int getTaps(int index) const;
    std::string getTapsText(int index) const;

    // The saved best as display text: classic times "%.3f" with a seconds mark (no best yet
    // shows 0.000), rush speeds "%.3f/s", counts "%d"; "" outside 0-37.
    std::string getBestText(int index) const;
    // Zeroes every counter and best; daily bests, try counts and the notes balance stay.
    void resetAll();

    // Ads. A family outside 0-5 (other modes, an unset scene tag of -1) reads as pop-up.
    int getAdKind(int family) const;
    void setAdKind(int family, int kind);
    bool isAdEnabled() const { return m_adEnabled; }
    // Turning ads off also hides the banner.
    void setAdEnabled(bool enabled);
    bool isPopAdQuickly() const { return m_popAdQuickly; }
    bool isAutoLogin() const;

    // Notes balance, never below 0. Every change is set in the store at once and flushed when
    // the caller asks (flush); a round's earnings are saved by the round's end.
    int getNotes() const { return m_notes; }
    // A negative value is stored as 0.
    void setNotes(int value, bool flush);
    // Saturates between 0 and INT_MAX.
    void addNotes(int delta, bool flush);
    // What a finished round earns, kept in memory without a save (the round's end saves it
    // with the round's result): taps on the index's taps counter and as many notes.
    void addRoundEarnings(int index, int taps);
    // Takes amount off the balance when it covers it; a negative amount is refused.
    bool spendNotes(int amount, bool flush);

    // Notices: the "msglist" array of the JSON text under "NOTICES_KEY", read once per run;
    // an empty array when there is none. Owned by UserData.
    kite::KTArray* getNotices();
    // Notices that are dictionaries whose "isRead" is false or absent; counted once per run.
    int getUnreadNoticeCount();
    int getNewVersion() const;
    bool isNewVersionNoticeSeen() const;
    void setNewVersionNoticeSeen(bool seen);

    ~UserData() override;

private:
    UserData() = default;

    kite::KTArray* m_notices = nullptr;
    int m_unreadNoticeCount = -1;
    int m_adKinds[kModeFamilyCount] = {};
    bool m_adEnabled = true;
    bool m_popAdQuickly = true;
    int m_playCounts[38] = {};
    int m_tapCounts[38] = {};
    int m_notes = 0;
    bool m_loaded = false;
};
