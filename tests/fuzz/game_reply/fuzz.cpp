// Game-server replies as the game reads them: a body starting with "{" parsed by the game's
// JSON converter (as the request queue does), then given to the ad settings and to the rules
// on an ad's fields. What must hold for any input:
// - every ad-settings entry stays in its range (1..10 plays, 30..250 s);
// - the settings read after a restart (from the reply the store kept, if it kept one) are the
//   settings the reply gave;
// - an image address, link or store id taken from a reply is one the rules allow, or "".

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"
#include "extensions/KTHttpAddress.h"
#include "game/core/KTJSONConverter.h"
#include "game/services/AdSetting.h"
#include "game/services/HttpNetwork.h"
#include "game/services/PlatformServices.h"
#include "game/services/ZAds.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace {

bool sameEntries(const AdSetting* a, const AdSetting* b) {
    for (int i = 0; i < AdSetting::kFamilies; ++i) {
        const AdSettingEntry &x = a->entry(i), &y = b->entry(i);
        if (x.plays != y.plays || x.time != y.time || x.aao != y.aao) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KTAutoreleasePool* pool = [] {
        fuzzFolder();
        KTAutoreleasePoolManager::sharedManager()->push();
        return KTAutoreleasePoolManager::sharedManager()->getCurrentPool();
    }();
    // A copy of exactly the input, so the sanitizers see any read past its end.
    std::unique_ptr<char[]> body(new char[size ? size : 1]);
    if (size) std::memcpy(body.get(), data, size);
    KTDictionary* reply = size > 0 && body[0] == '{'
                              ? KTJSONConverter::sharedConverter()->dictionaryFromJSON(body.get(), size)
                              : nullptr;

    KTUserDefault::sharedUserDefault()->setStringForKey(AdSetting::kSettingsKey, "");
    auto* settings = new AdSetting();
    settings->onSettingsReply("adset", reply);
    for (int i = 0; i < AdSetting::kFamilies; ++i) {
        const AdSettingEntry& entry = settings->entry(i);
        FUZZ_CHECK(entry.plays >= 1 && entry.plays <= 10);
        FUZZ_CHECK(entry.time >= 30.0f && entry.time <= 250.0f);
    }
    KTUserDefault::purgeSharedUserDefault();
    auto* restarted = new AdSetting();
    FUZZ_CHECK(sameEntries(settings, restarted));
    settings->release();
    restarted->release();

    if (reply) {
        const std::string image = ZAdsInterstitial::checkedImageUrl(reply->objectForKey("imageUrl"));
        FUZZ_CHECK(image.empty() || extension::checkedHttpUrl(image) == image);
        const std::string link = ZAdsInterstitial::checkedLink(reply->objectForKey("url"));
        FUZZ_CHECK(link.size() <= static_cast<size_t>(ZAdsInterstitial::kMaxLinkLength));
        for (char c : link) FUZZ_CHECK(static_cast<unsigned char>(c) > ' ' && c != 0x7f);
        const std::string id = ZAdsInterstitial::checkedStoreId(reply->objectForKey("appid"));
        FUZZ_CHECK(id.empty() || StoreService::isValidStoreId(id));
        ZAdsInterstitial::expirySeconds(reply->objectForKey("expire"));
    }
    pool->clear();
    return 0;
}
