#pragma once
// What the widget property readers' sources share (not part of the toolkit's interface).

#include <cstdint>
#include <cstring>

#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "armature/TextConversions.h"
#include "base/KTGeometry.h"

namespace kite::extension::readers {

inline JsonDictHelper* dict() { return JsonDictHelper::getInstance(); }
inline bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }
// The low 8 bits: colours and opacities are bytes.
inline uint8_t lowByte(int value) { return static_cast<uint8_t>(value); }
// The attribute count of an options node; 0 for a widget without options.
inline int attributeCount(const KlbNode* options) { return options ? options->getChildCount() : 0; }

// A binary cap-inset attribute ("capInsetsX", "Y", "Width", "Height") into the rectangle; false
// for any other key.
inline bool readCapInset(const char* key, const char* value, KTRect& capInsets) {
    if (is(key, "capInsetsX")) {
        capInsets.origin.x = textToFloat(value);
    } else if (is(key, "capInsetsY")) {
        capInsets.origin.y = textToFloat(value);
    } else if (is(key, "capInsetsWidth")) {
        capInsets.size.width = textToFloat(value);
    } else if (is(key, "capInsetsHeight")) {
        capInsets.size.height = textToFloat(value);
    } else {
        return false;
    }
    return true;
}

}  // namespace kite::extension::readers

// A reader's instance (created on first use, never freed) and its creator for the object
// factory.
#define KITE_READER_INSTANCE(Name)                \
    Name* Name::getInstance() {                  \
        static Name* instance = new Name();      \
        return instance;                         \
    }                                            \
    KTObject* Name::createInstance() { return getInstance(); }
