#pragma once
// Property-list trees compared for the fuzz targets: dictionaries with the same keys in the same
// order, arrays of the same length, the same texts, the same nesting.

#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"

namespace kite::fuzz {

inline bool samePlistTree(KTObject* a, KTObject* b) {
    if (auto* dictA = dynamic_cast<KTDictionary*>(a)) {
        auto* dictB = dynamic_cast<KTDictionary*>(b);
        if (!dictB || dictA->count() != dictB->count()) return false;
        std::vector<KTDictElement*> elementsB;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dictB, element) elementsB.push_back(element);
        size_t i = 0;
        KT_DICT_FOREACH(dictA, element) {
            if (element->getStringKey() != elementsB[i]->getStringKey()) return false;
            if (!samePlistTree(element->getObject(), elementsB[i]->getObject())) return false;
            ++i;
        }
        return true;
    }
    if (auto* arrayA = dynamic_cast<KTArray*>(a)) {
        auto* arrayB = dynamic_cast<KTArray*>(b);
        if (!arrayB || arrayA->count() != arrayB->count()) return false;
        for (unsigned i = 0; i < arrayA->count(); ++i) {
            if (!samePlistTree(arrayA->objectAtIndex(i), arrayB->objectAtIndex(i))) return false;
        }
        return true;
    }
    auto* stringA = dynamic_cast<KTString*>(a);
    auto* stringB = dynamic_cast<KTString*>(b);
    return stringA && stringB && stringA->getString() == stringB->getString();
}

}  // namespace kite::fuzz
