#include "game/core/HintedKeys.h"

#include <algorithm>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTString.h"
#include "game/core/LocalizedString.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace {

const char* const kBreakHints[] = {"\u2060", "\u200B"};

// How the values under a mode title compare.
enum class Better { kUnknown, kLowerTime, kHigherSpeed, kHigherCount };

const struct {
    const char* title;
    Better better;
} kModeTitles[] = {
    {"Classic Mode", Better::kLowerTime},  {"Rush Mode", Better::kHigherSpeed},
    {"Arcade Mode", Better::kHigherCount}, {"Zen Mode", Better::kHigherCount},
    {"Relay Mode", Better::kHigherCount},  {"Arcade+ Mode", Better::kHigherCount},
    {"Cloud Mode", Better::kHigherCount},  {"The Dress Mode", Better::kHigherCount},
};

// Which mode title `key` is in any language's table (the English title too).
Better titleKind(const std::string& key) {
    for (const auto& mode : kModeTitles)
        if (key == mode.title) return mode.better;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    for (int language = 0; language < LocalizedString::kLanguageCount; ++language) {
        const std::string path = files->fullPathForFilename(LocalizedString::languageFile(language));
        if (!files->isFileExist(path)) continue;
        KTDictionary* table = KTDictionary::createWithContentsOfFileRetained(path.c_str());
        Better found = Better::kUnknown;
        for (const auto& mode : kModeTitles) {
            auto* text = table ? dynamic_cast<KTString*>(table->objectForKey(mode.title)) : nullptr;
            if (text && text->getString() == key) found = mode.better;
        }
        KT_SAFE_RELEASE(table);
        if (found != Better::kUnknown) return found;
    }
    return Better::kUnknown;
}

// Whether the value under `hinted` is better than the one under `plain` (both present).
bool hintedIsBetter(KTUserDefault* store, const std::string& hinted, const std::string& plain) {
    switch (titleKind(plain)) {
        case Better::kLowerTime: {
            // A time of 0 or less is no time.
            const float a = store->getFloatForKey(hinted.c_str(), -1), b = store->getFloatForKey(plain.c_str(), -1);
            return a > 0 && (b <= 0 || a < b);
        }
        case Better::kHigherSpeed:
            return store->getFloatForKey(hinted.c_str(), 0) > store->getFloatForKey(plain.c_str(), 0);
        case Better::kHigherCount:
            return store->getIntegerForKey(hinted.c_str(), 0) > store->getIntegerForKey(plain.c_str(), 0);
        case Better::kUnknown:
            break;
    }
    return false;
}

}  // namespace

namespace HintedKeys {

std::string withoutBreakHints(std::string text) {
    for (const char* hint : kBreakHints)
        for (size_t at; (at = text.find(hint)) != std::string::npos;) text.erase(at, std::char_traits<char>::length(hint));
    return text;
}

int bringForward() {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    std::vector<std::string> keys = store->getKeys();
    int found = 0;
    for (const std::string& key : store->getKeys()) {
        const std::string plain = withoutBreakHints(key);
        if (plain == key) continue;
        ++found;
        const bool taken = std::find(keys.begin(), keys.end(), plain) != keys.end();
        if (!taken || hintedIsBetter(store, key, plain)) {
            store->moveValueForKey(key.c_str(), plain.c_str());
            if (!taken) keys.push_back(plain);
        } else {
            store->removeValueForKey(key.c_str());
        }
    }
    if (found > 0) {
        engineLog("settings: %d keys written with line-break hints moved to their keys as written", found);
        store->flush();
    }
    return found;
}

}  // namespace HintedKeys
