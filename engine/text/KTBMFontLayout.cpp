/*
 * Lays out a label's text as one child sprite per drawn character, then wraps and aligns it by
 * measuring those sprites. A sprite's tag is the index of its character in the current text, and
 * this is the only link between the two, so wrappedText and alignLines need the very text
 * createFontChars last placed. Wrapping only returns a new string with line feeds put in; that
 * string must be laid out again before it is aligned. createFontChars shows the sprites it uses
 * but hides none, so leftovers of a longer text stay visible unless hideAllChildren runs first.
 */
#include "text/KTBMFontLayout.h"

#include <algorithm>
#include <cstdlib>

#include "base/KTArray.h"
#include "base/KTTextUtils.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"
#include "text/KTBMFontConfiguration.h"

namespace kite {
namespace bmfont {

namespace {

constexpr unsigned short kLineFeed = '\n';
// Outside the range of a 16-bit character, so it cannot be confused with a real one; this is why
// the previous character is held in an int.
constexpr int kNoCharacter = -1;

float contentScaleFactor() { return KTDirector::sharedDirector()->getContentScaleFactor(); }

bool hasGlyph(const KTBMFontConfiguration* configuration, unsigned short c) {
    return configuration->getCharacterSet().count(c) != 0 && configuration->glyphForCharacter(c) != nullptr;
}

}  // namespace

int kerningAmount(const KTBMFontConfiguration* configuration, unsigned short first, unsigned short second) {
    if (!configuration || !configuration->hasKerning()) return 0;
    return configuration->kerningAmountForKey(bmfontKerningKey(first, second));
}

KTSprite* glyphSprite(const KTNode* label, int tag) {
    return dynamic_cast<KTSprite*>(label->getChildByTag(tag));
}

void hideAllChildren(KTNode* label) {
    KTArray* children = label->getChildren();
    if (!children) return;
    for (unsigned i = 0; i < children->count(); ++i) static_cast<KTNode*>(children->objectAtIndex(i))->setVisible(false);
}

bool createFontChars(KTNode* label, const KTBMFontText& text, const KTBMFontGlyphLook& look) {
    const KTBMFontConfiguration* configuration = text.configuration;
    // On false the children and the content size are left as they were.
    if (!configuration || text.current.empty()) return false;
    const float scale = contentScaleFactor();
    const KTUTF16Text& s = text.current;
    const int lineHeight = configuration->getLineHeight();

    // A final line feed adds no line.
    int lines = 1;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == kLineFeed) ++lines;
    const int totalHeight = lines * lineHeight;
    int nextX = 0;
    // Y grows upward, so the first line has the highest base. Two lines of height 32 make a total
    // of 64: the first starts at 32, the second at 0.
    int nextY = totalHeight - lineHeight;
    int previous = kNoCharacter;
    int longestLine = 0;
    const BMFontGlyph* lastGlyph = nullptr;

    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned short c = s[i];
        if (c == kLineFeed) {
            nextX = 0;
            nextY -= lineHeight;
            // Kerning pairs characters on one line only.
            previous = kNoCharacter;
            continue;
        }
        // A character without a glyph takes no room and leaves the previous character alone, so
        // its neighbours are kerned as if they touched. Its index is still used up, which leaves a
        // gap in the tags.
        if (!hasGlyph(configuration, c)) continue;
        const BMFontGlyph& glyph = *configuration->glyphForCharacter(c);
        const int kerning =
            previous == kNoCharacter ? 0 : kerningAmount(configuration, static_cast<unsigned short>(previous), c);

        // Font files measure in pixels, sprites in points: at scale 2 a glyph 40 pixels wide
        // becomes 20 points. The pen positions below stay in pixels until setPosition.
        KTRect rect(glyph.x / scale, glyph.y / scale, glyph.width / scale, glyph.height / scale);
        rect.origin.x += text.imageOffset.x;
        rect.origin.y += text.imageOffset.y;

        const int tag = static_cast<int>(i);
        KTSprite* sprite = glyphSprite(label, tag);
        if (sprite) {
            sprite->setVisible(true);
        } else {
            sprite = KTSprite::createWithTextureRect(look.texture, rect);
            if (!sprite) continue;
            label->addChildAtZWithTag(sprite, tag, tag);
            // The look is applied to new sprites only; a reused sprite keeps its texture and
            // colours and gets just a new rectangle and position.
            sprite->setOpacityModifyRGB(look.opacityModifyRGB);
            sprite->updateDisplayedColor(look.displayedColor);
            sprite->updateDisplayedOpacity(look.displayedOpacity);
        }
        sprite->setTextureRect(rect);

        // Finds the glyph's centre in pixels. With pen 10, xoffset 2, width 20 and kerning -1, x
        // is 10 + 2 + 10 - 1 = 21. With line base 32, line height 32, yoffset 4 and height 20, y
        // is 32 + 28 - 10 = 50, since yoffset counts down from the line's top.
        const float x = static_cast<float>(nextX + glyph.xoffset) + glyph.width * 0.5f + static_cast<float>(kerning);
        const float y = static_cast<float>(nextY + (lineHeight - glyph.yoffset)) - rect.size.height * 0.5f * scale;
        sprite->setPosition(KTPoint(x / scale, y / scale));

        nextX += glyph.xadvance + kerning;
        longestLine = std::max(longestLine, nextX);
        previous = c;
        lastGlyph = &glyph;
    }

    float width = static_cast<float>(longestLine);
    // A last glyph wider than its advance would stick out of the box: width 20 with advance 16
    // adds 4.
    if (lastGlyph && lastGlyph->width > lastGlyph->xadvance) width += lastGlyph->width - lastGlyph->xadvance;
    label->setContentSize(KTSize(width / scale, static_cast<float>(totalHeight) / scale));
    return true;
}

// Finished words collect in out while the current one waits in word, so a break can still go in
// front of it. Positions come from the layout before wrapping, so a line's width is the right edge
// less lineStart, not the position itself. With width 100, a word from 105 to 140 is moved down,
// and measuring then restarts at 105.
KTUTF16Text wrappedText(const KTNode* label, const KTBMFontText& text) {
    const KTUTF16Text& s = text.current;
    const float scaleX = label->getScaleX();
    KTUTF16Text out;
    KTUTF16Text word;
    bool wordOpen = false;
    bool lineOpen = false;
    float wordStart = 0.f;
    float lineStart = 0.f;

    auto flushWord = [&](bool withLineFeed) {
        if (withLineFeed) {
            utf16TrimTrailingSpaces(word);
            word.push_back(kLineFeed);
        }
        out.insert(out.end(), word.begin(), word.end());
        word.clear();
    };

    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned short c = s[i];
        if (c == kLineFeed) {
            flushWord(true);
            // The layout restarts x at 0 after a line feed, so the old starts no longer apply.
            wordOpen = lineOpen = false;
            continue;
        }
        KTSprite* sprite = glyphSprite(label, static_cast<int>(i));
        if (!sprite || !sprite->isVisible()) {
            // A character the font lacks takes no room; it stays in the text.
            word.push_back(c);
            if (isUnicodeSpace(c)) {
                flushWord(false);
                wordOpen = false;
            }
            continue;
        }
        // Both edges lie the same distance from the position, which holds for an anchor in the
        // middle. At position 50, width 20, label scale 2 and anchor 0.5, the edges are 80 and
        // 120; the wrap width is thus compared with the scaled text.
        const float halfWidth = sprite->getContentSize().width * scaleX * sprite->getAnchorPoint().x;
        const float left = sprite->getPosition().x * scaleX - halfWidth;
        const float right = sprite->getPosition().x * scaleX + halfWidth;
        if (!wordOpen) {
            wordStart = left;
            wordOpen = true;
        }
        if (!lineOpen) {
            lineStart = wordStart;
            lineOpen = true;
        }
        // Handled before the width test, so a space never causes a break, even when it lies past
        // the edge.
        if (isUnicodeSpace(c)) {
            word.push_back(c);
            flushWord(false);
            wordOpen = false;
            continue;
        }
        if (right - lineStart > text.width) {
            if (!text.lineBreakWithoutSpace) {
                // The pending word moves to a new line; the previous line loses its trailing spaces.
                word.push_back(c);
                // When only spaces came before the word they are dropped, and no line feed is
                // added, so the text does not open with a blank line.
                if (utf16LastIndexNotChar(out, ' ') >= 0) {
                    utf16TrimTrailingSpaces(out);
                } else {
                    out.clear();
                }
                if (!out.empty()) out.push_back(kLineFeed);
                lineOpen = false;
                continue;
            }
            // Break inside the word, before this character, unless it already starts the line
            // (a character wider than the width stays on a line of its own).
            if (lineStart < left) {
                // With width 100 and a line starting at 0, a character from 90 to 110 closes the
                // line before itself, and the new line is measured from 90.
                flushWord(true);
                wordStart = lineStart = left;
            }
        }
        word.push_back(c);
    }
    // The last word has no space or line feed after it to flush it.
    out.insert(out.end(), word.begin(), word.end());
    return out;
}

// The shift is added to the present positions, so centring needs a fresh layout each time; a
// second run would move the lines again.
void alignLines(KTNode* label, const KTBMFontText& text) {
    if (text.alignment != 1 && text.alignment != 2) return;
    const KTUTF16Text& s = text.current;
    const float labelWidth = label->getContentSize().width;
    size_t lineStart = 0;
    while (lineStart <= s.size()) {
        size_t lineEnd = lineStart;
        while (lineEnd < s.size() && s[lineEnd] != kLineFeed) ++lineEnd;
        // The line ends, for alignment, at its last character that has a visible sprite.
        KTSprite* last = nullptr;
        // The counter runs one above the index because an unsigned value cannot drop below zero to
        // end the loop.
        for (size_t k = lineEnd; k > lineStart && !last; --k) {
            KTSprite* sprite = glyphSprite(label, static_cast<int>(k - 1));
            if (sprite && sprite->isVisible()) last = sprite;
        }
        if (last) {
            const float lineWidth = last->getPosition().x + last->getContentSize().width * 0.5f;
            // For a label 200 wide and a line ending at 120, alignment 2 shifts by 80 to the right
            // edge and alignment 1 by 40 to the middle.
            const float shift = text.alignment == 2 ? labelWidth - lineWidth : labelWidth * 0.5f - lineWidth * 0.5f;
            if (shift != 0.f) {
                for (size_t k = lineStart; k < lineEnd; ++k) {
                    KTSprite* sprite = glyphSprite(label, static_cast<int>(k));
                    if (sprite) sprite->setPosition(KTPoint(sprite->getPosition().x + shift, sprite->getPosition().y));
                }
            }
        }
        lineStart = lineEnd + 1;
    }
}

KTUTF16Text fromUtf8(const char* text) {
    if (!text || !*text) return KTUTF16Text();
    unsigned short* units = utf8ToUtf16(text);
    if (!units) return KTUTF16Text();
    KTUTF16Text result = utf16ToVector(units);
    // The converted buffer belongs to this function and is freed once its characters are copied.
    std::free(units);
    return result;
}

}  // namespace bmfont
}  // namespace kite
