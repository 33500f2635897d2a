/*
 * Turns share, alert, photo and push requests into calls on the services held by PlatformServices.
 * The shared instance, made on first use, owns what must outlive a call: the ad wrapper, the
 * leaderboard glue and the share entries. Results travel back by two routes: a finished photo save
 * as a notification, a push payload as JSON text through Helper.
 */
#include "game/services/InternalDelegate.h"

#include <cstdlib>

#include "base/KTLog.h"
#include "base/KTNotificationCenter.h"
#include "base/KTString.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/services/AdsGoogle.h"
#include "game/services/Helper.h"
#include "game/services/JsonText.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "game/services/WechatActivity.h"

using namespace kite;

namespace {
InternalDelegate* g_sharedDelegate = nullptr;

std::string localizedString(const char* key) { return Sharer::sharedSharer()->getLocalizedString()->getString(key); }
}  // namespace

const std::vector<std::string>& InternalDelegate::excludedActivityTypes() {
    static const std::vector<std::string> types = {"print", "copy", "assign_to_contact"};
    return types;
}

// After a purge the next call builds a fresh instance, whose ad wrapper and leaderboard glue are
// null until their init methods run again.
InternalDelegate* InternalDelegate::sharedDelegate() {
    if (!g_sharedDelegate) g_sharedDelegate = new InternalDelegate();
    return g_sharedDelegate;
}

void InternalDelegate::purgeInternalDelegate() {
    delete g_sharedDelegate;
    g_sharedDelegate = nullptr;
}

// Defined here because the header merely forward-declares AdsGoogle and WechatActivity, and
// unique_ptr needs the complete types to delete them.
InternalDelegate::~InternalDelegate() = default;

void InternalDelegate::initAdsAdmob() {
    if (!m_adsGoogle) m_adsGoogle = std::make_unique<AdsGoogle>();
}

void InternalDelegate::initGameCenter() {
    if (!m_gcDelegate) m_gcDelegate = std::make_unique<GCDelegate>();
}

bool InternalDelegate::isHigherThanSystemSix() {
    const std::string version = PlatformServices::shared()->system()->systemVersion();
    // strtod reads the leading number and stops: "6.1.3" gives 6.1 and passes, "5.0" fails, and
    // "10.2" passes, which a text comparison would get wrong. Text without a leading number gives
    // 0.
    return std::strtod(version.c_str(), nullptr) >= 6.0;
}

void InternalDelegate::showAlert(const std::string& message) {
    PlatformServices::shared()->alerts()->show(localizedString("Oops"), message, localizedString("Dismiss"));
}

void InternalDelegate::socialShareActivity(const std::string& text, const std::string& imagePath) {
    InternalDelegate* glue = sharedDelegate();
    // The sheet gets raw pointers, so the entries stay owned by the shared instance after this
    // returns. Clearing them here ends the life of the previous sheet's entries.
    glue->m_activities.clear();
    glue->m_activities.push_back(std::make_unique<WechatActivity>(true));
    glue->m_activities.push_back(std::make_unique<WechatActivity>(false));
    std::vector<ShareActivity*> activities;
    for (const auto& activity : glue->m_activities) activities.push_back(activity.get());
    PlatformServices::shared()->sheets()->presentActivitySheet(text, imagePath, activities, excludedActivityTypes());
}

void InternalDelegate::socialShare(const std::string& serviceType, const std::string& text,
                                   const std::string& imagePath, const std::string& errorText) {
    ShareSheets* sheets = PlatformServices::shared()->sheets();
    if (!sheets->isComposeAvailable(serviceType)) {
        showAlert(errorText);
        return;
    }
    sheets->presentCompose(serviceType, text, imagePath);
}

void InternalDelegate::twitterShareText(const std::string& text, const std::string& imagePath,
                                        const std::string& errorText) {
    socialShare(kTwitterService, text, imagePath, errorText);
}

bool InternalDelegate::saveImageToLibrary(KTImage* image) {
    if (!image) return false;
    // The callback captures nothing from this call, so it does not matter how late the album runs
    // it. The true returned below means started, not saved.
    PlatformServices::shared()->album()->save(image, [](bool saved) {
        const std::string text = localizedString(saved ? "Screenshot Saved!" : "Screenshot save failed!");
        KTNotificationCenter::sharedNotificationCenter()->postNotification("kNotificationSaveImageToLibrary",
                                                                           KTString::create(text));
    });
    return true;
}

void InternalDelegate::initPushMessage(const void*) {
    PushService* push = PlatformServices::shared()->push();
    push->start(ServiceSettings::shared()->text("push_app_key"));
    push->registerForNotifications(7);
    push->setLogEnabled(false);
    Sharer::sharedSharer()->getHelper()->setPushChannel("App_Store");
}

void InternalDelegate::registerDeviceToken(const void* token, unsigned long length) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(token);
    // Each byte gives two lowercase digits, high half first: 0xa7 splits into 10 and 7, hence
    // "a7". A null token skips the loop and registers an empty text, whatever the length.
    for (unsigned long i = 0; bytes && i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    PlatformServices::shared()->push()->registerDeviceToken(text);
}

void InternalDelegate::onPushMessageReceived(KTDictionary* payload) {
    // A null payload becomes "" and is still passed on. The log gets the size alone, which keeps
    // the content out of it.
    const std::string json = JsonText::jsonStringWithDictionary(payload);
    engineLog("push: a message of %zu bytes received", json.size());
    Sharer::sharedSharer()->getHelper()->onPushMessage(json);
}
