#pragma once
// The game's application object: sets up search paths and the design resolution, performs the
// once-a-day reset of the daily bests and runs the home screen as the one scene.

#include <ctime>

#include "platform/KTApplication.h"

class AppDelegate : public kite::KTApplication {
public:
    // Seeds the C library's random generator (every rand() of the game draws from one sequence)
    // and the game's and the screens' own streams, all from the clock.
    AppDelegate();
    ~AppDelegate() override;

    bool onLaunchFinished() override;
    void onEnterBackground() override;
    void onEnterForeground() override;

    // Removes from the writable folder what saves of the screenshot and of the player's song
    // file left when the process was killed during the save (the settings store sweeps its own
    // when it opens). At launch, before anything is saved there.
    static void removeUnfinishedSaves();
    // "is_new_user" = no award has ever been given: the store holds no "date_of_award", which
    // every award (the welcome one or a daily one) saves with its notes in one write. A player
    // of any earlier version who has seen the home screen has one and is a returning player; a
    // player whose earlier starts all ended before the home screen's award (closed at once, a
    // round started from the command line, a save of the award that never reached the disk) is
    // still new, whatever those starts saved (the day of the daily bests, plays, notes).
    static void markNewUser();
    // Starts the local day for the daily bests (RoundRecord::startDay), then flushes the settings
    // store when that changed it.
    static void resetDailyBests();
    static void resetDailyBestsForDay(int stamp);
    // A number that differs for every local day and grows within a year (not a calendar date).
    static int dayStamp(const std::tm& local);
    // 640 design units wide; the height follows the frame's aspect ratio.
    static bool designSizeForFrame(float frameWidth, float frameHeight, float* designWidth, float* designHeight);
    // The mode id of a mode named on the command line ("classic", "zen", "relay", ...,
    // "arcadeplus"), or the number of a mode only the factory builds ("7", "8", "9", "11",
    // "12"); -1 for anything else.
    static int modeIdForName(const char* name);
};
