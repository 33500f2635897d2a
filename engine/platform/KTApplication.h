#pragma once
// The engine's side of the application: the platform shell starts the game through it and the
// director sets the frame rate of the display-refresh driver through it. A plain process-wide
// object (not reference counted); constructing one registers it as the shared application.

#include <string>

namespace kite {

enum class KTLanguageType : int {
    English = 0,
    ChineseSimplified = 1,
    Chinese = 2,
    French = 3,
    Italian = 4,
    German = 5,
    Spanish = 6,
    Dutch = 7,
    Russian = 8,
    Korean = 9,
    Japanese = 10,
    Hungarian = 11,
    Portuguese = 12,
    Arabic = 13,
    Vietnamese = 14,
    Thai = 15,
    Indonesian = 16,
    Turkish = 17,
    Polish = 18,
    Danish = 19,
    Greek = 20,
    Czech = 21,
};

enum KTTargetPlatform : int { kTargetPhone = 4, kTargetTablet = 5 };

// Implemented by the platform shell: ticks at the display rate and calls the director's
// mainLoop every n-th tick once started.
class KTDisplayDriver {
public:
    virtual ~KTDisplayDriver() = default;
    // Frames are drawn every `refreshes` display refreshes (at least 1); replaces the timer at once.
    virtual void setFrameInterval(int refreshes) = 0;
    // From now on ticks call the director's mainLoop.
    virtual void startMainLoop() = 0;
};

class KTApplicationProtocol {
public:
    virtual ~KTApplicationProtocol() = default;
    // True when the game was set up and the main loop may start.
    virtual bool onLaunchFinished() = 0;
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;
    virtual void setAnimationInterval(double seconds) = 0;
    virtual int getCurrentLanguage() = 0;
    virtual int getTargetPlatform() = 0;
};

class KTApplication : public KTApplicationProtocol {
public:
    KTApplication();
    ~KTApplication() override;

    static KTApplication* sharedApplication();

    // Calls onLaunchFinished and, when it succeeds, starts the display-refresh driver.
    // Returns 0. On Linux the shell then runs its event loop until quit.
    int run();

    void setAnimationInterval(double seconds) override;
    int getCurrentLanguage() override;
    int getTargetPlatform() override;

    // The driver is the platform shell's; not owned.
    void setDisplayDriver(KTDisplayDriver* driver);
    KTDisplayDriver* getDisplayDriver() const { return m_driver; }

    // Display refreshes per frame for an interval: rounded, never below 1 (an interval shorter
    // than one refresh still draws every refresh instead of never).
    static int refreshesForInterval(double seconds);
    // Maps a preferred-language identifier ("zh-Hans", "en-GB", "pt_BR") to its language number.
    static int languageForIdentifier(const std::string& identifier);
    // The user's first preferred language as an identifier, from the locale environment
    // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): "zh_CN.UTF-8" gives "zh-Hans", "zh_TW" "zh-Hant".
    static std::string preferredLanguageIdentifier();

private:
    KTDisplayDriver* m_driver = nullptr;
    int m_pendingRefreshes = 1;
};

class KTDevice {
public:
    // Dots per inch, computed once: screen scale x 163 (a desktop is treated as the phone idiom
    // with scale 1).
    static int getDPI();
};

}  // namespace kite
