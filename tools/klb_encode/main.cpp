// klb_encode in.json out.klb [--zlib]: writes the binary twin of a JSON layout, animation or
// armature file (for test fixtures; see KlbEncoder.h for the layout written).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KlbEncoder.h"

// Returns 0 when the file is written, 1 when reading, encoding or writing fails, and 2 for wrong
// usage. The flag may stand anywhere among the arguments, as whatever is not --zlib counts as a
// path.
int main(int argc, char** argv) {
    kite::test::KlbEncodeOptions options;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--zlib") == 0) {
            options.zlib = true;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: %s in.json out.klb [--zlib]\n", argv[0]);
        return 2;
    }
    std::ifstream in(paths[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "klb_encode: cannot read \"%s\"\n", paths[0]);
        return 1;
    }
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> klb;
    std::string error;
    if (!kite::test::encodeKlb(json, options, klb, &error)) {
        std::fprintf(stderr, "klb_encode: \"%s\": %s\n", paths[0], error.c_str());
        return 1;
    }
    // Opened only after encoding has succeeded, because trunc empties an existing file; a bad
    // input leaves the old output in place.
    std::ofstream out(paths[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(klb.data()), static_cast<std::streamsize>(klb.size()));
    // Stream errors persist, so this one test also catches a failed open or write, and flushing
    // brings out errors in data still buffered.
    if (!out.flush()) {
        std::fprintf(stderr, "klb_encode: cannot write \"%s\"\n", paths[1]);
        return 1;
    }
    return 0;
}
