/*
 * Settles the interface language, loads its table and answers text lookups from it. create runs
 * initWithLanguage, which chooses m_language and then calls loadStrings; setLanguage later stores
 * a new choice and loads again. loadStrings also gives the text renderer the language's tag and
 * unbroken words, so line breaking changes together with the texts. When no table could be read,
 * m_strings stays null and getString answers with the key it was given.
 */
#include "game/core/LocalizedString.h"

#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTMacros.h"
#include "base/KTString.h"
#include "platform/KTApplication.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "platform/KTUserDefault.h"

using namespace kite;

namespace {
const char kLanguageKey[] = "constLanguageTypeKey";
// By language code, the words that lines keep whole though the line breaker's dictionaries do
// not know them; the tables hold their texts as written.
const char kWordsFile[] = "whole_words.plist";

// The position in this array is the language index that the settings store, so a moved entry would
// give players with a saved choice another language. kFiles must keep the same order: index 10 is
// "jp" here and "jp.plist" there.
const char* const kCodes[LocalizedString::kLanguageCount] = {"en", "cns", "cnt", "fr", "it", "de", "es", "nl",
                                                             "ru", "ko",  "jp",  "hu", "pt", "ar", "vi", "th",
                                                             "id", "tr",  "pl",  "da", "el", "cs"};
const char* const kFiles[LocalizedString::kLanguageCount] = {
    "en.plist", "cns.plist", "cnt.plist", "fr.plist", "it.plist", "de.plist", "es.plist", "nl.plist",
    "ru.plist", "ko.plist",  "jp.plist",  "hu.plist", "pt.plist", "ar.plist", "vi.plist", "th.plist",
    "id.plist", "tr.plist",  "pl.plist",  "da.plist", "el.plist", "cs.plist"};

bool validLanguage(int index) { return index >= 0 && index < LocalizedString::kLanguageCount; }

// The language's BCP 47 tag, which the text renderer breaks lines by.
std::string languageTag(const char* code) {
    // Three codes differ from their tags and are mapped, such as "cns" to "zh-Hans"; others, such
    // as "fr", pass through unchanged. A null code gives an empty tag.
    const std::string text = code ? code : "";
    if (text == "jp") return "ja";
    if (text == "cns") return "zh-Hans";
    if (text == "cnt") return "zh-Hant";
    return text;
}

// The listed words of a language code; none when the file or the language's list is missing.
std::vector<std::string> wordsKeptWhole(const char* code) {
    std::vector<std::string> words;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::string path = files->fullPathForFilename(kWordsFile);
    if (!code || !files->isFileExist(path)) return words;
    KTDictionary* lists = KTDictionary::createWithContentsOfFileRetained(path.c_str());
    auto* list = lists ? dynamic_cast<KTArray*>(lists->objectForKey(code)) : nullptr;
    for (uint32_t i = 0; list && i < list->count(); ++i)
        if (auto* word = dynamic_cast<KTString*>(list->objectAtIndex(i))) words.push_back(word->getString());
    // The words were copied into strings above, so none of them depends on the lists once these
    // are released.
    KT_SAFE_RELEASE(lists);
    return words;
}
}  // namespace

const char* LocalizedString::languageFile(int index) { return validLanguage(index) ? kFiles[index] : nullptr; }

const char* LocalizedString::languageCode(int index) { return validLanguage(index) ? kCodes[index] : nullptr; }

LocalizedString* LocalizedString::create(int initialLanguage) {
    auto* strings = new LocalizedString();
    if (!strings->initWithLanguage(initialLanguage)) {
        delete strings;
        return nullptr;
    }
    strings->autorelease();
    return strings;
}

bool LocalizedString::initWithLanguage(int initialLanguage) {
    m_language = validLanguage(initialLanguage) ? initialLanguage : 0;
    int device = 0;
    if (KTApplication* app = KTApplication::sharedApplication()) device = app->getCurrentLanguage();
    // The device's language is the default for a missing entry only. When the resulting index has
    // no table, m_language keeps the value taken from initialLanguage.
    const int saved = KTUserDefault::sharedUserDefault()->getIntegerForKey(kLanguageKey, device);
    // A saved index outside the table (a damaged or foreign settings file) is never used.
    if (isLanguageAvailable(saved)) m_language = saved;
    loadStrings();
    return true;
}

LocalizedString::~LocalizedString() { KT_SAFE_RELEASE(m_strings); }

bool LocalizedString::isLanguageAvailable(int index) const {
    const char* file = languageFile(index);
    if (!file) return false;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::string path = files->fullPathForFilename(file);
    return !path.empty() && files->isFileExist(path);
}

void LocalizedString::loadStrings() {
    // Set to null as well as released, because the early return below leaves m_strings untouched
    // and getString and the destructor still look at it.
    KT_SAFE_RELEASE_NULL(m_strings);
    const std::string tag = languageTag(languageCode(m_language));
    setTextLanguage(tag);
    setTextLanguageWords(tag, wordsKeptWhole(languageCode(m_language)));
    const char* file = languageFile(m_language);
    if (!file) return;
    const std::string path = KTFileUtils::sharedFileUtils()->fullPathForFilename(file);
    m_strings = KTDictionary::createWithContentsOfFileRetained(path.c_str());
}

void LocalizedString::setLanguage(int index) {
    if (index == m_language || !isLanguageAvailable(index)) return;
    // The order matters: saveLanguage sets m_language, from which loadStrings takes the tag, the
    // word list and the table file. The other way round, the old language would be loaded again.
    saveLanguage(index);
    loadStrings();
}

// Checks the range but not whether the table exists, and loads nothing: called alone, it leaves
// getString answering from the earlier table until loadStrings runs.
void LocalizedString::saveLanguage(int index) {
    if (!validLanguage(index)) return;
    m_language = index;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    store->setIntegerForKey(kLanguageKey, index);
    store->flush();
}

std::string LocalizedString::getLanguageCode() const {
    const char* code = languageCode(m_language);
    return code ? code : "en";
}

std::string LocalizedString::getString(const std::string& key) const {
    if (!m_strings) return key;
    if (auto* text = dynamic_cast<KTString*>(m_strings->objectForKey(key))) return text->getString();
    return key;
}
