#pragma once
// The application controller of the desktop: opens the window, creates the GL view, runs the
// application and carries the window's life-cycle events to the director and the game.

#include <string>

#include "platform/linux/KTFolderLock.h"
#include "platform/linux/KTLinuxShell.h"

class AppController : public kite::KTShellListener {
public:
    AppController() = default;
    ~AppController() override;

    // One copy of the game per data folder: takes `lock` on the writable folder itself, to be held for
    // the whole run. Call it first, before anything reads or writes there. False when another
    // copy holds it: said on stderr and in the log, and the caller ends at once (status 0)
    // without writing anything. A folder the system cannot lock (not readable, or on a file
    // system without locks) plays on as before, after one line. The data folder's owner takes the
    // same lock in a data folder it makes anew during the run (KTFileUtilsLinux::claimWritableFolder).
    [[nodiscard]] static bool claimDataFolder(kite::KTFolderLock* lock);

    // Opens the window and the GL view, sets up the platform services and runs the application
    // (launch step and main-loop start). False with a message for the player on failure.
    [[nodiscard]] bool launch(int windowWidth, int windowHeight, std::string* error);
    // Runs frames until the window closes (or after maxFrames frames when maxFrames >= 0).
    void run(long maxFrames);
    // Saves the settings and ends the director and the engine's singletons, in order.
    void shutdown();

    kite::KTLinuxShell& shell() { return m_shell; }

    // KTShellListener
    void onTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) override;
    void onTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) override;
    void onTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) override;
    void onTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) override;
    void onWheel(float x, float y, float dx, float dy) override;
    void onResignActive() override;
    void onBecomeActive() override;
    void onEnterBackground() override;
    void onEnterForeground() override;
    void onMemoryWarning() override;
    void onResize(int drawableWidth, int drawableHeight) override;
    void onExpose() override;
    void onBackKey() override;
    void onMenuKey() override;
    void onInsertText(const char* text, int length) override;
    void onDeleteBackward() override;
    void onInputRead() override;
    void onFrame() override;

private:
    kite::KTLinuxShell m_shell;
    bool m_launched = false;
};
