#pragma once
// The platform's text rasteriser as the image class sees it: one call that lays a text
// out with a named font and draws it into a premultiplied R, G, B, A bitmap.
//
// Each platform provides `renderTextToBitmap`; the Linux one (platform/linux) breaks lines by
// the Unicode line breaking rules with ICU, orders each line with FriBidi, shapes with
// HarfBuzz, draws glyphs with FreeType and finds fonts through the resource folder "fonts"
// and fontconfig.

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

// Vertical alignment in the high nibble, horizontal in the low nibble of the alignment code.
enum : int {
    kTextAlignTop = 0x10,
    kTextAlignBottom = 0x20,
    kTextAlignMiddle = 0x30,
    kTextAlignLeft = 0x01,
    kTextAlignRight = 0x02,
    kTextAlignCenter = 0x03,
};

struct KTTextRenderRequest {
    std::string text;          // UTF-8; "\n" starts a new line
    int width = 0;             // box width in pixels; 0 = as wide as the text
    int height = 0;            // box height in pixels; 0 = as high as the text
    int alignment = kTextAlignTop | kTextAlignCenter;
    std::string fontName;      // a font file name or family; path and extension are ignored
    float fontSize = 12.f;     // pixels per em
    float fillR = 1.f, fillG = 1.f, fillB = 1.f;  // 0..1
    bool shadowEnabled = false;
    float shadowOffsetX = 0.f, shadowOffsetY = 0.f;  // y up, as the drawing space
    float shadowOpacity = 0.f;                       // kept for callers; the shadow is a fixed soft black
    float shadowBlur = 0.f;
    bool strokeEnabled = false;
    float strokeR = 0.f, strokeG = 0.f, strokeB = 0.f;
    float strokeSize = 0.f;
};

struct KTTextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4, rows top to bottom, premultiplied
    // Rows at the top and at the bottom that hold ink reaching past the text's box (the box
    // asked for, or the lines' spacing with the margins of stroke and shadow): the box is the
    // rows from inkAbove to height - inkBelow. Both 0 for most texts.
    int inkAbove = 0;
    int inkBelow = 0;
};

// Measures and draws `request` into `out`: the text's box (as measureText measures it, or the
// box asked for), grown where the ink of any glyph laid out, a fallback font's included, reaches
// higher or lower than the box. False (with a log line) when no font at all can be found, the
// size is not positive, or the bitmap would not fit 16-bit dimensions.
[[nodiscard]] bool renderTextToBitmap(const KTTextRenderRequest& request, KTTextBitmap* out);

// The text block's measured size for `request` (lines wrapped to the box width), as the
// renderer lays it out before adding box and margins. False when no font can be found.
[[nodiscard]] bool measureText(const KTTextRenderRequest& request, int* width, int* height);

// The lines `request` is laid out in, as measureText and renderTextToBitmap break them: the
// text of each line (UTF-8, logical order, without the spaces at a wrap), top line first.
// Empty when no font can be found.
std::vector<std::string> wrappedLines(const KTTextRenderRequest& request);

// The pieces of `text` between the places where its lines may break (as wrappedLines breaks
// them, in the language set with setTextLanguage), without the spaces around them: each stays
// on one line unless it alone is wider than the line. Words in most scripts; single characters
// in Chinese, phrases in Japanese, dictionary words in Thai; in Czech and Polish a one-letter
// word together with the word after it.
std::vector<std::string> unbreakablePieces(const std::string& text);

// The language of the texts laid out from now on, as a BCP 47 tag ("ja", "th"; empty: not
// known). Lines break where the Unicode line breaking rules allow, in their strict form (no
// line starts with closing punctuation, a small kana or a prolonged-sound mark, none ends with
// an opening bracket) in every language; Japanese lines also keep their phrases whole where a
// phrase fits on a line, Korean lines their words (split only when one alone is wider than the
// line); Czech and Polish lines do not end with a one-letter word (v, k, s, z, o, u, a, i, w in
// either case) unless the line cannot be filled otherwise. A word joiner (U+2060) in a text
// keeps the characters beside it on one line.
void setTextLanguage(const std::string& language);

// The words that lines of `language`'s texts (a tag as setTextLanguage takes; "th" also serves
// "th-TH") keep whole, as a dictionary of the language would: no line breaks inside one (unless
// it alone is wider than the line). Where the line breaking rules would break inside one, the
// line may break at its edges instead where its script writes no spaces between words (Thai,
// Lao, Khmer, Myanmar); a listed word the rules leave unbroken gains no break at its edges (it
// may begin or end a longer word). Where listed words overlap, the one that starts first (the
// longer of two that start together) is the word. Replaces the language's earlier list; an
// empty list removes it. The lists apply while setTextLanguage's language is theirs; the texts
// themselves stay as written.
void setTextLanguageWords(const std::string& language, const std::vector<std::string>& words);

// The full path of the font file `fontName` names among the resources (as the renderer finds
// it), or empty text; installed fonts are not looked at. It reads the file utilities, so it
// belongs to the main thread.
std::string resourceFontPath(const std::string& fontName);

// Opens the font file `path` (a full path) and shapes a line with it, so that the first text
// drawn with that font finds it ready. Any thread may call it; text is laid out by one thread
// at a time. False when the file is not a font that can be opened.
bool warmUpFontFile(const std::string& path);

// The characters of `text` (UTF-8) that would be drawn as a missing-glyph box with the font
// `fontName`: neither that font nor any installed font has them. Each appears once, in order;
// control characters, marks and joiners are not counted. Every character when no font at all
// can be found.
std::vector<uint32_t> uncoveredCharacters(const std::string& fontName, const std::string& text);

}  // namespace kite
