/*
 * Keeps play counts, tap counts, the notes balance, ad settings and notices in memory, backed by
 * the settings store. init has to run first to fill the counts and the balance from the store;
 * after that the getters for those answer from memory, while the setters update memory and store
 * together. Many setters take a flush flag, so that a caller can group several changes and flush
 * once. Best results are not cached: they are read from the store when asked for.
 */
#include "game/core/UserData.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/ModeKeys.h"
#include "game/core/Sharer.h"
#include "game/core/TextObfuscation.h"
#include "game/core/ValueUtils.h"
#include "game/core/AdsScoresDelegate.h"
#include "platform/KTUserDefault.h"

using namespace kite;

const KTColor3B TileColors[6] = {
    {245, 245, 245},  // white
    {32, 32, 32},     // dark
    {249, 231, 24},   // yellow start tile
    {252, 62, 57},    // red
    {83, 215, 105},   // green
    {166, 166, 166},  // grey
};

// Reading and writing the balance use this same key, so changing it would make balances already
// stored unreadable.
const char UserData::kNotesKey[] = "TonvaleKeepsNotesOutOfSightX";

namespace {
// Indexed by family number, so the order must match the families used by callers of getAdKind and
// setAdKind.
const char* const kAdKindKeys[UserData::kModeFamilyCount] = {"ad_classic", "ad_arcade", "ad_zen",
                                                             "ad_rush",    "ad_relay",  "ad_arcade+"};
const char kNotesStoreKey[] = "kTC";
// Versions up to this one have no notice to show. It is also the default when no version is
// stored, so a fresh store reports nothing unseen.
const int kNoticeFreeVersion = 19;

bool validIndex(int index) { return index >= 0 && index < ModeKeys::kModeIndexCount; }

// Adds in a wider type and clamps, so a counter at INT_MAX stays there instead of wrapping to a
// negative number.
int saturatingAdd(int a, int b) {
    long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
}  // namespace

bool UserData::init() {
    load();
    for (int family = 0; family < kModeFamilyCount; ++family) {
        m_adKinds[family] = store()->getIntegerForKey(kAdKindKeys[family], kAdPopUp);
    }
    m_adEnabled = store()->getBoolForKey("ENABLE_AD", true);
    m_popAdQuickly = store()->getBoolForKey("POP_AD_QUICKLY", true);
    return true;
}

// Gives back the one reference that getNotices took, whether by retain or by new.
UserData::~UserData() { KT_SAFE_RELEASE(m_notices); }

void UserData::load() {
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        m_playCounts[index] = store()->getIntegerForKey(ModeKeys::playsKey(index), 0);
        m_tapCounts[index] = store()->getIntegerForKey(ModeKeys::tapsKey(index).c_str(), 0);
    }
    const int notes = readScrambledInt(store(), kNotesStoreKey, 0, kNotesKey);
    // A negative stored balance is read as 0, which keeps the rule that m_notes is never below
    // zero.
    m_notes = notes < 0 ? 0 : notes;
    m_loaded = true;
}

// With flushOnly true nothing is copied from memory; only values already handed to the store are
// flushed.
void UserData::save(bool flushOnly) {
    if (!flushOnly) {
        for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
            store()->setIntegerForKey(ModeKeys::playsKey(index), m_playCounts[index]);
            store()->setIntegerForKey(ModeKeys::tapsKey(index).c_str(), m_tapCounts[index]);
        }
        writeScrambledString(store(), kNotesStoreKey, std::to_string(m_notes), kNotesKey);
    }
    store()->flush();
}

// Goes through setPlays, so the sum reaches both memory and store.
void UserData::addPlays(int index, int delta, bool flush) {
    if (!validIndex(index)) return;
    setPlays(index, saturatingAdd(m_playCounts[index], delta), flush);
}

void UserData::setPlays(int index, int value, bool flush) {
    if (!validIndex(index)) return;
    m_playCounts[index] = value;
    store()->setIntegerForKey(ModeKeys::playsKey(index), value);
    if (flush) store()->flush();
}

int UserData::getPlays(int index) const { return validIndex(index) ? m_playCounts[index] : 0; }

int UserData::getTotalPlays() const {
    int total = 0;
    for (int plays : m_playCounts) total = saturatingAdd(total, plays);
    return total;
}

std::string UserData::getPlaysKey(int index) const { return validIndex(index) ? ModeKeys::playsKey(index) : ""; }

std::string UserData::getPlaysText(int index) const { return validIndex(index) ? std::to_string(getPlays(index)) : ""; }

void UserData::addTaps(int index, int delta, bool flush) {
    if (!validIndex(index)) return;
    setTaps(index, saturatingAdd(m_tapCounts[index], delta), flush);
}

void UserData::setTaps(int index, int value, bool flush) {
    if (!validIndex(index)) return;
    m_tapCounts[index] = value;
    store()->setIntegerForKey(ModeKeys::tapsKey(index).c_str(), value);
    if (flush) store()->flush();
}

int UserData::getTaps(int index) const { return validIndex(index) ? m_tapCounts[index] : 0; }

std::string UserData::getTapsText(int index) const { return validIndex(index) ? std::to_string(getTaps(index)) : ""; }

// The index decides the type of the stored best and the format: 0 to 4 are times in seconds, 15 to
// 19 are rates per second, and the rest are whole numbers. A time of 12.5 reads 12.500".
std::string UserData::getBestText(int index) const {
    if (!validIndex(index)) return "";
    const std::string key = ModeKeys::bestKey(index);
    char text[64];
    if (index <= 4) {
        float seconds = store()->getFloatForKey(key.c_str(), -1.0f);
        // A negative time means no result yet and is shown as 0.000".
        if (seconds < 0) seconds = 0;
        std::snprintf(text, sizeof text, "%.3f\"", seconds);
    } else if (index >= 15 && index <= 19) {
        std::snprintf(text, sizeof text, "%.3f/s", store()->getFloatForKey(key.c_str(), 0.0f));
    } else {
        std::snprintf(text, sizeof text, "%d", store()->getIntegerForKey(key.c_str(), 0));
    }
    return text;
}

// Clears counts and bests but leaves the notes balance alone. The single flush at the end replaces
// two for each index.
void UserData::resetAll() {
    for (int index = 0; index < ModeKeys::kModeIndexCount; ++index) {
        setTaps(index, 0, false);
        setPlays(index, 0, false);
        const std::string key = ModeKeys::bestKey(index);
        if (index <= 4) {
            // -1 marks a time as not yet set, the same value getBestText uses as its default; 0
            // would read as a real time.
            store()->setFloatForKey(key.c_str(), -1.0f);
        } else if (ModeKeys::isFloatBest(index)) {
            store()->setFloatForKey(key.c_str(), 0.0f);
        } else {
            store()->setIntegerForKey(key.c_str(), 0);
        }
    }
    store()->flush();
}

int UserData::getAdKind(int family) const {
    return family >= 0 && family < kModeFamilyCount ? m_adKinds[family] : kAdPopUp;
}

void UserData::setAdKind(int family, int kind) {
    // An unchanged kind returns early, which saves a write and a flush.
    if (family < 0 || family >= kModeFamilyCount || kind < 0 || kind == m_adKinds[family]) return;
    m_adKinds[family] = kind;
    store()->setIntegerForKey(kAdKindKeys[family], kind);
    store()->flush();
}

void UserData::setAdEnabled(bool enabled) {
    if (enabled == m_adEnabled) return;
    m_adEnabled = enabled;
    store()->setBoolForKey("ENABLE_AD", enabled);
    store()->flush();
    // Runs after the setting is stored, and only on the change from on to off. Switching on makes
    // no such call.
    if (!enabled) AdsScoresDelegate::shared()->showAd(false, false);
}

bool UserData::isAutoLogin() const { return store()->getBoolForKey("AUTO_LOGIN_KEY", true); }

void UserData::setNotes(int value, bool flush) {
    if (value < 0) value = 0;
    // Flushed only when asked: a caller that saves more with the balance (a purchase and what it
    // bought) flushes once for both.
    writeScrambledString(store(), kNotesStoreKey, std::to_string(value), kNotesKey, false);
    m_notes = value;
    if (flush) store()->flush();
}

void UserData::addNotes(int delta, bool flush) { setNotes(saturatingAdd(m_notes, delta), flush); }

// Each tap counts once as a tap and once as a note: a balance of 10 and 25 taps give 35. Nothing
// is flushed here, so the caller has to flush when the round's results are complete.
void UserData::addRoundEarnings(int index, int taps) {
    addTaps(index, taps, false);
    m_notes = std::max(0, saturatingAdd(m_notes, taps));
    writeScrambledString(store(), kNotesStoreKey, std::to_string(m_notes), kNotesKey, false);
}

bool UserData::spendNotes(int amount, bool flush) {
    // A negative amount would raise the balance, so it is refused along with one that exceeds it.
    // Spending the exact balance is allowed and leaves 0.
    if (amount < 0 || m_notes < amount) return false;
    setNotes(m_notes - amount, flush);
    return true;
}

// Parses the stored list on the first call and keeps it. The object holds the reference, so
// callers must not release the array. Text that does not parse, or has no "msglist" array, gives
// an empty list, not null.
KTArray* UserData::getNotices() {
    if (m_notices) return m_notices;
    const std::string text = store()->getStringForKey("NOTICES_KEY", "");
    if (KTDictionary* root = KTJSONConverter::sharedConverter()->dictionaryFromJSON(text)) {
        if (KTArray* list = asArray(root->objectForKey(std::string("msglist")))) {
            m_notices = list;
            // The list belongs to the parsed root, which is not kept, so it needs a reference of
            // its own to outlive it.
            m_notices->retain();
        }
    }
    if (!m_notices) {
        m_notices = new KTArray(1);
    }
    return m_notices;
}

int UserData::getUnreadNoticeCount() {
    // A negative count means not counted yet. Once counted, the result is reused even if the
    // notices change, until the field is made negative again.
    if (m_unreadNoticeCount >= 0) return m_unreadNoticeCount;
    int unread = 0;
    KTObject* notice = nullptr;
    KT_ARRAY_FOREACH(getNotices(), notice) {
        if (KTDictionary* entry = asDictionary(notice)) {
            // An entry without "isRead" counts as unread; entries that are not dictionaries are
            // skipped.
            if (!boolFromObject(entry->objectForKey(std::string("isRead")), false)) ++unread;
        }
    }
    m_unreadNoticeCount = unread;
    return unread;
}

int UserData::getNewVersion() const { return store()->getIntegerForKey("NEW_VERSION", kNoticeFreeVersion); }

bool UserData::isNewVersionNoticeSeen() const {
    const int version = getNewVersion();
    if (version <= kNoticeFreeVersion) return true;
    // The version is part of the key, so each new version starts unseen: version 20 uses
    // "NOTICE_VER_20".
    const std::string key = "NOTICE_VER_" + std::to_string(version);
    return store()->getBoolForKey(key.c_str(), false);
}

void UserData::setNewVersionNoticeSeen(bool seen) {
    const std::string key = "NOTICE_VER_" + std::to_string(getNewVersion());
    // A missing flag reads as false, so marking an unseen notice as unseen writes nothing.
    if (store()->getBoolForKey(key.c_str(), false) == seen) return;
    store()->setBoolForKey(key.c_str(), seen);
    store()->flush();
}
