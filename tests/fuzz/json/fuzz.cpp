// JSON replies and saved JSON texts. What must hold for any input: the conversion reads only
// the given bytes and either refuses the text or gives a dictionary; a dictionary is written
// without complaint, and the text written reads back as the same tree (same keys in the same
// order, same texts, same numbers; a number too large for JSON text comes back as null).
// Under locales that write "0,5" or a point of two bytes (when the build made them, see
// support/NumericLocale.h) the conversion gives the same verdict, tree and text as under C.

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "game/core/KTJSONConverter.h"
#include "game/core/KTNull.h"
#include "game/core/KTNumber.h"
#include "support/NumericLocale.h"

using namespace kite;

namespace {

bool sameTree(KTObject* a, KTObject* b) {
    if (auto* dictA = dynamic_cast<KTDictionary*>(a)) {
        auto* dictB = dynamic_cast<KTDictionary*>(b);
        if (!dictB || dictA->count() != dictB->count()) return false;
        KTDictElement* x = dictA->firstElement();
        KTDictElement* y = dictB->firstElement();
        for (; x && y; x = x->nextElement(), y = y->nextElement()) {
            if (x->getStringKey() != y->getStringKey() || !sameTree(x->getObject(), y->getObject())) return false;
        }
        return !x && !y;
    }
    if (auto* arrayA = dynamic_cast<KTArray*>(a)) {
        auto* arrayB = dynamic_cast<KTArray*>(b);
        if (!arrayB || arrayA->count() != arrayB->count()) return false;
        for (uint32_t i = 0; i < arrayA->count(); ++i) {
            if (!sameTree(arrayA->objectAtIndex(i), arrayB->objectAtIndex(i))) return false;
        }
        return true;
    }
    if (auto* stringA = dynamic_cast<KTString*>(a)) {
        auto* stringB = dynamic_cast<KTString*>(b);
        return stringB && stringA->getString() == stringB->getString();
    }
    if (auto* numberA = dynamic_cast<KTNumber*>(a)) {
        if (!std::isfinite(numberA->doubleValue())) return dynamic_cast<KTNull*>(b) != nullptr;
        auto* numberB = dynamic_cast<KTNumber*>(b);
        return numberB && numberA->doubleValue() == numberB->doubleValue() && numberA->intValue() == numberB->intValue();
    }
    return dynamic_cast<KTNull*>(a) && dynamic_cast<KTNull*>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KTAutoreleasePool* pool = [] {
        KTAutoreleasePoolManager::sharedManager()->push();
        return KTAutoreleasePoolManager::sharedManager()->getCurrentPool();
    }();
    // A copy of exactly the input, so the sanitizers see any read past its end.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);

    static const std::vector<const char*> otherLocales = [] {
        std::vector<const char*> found;
        for (const char* name : test::kNumericLocales) {
            if (test::ProcessNumericLocale(name).active()) found.push_back(name);
        }
        return found;
    }();

    KTJSONConverter* json = KTJSONConverter::sharedConverter();
    KTDictionary* tree = json->dictionaryFromJSON(text.get(), size);
    const std::string written = tree ? json->jsonFromDictionary(tree) : "";
    if (tree) {
        KTDictionary* back = json->dictionaryFromJSON(written);
        FUZZ_CHECK(back != nullptr);
        FUZZ_CHECK(sameTree(tree, back));
    }
    for (const char* name : otherLocales) {
        std::string writtenThere;
        bool read = false;
        {
            test::ProcessNumericLocale locale(name);
            KTDictionary* there = json->dictionaryFromJSON(text.get(), size);
            read = there != nullptr;
            if (there) writtenThere = json->jsonFromDictionary(there);
        }
        // The text holds every key, text and number (to the last bit) of the tree.
        FUZZ_CHECK(read == (tree != nullptr));
        FUZZ_CHECK(writtenThere == written);
    }
    pool->clear();
    return 0;
}
