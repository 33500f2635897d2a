/*
 * Keeps the process-wide application object, passes the frame rate to a display driver and works
 * out the user's language from the environment. The frame interval and the driver may be set in
 * either order, because the refresh count is kept until a driver arrives. The language is found in
 * two steps: environment variables become an identifier, which is then matched against a table.
 */
#include "platform/KTApplication.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/KTMacros.h"

namespace kite {

namespace {
KTApplication* g_sharedApplication = nullptr;
// Negative until getDPI first fills it.
int g_dpi = -1;

struct LanguageCode {
    const char* code;
    KTLanguageType type;
};

const LanguageCode kLanguages[] = {
    {"en", KTLanguageType::English},   {"zh", KTLanguageType::Chinese},     {"fr", KTLanguageType::French},
    {"it", KTLanguageType::Italian},   {"de", KTLanguageType::German},      {"es", KTLanguageType::Spanish},
    {"nl", KTLanguageType::Dutch},     {"ru", KTLanguageType::Russian},     {"ko", KTLanguageType::Korean},
    {"ja", KTLanguageType::Japanese},  {"hu", KTLanguageType::Hungarian},   {"pt", KTLanguageType::Portuguese},
    {"ar", KTLanguageType::Arabic},    {"vi", KTLanguageType::Vietnamese},  {"th", KTLanguageType::Thai},
    {"id", KTLanguageType::Indonesian}, {"tr", KTLanguageType::Turkish},    {"pl", KTLanguageType::Polish},
    {"da", KTLanguageType::Danish},    {"el", KTLanguageType::Greek},       {"cs", KTLanguageType::Czech},
};
}  // namespace

KTApplication::KTApplication() { g_sharedApplication = this; }

KTApplication::~KTApplication() {
    // When a newer application has registered itself since, its pointer must survive this one's
    // end.
    if (g_sharedApplication == this) g_sharedApplication = nullptr;
}

KTApplication* KTApplication::sharedApplication() { return g_sharedApplication; }

int KTApplication::run() {
    // The launch callback runs before m_driver is read, so a driver set during launch is still
    // started.
    if (onLaunchFinished() && m_driver) m_driver->startMainLoop();
    return 0;
}

int KTApplication::refreshesForInterval(double seconds) {
    // Written as a negation so that NaN takes this branch too, along with zero and negatives.
    if (!(seconds > 0)) return 1;
    // An interval of 1/30 s gives 2 refreshes; 0.04 s gives 2.4, rounded to 2.
    double refreshes = std::round(seconds * 60.0);
    if (refreshes < 1) return 1;
    // Capping before the cast also keeps infinity and huge values out of the int conversion, which
    // would be undefined for them.
    if (refreshes > 3600) return 3600;  // one frame a minute is already a stopped game
    return static_cast<int>(refreshes);
}

void KTApplication::setAnimationInterval(double seconds) {
    m_pendingRefreshes = refreshesForInterval(seconds);
    if (m_driver) m_driver->setFrameInterval(m_pendingRefreshes);
}

void KTApplication::setDisplayDriver(KTDisplayDriver* driver) {
    m_driver = driver;
    if (m_driver) m_driver->setFrameInterval(m_pendingRefreshes);
}

int KTApplication::languageForIdentifier(const std::string& identifier) {
    // Tested before the split below, which would reduce it to "zh" and so to plain Chinese, as
    // happens to "zh-Hant".
    if (identifier == "zh-Hans") return static_cast<int>(KTLanguageType::ChineseSimplified);
    // The language code is the first locale component.
    std::string code = identifier.substr(0, identifier.find_first_of("-_.@"));
    for (const LanguageCode& entry : kLanguages) {
        if (code == entry.code) return static_cast<int>(entry.type);
    }
    return static_cast<int>(KTLanguageType::English);
}

std::string KTApplication::preferredLanguageIdentifier() {
    std::string locale;
    const char* language = std::getenv("LANGUAGE");
    if (language && *language) {
        locale = language;
        // LANGUAGE may list several choices: "en_GB:en" gives "en_GB". A leading colon leaves this
        // empty, and the variables below are tried.
        locale = locale.substr(0, locale.find(':'));
    }
    if (locale.empty()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                locale = value;
                break;
            }
        }
    }
    // Drop the encoding and modifier ("zh_CN.UTF-8@pinyin" -> "zh_CN").
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en";
    // Simplified Chinese locales name the country on Linux, not the script.
    if (locale == "zh_CN" || locale == "zh_SG" || locale == "zh-Hans") return "zh-Hans";
    if (locale == "zh_TW" || locale == "zh_HK" || locale == "zh_MO") return "zh-Hant";
    // "pt_BR" becomes "pt-BR".
    for (char& c : locale) {
        if (c == '_') c = '-';
    }
    return locale;
}

int KTApplication::getCurrentLanguage() { return languageForIdentifier(preferredLanguageIdentifier()); }

int KTApplication::getTargetPlatform() { return kTargetPhone; }

int KTDevice::getDPI() {
    if (g_dpi < 0) {
        const float screenScale = 1.0f;  // the content scale factor is 1 for the whole run
        g_dpi = static_cast<int>(screenScale * 163);
    }
    return g_dpi;
}

}  // namespace kite
