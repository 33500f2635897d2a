#pragma once
// Fixture of the game-data tests: a private settings folder (FileTestFolder), a sound engine
// that records what the game plays, and every process-wide game state put back afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/KTSoundEngine.h"
#include "base/KTNotificationCenter.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/services/GameServices.h"
#include "game/services/Helper.h"
#include "game/services/InternalDelegate.h"
#include "game/services/LinuxServices.h"
#include "game/services/MobClickCpp.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "renderer/KTTextureCache.h"
#include "support/FileTestFolder.h"
#include "text/KTLabelBMFont.h"

namespace kite::test {

// Records the calls the audio facade forwards; paths arrive as the facade resolved them.
class RecordingSoundEngine : public audio::KTSoundEngine {
public:
    bool isSilent() const override { return true; }
    void preloadBackgroundMusic(const std::string&) override {}
    void playBackgroundMusic(const std::string&, bool) override {}
    void stopBackgroundMusic(bool) override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override { ++musicResumes; }
    bool isBackgroundMusicPlaying() const override { return false; }
    float backgroundMusicVolume() const override { return 1.0f; }
    void setBackgroundMusicVolume(float) override {}
    float effectsVolume() const override { return volume; }
    void setEffectsVolume(float v) override { volume = v; }
    uint32_t playEffect(const std::string& path, bool) override {
        played.push_back(baseName(path));
        return static_cast<uint32_t>(played.size());
    }
    void preloadEffect(const std::string& path) override { preloaded.push_back(baseName(path)); }
    void pauseEffect(uint32_t) override {}
    void resumeEffect(uint32_t) override {}
    void stopEffect(uint32_t) override {}
    void pauseAllEffects() override { ++effectPauses; }
    void resumeAllEffects() override { ++effectResumes; }
    void stopAllEffects() override {}

    static std::string baseName(const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    std::vector<std::string> played;
    std::vector<std::string> preloaded;
    float volume = 1.0f;
    int effectPauses = 0;
    int effectResumes = 0;
    int musicResumes = 0;
};

// The lines of a text, each without its newline (a last line without one is left out).
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The scores reported to the local leaderboard of a mode index, oldest first.
inline std::vector<long long> boardScores(int index) {
    const char* board = Helper::leaderboardId(index);
    return board ? LocalLeaderboard::scoresOf(board) : std::vector<long long>();
}
// The last score reported for a mode index; fallback when there is none.
inline long long submittedScore(int index, long long fallback) {
    const std::vector<long long> scores = boardScores(index);
    return scores.empty() ? fallback : scores.back();
}
// Whether the local leaderboard has the player signed in.
inline bool signedIn() {
    auto* board = dynamic_cast<LocalLeaderboard*>(PlatformServices::shared()->leaderboard());
    return board && board->isSignedIn();
}

class GameDataTest : public FileTestFolder {
protected:
    void SetUp() override {
        // The caches the game fills start empty, so that the leak check can purge them at the end.
        purgeCaches();
        FileTestFolder::SetUp();
        GameServices::install();
        m_sound = new RecordingSoundEngine();
        audio::KTSoundEngine::setSharedEngine(m_sound);
        SongSequencer::resetState();
        MobClickCpp::reset();
        ServiceSettings::purge();
        Helper::resetBannerTime();
    }

    void TearDown() override {
        // The game never breaks the analytics kit's limits (a test that provokes one resets).
        EXPECT_EQ(MobClickCpp::breachCount(), 0) << "analytics calls broke the kit's limits (see the log)";
        Sharer::purgeSharer();
        InternalDelegate::purgeInternalDelegate();
        PlatformServices::purge();
        Helper::resetBannerTime();
        SongSequencer::resetState();
        MobClickCpp::reset();
        ServiceSettings::useFile("");
        ServiceClock::useSystem();
        audio::KTSoundEngine::purgeSharedEngine();
        purgeCaches();
        FileTestFolder::TearDown();
    }

    static void purgeCaches() {
        KTNotificationCenter::purgeNotificationCenter();
        KTTextureCache::purgeSharedTextureCache();
        KTLabelBMFont::purgeCachedData();
    }

    KTUserDefault* store() { return KTUserDefault::sharedUserDefault(); }
    // The store as a fresh start reads it from disk.
    KTUserDefault* reopenedStore() {
        KTUserDefault::purgeSharedUserDefault();
        return KTUserDefault::sharedUserDefault();
    }

    // Whether the settings file on disk holds the key (a flush happened after it was set), once
    // the writes already handed to the store's writer have ended.
    bool onDisk(const std::string& key) {
        store()->waitForWrites();
        return readFile(store()->getStoreFilePath()).find("<key>" + key + "</key>") != std::string::npos;
    }
    // A file of the platform services' folder in the writable directory ("" when missing).
    std::string platformFile(const std::string& name) { return readFile(path("data/tonvale/platform/" + name)); }
    // The links the URL opener was asked to open, oldest first (its urls.log).
    std::vector<std::string> openedLinks() {
        std::vector<std::string> links;
        const std::string key = "{\"open\":";
        for (const std::string& line : linesOf(platformFile("urls.log"))) {
            if (line.rfind(key, 0) != 0) continue;
            KTDictionary* record = KTJSONConverter::sharedConverter()->dictionaryFromJSON(line);
            if (auto* link = record ? dynamic_cast<KTString*>(record->objectForKey("open")) : nullptr) {
                links.push_back(link->getString());
            }
        }
        return links;
    }
    // The store pages of one kind ("rating", "product") recorded in urls.log.
    int storePages(const std::string& page) {
        int pages = 0;
        for (const std::string& line : linesOf(platformFile("urls.log"))) {
            pages += line.find("\"store\":\"" + page + "\"") != std::string::npos;
        }
        return pages;
    }

    // The settings file's text once the writes already handed to the store's writer have ended.
    std::string diskText() {
        store()->waitForWrites();
        return readFile(store()->getStoreFilePath());
    }

    RecordingSoundEngine* m_sound = nullptr;
};

}  // namespace kite::test
