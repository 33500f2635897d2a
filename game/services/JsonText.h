#pragma once
// Compact JSON text of the engine's containers and values, as the push glue hands received
// payloads to the bridge. Texts and keys are escaped as JSON requires (quotes, backslashes and
// every control character); a dictionary's members come in the dictionary's own order; a
// value without a JSON form is skipped with a log line. Each operation returns "" for a null
// or unwritable argument (no JSON text is empty).

#include <string>

namespace kite {
class KTArray;
class KTDictionary;
class KTObject;
}  // namespace kite

class JsonText {
public:
    // Containers nested deeper than this are left out (a container holding itself ends there).
    static constexpr int kMaxDepth = 64;

    static std::string jsonStringWithString(const std::string& text);
    static std::string jsonStringWithArray(kite::KTArray* array);
    static std::string jsonStringWithDictionary(kite::KTDictionary* dictionary);
    // A text, dictionary or array as above; a boxed number (KTNumber, KTInteger, KTDouble) as
    // a number, KTBool as true or false, KTNull as null; anything else "".
    static std::string jsonStringWithObject(kite::KTObject* object);
};
