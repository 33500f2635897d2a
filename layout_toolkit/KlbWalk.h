#pragma once
// Small walks over binary layout nodes shared by the toolkit's readers.

#include <cstring>

#include "armature/KlbReader.h"

namespace kite::extension {

// Child `index` of a binary node, or null past its children (or for a null node).
inline const KlbNode* klbChildAt(const KlbNode* node, const KlbReader* reader, int index) {
    if (!node || index < 0 || index >= node->getChildCount()) return nullptr;
    const KlbNode* children = node->getChildren(reader);
    return children ? children + index : nullptr;
}

// Whether the node's key is `name`.
inline bool klbIsNamed(const KlbNode* node, const KlbReader* reader, const char* name) {
    const char* key = node->getName(reader);
    return key && std::strcmp(key, name) == 0;
}

}  // namespace kite::extension
