#pragma once
// KTJSONConverter: JSON text to the engine's containers and back. An object becomes a
// KTDictionary with text keys, an array a KTArray, a string a KTString, a number or a
// boolean a KTNumber and null a KTNull. Server replies, the cached ad settings and the saved
// notices go through it.
//
// Outside text is parsed with its length (reply bodies are not NUL-terminated) and nesting
// is bounded: a document nested deeper than kMaxDepth is refused as a whole.

#include <cstddef>
#include <string>

#include "base/KTObject.h"

namespace kite {
class KTDictionary;
}

class KTJSONConverter : public kite::KTObject {
public:
    // Arrays and objects nested deeper than this are not converted.
    static constexpr int kMaxDepth = 64;

    // The one converter of the process.
    static KTJSONConverter* sharedConverter();

    // A new autoreleased dictionary for JSON text whose top-level value is an object; null
    // for invalid text, for any other top-level value and for nesting deeper than kMaxDepth.
    // Reads exactly length bytes; text may hold no terminating zero.
    kite::KTDictionary* dictionaryFromJSON(const char* text, size_t length);
    kite::KTDictionary* dictionaryFromJSON(const std::string& text);

    // Indented JSON text of the dictionary ("{\n}" for null). Values other than dictionaries,
    // arrays, strings, KTNumber and KTNull are left out with a log line, and so is anything
    // nested deeper than kMaxDepth (a container that holds itself ends there).
    std::string jsonFromDictionary(kite::KTDictionary* dictionary);
};
