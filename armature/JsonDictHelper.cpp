/*
 * Reads typed values out of rapidjson trees so that a wrong shape costs the caller a default, not
 * an error path. parse fills the document; the scalar getters then look values up through member
 * or element, which fold a missing value and a JSON null into one null pointer and leave only the
 * type check to the getter. Getters that return a reference fall back to nullValue, so their
 * result can serve as the next call's root without a test.
 */
#include "armature/JsonDictHelper.h"

#include <climits>

#include "armature/TextConversions.h"

namespace kite::extension {

JsonDictHelper* JsonDictHelper::getInstance() {
    static JsonDictHelper* instance = new JsonDictHelper();
    return instance;
}

bool JsonDictHelper::parse(rapidjson::Document& document, const char* text, size_t length) {
    if (!text) {
        document.SetNull();
        return false;
    }
    // The length bounds the read, so the text needs no terminator. An empty text, or anything but
    // whitespace after the root value, is a parse error.
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    if (document.HasParseError()) {
        // Reset so that a reused document cannot go on serving values from an earlier parse.
        document.SetNull();
        return false;
    }
    return true;
}

const rapidjson::Value& JsonDictHelper::nullValue() {
    static const rapidjson::Value null;
    return null;
}

const rapidjson::Value* JsonDictHelper::member(const rapidjson::Value& root, const char* key) {
    if (!key || !root.IsObject()) return nullptr;
    const auto found = root.FindMember(key);
    // FindMember returns the first match, so among duplicate keys the first decides, even when it
    // is null and a later one is not.
    if (found == root.MemberEnd() || found->value.IsNull()) return nullptr;
    return &found->value;
}

const rapidjson::Value* JsonDictHelper::element(const rapidjson::Value& root, const char* key, int index) {
    const rapidjson::Value* array = member(root, key);
    if (!array || !getInstance()->isArrayIndexValid(*array, index)) return nullptr;
    const rapidjson::Value& value = (*array)[static_cast<rapidjson::SizeType>(index)];
    return value.IsNull() ? nullptr : &value;
}

const rapidjson::Value& JsonDictHelper::getSubDictionary(const rapidjson::Value& root, const char* key) const {
    const rapidjson::Value* value = member(root, key);
    return value ? *value : nullValue();
}

int JsonDictHelper::getIntValue(const rapidjson::Value& root, const char* key, int defaultValue) const {
    const rapidjson::Value* value = member(root, key);
    if (!value || !value->IsNumber()) return defaultValue;
    if (value->IsInt()) return value->GetInt();
    // Other numbers count when they truncate into int's range.
    const double number = value->GetDouble();
    // The bounds are one beyond int's range and exclusive because the fraction is dropped later:
    // 2147483647.5 passes, 2147483648 gives the default. The test is negated so that NaN, which
    // fails both comparisons, also gives the default.
    if (!(number > static_cast<double>(INT_MIN) - 1.0 && number < static_cast<double>(INT_MAX) + 1.0)) {
        return defaultValue;
    }
    return floatToInt(number);
}

float JsonDictHelper::getFloatValue(const rapidjson::Value& root, const char* key, float defaultValue) const {
    const rapidjson::Value* value = member(root, key);
    if (!value || !value->IsNumber()) return defaultValue;
    return static_cast<float>(value->GetDouble());
}

bool JsonDictHelper::getBoolValue(const rapidjson::Value& root, const char* key, bool defaultValue) const {
    const rapidjson::Value* value = member(root, key);
    if (!value) return defaultValue;
    // The type is not checked against the default: a member holding the number 1 gives false even
    // when defaultValue is true.
    return value->IsTrue();
}

const char* JsonDictHelper::getStringValue(const rapidjson::Value& root, const char* key,
                                           const char* defaultValue) const {
    const rapidjson::Value* value = member(root, key);
    if (!value || !value->IsString()) return defaultValue;
    return value->GetString();
}

int JsonDictHelper::getArrayCount(const rapidjson::Value& root, const char* key, int defaultValue) const {
    const rapidjson::Value* value = member(root, key);
    if (!value || !value->IsArray()) return defaultValue;
    const rapidjson::SizeType size = value->Size();
    return size > static_cast<rapidjson::SizeType>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

float JsonDictHelper::getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                             float defaultValue) const {
    const rapidjson::Value* value = element(root, key, index);
    if (!value || !value->IsNumber()) return defaultValue;
    return static_cast<float>(value->GetDouble());
}

const char* JsonDictHelper::getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                                    const char* defaultValue) const {
    const rapidjson::Value* value = element(root, key, index);
    if (!value || !value->IsString()) return defaultValue;
    return value->GetString();
}

const rapidjson::Value& JsonDictHelper::getDictionaryFromArray(const rapidjson::Value& root, const char* key,
                                                               int index) const {
    // No check is needed in between: a missing member comes back as the null value, which
    // getArrayElement rejects as a non-array.
    return getArrayElement(getSubDictionary(root, key), index);
}

const rapidjson::Value& JsonDictHelper::getSubDictionaryFromArray(const rapidjson::Value& root, const char* key,
                                                                  int index) const {
    return getDictionaryFromArray(root, key, index);
}

const rapidjson::Value& JsonDictHelper::getArrayElement(const rapidjson::Value& array, int index) const {
    if (!isArrayIndexValid(array, index)) return nullValue();
    return array[static_cast<rapidjson::SizeType>(index)];
}

bool JsonDictHelper::exists(const rapidjson::Value& value) const { return !value.IsNull(); }

bool JsonDictHelper::hasMember(const rapidjson::Value& root, const char* key) const {
    if (!key || !root.IsObject()) return false;
    // Does not use member, which would report a member holding null as missing.
    return root.FindMember(key) != root.MemberEnd();
}

bool JsonDictHelper::isArrayIndexValid(const rapidjson::Value& value, int index) const {
    // IsArray has to come first because Size asserts on other types, and the sign test comes
    // before the cast that would turn -1 into a huge index.
    return value.IsArray() && index >= 0 && static_cast<rapidjson::SizeType>(index) < value.Size();
}

}  // namespace kite::extension
