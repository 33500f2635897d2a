#include "platform/KTUserDefault.h"

#include <tinyxml2.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "base/KTNumberText.h"
#include "base/KTSharedPurge.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTPlist.h"
#include "platform/KTPlistPrinter.h"

namespace kite {

namespace {

KTUserDefault* s_sharedUserDefault = nullptr;
std::string s_legacyFilePath;
// Set once the legacy file was looked for and not found (or deleted): a file an old version
// left is there when the store opens, and nothing here writes a new one, so the store stops
// opening the missing file on every read until it is opened again.
bool s_legacyFileGone = false;

// Writes of the settings file: each carries the number of the flush that took its values
// (counted on the main thread), and the file keeps the newest whatever order the writes end in.
uint64_t s_taken = 0;
std::mutex s_writeMutex;
uint64_t s_written = 0;  // under s_writeMutex

const char kStoreFileName[] = "UserDefaults.plist";
const char kLegacyFileName[] = "UserDefault.xml";

using XMLDocumentPtr = std::unique_ptr<tinyxml2::XMLDocument>;

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The leading number of a text as strtod reads it in the C locale; 0 when there is none.
double leadingNumber(const std::string& text) {
    const double value = numberFromText(text.c_str());
    return std::isnan(value) ? 0.0 : value;
}

bool equalsIgnoringCase(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return true;
}

}  // namespace

KTUserDefault* KTUserDefault::sharedUserDefault() {
    if (!s_sharedUserDefault) {
        // Both folders come from the environment, which tests set per run, so they are
        // looked up each time the store is created rather than once per process.
        s_legacyFilePath = KTFileUtils::sharedFileUtils()->getCachesPath() + kLegacyFileName;
        s_legacyFileGone = false;
        s_sharedUserDefault = new KTUserDefault();
        s_sharedUserDefault->removeStaleTemporaries();
        s_sharedUserDefault->loadStore();
        registerSharedPurge(KTPurgeStage::UserDefault, &KTUserDefault::purgeSharedUserDefault);
    }
    return s_sharedUserDefault;
}

void KTUserDefault::purgeSharedUserDefault() {
    if (!s_sharedUserDefault) return;
    // A write handed to a runner may not have run (or may have failed): the file is made
    // complete here, so that a store opened next reads every value.
    bool behind = false;
    {
        std::lock_guard<std::mutex> lock(s_writeMutex);
        behind = s_written < s_taken;
    }
    if (s_sharedUserDefault->m_dirty || behind) s_sharedUserDefault->flush();
    delete s_sharedUserDefault;
    s_sharedUserDefault = nullptr;
}

KTUserDefault::KTUserDefault() : m_storePath(KTFileUtils::sharedFileUtils()->getWritablePath() + kStoreFileName) {}

KTUserDefault::~KTUserDefault() = default;

const std::string& KTUserDefault::getXMLFilePath() { return s_legacyFilePath; }

void KTUserDefault::removeStaleTemporaries() const {
    // Both files this store saves: the settings, and the legacy file as its keys move out.
    for (const std::string& path : {m_storePath, s_legacyFilePath}) {
        const size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos) continue;
        KTAtomicFile::removeStaleTemporaries(path.substr(0, slash + 1), {path.substr(slash + 1)});
    }
}

void KTUserDefault::loadStore() {
    unsigned long size = 0;
    unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(m_storePath.c_str(), "rb", &size);
    if (!data) return;  // first run: nothing stored yet
    tinyxml2::XMLDocument document;
    const bool parsed = document.Parse(reinterpret_cast<const char*>(data), size) == tinyxml2::XML_SUCCESS;
    delete[] data;
    const tinyxml2::XMLElement* plist = parsed ? document.RootElement() : nullptr;
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    if (!dict) {
        // Writes are atomic, so this file was damaged from outside. Keep it aside instead
        // of letting the next flush overwrite the only copy of the player's data.
        const std::string aside = m_storePath + ".damaged";
        engineLog("KTUserDefault: settings file '%s' is unreadable (%s); moved to '%s', starting empty",
                  m_storePath.c_str(), parsed ? "no dict" : document.ErrorStr(), aside.c_str());
        if (std::rename(m_storePath.c_str(), aside.c_str()) != 0) {
            engineLog("KTUserDefault: cannot move '%s' aside: %s", m_storePath.c_str(), std::strerror(errno));
        }
        return;
    }
    for (const tinyxml2::XMLElement* keyElement = dict->FirstChildElement("key"); keyElement;
         keyElement = keyElement->NextSiblingElement("key")) {
        const tinyxml2::XMLElement* valueElement = keyElement->NextSiblingElement();
        if (!valueElement) break;
        const char* name = valueElement->Name();
        const char* text = valueElement->GetText();
        Value value;
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            value.kind = Value::Kind::Bool;
            value.boolValue = name[0] == 't';
        } else if (std::strcmp(name, "integer") == 0) {
            value.kind = Value::Kind::Integer;
            value.intValue = truncateToInt(text ? numberFromText(text) : 0.0);
        } else if (std::strcmp(name, "real") == 0) {
            value.kind = Value::Kind::Float;
            value.floatValue = text ? floatFromText(text) : 0.0f;
        } else if (std::strcmp(name, "string") == 0) {
            value.kind = Value::Kind::String;
            value.text = text ? text : "";
        } else {
            engineLog("KTUserDefault: value <%s> on line %d of '%s' is not a setting, skipped",
                      loggableText(name).c_str(), valueElement->GetLineNum(), m_storePath.c_str());
            continue;
        }
        const char* key = keyElement->GetText();
        storeValue(key ? key : "", value);
    }
    m_dirty = false;
}

bool KTUserDefault::sameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::Bool:
            return a.boolValue == b.boolValue;
        case Value::Kind::Integer:
            return a.intValue == b.intValue;
        case Value::Kind::Float:
            // Bit for bit: 0 and -0 are stored differently, and a NaN is never "the same".
            return std::memcmp(&a.floatValue, &b.floatValue, sizeof a.floatValue) == 0 && a.floatValue == b.floatValue;
        case Value::Kind::String:
            return a.text == b.text;
    }
    return false;
}

const KTUserDefault::Value* KTUserDefault::findValue(const char* key) const {
    auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_entries[found->second].second;
}

void KTUserDefault::storeValue(const char* key, const Value& value) {
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, value);
    } else {
        Value& stored = m_entries[found->second].second;
        // Setting the value a key already holds leaves nothing to save.
        if (sameValue(stored, value)) return;
        stored = value;
    }
    m_dirty = true;
}

std::string KTUserDefault::storeText(const Entries& entries) {
    // Keys and texts as character references where the parser would change them (a carriage
    // return, white space only), so that every text reads back as it was stored.
    PlistPrinter printer;
    KTPlist::openDocument(printer);
    printer.OpenElement("dict");
    for (const auto& entry : entries) {
        printer.OpenElement("key");
        printer.pushExactText(entry.first.c_str());
        printer.CloseElement();
        const Value& value = entry.second;
        switch (value.kind) {
            case Value::Kind::Bool:
                printer.OpenElement(value.boolValue ? "true" : "false");
                break;
            case Value::Kind::Integer:
                printer.OpenElement("integer");
                printer.PushText(value.intValue);
                break;
            case Value::Kind::Float:
                printer.OpenElement("real");
                printer.PushText(shortestNumberText(value.floatValue).c_str());
                break;
            case Value::Kind::String:
                printer.OpenElement("string");
                printer.pushExactText(value.text.c_str());
                break;
        }
        printer.CloseElement();
    }
    printer.CloseElement();
    printer.CloseElement();
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

bool KTUserDefault::writeStoreFile(const std::string& path, const std::string& contents, uint64_t taken) {
    std::lock_guard<std::mutex> lock(s_writeMutex);
    if (taken < s_written) return true;  // newer values are in the file already
    if (!KTPlist::writeFileAtomically(path, contents)) {
        engineLog("KTUserDefault: settings not saved to '%s'", path.c_str());
        return false;
    }
    s_written = taken;
    return true;
}

bool KTUserDefault::flush() {
    if (!writeStoreFile(m_storePath, storeText(m_entries), ++s_taken)) return false;
    m_dirty = false;
    return true;
}

void KTUserDefault::flushWith(const WriteRunner& run) {
    if (!run) {
        flush();
        return;
    }
    // A copy of the values (a plain copy, some microseconds); the printing and the writing go
    // with the write. A failed write is logged there; the values stay in memory either way.
    auto entries = std::make_shared<const Entries>(m_entries);
    const uint64_t taken = ++s_taken;
    m_dirty = false;
    run([entries, path = m_storePath, taken] { writeStoreFile(path, storeText(*entries), taken); });
}

// Reading -----------------------------------------------------------------------------------

bool KTUserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Bool;
        value.boolValue = legacy == "true";
        finishMigration(key, value);
        return value.boolValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue;
        case Value::Kind::Integer: return value->intValue != 0;
        case Value::Kind::Float: return value->floatValue != 0.0f;
        case Value::Kind::String:
            return equalsIgnoringCase(value->text, "true") || equalsIgnoringCase(value->text, "yes") ||
                   leadingNumber(value->text) != 0.0;
    }
    return defaultValue;
}

int KTUserDefault::getIntegerForKey(const char* key, int defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Integer;
        value.intValue = std::atoi(legacy.c_str());
        finishMigration(key, value);
        return value.intValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? 1 : 0;
        case Value::Kind::Integer: return value->intValue;
        case Value::Kind::Float: return truncateToInt(value->floatValue);
        case Value::Kind::String: return truncateToInt(leadingNumber(value->text));
    }
    return defaultValue;
}

float KTUserDefault::getFloatForKey(const char* key, float defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Float;
        value.floatValue = static_cast<float>(numberFromText(legacy.c_str()));
        finishMigration(key, value);
        return value.floatValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? 1.0f : 0.0f;
        case Value::Kind::Integer: return static_cast<float>(value->intValue);
        case Value::Kind::Float: return value->floatValue;
        case Value::Kind::String: return static_cast<float>(leadingNumber(value->text));
    }
    return defaultValue;
}

std::string KTUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::String;
        value.text = legacy;
        finishMigration(key, value);
        return value.text;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? "1" : "0";
        case Value::Kind::Integer: return std::to_string(value->intValue);
        case Value::Kind::Float: return shortestNumberText(value->floatValue);
        case Value::Kind::String: return value->text;
    }
    return defaultValue;
}

// Writing -----------------------------------------------------------------------------------

void KTUserDefault::setValue(const char* key, const Value& value) {
    if (!key) {
        engineLog("KTUserDefault: a value was set without a key, ignored");
        return;
    }
    storeValue(key, value);
    if (!legacyFileMayExist()) return;
    // The key must leave the legacy file, or a later read would bring the old value back.
    // Make the new value durable first, so that no moment exists where neither file has it.
    XMLDocumentPtr document;
    tinyxml2::XMLDocument* raw = nullptr;
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &raw);
    document.reset(raw);
    if (!node) return;
    flush();
    deleteNode(document.get(), node);
}

void KTUserDefault::setBoolForKey(const char* key, bool value) {
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolValue = value;
    setValue(key, v);
}

void KTUserDefault::setIntegerForKey(const char* key, int value) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.intValue = value;
    setValue(key, v);
}

void KTUserDefault::setFloatForKey(const char* key, float value) {
    Value v;
    v.kind = Value::Kind::Float;
    v.floatValue = value;
    setValue(key, v);
}

void KTUserDefault::setStringForKey(const char* key, const std::string& value) {
    Value v;
    v.kind = Value::Kind::String;
    // The file cannot hold a NUL byte, so memory keeps what the file will: the text up to it.
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) {
        engineLog("KTUserDefault: the text for '%s' holds a NUL byte; its first %zu of %zu bytes are kept",
                  loggableText(key).c_str(), nul,
                  value.size());
    }
    v.text = value.substr(0, nul);
    setValue(key, v);
}

std::vector<std::string> KTUserDefault::getKeys() const {
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries) keys.push_back(entry.first);
    return keys;
}

bool KTUserDefault::moveValueForKey(const char* from, const char* to) {
    const Value* value = from && to ? findValue(from) : nullptr;
    if (!value) return false;
    if (std::strcmp(from, to) == 0) return true;
    const Value moved = *value;
    removeValueForKey(from);
    setValue(to, moved);
    return true;
}

void KTUserDefault::removeValueForKey(const char* key) {
    if (!key) return;
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        const size_t at = found->second;
        m_entries.erase(m_entries.begin() + static_cast<long>(at));
        m_index.erase(found);
        for (auto& entry : m_index)
            if (entry.second > at) --entry.second;
        m_dirty = true;
    }
    // Or a later read would bring the old value back.
    if (legacyFileMayExist()) removeLegacyKey(key);
}

// Legacy file -------------------------------------------------------------------------------

bool KTUserDefault::isXMLFileExist() {
    if (s_legacyFilePath.empty()) return false;
    FILE* file = std::fopen(s_legacyFilePath.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool KTUserDefault::legacyFileMayExist() {
    if (s_legacyFileGone) return false;
    if (isXMLFileExist()) return true;
    s_legacyFileGone = true;
    return false;
}

bool KTUserDefault::readLegacyText(const char* key, std::string* text) {
    tinyxml2::XMLDocument* raw = nullptr;
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &raw);
    XMLDocumentPtr document(raw);
    if (!node) return false;
    const char* nodeText = node->GetText();
    if (!nodeText) {
        deleteNode(document.get(), node);
        return false;
    }
    *text = nodeText;
    return true;
}

void KTUserDefault::finishMigration(const char* key, const Value& value) {
    storeValue(key, value);
    // Only once the value is safely in the settings file may it leave the legacy file;
    // otherwise it stays there and migrates again on the next read.
    if (flush()) removeLegacyKey(key);
}

void KTUserDefault::removeLegacyKey(const char* key) {
    tinyxml2::XMLDocument* raw = nullptr;
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &raw);
    XMLDocumentPtr document(raw);
    if (node) deleteNode(document.get(), node);
}

tinyxml2::XMLElement* KTUserDefault::getXMLNodeForKey(const char* key, tinyxml2::XMLDocument** document) {
    *document = nullptr;
    if (!key || !legacyFileMayExist()) return nullptr;

    auto* doc = new tinyxml2::XMLDocument();
    *document = doc;
    unsigned long size = 0;
    unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(s_legacyFilePath.c_str(), "rb", &size);
    if (!data) {
        engineLog("can not read xml file");
        return nullptr;
    }
    doc->Parse(reinterpret_cast<const char*>(data), size);
    delete[] data;
    tinyxml2::XMLElement* root = doc->RootElement();
    if (!root) {
        engineLog("read root node error");
        return nullptr;
    }
    if (!root->FirstChildElement()) {
        // Every key has moved out: the legacy file has done its job.
        if (unlink(s_legacyFilePath.c_str()) == 0) {
            s_legacyFileGone = true;
        } else {
            engineLog("KTUserDefault: cannot delete the empty legacy file '%s': %s", s_legacyFilePath.c_str(),
                      std::strerror(errno));
        }
        return nullptr;
    }
    return root->FirstChildElement(key);
}

bool KTUserDefault::deleteNode(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* node) {
    if (!document || !node || !node->Parent()) return false;
    node->Parent()->DeleteChild(node);
    tinyxml2::XMLPrinter printer(nullptr, false);
    document->Print(&printer);
    const std::string contents(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    return KTPlist::writeFileAtomically(s_legacyFilePath, contents);
}

}  // namespace kite
