#include "game/services/FileGetter.h"

#include <ctime>

#include "base/KTLog.h"
#include "extensions/KTHttpAddress.h"
#include "game/core/Sharer.h"
#include "game/services/HttpNetwork.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"

using namespace kite;
using namespace kite::extension;

namespace {
std::string downloadFolder() {
    std::string writable = KTFileUtils::sharedFileUtils()->getWritablePath();
    if (!writable.empty() && writable.back() != '/') writable += '/';
    return writable + "downloads/";
}

CloudConfig* g_config = nullptr;
}  // namespace

// ---- FileGetter

FileGetter::FileGetter() : m_queue(new ZHttpFileLib(kQueueLimit, downloadFolder())) { applyTransferSettings(); }

FileGetter::~FileGetter() { delete m_queue; }

std::string FileGetter::localPath(const std::string& name) const { return m_queue->pathFor(name); }

void FileGetter::getFile(const std::string& url, const std::string& localName, KTObject* target,
                         HttpFileCallback callback, bool force) {
    if (url.empty()) return;
    const std::string checked = checkedHttpUrl(url);
    if (checked.empty() || url.find("://") == std::string::npos || !ZHttpFileLib::isValidName(localName)) {
        engineLog("http: download of \"%s\" from \"%s\" refused", localName.c_str(), url.c_str());
        if (target && callback) (target->*callback)(localName, "");
        return;
    }
    if (!force) {
        const std::string stored = m_queue->storedFile(localName, url);
        if (!stored.empty()) {
            if (target && callback) (target->*callback)(localName, stored);
            return;
        }
    }
    m_queue->download(url, localName, target, callback);
}

// ---- CloudConfig

CloudConfig* CloudConfig::sharedConfig() {
    if (!g_config) {
        g_config = new CloudConfig();
        g_config->setSwitchAddress(ServiceSettings::shared()->text("switch_url"));
    }
    return g_config;
}

void CloudConfig::purgeSharedConfig() {
    if (g_config) g_config->release();
}

CloudConfig::~CloudConfig() {
    if (g_config == this) g_config = nullptr;
}

void CloudConfig::setSwitchAddress(const std::string& address) {
    std::string url = checkedHttpUrl(address);
    if (!address.empty() && url.empty()) engineLog("http: switch address refused: %s", address.c_str());
    if (!url.empty()) {
        const size_t hostStart = url.find("://") + 3;
        const size_t path = url.find_first_of("/?#", hostStart);
        if (path == std::string::npos) url += "/g";
        else if (url.compare(path, std::string::npos, "/") == 0) url += "g";
    }
    m_url = url;
}

void CloudConfig::requestSwitch() {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const long long last = store->getIntegerForKey(kRequestTimeKey, 0);
    const long long now = static_cast<std::time_t>(ServiceClock::wallSeconds());
    if (last <= now && now - last < kMinimumInterval) return;
    if (m_url.empty()) {
        if (!m_loggedNoServer) engineLog("http: no switch address set; the promotion switch is not requested");
        m_loggedNoServer = true;
        return;
    }
    store->setIntegerForKey(kRequestTimeKey, static_cast<int>(now));
    Sharer::sharedSharer()->getFileGetter()->getFile(m_url, ZHttpFileLib::kSwitchTag, this, nullptr, false);
}

bool CloudConfig::isPromotionOn() {
    const std::string text = KTUserDefault::sharedUserDefault()->getStringForKey(ZHttpFileLib::kSwitchKey, "");
    if (text.empty()) return false;
    return text.substr(0, text.find('|')) == "1";
}
