/*
 * Keeps one shared object that fetches the remote switch text, and judges the text kept in the
 * user store. The time of the last request is stored there too, so the spacing of requests does
 * not depend on the object's life. requestSwitch() only starts a fetch; isPromotionOn() reads
 * whatever text is stored at that moment.
 */
#include "game/services/CloudConfig.h"

#include <cstdint>
#include <ctime>

#include "base/KTLog.h"
#include "extensions/KTHttpAddress.h"
#include "extensions/ZHttpLib.h"
#include "game/core/Sharer.h"
#include "game/services/FileGetter.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTUserDefault.h"

using namespace kite;
using namespace kite::extension;

namespace {
CloudConfig* g_config = nullptr;
int g_requests = 0;
}  // namespace

CloudConfig* CloudConfig::sharedConfig() {
    if (!g_config) {
        g_config = new CloudConfig();
        g_config->setSwitchAddress(ServiceSettings::shared()->text("switch_url"));
    }
    return g_config;
}

void CloudConfig::purgeSharedConfig() {
    // Forgotten first: a switch request may still hold the object, and the next sharedConfig
    // must make a new one rather than hand back one it no longer owns.
    CloudConfig* config = g_config;
    g_config = nullptr;
    if (config) config->release();
}

CloudConfig::~CloudConfig() {
    if (g_config == this) g_config = nullptr;
}

void CloudConfig::setSwitchAddress(const std::string& address) {
    std::string url = checkedHttpUrl(address);
    if (!address.empty() && url.empty()) engineLog("http: switch address refused: %s", loggableUrl(address).c_str());
    if (!url.empty()) {
        const size_t hostStart = url.find("://") + 3;
        // Only a bare host or a lone slash gets the default path: host and host/ both become
        // host/g, while host/x and host?x stay as given.
        const size_t path = url.find_first_of("/?#", hostStart);
        if (path == std::string::npos) url += "/g";
        else if (url.compare(path, std::string::npos, "/") == 0) url += "g";
    }
    m_url = url;
}

int CloudConfig::switchRequests() { return g_requests; }

void CloudConfig::resetForTesting() { g_requests = 0; }

void CloudConfig::requestSwitch() {
    ++g_requests;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // The int store keeps the seconds as their unsigned 32 bits (good until 2106).
    const long long last = static_cast<uint32_t>(store->getIntegerForKey(kRequestTimeKey, 0));
    const long long now = static_cast<std::time_t>(ServiceClock::wallSeconds());
    // With a last request at 1000, a call at 1299 returns here and one at 1300 goes on. A missing
    // time reads as 0 and is long past.
    if (last <= now && now - last < kMinimumInterval) return;
    if (m_url.empty()) {
        if (!m_loggedNoServer) engineLog("http: no switch address set; the promotion switch is not requested");
        m_loggedNoServer = true;
        return;
    }
    // Stored before the fetch, so a fetch that fails also uses up the interval.
    store->setIntegerForKey(kRequestTimeKey, static_cast<int>(static_cast<uint32_t>(now)));
    Sharer::sharedSharer()->getFileGetter()->getFile(m_url, ZHttpFileLib::kSwitchTag, this, nullptr, false);
}

// Without a bar the whole text is compared: 1 and 1|x are on, 10|x and an empty text are off.
bool CloudConfig::isSwitchOn(const std::string& text) { return text.substr(0, text.find('|')) == "1"; }

bool CloudConfig::isPromotionOn() {
    return isSwitchOn(KTUserDefault::sharedUserDefault()->getStringForKey(ZHttpFileLib::kSwitchKey, ""));
}
