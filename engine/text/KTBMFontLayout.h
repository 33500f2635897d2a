#pragma once
// The glyph building and layout shared by the two bitmap-font labels (KTLabelBMFont, a sprite
// batch node, and KTLabelBMF, a plain sprite). Every character of the current text that the
// font defines is one child sprite whose tag and z-order are the character's index in the
// text; line feeds and characters the font lacks have no sprite. Sprites are reused by tag and
// never removed: a shorter text hides the extra ones.
//
// All pen values are ints in pixels; positions are converted to points with the director's
// content scale factor.

#include <cstdint>
#include <string>
#include <vector>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"

namespace kite {

class KTBMFontConfiguration;
class KTNode;
class KTSprite;
class KTTexture2D;

using KTUTF16Text = std::vector<unsigned short>;

// The text state a bitmap-font label keeps.
struct KTBMFontText {
    KTUTF16Text current;   // what the glyph sprites show (after wrapping)
    KTUTF16Text initial;   // the text as last set by the user
    std::string initialUtf8;
    std::string fntFile;
    int alignment = 0;     // 0 left, 1 centre, 2 right
    float width = -1.f;    // wrap width in points; 0 or less: no wrapping
    KTBMFontConfiguration* configuration = nullptr;  // retained by the label
    bool lineBreakWithoutSpace = false;
    KTPoint imageOffset;   // added to every glyph rectangle, points
};

// How new glyph sprites look when they are made.
struct KTBMFontGlyphLook {
    KTTexture2D* texture = nullptr;
    bool opacityModifyRGB = false;
    KTColor3B displayedColor = ktWHITE;
    uint8_t displayedOpacity = 255;
};

namespace bmfont {

// Kerning between two characters; 0 without a configuration or such a pair.
int kerningAmount(const KTBMFontConfiguration* configuration, unsigned short first, unsigned short second);

// The glyph sprite of index `tag`, or null (no child or not a sprite).
KTSprite* glyphSprite(const KTNode* label, int tag);

void hideAllChildren(KTNode* label);

// Lays the current text out as glyph sprites and sets the label's content size. Does
// nothing (and returns false) without a configuration or for an empty text.
bool createFontChars(KTNode* label, const KTBMFontText& text, const KTBMFontGlyphLook& look);

// The current text with line feeds inserted where a line would pass the wrap width,
// measured with the glyph sprites as laid out now. Bounded by the text length.
KTUTF16Text wrappedText(const KTNode* label, const KTBMFontText& text);

// Moves each line's sprites so that the line is centred (1) or right-aligned (2) within
// the label's content width. A line's width ends at its last character that has a sprite.
void alignLines(KTNode* label, const KTBMFontText& text);

// UTF-8 to 16-bit units; malformed text gives an empty text.
KTUTF16Text fromUtf8(const char* text);

}  // namespace bmfont
}  // namespace kite
