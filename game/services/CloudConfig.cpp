#include "game/services/CloudConfig.h"

#include "base/KTLog.h"

namespace {
int g_requests = 0;
}  // namespace

void CloudConfig::requestSwitch() {
    ++g_requests;
    kite::engineLog("remote switch: requested (no server in this build)");
}

int CloudConfig::switchRequests() { return g_requests; }

void CloudConfig::resetForTesting() { g_requests = 0; }
