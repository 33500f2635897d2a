#pragma once
// HttpBase: requests to the game server, a POST of form fields to "<game_server>/?" where the
// field "r" names the call, through a queue of at most 8 transfers. A reply whose "error" is
// 1000 announces maintenance: a popup once, then nothing is sent until the server's
// "reconnect" seconds (0 to 3600) have passed. With no game-server address nothing is sent.
//
// HttpNetwork: the one game-server requester; adds the daily ad-settings request ("api/adset"),
// sent at most once per local calendar day (a day after a success, only once a random delay of
// up to six hours has passed since midnight).

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "base/KTObject.h"
#include "extensions/ZHttpLib.h"

namespace kite {
class KTDictionary;
}

// A game-server reply parsed into plain data on the transfer's worker (any thread): the JSON
// object it holds (a cJSON tree), or null when it is not one.
std::shared_ptr<const void> parseGameReply(const char* text, size_t length);

// The transfers' process-wide settings from the service settings: "tls_ca_file", a CA bundle
// to verify servers with ("" for the system's).
void applyTransferSettings();

class HttpBase : public kite::KTObject {
public:
    static constexpr int kQueueLimit = 8;
    static constexpr int kMaintenanceError = 1000;
    static constexpr int kLongestPause = 3600;

    // The game server is the service setting "game_server".
    HttpBase();
    ~HttpBase() override;

    // The game server: a host name (https), an https URL or an http URL to this machine; ""
    // (the default) sends nothing. Refused addresses count as none.
    void setServerAddress(const std::string& address);
    // "<server>/?", or "" when no server is set.
    const std::string& requestUrl() const { return m_url; }

    // A POST request to the game server carrying fields, with the tag and callbacks as its
    // user object; null when no server is set.
    kite::extension::ZHttpRequest* buildRequest(const std::string& tag,
                                                const std::map<std::string, std::string>& fields,
                                                kite::KTObject* replyTarget,
                                                kite::extension::HttpReplyCallback replyCallback,
                                                kite::KTObject* callerTarget,
                                                kite::extension::HttpCallerCallback callerCallback);
    // Queues the request unless sending is paused for maintenance (then it is dropped, with no
    // callback). False when dropped or null.
    bool send(kite::extension::ZHttpRequest* request);
    bool sendRequest(const std::string& tag, const std::map<std::string, std::string>& fields,
                     kite::KTObject* replyTarget, kite::extension::HttpReplyCallback replyCallback);
    bool sendRequestWithCallback(const std::string& tag, const std::map<std::string, std::string>& fields,
                                 kite::KTObject* replyTarget, kite::extension::HttpReplyCallback replyCallback,
                                 kite::KTObject* callerTarget, kite::extension::HttpCallerCallback callerCallback);
    // A maintenance reply: the popup when sending was not paused, then a pause of "reconnect"
    // seconds, clamped to 0..3600 (anything not a number counts as 0).
    void onMaintenance(kite::KTDictionary* reply);

    uint64_t resumeTime() const { return m_resumeTime; }
    // Maintenance popups asked for so far (shown when a scene runs).
    int maintenanceNotices() const { return m_notices; }
    kite::extension::ZHttpLib* queue() const { return m_queue; }

private:
    kite::extension::ZHttpLib* m_queue;
    uint64_t m_resumeTime = 0;
    std::string m_url;
    bool m_loggedNoServer = false;
    int m_notices = 0;
};

class HttpNetwork : public HttpBase {
public:
    // The delay is drawn from the services' random source.
    HttpNetwork();

    // Sends "api/adset" when due; callback gets (tag, the reply) or (tag, null) after an error.
    // False when not due, not sent or refused.
    bool requestAdSettings(kite::KTObject* target, kite::extension::HttpCallerCallback callback);
    // The day rule: the local day of the year saved under key against today. A key never
    // saved means never done.
    bool isDoneToday(const char* key, int delay);
    void markToday(const char* key, bool flush);
    void onAdSettingsReply(kite::extension::ZHttpExtraInfo* info, kite::KTDictionary* reply);
    // While onAdSettingsReply hands good settings to its caller: the text they were read from,
    // as the server sent it; "" at any other time.
    static const std::string& handedSettingsText();

    // Seconds after local midnight before a fetch on the day after the last one (0..21599).
    int delay() const { return m_delay; }
    void setDelay(int seconds) { m_delay = seconds; }

private:
    int m_delay;
};
