// The player's song file, rewritten in place to save one song (KTPlist::setStringInDocument).
// The input is text, NUL, key, NUL, value (the value up to any further NUL); without two NULs
// the whole input is the text, under the key "song". What must hold for any input: the rewrite
// never crashes, and when it succeeds the text it gives reads as a property list whose top
// dictionary holds the key with the value as a string, and every other entry the text held,
// with the same value, and no other.

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PlistTree.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTPlist.h"

using namespace kite;

using fuzz::samePlistTree;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input;
    std::string key = "song";
    std::string value = "C4 E4 G4";
    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    if (second != std::string::npos) {
        text = input.substr(0, first);
        key = input.substr(first + 1, second - first - 1);
        value = input.substr(second + 1);
        value = value.substr(0, value.find('\0'));
    }

    std::string out;
    if (!KTPlist::setStringInDocument(text, key, value, &out)) {
        FUZZ_CHECK(out.empty());
        return 0;
    }
    KTDictionary* written = KTPlist::createDictionaryFromData(out.data(), out.size());
    FUZZ_CHECK(written != nullptr);
    auto* saved = dynamic_cast<KTString*>(written->objectForKey(key));
    FUZZ_CHECK(saved != nullptr && saved->getString() == value);
    if (KTDictionary* held = KTPlist::createDictionaryFromData(text.data(), text.size())) {
        FUZZ_CHECK(written->count() == held->count() + (held->objectForKey(key) ? 0 : 1));
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(held, element) {
            if (element->getStringKey() == key) continue;
            KTObject* now = written->objectForKey(element->getStringKey());
            FUZZ_CHECK(now != nullptr && samePlistTree(element->getObject(), now));
        }
        held->release();
    }
    written->release();
    return 0;
}
