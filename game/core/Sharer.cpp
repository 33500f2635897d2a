#include "game/core/Sharer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>

#include "audio/SimpleAudioEngine.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTNotificationCenter.h"
#include "game/core/AdsScoresDelegate.h"
#include "game/core/AnalyticsDelegate.h"
#include "game/core/GameLayer.h"
#include "game/core/GameResult.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/SceneIds.h"
#include "game/core/ScreensDelegate.h"
#include "game/core/ServicesLifeCycleDelegate.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "text/KTLabelBMFont.h"

using namespace kite;
using kite::audio::SimpleAudioEngine;

namespace {
Sharer* g_sharer = nullptr;

// Asks the installed delegate for a service on its first request; the locator keeps the one
// reference.
template <typename Service>
Service* lazily(OwnedService<Service>& field, OwnedService<Service> (ServiceFactoryDelegate::*create)()) {
    if (!field.object) field = (ServiceFactoryDelegate::shared()->*create)();
    return field.service;
}
}  // namespace

Sharer* Sharer::sharedSharer() {
    if (!g_sharer) g_sharer = new Sharer();
    return g_sharer;
}

bool Sharer::hasSharedSharer() { return g_sharer != nullptr; }

void Sharer::purgeSharer() {
    Sharer* sharer = g_sharer;
    if (!sharer) return;
    g_sharer = nullptr;
    if (KTDirector::hasSharedDirector()) {
        KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
        if (scheduler) {
            scheduler->unscheduleAllForTarget(sharer);
            if (sharer->m_analyticsTicker) scheduler->unscheduleAllForTarget(sharer->m_analyticsTicker);
            if (sharer->m_adSetting.object) scheduler->unscheduleAllForTarget(sharer->m_adSetting.object);
        }
    }
    sharer->release();
    ServicesLifeCycleDelegate::shared()->locatorPurged();
}

Sharer::Sharer() {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    m_musicFlag = store->getIntegerForKey("MUSIC", 0);
    m_soundMode = store->getIntegerForKey("SOUND", 1);
}

Sharer::~Sharer() {
    KT_SAFE_RELEASE(m_helper.object);
    KT_SAFE_RELEASE(m_localizedString);
    KT_SAFE_RELEASE(m_adSetting.object);
    KT_SAFE_RELEASE(m_httpNetwork.object);
    KT_SAFE_RELEASE(m_fileGetter.object);
    KT_SAFE_RELEASE(m_userData);
    KT_SAFE_RELEASE(m_ads.object);
    KT_SAFE_RELEASE(m_analyticsTicker);
}

Helper* Sharer::getHelper() { return lazily(m_helper, &ServiceFactoryDelegate::createHelper); }

LocalizedString* Sharer::getLocalizedString() {
    if (!m_localizedString) {
        m_localizedString = LocalizedString::create(0);
        KT_SAFE_RETAIN(m_localizedString);
    }
    return m_localizedString;
}

AdSetting* Sharer::getAdSetting() { return lazily(m_adSetting, &ServiceFactoryDelegate::createAdSetting); }

HttpNetwork* Sharer::getHttpNetwork() { return lazily(m_httpNetwork, &ServiceFactoryDelegate::createHttpNetwork); }

FileGetter* Sharer::getFileGetter() { return lazily(m_fileGetter, &ServiceFactoryDelegate::createFileGetter); }

UserData* Sharer::getUserData() {
    if (!m_userData) {
        m_userData = UserData::create();
        KT_SAFE_RETAIN(m_userData);
    }
    return m_userData;
}

ZAds* Sharer::getAds() { return lazily(m_ads, &ServiceFactoryDelegate::createAds); }

void Sharer::setSoundMode(int mode) {
    if (mode == m_soundMode) return;
    m_soundMode = mode;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setIntegerForKey("SOUND", mode);
    store->flush();
}

void Sharer::startUp() {
    getHelper();
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    scheduler->scheduleSelectorRepeat(schedule_selector(Sharer::lateStartUp), this, 0.0f, 0, kLateStartUpDelay, false);
    scheduler->scheduleSelector(schedule_selector(Sharer::tellSaveProblem), this, kSaveProblemInterval, false);
}

void Sharer::tellSaveProblem(float) {
    // Between rounds, never over a board in play, and only once a scene can show it.
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    auto* round = dynamic_cast<GameLayer*>(scene->getChildByTag(ScreenTag::kGameLayer));
    if (round && round->isStarted() && !round->isOver()) return;
    LocalizedString* strings = getLocalizedString();
    const std::string aside = KTUserDefault::takeSetAside();
    if (!aside.empty()) {
        // The store found its file damaged and plays on from empty settings: the player hears
        // where the old file is kept.
        ScreensDelegate::shared()->showNotice(strings->getString("Saved progress was damaged"),
                                              strings->getString("It is kept as:") + "\n" + aside,
                                              strings->getString("OK"), ScreenTag::kNoticePopup);
        return;
    }
    if (!KTUserDefault::takeSaveProblem()) return;
    ScreensDelegate::shared()->showNotice(strings->getString("Progress can't be saved"),
                                          strings->getString("What changes now may be lost when the game ends."),
                                          strings->getString("OK"), ScreenTag::kNoticePopup);
}

const char Sharer::kToSendKey[] = "reports_to_send";

namespace {
// A kept line's fields are separated by tabs, the lines by newlines:
//   score    <mode index> <leaderboard score> <round>  (no round: written by an earlier version)
//   new_best <mode label> <score> <tries> <0|1 play on>
const char kScoreLine[] = "score";
const char kNewBestLine[] = "new_best";
const char kDressLabel[] = "The Dress Mode";

// Digits alone (a '-' first where min is negative), within [min, max].
bool wholeNumber(const std::string& text, long long min, long long max, long long* value) {
    if (text.empty() || text.size() > 20) return false;
    const size_t digits = text[0] == '-' && min < 0 ? 1 : 0;
    if (digits == text.size()) return false;
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && *value >= min && *value <= max;
}

std::string roundText(uint64_t round) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(round));
    return text;
}

// 16 lower-case hex digits, not all zero.
bool roundOf(const std::string& text, uint64_t* round) {
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    *round = std::strtoull(text.c_str(), nullptr, 16);
    return *round != 0;
}

// A new round's number: random, so that no other round of this player's, in this file or one
// before it, has it.
uint64_t newRound() {
    static std::mt19937_64 generator = [] {
        std::seed_seq seed{static_cast<unsigned>(std::random_device{}()), static_cast<unsigned>(std::random_device{}()),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    uint64_t round = 0;
    while (round == 0) round = generator();
    return round;
}

// Whether the store holds a best of the mode index that `score` does not beat; score as the
// leaderboard counts it (times and speeds in thousandths, times lower is better).
bool backedByBest(int index, double score) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const std::string key = ModeKeys::bestKey(index);
    if (key.empty() || !(score >= 0)) return false;
    if (!ModeKeys::isFloatBest(index)) {
        const int best = store->getIntegerForKey(key.c_str(), 0);
        return best > 0 && score <= best;
    }
    // As RoundRecord turns a best into the leaderboard's score.
    const float best = store->getFloatForKey(key.c_str(), 0.0f);
    if (!(best > 0)) return false;
    if (index < 5) return score >= static_cast<int>(best * 1000 + 0.5f);
    return score <= std::lround(best * 1000);
}

// The mode index a "new_best" label names; kModeIndexCount for the dress rounds, -1 for none.
int labelIndex(const std::string& label) {
    if (label == kDressLabel) return ModeKeys::kModeIndexCount;
    // Mode -1 stands for every mode without a name ("-cloud": music and the others under index 37).
    for (int mode = -1; mode < 0 || *ModeKeys::modeName(mode); ++mode) {
        for (int level = 0; level < 12; ++level) {
            if (ModeKeys::modeLabel(mode, level) == label) return ModeKeys::modeIndex(mode, level);
        }
    }
    return -1;
}

// Whether a kept line is one the game writes, for a mode and score the store backs.
bool isBacked(const std::string& line) {
    const std::vector<std::string> fields = splitText(line, "\t");
    long long index = 0, score = 0, number = 0;
    uint64_t round = 0;
    if (fields[0] == kScoreLine) {
        return (fields.size() == 3 || (fields.size() == 4 && roundOf(fields[3], &round))) &&
               wholeNumber(fields[1], 0, ModeKeys::kModeIndexCount - 1, &index) &&
               wholeNumber(fields[2], 0, INT_MAX, &score) && backedByBest(static_cast<int>(index), static_cast<double>(score));
    }
    if (fields[0] != kNewBestLine || fields.size() != 5) return false;
    // The counted modes' scores, written as "%f" of a whole number.
    const int mode = labelIndex(fields[1]);
    const size_t point = fields[2].find('.');
    if (mode < 0 || point == std::string::npos || fields[2].substr(point) != ".000000" ||
        !wholeNumber(fields[2].substr(0, point), 0, INT_MAX, &score) || !wholeNumber(fields[3], 1, INT_MAX, &number) ||
        (fields[4] != "0" && fields[4] != "1")) {
        return false;
    }
    if (mode < ModeKeys::kModeIndexCount) return !ModeKeys::isFloatBest(mode) && backedByBest(mode, static_cast<double>(score));
    // A dress round's label does not say its level: any counted mode's best backs it.
    for (int i = 0; i < ModeKeys::kModeIndexCount; ++i) {
        if (!ModeKeys::isFloatBest(i) && backedByBest(i, static_cast<double>(score))) return true;
    }
    return false;
}

// The last kMaxKeptReports lines of the key that the store backs, oldest first; *dropped: the key
// held anything else (only that many lines are looked at, from the end: a key of any size costs
// the same).
std::vector<std::string> keptLines(bool* dropped) {
    const std::string text = KTUserDefault::sharedUserDefault()->getStringForKey(Sharer::kToSendKey);
    std::vector<std::string> lines;
    size_t end = text.size(), looked = 0, refused = 0;
    while (end > 0 && looked < Sharer::kMaxKeptReports) {
        const size_t newline = text.rfind('\n', end - 1);
        const size_t start = newline == std::string::npos ? 0 : newline + 1;
        if (start < end) {
            ++looked;
            std::string line = text.substr(start, end - start);
            if (isBacked(line)) {
                lines.push_back(std::move(line));
            } else {
                ++refused;
            }
        }
        end = newline == std::string::npos ? 0 : newline;
    }
    const bool more = text.find_first_not_of('\n', 0) < end;
    *dropped = refused > 0 || more;
    if (*dropped) {
        engineLog("kept reports dropped: %zu not of the game's shape or not backed by a best%s", refused,
                  more ? (", and all before the last " + std::to_string(Sharer::kMaxKeptReports)).c_str() : "");
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

void keepLines(const std::vector<std::string>& lines) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (text.empty()) {
        store->removeValueForKey(Sharer::kToSendKey);
    } else {
        store->setStringForKey(Sharer::kToSendKey, text);
    }
}
}  // namespace

void Sharer::keepToSend(const std::string& line) {
    bool dropped = false;
    std::vector<std::string> lines = keptLines(&dropped);
    lines.push_back(line);
    m_keptIn.push_back(KTUserDefault::kNeverSaved);
    if (lines.size() > kMaxKeptReports) lines.erase(lines.begin(), lines.end() - kMaxKeptReports);
    if (m_keptIn.size() > lines.size()) m_keptIn.erase(m_keptIn.begin(), m_keptIn.end() - lines.size());
    keepLines(lines);
}

void Sharer::keepScoreToSend(int leaderboardIndex, int score) {
    keepToSend(std::string(kScoreLine) + "\t" + std::to_string(leaderboardIndex) + "\t" + std::to_string(score) + "\t" +
               roundText(newRound()));
}

void Sharer::keepNewBestToSend(const GameResult& result, int tries) {
    std::string line = kNewBestLine;
    for (const auto& attribute : newBestAttributes(result, tries)) line += "\t" + attribute.second;
    keepToSend(line);
}

void Sharer::sendOnceSaved(uint64_t flush) {
    for (uint64_t& save : m_keptIn) {
        if (save == KTUserDefault::kNeverSaved) save = flush;
    }
    if (KTDirector::hasSharedDirector()) {
        KTDirector::sharedDirector()->getScheduler()->scheduleSelector(schedule_selector(Sharer::sendSaved), this, 0.0f,
                                                                       false);
    }
}

void Sharer::sendSaved(float) {
    retain();  // a send may purge the locator
    // Only once a save of this run's lines is on disk: a line the leaderboard could not keep waits
    // for that, not for the next frame.
    if (std::any_of(m_keptIn.begin(), m_keptIn.end(), [](uint64_t save) { return KTUserDefault::isSaved(save); })) {
        sendWhatIsSaved();
    }
    if (m_keptIn.empty() && KTDirector::hasSharedDirector()) {
        KTDirector::sharedDirector()->getScheduler()->unscheduleSelector(schedule_selector(Sharer::sendSaved), this);
    }
    release();
}

bool Sharer::sendWhatIsSaved() {
    bool dropped = false;
    const std::vector<std::string> lines = keptLines(&dropped);
    // The store opened again since (a test's fresh start): what this run kept is gone or saved.
    if (m_keptIn.size() > lines.size()) m_keptIn.erase(m_keptIn.begin(), m_keptIn.end() - lines.size());
    // The lines from the file are saved; each of the others once its save is on disk (one whose
    // store was never saved, a file left alone, waits for good).
    const size_t fromFile = lines.size() - m_keptIn.size();
    std::vector<std::string> ready(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(fromFile)), waiting;
    std::vector<uint64_t> keptIn;
    for (size_t i = fromFile; i < lines.size(); ++i) {
        const uint64_t save = m_keptIn[i - fromFile];
        if (KTUserDefault::isSaved(save)) {
            ready.push_back(lines[i]);
        } else {
            waiting.push_back(lines[i]);
            keptIn.push_back(save);
        }
    }
    if (ready.empty()) {
        if (dropped) keepLines(lines);
        return false;
    }
    m_keptIn = std::move(keptIn);
    // What could not go stays saved, before what waits for its save.
    std::vector<std::string> kept;
    for (const std::string& line : ready) {
        if (!sendLine(line)) kept.push_back(line);
    }
    const bool sent = kept.size() < ready.size();
    kept.insert(kept.end(), waiting.begin(), waiting.end());
    keepLines(kept);
    return sent;
}

bool Sharer::sendLine(const std::string& line) {
    const std::vector<std::string> fields = splitText(line, "\t");
    if (fields[0] == kScoreLine) {
        uint64_t round = 0;
        if (fields.size() == 4) roundOf(fields[3], &round);
        return AdsScoresDelegate::shared()->submitScore(std::atoi(fields[1].c_str()), std::atoi(fields[2].c_str()), round);
    }
    std::map<std::string, std::string> attributes;
    attributes["mode"] = fields[1];
    attributes["score"] = fields[2];
    attributes["try_time"] = fields[3];
    attributes["is_used_play_on"] = fields[4];
    AnalyticsDelegate::shared()->event("new_best", attributes, 0);
    return true;
}

void Sharer::lateStartUp(float) {
    SongSequencer::preloadGameSounds();

    KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    // An empty label loads the score font into the font cache; the label itself is dropped.
    KTLabelBMFont::createWithString("", "score_font.fnt");

    if (KTObject* ticker = ServicesLifeCycleDelegate::shared()->startServices(m_analyticsTicker)) {
        ticker->retain();
        m_analyticsTicker = ticker;
    }
    // What an earlier run saved and was not noted sent goes now (the leaderboard takes a round
    // once); a later save notes it.
    sendWhatIsSaved();
}

void Sharer::onEnterBackground() {
    SimpleAudioEngine::sharedEngine()->pauseAllEffects();
    ServicesLifeCycleDelegate::shared()->enterBackground();
    KTNotificationCenter::sharedNotificationCenter()->postNotification("KNotificationDidEnterBackground", nullptr);
}

void Sharer::onEnterForeground() {
    if (m_musicFlag != 0) SimpleAudioEngine::sharedEngine()->resumeBackgroundMusic();
    ServicesLifeCycleDelegate::shared()->enterForeground();
    KTNotificationCenter::sharedNotificationCenter()->postNotification("KNotificationDidEnterForeground", nullptr);
}

std::string Sharer::tryKeyOf(const GameResult& result) {
    if (result.dressMode) return "The Dress Mode";
    return ModeKeys::tryKey(ModeKeys::modeIndex(result.mode, result.subMode));
}

void Sharer::addTryCount(const GameResult& result) {
    const std::string key = tryKeyOf(result);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int tries = store->getIntegerForKey(key.c_str(), 0);
    store->setIntegerForKey(key.c_str(), tries < INT_MAX ? tries + 1 : tries);
}

int Sharer::takeTryCount(const GameResult& result) {
    const std::string key = tryKeyOf(result);
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int tries = store->getIntegerForKey(key.c_str(), 0);
    store->setIntegerForKey(key.c_str(), 0);
    return tries;
}

std::vector<std::pair<std::string, std::string>> Sharer::newBestAttributes(const GameResult& result, int tries) {
    const std::string label =
        result.dressMode ? std::string("The Dress Mode") : ModeKeys::modeLabel(result.mode, result.subMode);
    double score = result.score;
    if (result.mode == 0 || result.mode == 3) score /= 1000.0;
    char scoreText[64];
    std::snprintf(scoreText, sizeof scoreText, "%f", score);
    return {{"mode", label},
            {"score", scoreText},
            {"try_time", std::to_string(tries < INT_MAX ? tries + 1 : tries)},
            {"is_used_play_on", result.usedContinue ? "1" : "0"}};
}

std::vector<std::string> splitText(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    size_t found;
    while ((found = text.find(delimiter, start)) != std::string::npos) {
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}
