/*
 * Converts engine objects into a cJSON tree, then prints and frees it. itemOf picks the JSON form
 * by dynamic type; for containers it calls dictionaryItem or arrayItem, which call it back for
 * their children one level deeper. The public functions start at depth 1 and leave the finished
 * tree to printed.
 */
#include "game/services/JsonText.h"

#include <cjson/cJSON.h>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTLog.h"
#include "base/KTString.h"
#include "game/core/KTNull.h"
#include "game/core/KTNumber.h"

using namespace kite;

namespace {
cJSON* itemOf(KTObject* object, int depth);

cJSON* dictionaryItem(KTDictionary* dictionary, int depth) {
    cJSON* item = cJSON_CreateObject();
    if (!item) return nullptr;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(dictionary, element) {
        cJSON* value = itemOf(element->getObject(), depth + 1);
        // Null means no JSON form, or a container nested too deep; that member is dropped and the
        // rest are kept.
        if (!value) {
            engineLog("jsonStringWithDictionary error");
            continue;
        }
        // JSON member names are texts, so an integer key is written in decimal: 7 becomes "7".
        const std::string key = dictionary->keyType() == KTDictionary::KeyType::Int
                                    ? std::to_string(static_cast<long long>(element->getIntKey()))
                                    : element->getStringKey();
        cJSON_AddItemToObject(item, key.c_str(), value);
    }
    return item;
}

cJSON* arrayItem(KTArray* array, int depth) {
    cJSON* item = cJSON_CreateArray();
    if (!item) return nullptr;
    KTObject* element = nullptr;
    KT_ARRAY_FOREACH(array, element) {
        // A skipped element leaves no gap: if the second of three has no JSON form, the third
        // moves to index 1.
        if (cJSON* value = itemOf(element, depth + 1)) cJSON_AddItemToArray(item, value);
    }
    return item;
}

cJSON* itemOf(KTObject* object, int depth) {
    if (!object) return nullptr;
    auto* dictionary = dynamic_cast<KTDictionary*>(object);
    auto* array = dynamic_cast<KTArray*>(object);
    // Only containers are limited: one at depth 64 is written and one at 65 is not, while a number
    // inside the former still is. Without this a container holding itself would recurse without
    // end.
    if ((dictionary || array) && depth > JsonText::kMaxDepth) {
        engineLog("JsonText: a container nested deeper than %d levels is left out", JsonText::kMaxDepth);
        return nullptr;
    }
    if (dictionary) return dictionaryItem(dictionary, depth);
    if (array) return arrayItem(array, depth);
    if (auto* string = dynamic_cast<KTString*>(object)) return cJSON_CreateString(string->getCString());
    if (auto* number = dynamic_cast<KTNumber*>(object)) return cJSON_CreateNumber(number->doubleValue());
    if (auto* integer = dynamic_cast<KTInteger*>(object)) return cJSON_CreateNumber(integer->getValue());
    if (auto* real = dynamic_cast<KTDouble*>(object)) return cJSON_CreateNumber(real->getValue());
    if (auto* truth = dynamic_cast<KTBool*>(object)) return cJSON_CreateBool(truth->getValue());
    // KTNull yields a real JSON null, unlike a null pointer, which means there is nothing to
    // write.
    if (dynamic_cast<KTNull*>(object)) return cJSON_CreateNull();
    return nullptr;
}

// Takes over the item and deletes it whether or not printing succeeds, so callers must not use it
// afterwards.
std::string printed(cJSON* item) {
    if (!item) return "";
    char* text = cJSON_PrintUnformatted(item);
    cJSON_Delete(item);
    if (!text) return "";
    std::string result(text);
    cJSON_free(text);
    return result;
}
}  // namespace

std::string JsonText::jsonStringWithString(const std::string& text) { return printed(cJSON_CreateString(text.c_str())); }

std::string JsonText::jsonStringWithArray(KTArray* array) { return array ? printed(arrayItem(array, 1)) : ""; }

std::string JsonText::jsonStringWithDictionary(KTDictionary* dictionary) {
    return dictionary ? printed(dictionaryItem(dictionary, 1)) : "";
}

std::string JsonText::jsonStringWithObject(KTObject* object) { return printed(itemOf(object, 1)); }
