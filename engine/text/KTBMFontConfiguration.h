#pragma once
// KTBMFontConfiguration: one bitmap-font description (".fnt" text file) read into lookup
// tables: the glyph rectangles in the atlas image, their offsets and advances, the line
// height and the kerning between character pairs. A process-wide cache keyed by the file
// name as passed shares one configuration among every label that uses the font.
//
// Ownership: the cache retains its configurations; each label retains the one it uses, so
// purging the cache does not disturb labels on screen.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "base/KTObject.h"

namespace kite {

struct BMFontGlyph {
    uint32_t id = 0;
    float x = 0.f;  // rectangle in the atlas image, pixels
    float y = 0.f;
    float width = 0.f;
    float height = 0.f;
    int16_t xoffset = 0;
    int16_t yoffset = 0;
    int16_t xadvance = 0;
};

struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Kerning key of a pair: the low 16 bits of each code, first one in the high half.
inline uint32_t bmfontKerningKey(uint32_t first, uint32_t second) {
    return ((first & 0xFFFFu) << 16) | (second & 0xFFFFu);
}

class KTBMFontConfiguration : public KTObject {
public:
    // Autoreleased configuration of the file, or null (logged) when the file cannot be read,
    // names no atlas image ("page" line with a quoted file name) or has no "common" line.
    static KTBMFontConfiguration* create(const char* fntFile);

    // Parses `text` as the contents of a file called `fntFile` (the atlas image is resolved
    // relative to it). False (logged) under the same rules as create.
    [[nodiscard]] bool initWithText(const std::string& text, const char* fntFile);

    const std::set<uint32_t>& getCharacterSet() const { return m_characterSet; }
    // The glyph of a character code, or null.
    const BMFontGlyph* glyphForCharacter(uint32_t code) const;
    // The kerning amount under `key` (bmfontKerningKey), 0 when there is none.
    int kerningAmountForKey(uint32_t key) const;
    bool hasKerning() const { return !m_kerning.empty(); }
    int getLineHeight() const { return m_lineHeight; }
    const BMFontPadding& getPadding() const { return m_padding; }
    const std::string& getAtlasName() const { return m_atlasName; }
    size_t glyphCount() const { return m_glyphs.size(); }

private:
    void parseInfoLine(const std::string& line);
    void parseCommonLine(const std::string& line);
    bool parsePageLine(const std::string& line, const char* fntFile);
    void parseCharLine(const std::string& line);
    void parseKerningLine(const std::string& line);

    std::unordered_map<uint32_t, BMFontGlyph> m_glyphs;
    int m_lineHeight = 0;
    BMFontPadding m_padding;
    std::string m_atlasName;
    std::unordered_map<uint32_t, int> m_kerning;
    std::set<uint32_t> m_characterSet;
};

// The cached configuration of the file name (as passed), loading it on a miss. Null when the
// file cannot be loaded; failures are not cached.
KTBMFontConfiguration* loadBMFontConfiguration(const char* fntFile);
// Releases every cached configuration and the cache itself.
void purgeBMFontConfigurationCache();

}  // namespace kite
