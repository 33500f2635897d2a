// Promotion-switch replies and the settings store that keeps them. The download queue keeps a
// reply as the switch's text only when it is plain text. What must hold for any input:
// - a plain-text reply is kept whole, and after the store is written and opened again (a
//   restart) it reads the same and switches the same way;
// - any text set in the settings store reads the same after a restart as before it.

#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "extensions/ZHttpLib.h"
#include "game/services/CloudConfig.h"
#include "platform/KTUserDefault.h"

using namespace kite;
using kite::extension::ZHttpFileLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzFolder();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const bool plain = ZHttpFileLib::isPlainText(body.data(), body.size());
    const char* key = ZHttpFileLib::kSwitchKey;

    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setStringForKey(key, "0|before");
    if (plain) store->setStringForKey(key, body);
    store->setStringForKey("any text", body);
    const std::string kept = store->getStringForKey(key);
    const std::string any = store->getStringForKey("any text");
    FUZZ_CHECK(kept == (plain ? body : "0|before"));

    FUZZ_CHECK(store->flush());
    KTUserDefault::purgeSharedUserDefault();
    store = KTUserDefault::sharedUserDefault();
    FUZZ_CHECK(store->getStringForKey(key, "missing") == kept);
    FUZZ_CHECK(CloudConfig::isSwitchOn(store->getStringForKey(key)) == CloudConfig::isSwitchOn(kept));
    FUZZ_CHECK(store->getStringForKey("any text", "missing") == any);
    return 0;
}
