/*
 * Reads the services' addresses from a JSON file and hands them to the objects that use them. load
 * returns a plain value and changes nothing else; nothing takes effect until apply is called on
 * it.
 */
#include "game/services/HttpSettings.h"

#include <cjson/cJSON.h>

#include <fstream>
#include <iterator>

#include "base/KTLog.h"
#include "extensions/ZHttpRequest.h"
#include "game/core/Sharer.h"
#include "game/services/FileGetter.h"
#include "game/services/HttpNetwork.h"
#include "platform/KTFileUtils.h"

using namespace kite;

std::string HttpSettings::defaultPath() {
    std::string writable = KTFileUtils::sharedFileUtils()->getWritablePath();
    if (!writable.empty() && writable.back() != '/') writable += '/';
    return writable + "services.json";
}

HttpSettings HttpSettings::load(const std::string& path) {
    HttpSettings settings;
    std::ifstream in(path, std::ios::binary);
    if (!in) return settings;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser returns null for damaged text; cJSON_IsObject and cJSON_Delete both accept that,
    // so one branch covers bad JSON and a root of another type.
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    if (!cJSON_IsObject(root)) {
        engineLog("services: %s is not a JSON object; using the defaults", path.c_str());
        cJSON_Delete(root);
        return settings;
    }
    auto read = [root](const char* key, std::string& out) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, key);
        // A value that is not a string leaves the default. The text is copied, so it outlives the
        // tree deleted below.
        if (cJSON_IsString(item)) out = item->valuestring;
    };
    read("game_server", settings.gameServer);
    read("switch_url", settings.switchUrl);
    read("tls_ca_file", settings.caFile);
    cJSON_Delete(root);
    return settings;
}

void HttpSettings::apply() const {
    kite::extension::ZHttpRequest::setCaFile(caFile);
    Sharer::sharedSharer()->getHttpNetwork()->setServerAddress(gameServer);
    CloudConfig::sharedConfig()->setSwitchAddress(switchUrl);
}
