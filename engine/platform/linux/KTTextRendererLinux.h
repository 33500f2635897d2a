#pragma once
// Font lookup of the Linux text renderer (the renderer itself is platform/KTTextRenderer.h).
//
// A font name resolves, in this order, to:
// 1. a font file among the resources: the name itself through the file utilities' search
//    paths, then "fonts/<file>" and "<stem>.ttf" / "<stem>.otf" there, then the same files
//    in "$KITE_RES_DIR/fonts";
// 2. an installed font whose family, full name or PostScript name is the name's stem
//    (the last path component without its extension; "Family-Style" also tries the family
//    with that style), as fontconfig knows it;
// 3. the system font: "DejaVu Sans" (Debian package fonts-dejavu-core), else whatever
//    fontconfig offers for "sans-serif".
// Empty text means "none found".

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

std::string resolveFontFile(const std::string& fontName);

// A character the chosen font lacks is drawn with the first installed sans-serif font
// (fontconfig's order) that has it; marks and joiners stay with the character before them.
// The file of that font, or empty text when no installed font has the character.
std::string fallbackFontFileForCharacter(uint32_t codepoint);

// Before shaping, each line is split into runs of one direction with FriBidi (base direction
// from the paragraph's first strong character) and the runs are put in display order.
struct KTTextDirectionRun {
    std::string text;  // UTF-8, in logical order
    bool rightToLeft = false;
};
std::vector<KTTextDirectionRun> displayRuns(const std::string& line);

// True when `path` would be used for `fontName` without falling back to the system font.
bool fontNameResolvesExactly(const std::string& fontName);

// Makes ICU fail to open break iterators from now on (true) or opens them again (false), as
// with an ICU library whose data is missing; the iterators open so far are closed. For tests.
void setBreakIteratorsFailForTesting(bool fail);

}  // namespace kite
