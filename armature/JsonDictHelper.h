#pragma once
// JsonDictHelper: typed reads of rapidjson values for the layout readers, the action editor, the
// scene components and the armature reader. Every getter takes a JSON object, a key and a
// default, and returns the default when the object is null (or not an object), the key is null,
// or the member is missing, null or of another type. A missing member and a JSON null are
// treated alike. Types and indexes are checked before any rapidjson access, so no input reaches
// RAPIDJSON_ASSERT.
//
// Values returned by reference belong to the document (or are the helper's shared null value);
// texts belong to the document.
//
// The helper has no state; there is one instance, created on first use and never destroyed.

#include <cstddef>

#include <rapidjson/document.h>

namespace kite::extension {

class JsonDictHelper {
public:
    static JsonDictHelper* getInstance();

    // Parses text[0, length) into the document, iteratively (deep nesting cannot exhaust the
    // stack). False, with the document null, for a null text or a text that does not parse.
    [[nodiscard]] static bool parse(rapidjson::Document& document, const char* text, size_t length);

    // The member itself, of any type; the shared null value when missing.
    const rapidjson::Value& getSubDictionary(const rapidjson::Value& root, const char* key) const;
    // A number within int's range, truncated toward zero.
    int getIntValue(const rapidjson::Value& root, const char* key, int defaultValue = 0) const;
    // Any number, integer or floating.
    float getFloatValue(const rapidjson::Value& root, const char* key, float defaultValue = 0.0f) const;
    // True for JSON true only; false for any other non-null member.
    bool getBoolValue(const rapidjson::Value& root, const char* key, bool defaultValue = false) const;
    // A string member's text.
    const char* getStringValue(const rapidjson::Value& root, const char* key,
                               const char* defaultValue = nullptr) const;
    // The element count of an array member.
    int getArrayCount(const rapidjson::Value& root, const char* key, int defaultValue = 0) const;
    // Element [index] of an array member: a number as float, a string as text.
    float getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                 float defaultValue = 0.0f) const;
    const char* getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                        const char* defaultValue = nullptr) const;
    // Element [index] of an array member, of any type; the shared null value when the member is
    // not an array or the index is outside it. The two names are one operation.
    const rapidjson::Value& getDictionaryFromArray(const rapidjson::Value& root, const char* key, int index) const;
    const rapidjson::Value& getSubDictionaryFromArray(const rapidjson::Value& root, const char* key,
                                                      int index) const;
    // Element [index] of an array; the shared null value for a non-array or a bad index.
    const rapidjson::Value& getArrayElement(const rapidjson::Value& array, int index) const;

    // Whether the value is not null.
    bool exists(const rapidjson::Value& value) const;
    // Whether the object has a member of that name (a member holding null counts as present).
    bool hasMember(const rapidjson::Value& root, const char* key) const;
    // Whether the value is an array and 0 <= index < its element count.
    bool isArrayIndexValid(const rapidjson::Value& value, int index) const;

    // The value that missing members and bad indexes give.
    static const rapidjson::Value& nullValue();

private:
    JsonDictHelper() = default;
    // The member's value, or null when root is not an object, the key is null or the member is
    // missing or JSON null.
    static const rapidjson::Value* member(const rapidjson::Value& root, const char* key);
    // Element [index] of the member array, or null (also for a JSON null element).
    static const rapidjson::Value* element(const rapidjson::Value& root, const char* key, int index);
};

}  // namespace kite::extension
