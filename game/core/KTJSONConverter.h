#pragma once
// KTJSONConverter: JSON text to the engine's containers and back. An object becomes a
// KTDictionary with text keys, an array a KTArray, a string a KTString, a number or a
// boolean a KTNumber and null a KTNull. Server replies, the cached ad settings and the saved
// notices go through it.
//
// Outside text is parsed with its length (reply bodies are not NUL-terminated) and nesting
// is bounded: a document nested deeper than kMaxDepth is refused as a whole.

#include <cstddef>
#include <memory>
#include <string>

#include "base/KTObject.h"

struct cJSON;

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
    // The same in two steps, so that the parse can run on a worker: parseObject touches no
    // engine object (any thread) and gives the parsed object, or null where dictionaryFromJSON
    // gives null; dictionaryFromParsed wraps it into a new autoreleased dictionary (main
    // thread; null for null).
    static std::shared_ptr<const cJSON> parseObject(const char* text, size_t length);
    kite::KTDictionary* dictionaryFromParsed(const cJSON* root);
    kite::KTDictionary* dictionaryFromJSON(const std::string& text);

    // Indented JSON text of the dictionary ("{\n}" for null). Values other than dictionaries,
    // arrays, strings, KTNumber and KTNull are left out with a log line, and so is anything
    // nested deeper than kMaxDepth (a container that holds itself ends there).
    std::string jsonFromDictionary(kite::KTDictionary* dictionary);
};
