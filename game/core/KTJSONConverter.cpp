#include "game/core/KTJSONConverter.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <mutex>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTNumberText.h"
#include "base/KTString.h"
#include "game/core/KTNull.h"
#include "game/core/KTNumber.h"

using namespace kite;

namespace {

const char kUnrecognized[] = "KTJSONConverter encountered an unrecognized type";

// cJSON writes a number with 15 digits whenever those read back within a rounding error of it,
// so the last bits of some values were lost between a write and the next read. The text
// written here is the shortest of 15 to 17 digits that reads back as exactly the same value,
// with a '.' whatever the locale; a value JSON cannot hold is null.
cJSON* numberItem(double value) {
    if (!std::isfinite(value)) return cJSON_CreateNull();
    return cJSON_CreateRaw(shortestNumberText(value).c_str());
}

// True when no array or object in the tree lies deeper than maxDepth (the root is depth 1).
bool withinDepth(const cJSON* item, int depth, int maxDepth) {
    if (!cJSON_IsArray(item) && !cJSON_IsObject(item)) return true;
    if (depth > maxDepth) return false;
    for (const cJSON* child = item->child; child; child = child->next) {
        if (!withinDepth(child, depth + 1, maxDepth)) return false;
    }
    return true;
}

KTObject* objectFromItem(const cJSON* item) {
    if (cJSON_IsFalse(item)) return KTNumber::create(0);
    if (cJSON_IsTrue(item)) return KTNumber::create(1);
    if (cJSON_IsNull(item)) return KTNull::create();
    if (cJSON_IsNumber(item)) return KTNumber::create(item->valuedouble);
    if (cJSON_IsString(item)) return KTString::create(item->valuestring ? item->valuestring : "");
    if (cJSON_IsArray(item)) {
        KTArray* array = KTArray::create();
        for (const cJSON* child = item->child; child; child = child->next) {
            if (KTObject* element = objectFromItem(child)) array->addObject(element);
        }
        return array;
    }
    if (cJSON_IsObject(item)) {
        KTDictionary* dictionary = KTDictionary::create();
        for (const cJSON* child = item->child; child; child = child->next) {
            KTObject* value = objectFromItem(child);
            if (value && child->string) dictionary->setObject(value, std::string(child->string));
        }
        return dictionary;
    }
    engineLog("%s", kUnrecognized);
    return nullptr;
}

cJSON* itemFromObject(KTObject* object, int depth);

cJSON* objectItemFromDictionary(KTDictionary* dictionary, int depth) {
    cJSON* item = cJSON_CreateObject();
    if (!item || !dictionary) return item;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(dictionary, element) {
        cJSON* value = itemFromObject(element->getObject(), depth + 1);
        if (!value) continue;
        std::string key = dictionary->keyType() == KTDictionary::KeyType::Int
                              ? std::to_string(static_cast<long long>(element->getIntKey()))
                              : element->getStringKey();
        cJSON_AddItemToObject(item, key.c_str(), value);
    }
    return item;
}

cJSON* itemFromObject(KTObject* object, int depth) {
    if (!object) return nullptr;
    const bool container = dynamic_cast<KTDictionary*>(object) || dynamic_cast<KTArray*>(object);
    if (container && depth > KTJSONConverter::kMaxDepth) {
        engineLog("KTJSONConverter: a container nested deeper than %d levels is left out", KTJSONConverter::kMaxDepth);
        return nullptr;
    }
    if (auto* dictionary = dynamic_cast<KTDictionary*>(object)) return objectItemFromDictionary(dictionary, depth);
    if (auto* array = dynamic_cast<KTArray*>(object)) {
        cJSON* item = cJSON_CreateArray();
        if (!item) return nullptr;
        KTObject* element = nullptr;
        KT_ARRAY_FOREACH(array, element) {
            if (cJSON* value = itemFromObject(element, depth + 1)) cJSON_AddItemToArray(item, value);
        }
        return item;
    }
    if (auto* string = dynamic_cast<KTString*>(object)) return cJSON_CreateString(string->getCString());
    if (auto* number = dynamic_cast<KTNumber*>(object)) return numberItem(number->doubleValue());
    if (dynamic_cast<KTNull*>(object)) return cJSON_CreateNull();
    engineLog("%s", kUnrecognized);
    return nullptr;
}

}  // namespace

namespace {
// Built when the program starts and destroyed at exit; never retained or released.
KTJSONConverter g_converter;
}  // namespace

KTJSONConverter* KTJSONConverter::sharedConverter() { return &g_converter; }

std::shared_ptr<const cJSON> KTJSONConverter::parseObject(const char* text, size_t length) {
    if (!text) return nullptr;
    const char* end = nullptr;
    cJSON* root = nullptr;
    {
        // cJSON records where a parse failed in one global: parses on several workers take turns.
        static std::mutex parsing;
        std::lock_guard<std::mutex> lock(parsing);
        // cJSON reads a number with strtod after putting the locale's decimal point in place of
        // the '.', which fails where that point is more than one byte.
        KTCNumericScope numbers;
        root = cJSON_ParseWithLengthOpts(text, length, &end, false);
    }
    if (!root) return nullptr;
    std::shared_ptr<const cJSON> tree(root, [](const cJSON* item) { cJSON_Delete(const_cast<cJSON*>(item)); });
    // Only white space may follow the value.
    const char* limit = text + length;
    while (end && end < limit && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (!end || end != limit) return nullptr;
    // Only an object is a reply; an array, a string, a number, a boolean or null is not.
    if (!cJSON_IsObject(root)) return nullptr;
    if (!withinDepth(root, 1, kMaxDepth)) {
        engineLog("KTJSONConverter: JSON nested deeper than %d levels is refused", kMaxDepth);
        return nullptr;
    }
    return tree;
}

KTDictionary* KTJSONConverter::dictionaryFromParsed(const cJSON* root) {
    return cJSON_IsObject(root) ? static_cast<KTDictionary*>(objectFromItem(root)) : nullptr;
}

KTDictionary* KTJSONConverter::dictionaryFromJSON(const char* text, size_t length) {
    return dictionaryFromParsed(parseObject(text, length).get());
}

KTDictionary* KTJSONConverter::dictionaryFromJSON(const std::string& text) {
    return dictionaryFromJSON(text.data(), text.size());
}

std::string KTJSONConverter::jsonFromDictionary(KTDictionary* dictionary) {
    cJSON* root = objectItemFromDictionary(dictionary, 1);
    if (!root) return "{\n}";
    char* printed = cJSON_Print(root);
    cJSON_Delete(root);
    if (!printed) return "{\n}";
    std::string text(printed);
    cJSON_free(printed);
    return text;
}
