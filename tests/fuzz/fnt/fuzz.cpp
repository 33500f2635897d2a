// Bitmap-font files. What must hold for any input: the parser reads only the given bytes and
// either refuses the text or gives a configuration that names an atlas image inside the font's
// folder (never absolute, never climbing out with a ".." component; "..." or "a..png" are names
// like any other), and whose character set and glyph table agree.

#include <string>

#include "FuzzCheck.h"
#include "text/KTBMFontConfiguration.h"

using namespace kite;

static bool climbsOut(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* config = new KTBMFontConfiguration();
    if (config->initWithText(text, "fonts/fuzz.fnt")) {
        const std::string& atlas = config->getAtlasName();
        FUZZ_CHECK(!atlas.empty());
        FUZZ_CHECK(atlas[0] != '/');
        FUZZ_CHECK(!climbsOut(atlas));
        for (uint32_t code : config->getCharacterSet()) FUZZ_CHECK(config->glyphForCharacter(code) != nullptr);
        FUZZ_CHECK(config->getCharacterSet().size() == config->glyphCount());
    }
    config->release();
    return 0;
}
