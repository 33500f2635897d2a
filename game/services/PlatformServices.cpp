/*
 * Holds the one registry of platform services, built lazily and swapped piece by piece. The first
 * shared() call creates it and lets installLinuxServices fill it; later calls return the same
 * object. Each setter passes its field through replace, so a non-null service deletes its
 * predecessor. purge() ends the cycle, and pointers taken from the getters die with it.
 */
#include "game/services/PlatformServices.h"

#include <algorithm>
#include <cctype>

#include "game/services/LinuxServices.h"

namespace {
PlatformServices* g_services = nullptr;

// Keeps the present service when the replacement is null.
template <typename Service>
void replace(std::unique_ptr<Service>& field, std::unique_ptr<Service> service) {
    if (service) field = std::move(service);
}
}  // namespace

// Every service starts null; shared() has them filled in right after.
PlatformServices::PlatformServices() = default;

PlatformServices* PlatformServices::shared() {
    if (!g_services) {
        // Set before the install, so a shared() call made during it finds this registry instead of
        // building another.
        g_services = new PlatformServices();
        installLinuxServices(g_services);
    }
    return g_services;
}

void PlatformServices::purge() {
    delete g_services;
    g_services = nullptr;
}

void PlatformServices::setAdNetwork(std::unique_ptr<AdNetwork> service) { replace(m_adNetwork, std::move(service)); }
void PlatformServices::setLeaderboard(std::unique_ptr<LeaderboardService> service) {
    replace(m_leaderboard, std::move(service));
}
void PlatformServices::setMessaging(std::unique_ptr<MessagingService> service) {
    replace(m_messaging, std::move(service));
}
void PlatformServices::setPush(std::unique_ptr<PushService> service) { replace(m_push, std::move(service)); }
void PlatformServices::setStore(std::unique_ptr<StoreService> service) { replace(m_store, std::move(service)); }
void PlatformServices::setUrls(std::unique_ptr<UrlOpener> service) { replace(m_urls, std::move(service)); }
void PlatformServices::setAlerts(std::unique_ptr<AlertService> service) { replace(m_alerts, std::move(service)); }
void PlatformServices::setAlbum(std::unique_ptr<PhotoAlbum> service) { replace(m_album, std::move(service)); }
void PlatformServices::setSheets(std::unique_ptr<ShareSheets> service) { replace(m_sheets, std::move(service)); }
void PlatformServices::setSystem(std::unique_ptr<SystemInfo> service) { replace(m_system, std::move(service)); }
void PlatformServices::setDefaults(std::unique_ptr<PlatformDefaults> service) {
    replace(m_defaults, std::move(service));
}

bool StoreService::isValidStoreId(const std::string& appId) {
    // all_of is true for an empty range, so the empty id is turned away here; 64 characters pass,
    // 65 do not.
    if (appId.empty() || appId.size() > 64) return false;
    return std::all_of(appId.begin(), appId.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}
