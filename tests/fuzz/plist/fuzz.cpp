// Property lists. What must hold for any input: whatever reads as a dictionary (or an array,
// put into a dictionary) is written without complaint, and the text written reads back as
// the same tree: the same keys in the same order, the same texts, the same nesting.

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

// Writes the tree and reads the text back. With `mayBeTooDeep` the write may refuse.
void checkRoundTrip(KTDictionary* tree, bool mayBeTooDeep) {
    std::string text;
    if (!KTPlist::serializeDictionary(tree, &text)) {
        FUZZ_CHECK(mayBeTooDeep);
        return;
    }
    KTDictionary* back = KTPlist::createDictionaryFromData(text.data(), text.size());
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(sameTree(tree, back));
    back->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    if (KTDictionary* dict = KTPlist::createDictionaryFromData(text, size)) {
        checkRoundTrip(dict, false);
        dict->release();
    }
    if (KTArray* array = KTPlist::createArrayFromData(text, size)) {
        // The dictionary around it adds a level, which the deepest arrays do not have left.
        auto* wrapper = new KTDictionary();
        wrapper->setObject(array, "array");
        checkRoundTrip(wrapper, true);
        wrapper->release();
        array->release();
    }
    return 0;
}
