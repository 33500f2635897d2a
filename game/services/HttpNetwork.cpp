/*
 * Builds form requests to the game server, queues them and handles what comes back. A request
 * passes through buildRequest, which attaches the tag and callbacks, and then send, which drops it
 * during a maintenance pause. Replies are parsed in two steps set up in the HttpBase constructor,
 * where the queue also gets a handler that picks out maintenance replies. The ad-settings request
 * adds a once-a-day rule on top, with the day of the last success kept in the user defaults.
 * Pauses and days are both reckoned in wall time.
 */
#include "game/services/HttpNetwork.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "extensions/KTHttpAddress.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/KTNumber.h"
#include "game/core/LocalizedString.h"
#include "game/core/SceneIds.h"
#include "game/core/ScreensDelegate.h"
#include "game/core/Sharer.h"
#include "game/core/ValueUtils.h"
#include "game/services/MobClickCpp.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceRandom.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"

using namespace kite;
using namespace kite::extension;

namespace {
// "reconnect" as whole seconds in 0..kLongestPause; anything that is not a number is 0.
int pauseSeconds(KTObject* value) {
    // Text is read as far as it is a number: "12abc" gives 12, "abc" gives 0. Fractions are cut
    // off, so 2.9 becomes 2, and 99999 becomes 3600. The limits are checked before the cast
    // because converting a double that does not fit an int is undefined.
    double seconds = 0;
    if (auto* number = dynamic_cast<KTNumber*>(value)) {
        seconds = number->doubleValue();
    } else if (auto* text = dynamic_cast<KTString*>(value)) {
        char* end = nullptr;
        seconds = std::strtod(text->getCString(), &end);
        if (end == text->getCString()) seconds = 0;
    }
    if (!(seconds > 0)) return 0;  // negative, zero or NaN
    if (seconds > HttpBase::kLongestPause) return HttpBase::kLongestPause;
    return static_cast<int>(seconds);
}
}  // namespace

std::shared_ptr<const void> parseGameReply(const char* text, size_t length) {
    return KTJSONConverter::parseObject(text, length);
}

static std::time_t wallNow() { return static_cast<std::time_t>(ServiceClock::wallSeconds()); }

void applyTransferSettings() { ZHttpRequest::setCaFile(ServiceSettings::shared()->text("tls_ca_file")); }

namespace {
// Holds the raw reply for handedSettingsText, which returns a reference to this string. Callers
// who need the text after their callback must copy it, since it is cleared then.
std::string& handedText() {
    static std::string text;
    return text;
}
}  // namespace

// ---- HttpBase

HttpBase::HttpBase() : m_queue(new ZHttpLib(kQueueLimit)) {
    applyTransferSettings();
    setServerAddress(ServiceSettings::shared()->text("game_server"));
    // The second step casts the parsed data back to cJSON, which holds only as long as
    // parseGameReply is the parser set here. Change the two together.
    m_queue->setJsonParser(parseGameReply, [](const void* parsed) {
        return KTJSONConverter::sharedConverter()->dictionaryFromParsed(static_cast<const cJSON*>(parsed));
    });
    // The handler uses this object, and the queue holding it is deleted in the destructor. A reply
    // with no usable "error" reads as -1 and so is not taken for maintenance; returning true marks
    // the reply as dealt with.
    m_queue->setMaintenanceHandler([this](KTDictionary* reply) {
        if (!reply || intFromObject(reply->objectForKey("error"), -1) != kMaintenanceError) return false;
        onMaintenance(reply);
        return true;
    });
}

HttpBase::~HttpBase() { delete m_queue; }

void HttpBase::setServerAddress(const std::string& address) {
    std::string url = checkedHttpUrl(address);
    if (!address.empty() && url.empty()) engineLog("http: game server address refused: %s", loggableUrl(address).c_str());
    if (!url.empty()) {
        while (url.back() == '/') url.pop_back();
        url += "/?";
    }
    m_url = url;
}

ZHttpRequest* HttpBase::buildRequest(const std::string& tag, const std::map<std::string, std::string>& fields,
                                     KTObject* replyTarget, HttpReplyCallback replyCallback, KTObject* callerTarget,
                                     HttpCallerCallback callerCallback) {
    // The missing server is logged for the first request only, as the flag is not reset, even when
    // an address is set later.
    if (m_url.empty()) {
        if (!m_loggedNoServer) engineLog("http: no game server set; \"%s\" and later requests are not sent", tag.c_str());
        m_loggedNoServer = true;
        return nullptr;
    }
    ZHttpRequest* request = m_queue->createRequest(m_url, ZHttpRequest::kPost);
    if (!request) return nullptr;
    request->setMaxBodySize(ZHttpRequest::kReplyCap);
    for (const auto& field : fields) request->setFormField(field.first, field.second);
    // The extra info travels with the request as its user object and comes back to the reply
    // callback. It carries two targets: the reply callback is this side's own handler, the caller
    // callback is whoever asked, reached through callCaller.
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setCreationTime(wallNow());
    info->setReplyCallback(replyTarget, replyCallback);
    info->setCallerCallback(callerTarget, callerCallback);
    request->setUserObject(info);
    return request;
}

bool HttpBase::send(ZHttpRequest* request) {
    if (!request) return false;
    // Zero means not paused. With a resume time of 1060 a request at 1059 is dropped, and one at
    // 1060 clears the pause and is queued. Clearing it also lets the next maintenance reply show
    // its popup again.
    if (m_resumeTime != 0) {
        if (static_cast<uint64_t>(wallNow()) < m_resumeTime) return false;
        m_resumeTime = 0;
    }
    return m_queue->addRequest(request);
}

bool HttpBase::sendRequest(const std::string& tag, const std::map<std::string, std::string>& fields,
                           KTObject* replyTarget, HttpReplyCallback replyCallback) {
    return send(buildRequest(tag, fields, replyTarget, replyCallback, nullptr, nullptr));
}

bool HttpBase::sendRequestWithCallback(const std::string& tag, const std::map<std::string, std::string>& fields,
                                       KTObject* replyTarget, HttpReplyCallback replyCallback,
                                       KTObject* callerTarget, HttpCallerCallback callerCallback) {
    return send(buildRequest(tag, fields, replyTarget, replyCallback, callerTarget, callerCallback));
}

void HttpBase::onMaintenance(KTDictionary* reply) {
    if (!reply) return;
    const int seconds = pauseSeconds(reply->objectForKey("reconnect"));
    // Requests queued before the pause may still bring maintenance replies. Those skip the notice
    // but do set the resume time anew below, so the latest reply decides how long the pause lasts.
    if (m_resumeTime == 0) {
        ++m_notices;
        engineLog("http: the game server is under maintenance for %d s", seconds);
        if (KTDirector::sharedDirector()->getRunningScene()) {
            LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
            const std::string title = strings->getString("Oops");
            const std::string message = strings->getString("The server is under maintenance, we will be back soon!");
            const std::string ok = strings->getString("OK");
            ScreensDelegate::shared()->showNotice(title, message, ok, ScreenTag::kNoticePopup);
        }
    }
    m_resumeTime = static_cast<uint64_t>(wallNow()) + static_cast<uint64_t>(seconds);
}

// ---- HttpNetwork

HttpNetwork::HttpNetwork() : m_delay(static_cast<int>(ServiceRandom::between(0, 21599))) {}

// Compares days of the year. With day 99 saved, a delay of 7200 and today being day 100, it is
// still done at 01:00 (3600 is less than 7200) and due from 02:00 on. Two or more days apart it is
// due at once, whatever the hour.
bool HttpNetwork::isDoneToday(const char* key, int delay) {
    const int saved = KTUserDefault::sharedUserDefault()->getIntegerForKey(key, -1);
    if (saved < 0) return false;  // never done
    const std::tm t = breakDownTime(wallNow(), true);
    const int d = std::abs(t.tm_yday - saved);
    if (d == 0) return true;
    if (d == 1) return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec < delay;
    return false;
}

void HttpNetwork::markToday(const char* key, bool flush) {
    const std::tm t = breakDownTime(wallNow(), true);
    KTUserDefault::sharedUserDefault()->setIntegerForKey(key, t.tm_yday);
    if (flush) KTUserDefault::sharedUserDefault()->flush();
}

const std::string& HttpNetwork::handedSettingsText() { return handedText(); }

bool HttpNetwork::requestAdSettings(KTObject* target, HttpCallerCallback callback) {
    // Only a good reply marks the day, so after a failed fetch the next call may send again on the
    // same day.
    if (isDoneToday("lastGetAdDay", m_delay)) return false;
    const std::map<std::string, std::string> fields = {
        {"platformId", "apl"}, {"r", "api/adset"}, {"mode", "6"}, {"version", "19"}, {"pv", "2"},
        {"lang", Sharer::sharedSharer()->getLocalizedString()->getLanguageCode()},
    };
    return sendRequestWithCallback("sendGetAdSetting", fields, this,
                                   http_reply_selector(HttpNetwork::onAdSettingsReply), target, callback);
}

void HttpNetwork::onAdSettingsReply(ZHttpExtraInfo* info, KTDictionary* reply) {
    // A missing reply is treated like one with an error: the day stays unmarked and the caller
    // gets null.
    const int error = reply ? intFromObject(reply->objectForKey("error"), -1) : -1;
    KTDictionary* settings = nullptr;
    const char* label = "adsetting_error";
    if (error == 0) {
        markToday("lastGetAdDay", true);
        label = "adsetting_good";
        settings = reply;
    }
    if (info) {
        // The text must be set before callCaller and cleared right after, because the caller reads
        // it through handedSettingsText from within its callback.
        if (settings) handedText() = info->getReplyText();
        info->callCaller(settings);
        handedText().clear();
    }
    MobClickCpp::event("network", label);
}
