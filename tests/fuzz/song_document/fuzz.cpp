// The player's song file, rewritten in place to save one song (KTPlist::setStringInDocument).
// The input is text, NUL, key, NUL, value (the value up to any further NUL); without two NULs
// the whole input is the text, under the key "song". What must hold for any input: the rewrite
// never crashes, and when it succeeds the text it gives reads as a property list whose top
// dictionary holds the key with the value as a string, and every other entry the text held,
// with the same value, and no other.

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTPlist.h"

using namespace kite;

namespace {

bool sameTree(KTObject* a, KTObject* b) {
    if (auto* dictA = dynamic_cast<KTDictionary*>(a)) {
        auto* dictB = dynamic_cast<KTDictionary*>(b);
        if (!dictB || dictA->count() != dictB->count()) return false;
        std::vector<KTDictElement*> elementsB;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dictB, element) elementsB.push_back(element);
        size_t i = 0;
        KT_DICT_FOREACH(dictA, element) {
            if (element->getStringKey() != elementsB[i]->getStringKey()) return false;
            if (!sameTree(element->getObject(), elementsB[i]->getObject())) return false;
            ++i;
        }
        return true;
    }
    if (auto* arrayA = dynamic_cast<KTArray*>(a)) {
        auto* arrayB = dynamic_cast<KTArray*>(b);
        if (!arrayB || arrayA->count() != arrayB->count()) return false;
        for (unsigned i = 0; i < arrayA->count(); ++i) {
            if (!sameTree(arrayA->objectAtIndex(i), arrayB->objectAtIndex(i))) return false;
        }
        return true;
    }
    auto* stringA = dynamic_cast<KTString*>(a);
    auto* stringB = dynamic_cast<KTString*>(b);
    return stringA && stringB && stringA->getString() == stringB->getString();
}

}  // namespace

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
            FUZZ_CHECK(now != nullptr && sameTree(element->getObject(), now));
        }
        held->release();
    }
    written->release();
    return 0;
}
