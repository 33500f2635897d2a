// Property lists. What must hold for any input: whatever reads as a dictionary (or an array,
// put into a dictionary) is written without complaint, and the text written reads back as
// the same tree: the same keys in the same order, the same texts, the same nesting.

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "PlistTree.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTPlist.h"

using namespace kite;

namespace {

using fuzz::samePlistTree;

// Writes the tree and reads the text back. With `mayBeTooDeep` the write may refuse.
void checkRoundTrip(KTDictionary* tree, bool mayBeTooDeep) {
    std::string text;
    if (!KTPlist::serializeDictionary(tree, &text)) {
        FUZZ_CHECK(mayBeTooDeep);
        return;
    }
    KTDictionary* back = KTPlist::createDictionaryFromData(text.data(), text.size());
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(samePlistTree(tree, back));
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
