#pragma once
// The application's glue on the platform side: the one object through which the bridge (Helper)
// reaches the platform. It holds the ad wrapper and the leaderboard glue, presents the share
// sheets and alerts, saves pictures to the photo album and connects the push-message service,
// all through the platform services registry (PlatformServices.h). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "game/services/GCDelegate.h"

class AdsGoogle;
class WechatActivity;

namespace kite {
class KTDictionary;
class KTImage;
}  // namespace kite

class InternalDelegate {
public:
    // The compose-sheet service type of Twitter.
    static constexpr const char* kTwitterService = "twitter";
    // Activities the activity sheet leaves out: print, copy to the pasteboard, assign to a contact.
    static const std::vector<std::string>& excludedActivityTypes();

    static InternalDelegate* sharedDelegate();
    static void purgeInternalDelegate();
    ~InternalDelegate();

    // Creates the ad wrapper unless it exists (the application controller, at launch).
    void initAdsAdmob();
    // Creates the leaderboard glue unless it exists, which signs the player in.
    void initGameCenter();
    // Null before their set-up.
    AdsGoogle* adsGoogle() const { return m_adsGoogle.get(); }
    GCDelegate* gcDelegate() const { return m_gcDelegate.get(); }

    // The system version, read as a decimal number, is 6 or more.
    static bool isHigherThanSystemSix();
    // The activity sheet for the text and the picture, with the two messaging entries.
    static void socialShareActivity(const std::string& text, const std::string& imagePath);
    // The compose sheet of a social service; an alert with errorText when it is not available.
    static void socialShare(const std::string& serviceType, const std::string& text, const std::string& imagePath,
                            const std::string& errorText);
    // The same for systems before 6 (the older Twitter sheet).
    static void twitterShareText(const std::string& text, const std::string& imagePath, const std::string& errorText);
    // Starts saving the picture to the photo album: false (nothing saved or posted) for no
    // picture. When the save ends, "kNotificationSaveImageToLibrary" is posted with the
    // localized "Screenshot Saved!" or "Screenshot save failed!".
    static bool saveImageToLibrary(kite::KTImage* image);

    // Starts the push service with the setting "push_app_key", registers for badge, sound and
    // alert notifications (7), turns the service's log off and sets the channel "App_Store".
    static void initPushMessage(const void* launchOptions);
    // Hands the token to the push service (never logged).
    static void registerDeviceToken(const void* token, unsigned long length);
    // A received push payload: as JSON text to Helper::onPushMessage.
    static void onPushMessageReceived(kite::KTDictionary* payload);

private:
    InternalDelegate() = default;
    static void showAlert(const std::string& message);

    std::unique_ptr<AdsGoogle> m_adsGoogle;
    std::unique_ptr<GCDelegate> m_gcDelegate;
    std::vector<std::unique_ptr<WechatActivity>> m_activities;  // the open sheet's entries
};
