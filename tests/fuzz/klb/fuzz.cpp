// Binary layout containers (.klb). What must hold for any input: load() reads only the given
// bytes and either refuses the file or gives a root from which a walk through every accessor
// of every node stays inside the reader's body (every node, child block and text) and ends,
// never deeper than the reader's limit and never meeting more nodes than the body could hold.
// Read in place, the same input gives the same answer. The seeds are klb_encode's output,
// plain and --zlib, for the JSON texts in seeds/:
//   build/tools/klb_encode/klb_encode seeds/NAME.json corpus/NAME.klb [--zlib]

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "armature/KlbReader.h"

using namespace kite::extension;

namespace {

bool inBody(const KlbReader& reader, const void* begin, size_t size) {
    const auto* p = static_cast<const unsigned char*>(begin);
    return p >= reader.getBody() && size <= reader.getBodySize() &&
           p <= reader.getBody() + (reader.getBodySize() - size);
}

void checkText(const KlbReader& reader, const char* text) {
    FUZZ_CHECK(text != nullptr);
    if (text[0] == '\0' && !inBody(reader, text, 1)) return;  // a constant empty text
    FUZZ_CHECK(inBody(reader, text, 1));
    const size_t room = reader.getBodySize() - static_cast<size_t>(reinterpret_cast<const unsigned char*>(text) - reader.getBody());
    FUZZ_CHECK(std::memchr(text, 0, room) != nullptr);
}

// Walks every node from the root through every accessor.
void walk(const KlbReader& reader) {
    FUZZ_CHECK(inBody(reader, reader.getRoot(), KlbNode::kSize));
    size_t visited = 0;
    std::vector<std::pair<const KlbNode*, int>> pending{{reader.getRoot(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        FUZZ_CHECK(++visited <= reader.getBodySize() / KlbNode::kSize);
        FUZZ_CHECK(depth <= KlbReader::kMaxDepth);
        const int type = node->getType(&reader);
        (void)type;
        checkText(reader, node->getValue(&reader));
        checkText(reader, node->getValue(&reader));
        checkText(reader, node->getName(&reader));
        const int count = node->getChildCount();
        FUZZ_CHECK(count >= 0 && count <= 255);
        const KlbNode* children = node->getChildren(&reader);
        FUZZ_CHECK((children == nullptr) == (count == 0));
        if (count == 0) continue;
        FUZZ_CHECK(inBody(reader, children, KlbNode::kSize * static_cast<size_t>(count)));
        for (int i = 0; i < count; ++i) pending.emplace_back(children + i, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read in place from the input itself, which outlives the walk: the same answer as a copy.
    KlbReader inPlace;
    const bool loadedInPlace = inPlace.loadInPlace(data, size);
    if (loadedInPlace) {
        walk(inPlace);
    } else {
        FUZZ_CHECK(inPlace.getRoot() == nullptr);
    }

    // A copy of exactly the input, freed before the walk: the reader keeps its own body.
    std::unique_ptr<unsigned char[]> file(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(file.get(), data, size);
    KlbReader reader;
    const bool loaded = reader.load(file.get(), size);
    file.reset();
    FUZZ_CHECK(loaded == loadedInPlace);
    if (!loaded) {
        FUZZ_CHECK(reader.getRoot() == nullptr);
        return 0;
    }
    walk(reader);
    return 0;
}
