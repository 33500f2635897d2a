/*
 * Pins down what the JSON helper returns for present, missing, null and wrongly typed members, and
 * that a byte buffer owns a copy of its input. The JSON tests parse a short text into a local
 * document and query it through the shared helper instance. Lookups that fail yield the caller's
 * default or a null value, so callers can chain them without checking each step. The references
 * handed back point into the document, which therefore has to outlive them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "armature/JsonDictHelper.h"
#include "armature/KTData.h"
#include "support/KiteTestEnv.h"

using namespace kite;
using namespace kite::extension;

namespace {

// One member per JSON kind, plus edge cases: 1e20 is too large for an int but fits a float, and
// "text" and "digits" look convertible but are strings.
const char* kMembers = R"({
  "null": null, "false": false, "true": true, "int": 3, "negative": -7.9, "double": 2.5,
  "huge": 1e20, "text": "true", "digits": "5", "array": [1.5, null, "a", {"x": 1}], "object": {"k": 1}
})";

rapidjson::Document parsed(const char* text) {
    // Handed back by move, since a rapidjson document cannot be copied. The check inside is an
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    rapidjson::Document document;
    EXPECT_TRUE(JsonDictHelper::parse(document, text, std::strlen(text)));
    return document;
}

}  // namespace

// Every member kind read by every getter; -1, -1.0, "default" and true are the defaults passed.
TEST(JsonDictHelperTest, GettersByMemberKind) {
    rapidjson::Document document = parsed(kMembers);
    JsonDictHelper* json = JsonDictHelper::getInstance();
    const struct {
        const char* key;
        int asInt;
        float asFloat;
        bool asBool;
        const char* asText;
        int asCount;
        bool present;
    } cases[] = {
        {"missing", -1, -1.0f, true, "default", -1, false},
        {"null", -1, -1.0f, true, "default", -1, true},
        {"false", -1, -1.0f, false, "default", -1, true},
        {"true", -1, -1.0f, true, "default", -1, true},
        {"int", 3, 3.0f, false, "default", -1, true},
        {"negative", -7, -7.9f, false, "default", -1, true},
        {"double", 2, 2.5f, false, "default", -1, true},
        {"huge", -1, 1e20f, false, "default", -1, true},
        {"text", -1, -1.0f, false, "true", -1, true},
        {"digits", -1, -1.0f, false, "5", -1, true},
        {"array", -1, -1.0f, false, "default", 4, true},
        {"object", -1, -1.0f, false, "default", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Fractions are cut towards zero, so -7.9 gives -7 and not -8. For 1e20 the default -1
        // comes back instead of an overflowed number.
        EXPECT_EQ(json->getIntValue(document, c.key, -1), c.asInt);
        EXPECT_FLOAT_EQ(json->getFloatValue(document, c.key, -1.0f), c.asFloat);
        // Passing true separates the two fallbacks: a missing or null member keeps the default,
        // while a present value of another kind, even 3 or the text "true", reads as false.
        EXPECT_EQ(json->getBoolValue(document, c.key, true), c.asBool);
        EXPECT_STREQ(json->getStringValue(document, c.key, "default"), c.asText);
        EXPECT_EQ(json->getArrayCount(document, c.key, -1), c.asCount);
        EXPECT_EQ(json->hasMember(document, c.key), c.present);
        // A sub-dictionary lookup accepts any non-null member, so even a number or a string counts
        // as existing. A null member is present for hasMember but does not exist here.
        const bool holdsValue = c.present && std::strcmp(c.key, "null") != 0;
        EXPECT_EQ(json->exists(json->getSubDictionary(document, c.key)), holdsValue);
    }
}

TEST(JsonDictHelperTest, NullAndNonObjectRootsGiveDefaults) {
    JsonDictHelper* json = JsonDictHelper::getInstance();
    rapidjson::Document array = parsed("[1, 2]");
    const rapidjson::Value& null = JsonDictHelper::nullValue();
    // The cast gives both list entries the same pointer type, without which the loop's list type
    // could not be deduced.
    for (const rapidjson::Value* root : {&null, static_cast<const rapidjson::Value*>(&array)}) {
        EXPECT_EQ(json->getIntValue(*root, "tag", 9), 9);
        EXPECT_FALSE(json->hasMember(*root, "tag"));
        EXPECT_EQ(json->getArrayCount(*root, "tag", 0), 0);
        EXPECT_FALSE(json->exists(json->getDictionaryFromArray(*root, "tag", 0)));
    }
    rapidjson::Document document = parsed(kMembers);
    EXPECT_EQ(json->getIntValue(document, nullptr, 4), 4);
    EXPECT_FALSE(json->hasMember(document, nullptr));
    EXPECT_EQ(json->getStringValue(document, "missing"), nullptr);
}

TEST(JsonDictHelperTest, ArrayElementsAreCheckedByTypeAndIndex) {
    rapidjson::Document document = parsed(kMembers);
    JsonDictHelper* json = JsonDictHelper::getInstance();
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "array", 0, -1.0f), 1.5f);
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "array", 1, -1.0f), -1.0f);  // null element
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "array", 2, -1.0f), -1.0f);  // a string
    // The array has four elements, so index 4 is the first one past the end.
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "array", 4, -1.0f), -1.0f);
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "array", -1, -1.0f), -1.0f);
    EXPECT_STREQ(json->getStringValueFromArray(document, "array", 2, "d"), "a");
    EXPECT_STREQ(json->getStringValueFromArray(document, "array", 0, "d"), "d");
    EXPECT_STREQ(json->getStringValueFromArray(document, "object", 0, "d"), "d");

    const rapidjson::Value& element = json->getDictionaryFromArray(document, "array", 3);
    EXPECT_EQ(json->getIntValue(element, "x"), 1);
    // Comparing addresses shows that both calls return the element inside the document, not a
    // copy.
    EXPECT_EQ(&json->getSubDictionaryFromArray(document, "array", 3), &element);
    EXPECT_FALSE(json->exists(json->getDictionaryFromArray(document, "array", 99)));
    EXPECT_FALSE(json->exists(json->getDictionaryFromArray(document, "object", 0)));

    // The index checks take the array value itself, where the calls above take its parent and a
    // key.
    const rapidjson::Value& array = json->getSubDictionary(document, "array");
    EXPECT_TRUE(json->isArrayIndexValid(array, 3));
    EXPECT_FALSE(json->isArrayIndexValid(array, 4));
    EXPECT_FALSE(json->isArrayIndexValid(array, -1));
    EXPECT_FALSE(json->isArrayIndexValid(json->getSubDictionary(document, "object"), 0));
    EXPECT_EQ(&json->getArrayElement(array, 3), &element);
    EXPECT_FALSE(json->exists(json->getArrayElement(json->getSubDictionary(document, "int"), 0)));
}

TEST(JsonDictHelperTest, ParseIsBoundedByLengthAndSurvivesDeepNesting) {
    rapidjson::Document document;
    // The length ends the text before the damaged tail.
    const char text[] = "{\"a\": 1}garbage";
    ASSERT_TRUE(JsonDictHelper::parse(document, text, 8));
    EXPECT_EQ(JsonDictHelper::getInstance()->getIntValue(document, "a"), 1);
    // The full 15 characters include the tail, so parsing fails and also clears the value left by
    // the successful parse before it.
    EXPECT_FALSE(JsonDictHelper::parse(document, text, sizeof(text) - 1));
    EXPECT_TRUE(document.IsNull());
    EXPECT_FALSE(JsonDictHelper::parse(document, nullptr, 4));

    // Far deeper than any call stack would hold if parsing recursed.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(JsonDictHelper::parse(document, deep.data(), deep.size()));
    const std::string unclosed(200000, '[');
    EXPECT_FALSE(JsonDictHelper::parse(document, unclosed.data(), unclosed.size()));
}

class KTDataTest : public test::ObjectTest {};

TEST_F(KTDataTest, CopiesTheBytes) {
    unsigned char bytes[] = {1, 2, 0, 4};
    auto* data = new KTData(bytes, sizeof(bytes));
    // Changing the source after construction would show through if the buffer only kept the
    // pointer. The zero among the bytes checks that the given size, not a terminator, sets the
    // length.
    bytes[0] = 9;
    ASSERT_EQ(data->getSize(), 4u);
    EXPECT_EQ(data->getBytes()[0], 1);
    EXPECT_EQ(data->getBytes()[3], 4);
    data->release();

    auto* empty = new KTData(bytes, 0);
    EXPECT_EQ(empty->getSize(), 0u);
    empty->release();
}
