#pragma once
// CloudConfig: the remote promotion switch, a short text fetched through the download cache from
// "<switch_url>" (path "/g" when the address has none) at most every 300 s; on when its first
// "|"-separated field is "1". The home screen asks for it.

#include <string>

#include "base/KTObject.h"

class CloudConfig : public kite::KTObject {
public:
    static constexpr int kMinimumInterval = 300;
    static constexpr const char* kRequestTimeKey = "kx2_swith_req";

    static CloudConfig* sharedConfig();
    static void purgeSharedConfig();
    ~CloudConfig() override;

    // The switch server: a host (https), an https URL or an http URL to this machine; "" (the
    // default) requests nothing. Made from the service setting "switch_url".
    void setSwitchAddress(const std::string& address);
    const std::string& switchUrl() const { return m_url; }

    // Fetches the switch unless the last request was less than 300 s ago (a stored time in the
    // future counts as stale).
    void requestSwitch();
    bool isPromotionOn();
    // A switch text is on when its first "|"-separated field is exactly "1".
    static bool isSwitchOn(const std::string& text);

    // Calls of requestSwitch since the last reset, for inspection.
    static int switchRequests();
    static void resetForTesting();

private:
    CloudConfig() = default;
    std::string m_url;
    bool m_loggedNoServer = false;
};
