#include "game/core/HintedKeys.h"

#include <algorithm>
#include <map>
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

// The texts of every language's table and the English mode titles, each with the kind of mode
// title it is in some language (kUnknown for any other text).
std::map<std::string, Better> tableTexts() {
    std::map<std::string, Better> texts;
    for (const auto& mode : kModeTitles) texts[mode.title] = mode.better;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    for (int language = 0; language < LocalizedString::kLanguageCount; ++language) {
        const std::string path = files->fullPathForFilename(LocalizedString::languageFile(language));
        if (!files->isFileExist(path)) continue;
        KTDictionary* table = KTDictionary::createWithContentsOfFileRetained(path.c_str());
        if (!table) continue;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(table, element) {
            if (auto* text = dynamic_cast<KTString*>(element->getObject()))
                texts.emplace(text->getString(), Better::kUnknown);
        }
        for (const auto& mode : kModeTitles) {
            auto* text = dynamic_cast<KTString*>(table->objectForKey(mode.title));
            if (!text) continue;
            Better& kind = texts[text->getString()];
            if (kind == Better::kUnknown) kind = mode.better;
        }
        KT_SAFE_RELEASE(table);
    }
    return texts;
}

// Whether the value under `hinted` is better than the one under `plain` (both present), by the
// kind of mode title `plain` is.
bool hintedIsBetter(KTUserDefault* store, const std::string& hinted, const std::string& plain, Better kind) {
    switch (kind) {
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
    std::vector<std::string> hinted;
    for (const std::string& key : keys)
        if (withoutBreakHints(key) != key) hinted.push_back(key);
    if (hinted.empty()) return 0;
    // Only keys the game made from its tables' texts: a key of the player's own (a song's name)
    // may hold these characters and stays as stored.
    const std::map<std::string, Better> texts = tableTexts();
    int moved = 0;
    for (const std::string& key : hinted) {
        const std::string plain = withoutBreakHints(key);
        const auto text = texts.find(plain);
        if (text == texts.end()) continue;
        ++moved;
        const bool taken = std::find(keys.begin(), keys.end(), plain) != keys.end();
        if (!taken || hintedIsBetter(store, key, plain, text->second)) {
            store->moveValueForKey(key.c_str(), plain.c_str());
            if (!taken) keys.push_back(plain);
        } else {
            store->removeValueForKey(key.c_str());
        }
    }
    if (moved > 0) {
        engineLog("settings: %d keys written with line-break hints moved to their keys as written", moved);
        store->flush();
    }
    return moved;
}

}  // namespace HintedKeys
