#pragma once
// Sharer: the game's service locator. Creates on first request, and owns, the saved player
// data, the language tables, the platform bridge, the ad settings, the game-server requester,
// the download cache and the own promotion; holds the sound settings; runs the second stage of
// start-up; carries the background and foreground events to the audio facade, the analytics
// kit and the rest of the game; reports new bests and counts the tries between them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/KTObject.h"
#include "game/core/ServiceFactoryDelegate.h"

class LocalizedString;
class UserData;
struct GameResult;

class Sharer : public kite::KTObject {
public:
    // Seconds between the start-up step and the late start-up.
    static constexpr float kLateStartUpDelay = 0.2f;
    // Seconds between two ticks of the analytics kit.
    static constexpr float kAnalyticsTickInterval = 5.0f;

    // Creates the locator on the first call; it reads "MUSIC" and "SOUND".
    static Sharer* sharedSharer();
    static bool hasSharedSharer();
    // Destroys the locator with every service it made (the application's destructor calls it).
    static void purgeSharer();

    ~Sharer() override;

    // Each creates its service on the first call and returns the same object afterwards. The
    // platform services come from the installed ServiceFactoryDelegate (null while none is
    // installed).
    Helper* getHelper();
    LocalizedString* getLocalizedString();
    AdSetting* getAdSetting();
    HttpNetwork* getHttpNetwork();
    FileGetter* getFileGetter();
    UserData* getUserData();
    ZAds* getAds();

    // Tap-sound mode: 0 silent, 1 piano, 2 default tap, 3 typewriter, 4 piano (not preloaded).
    int getSoundMode() const { return m_soundMode; }
    // Stores and flushes a changed mode as "SOUND"; an equal one writes nothing.
    void setSoundMode(int mode);
    int getMusicFlag() const { return m_musicFlag; }

    // Seconds between two looks at whether the settings could not be saved.
    static constexpr float kSaveProblemInterval = 0.5f;

    // Creates the platform bridge and schedules the late start-up once, 0.2 s later, and the
    // look at the settings' saves every 0.5 s.
    void startUp();
    // When a settings save has failed (KTUserDefault::takeSaveProblem), a notice says once
    // "Progress can't be saved", outside a round in play; nothing before a scene runs. A settings
    // file found damaged and kept aside (KTUserDefault::takeSetAside) is said so first, with the
    // name it is kept under.
    void tellSaveProblem(float dt);
    // Preloads the sounds, the tile texture and the score font, starts the analytics kit (its
    // key is the service setting "analytics_app_key"), requests the daily ad settings, loads the saved player data and signs in.
    void lateStartUp(float dt);

    // Pauses the effects, tells the analytics kit and posts "KNotificationDidEnterBackground".
    void onEnterBackground();
    // Resumes the music when "MUSIC" is set, tells the analytics kit and posts
    // "KNotificationDidEnterForeground".
    void onEnterForeground();

    // Adds one try to the finished game's try counter (not flushed).
    void addTryCount(const GameResult& result);
    // The tries counted before this result; the try counter starts again (not flushed).
    int takeTryCount(const GameResult& result);
    // The attributes of the analytics "new_best" of a result that took `tries` earlier tries (from
    // takeTryCount), in their order: mode, score, try_time, is_used_play_on.
    static std::vector<std::pair<std::string, std::string>> newBestAttributes(const GameResult& result, int tries);

    // The try key of a result: "The Dress Mode" for a special game, else that of its ModeIndex.
    static std::string tryKeyOf(const GameResult& result);

    // What a round's end sends out of the game (its leaderboard score, the analytics "new_best") is
    // part of the saved state: kept in the store under kToSendKey, one line each, by the round's
    // end before the save that holds the round, and sent only once a save holding it is on disk,
    // then taken out of the store (a later save notes it). What the file holds to send when the game
    // starts was saved by an earlier run that ended before it was noted sent: it goes at the start.
    // A score line names its round (a random number, 16 hex digits), and the leaderboard takes a
    // round once, so a line sent again after a kill counts once. A line the leaderboard could not
    // keep (a write failed) stays and goes again with the next send. A file without the key has
    // nothing to send.
    //
    // Only lines of the game's own shape are kept and sent, each backed by the best the store holds
    // for its mode (a score no better than it, never negative; "new_best" only for the modes that
    // announce one), and only the last kMaxKeptReports lines are looked at: the oldest go first.
    static const char kToSendKey[];
    static constexpr size_t kMaxKeptReports = 16;
    // Keeps a leaderboard score to send; not flushed.
    void keepScoreToSend(int leaderboardIndex, int score);
    // Keeps the analytics "new_best" of a result that took `tries` earlier tries; not flushed.
    void keepNewBestToSend(const GameResult& result, int tries);
    // The save `flush` (KTUserDefault::lastFlush) holds what was kept since: it is sent on the first
    // frame on which that save is on disk, and no frame waits for the disk. A save that failed keeps
    // it waiting for a later save that holds it (the notice tells the player).
    void sendOnceSaved(uint64_t flush);
    // Sends at once what a save now on disk holds to send, in the order it was kept, and takes out
    // of the store what went (not flushed); true when anything went. The start and the game's end
    // call it.
    bool sendWhatIsSaved();

private:
    Sharer();

    int m_musicFlag = 0;
    int m_soundMode = 1;
    OwnedService<Helper> m_helper;
    LocalizedString* m_localizedString = nullptr;
    OwnedService<AdSetting> m_adSetting;
    OwnedService<HttpNetwork> m_httpNetwork;
    OwnedService<FileGetter> m_fileGetter;
    UserData* m_userData = nullptr;
    OwnedService<ZAds> m_ads;
    kite::KTObject* m_analyticsTicker = nullptr;
    // The saves holding the last lines of kToSendKey, kept during this run, oldest first
    // (KTUserDefault::kNeverSaved until sendOnceSaved names it): the lines before them came from
    // the file. Looked at every frame while there is any.
    std::vector<uint64_t> m_keptIn;
    void sendSaved(float dt);
    void keepToSend(const std::string& line);
    // Sends one kept line; false when it could not go now.
    static bool sendLine(const std::string& line);
};

// Cuts text at every delimiter, left to right; every piece goes into the list, empty ones and
// the one after the last delimiter included. An empty text gives one empty piece. An empty
// delimiter gives the whole text as the one piece.
std::vector<std::string> splitText(const std::string& text, const std::string& delimiter);
