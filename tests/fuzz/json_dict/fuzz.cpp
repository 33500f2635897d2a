// JSON read through the toolkit's typed getters. What must hold for any input: the parse reads
// only the given bytes, and every getter on every member and element of the document (and on
// keys and indexes that are not there) answers without reaching a rapidjson assertion, with
// answers that agree with the value's kind.

#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "armature/JsonDictHelper.h"

using kite::extension::JsonDictHelper;

namespace {

// Members past this many per object are walked but not read through every getter, so a long
// object of repeated keys stays quick (each lookup is a linear search).
constexpr rapidjson::SizeType kReadMembers = 256;

void readMember(const rapidjson::Value& object, const char* key) {
    JsonDictHelper* json = JsonDictHelper::getInstance();
    const rapidjson::Value& value = json->getSubDictionary(object, key);
    FUZZ_CHECK(json->hasMember(object, key));
    (void)json->getIntValue(object, key, 7);
    (void)json->getFloatValue(object, key, 7.0f);
    const bool flag = json->getBoolValue(object, key, true);
    FUZZ_CHECK(flag == (value.IsNull() || value.IsTrue()));
    const char* text = json->getStringValue(object, key, nullptr);
    FUZZ_CHECK((text != nullptr) == value.IsString());
    const int count = json->getArrayCount(object, key, -1);
    FUZZ_CHECK(value.IsArray() ? count >= 0 : count == -1);
    for (int index = -1; index <= (count < 0 ? 1 : (count < 4 ? count : 4)); ++index) {
        (void)json->getFloatValueFromArray(object, key, index, 0.0f);
        (void)json->getStringValueFromArray(object, key, index, nullptr);
        const rapidjson::Value& element = json->getDictionaryFromArray(object, key, index);
        FUZZ_CHECK(json->exists(element) == (json->isArrayIndexValid(value, index) && !value[static_cast<rapidjson::SizeType>(index)].IsNull()));
        FUZZ_CHECK(&json->getSubDictionaryFromArray(object, key, index) == &element);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so the sanitizers see any read past its end.
    std::vector<char> text(data, data + size);
    rapidjson::Document document;
    if (!JsonDictHelper::parse(document, text.data(), size)) {
        FUZZ_CHECK(document.IsNull());
        return 0;
    }
    JsonDictHelper* json = JsonDictHelper::getInstance();
    // Walked with an explicit stack: the document may nest as deep as its length allows.
    std::vector<const rapidjson::Value*> pending{&document};
    while (!pending.empty()) {
        const rapidjson::Value& value = *pending.back();
        pending.pop_back();
        (void)json->getIntValue(value, "missing", 1);
        FUZZ_CHECK(!json->hasMember(value, nullptr));
        FUZZ_CHECK(!json->exists(json->getArrayElement(value, -1)));
        if (value.IsObject()) {
            rapidjson::SizeType read = 0;
            for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
                // Keys are looked up as C texts: a name holding a NUL cannot be asked for.
                const bool addressable = std::strlen(member->name.GetString()) == member->name.GetStringLength();
                if (addressable && read++ < kReadMembers) readMember(value, member->name.GetString());
                pending.push_back(&member->value);
            }
        } else if (value.IsArray()) {
            const int count = static_cast<int>(value.Size());
            FUZZ_CHECK(!json->isArrayIndexValid(value, count));
            for (int index = 0; index < count; ++index) {
                FUZZ_CHECK(&json->getArrayElement(value, index) == &value[static_cast<rapidjson::SizeType>(index)]);
                pending.push_back(&value[static_cast<rapidjson::SizeType>(index)]);
            }
        } else {
            FUZZ_CHECK(!json->exists(json->getSubDictionary(value, "")));
        }
    }
    return 0;
}
