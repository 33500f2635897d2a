#include "game/core/Sharer.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <map>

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
// A kept line's fields are separated by tabs, the lines by newlines.
const char kScoreLine[] = "score";
const char kNewBestLine[] = "new_best";

std::vector<std::string> keptLines() {
    const std::string text = KTUserDefault::sharedUserDefault()->getStringForKey(Sharer::kToSendKey);
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    for (std::string& line : splitText(text, "\n")) {
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

void keepLines(const std::vector<std::string>& lines, size_t from) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
    if (text.empty()) {
        store->removeValueForKey(Sharer::kToSendKey);
    } else {
        store->setStringForKey(Sharer::kToSendKey, text);
    }
}
}  // namespace

void Sharer::keepToSend(const std::string& line) {
    std::vector<std::string> lines = keptLines();
    lines.push_back(line);
    keepLines(lines, 0);
    m_keptIn.push_back(KTUserDefault::kNeverSaved);
}

void Sharer::keepScoreToSend(int leaderboardIndex, int score) {
    keepToSend(std::string(kScoreLine) + "\t" + std::to_string(leaderboardIndex) + "\t" + std::to_string(score));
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
    sendWhatIsSaved();
    if (m_keptIn.empty() && KTDirector::hasSharedDirector()) {
        KTDirector::sharedDirector()->getScheduler()->unscheduleSelector(schedule_selector(Sharer::sendSaved), this);
    }
    release();
}

bool Sharer::sendWhatIsSaved() {
    const std::vector<std::string> lines = keptLines();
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
    if (ready.empty()) return false;
    m_keptIn = std::move(keptIn);
    keepLines(waiting, 0);
    for (const std::string& line : ready) sendLine(line);
    return true;
}

void Sharer::sendLine(const std::string& line) {
    const std::vector<std::string> fields = splitText(line, "\t");
    if (fields[0] == kScoreLine && fields.size() == 3) {
        AdsScoresDelegate::shared()->submitScore(std::atoi(fields[1].c_str()), std::atoi(fields[2].c_str()));
    } else if (fields[0] == kNewBestLine && fields.size() == 5) {
        std::map<std::string, std::string> attributes;
        attributes["mode"] = fields[1];
        attributes["score"] = fields[2];
        attributes["try_time"] = fields[3];
        attributes["is_used_play_on"] = fields[4];
        AnalyticsDelegate::shared()->event("new_best", attributes, 0);
    } else {
        engineLog("a kept report the game does not know was dropped: '%s'", line.c_str());
    }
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
    // What an earlier run saved and did not send goes now; the next save notes it sent.
    if (sendWhatIsSaved()) KTUserDefault::sharedUserDefault()->flush();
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

void Sharer::reportNewBest(const GameResult& result) { reportNewBest(result, takeTryCount(result)); }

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

void Sharer::reportNewBest(const GameResult& result, int tries) {
    std::map<std::string, std::string> attributes;
    for (const auto& attribute : newBestAttributes(result, tries)) attributes[attribute.first] = attribute.second;
    AnalyticsDelegate::shared()->event("new_best", attributes, 0);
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
