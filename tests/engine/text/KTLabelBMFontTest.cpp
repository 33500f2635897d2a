#include <gtest/gtest.h>

#include <string>

#include "engine/text/TextTestSupport.h"
#include "renderer/KTGL.h"
#include "text/KTLabelBMFont.h"

using namespace kite;
using namespace kite::test;

// Grid font: a glyph at pen x sits at x = pen + 5 (+ kerning); on the last line y = 10,
// each line above 20 higher.

namespace {

class KTLabelBMFontTest : public LabelGLTest {
protected:
    KTLabelBMFont* label(const char* text, float width = -1.f, int alignment = 0) {
        KTLabelBMFont* l =
            KTLabelBMFont::createWithStringWidthAlignment(text, gridFont().c_str(), width, alignment, KTPoint());
        EXPECT_NE(l, nullptr);
        return l;
    }

    static KTPoint at(KTNode* l, int tag) {
        KTSprite* s = glyph(l, tag);
        return s ? s->getPosition() : KTPoint(-999.f, -999.f);
    }
};

TEST_F(KTLabelBMFontTest, GlyphsFollowThePenWithKerningWithinALineOnly) {
    KTLabelBMFont* l = label("AV");
    EXPECT_FLOAT_EQ(at(l, 0).x, 5.f);
    EXPECT_FLOAT_EQ(at(l, 1).x, 13.f);
    EXPECT_FLOAT_EQ(at(l, 1).y, 10.f);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 18.f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 20.f);
    EXPECT_FLOAT_EQ(l->getAnchorPoint().x, 0.5f);

    // Kerning pairs characters of one line, not the end of a line with the next line's start.
    l->setString("A\nV");
    EXPECT_FLOAT_EQ(at(l, 0).y, 30.f);
    EXPECT_FLOAT_EQ(at(l, 2).x, 5.f);
    EXPECT_FLOAT_EQ(at(l, 2).y, 10.f);

    // A glyph wider than its advance widens the label when it comes last.
    l->setString("aW");
    EXPECT_FLOAT_EQ(l->getContentSize().width, 24.f);
}

TEST_F(KTLabelBMFontTest, LineFeedsCountLinesAndUnknownCharactersLeaveTagGaps) {
    struct Case {
        const char* text;
        float height;
    };
    for (const Case& c : {Case{"ab\n", 20.f}, Case{"\n\na", 60.f}, Case{"a\nb", 40.f}}) {
        KTLabelBMFont* l = label(c.text);
        EXPECT_FLOAT_EQ(l->getContentSize().height, c.height) << c.text;
    }
    KTLabelBMFont* l = label("\n\na");
    ASSERT_NE(glyph(l, 2), nullptr);
    EXPECT_FLOAT_EQ(at(l, 2).y, 10.f);

    l->setString("a?b");
    EXPECT_EQ(glyph(l, 1), nullptr);
    EXPECT_FLOAT_EQ(at(l, 2).x, 15.f);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 20.f);

    l->setString("");
    EXPECT_FLOAT_EQ(l->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 0.f);
    EXPECT_EQ(visibleGlyphs(l), 0);
    // Malformed UTF-8 shows nothing.
    l->setString("a\xC3(");
    EXPECT_EQ(visibleGlyphs(l), 0);
}

TEST_F(KTLabelBMFontTest, ShorterTextsHideSpritesThatStayForReuse) {
    KTLabelBMFont* l = label("12345");
    KTSprite* first = glyph(l, 0);
    l->setString("12");
    EXPECT_EQ(l->getChildrenCount(), 5u);
    EXPECT_EQ(visibleGlyphs(l), 2);
    EXPECT_EQ(glyph(l, 0), first);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 20.f);
    EXPECT_STREQ(l->getString(), "12");

    // Without layout the shown text changes, the text the label reports does not.
    l->setStringWithLayout("999", false);
    EXPECT_STREQ(l->getString(), "12");
    EXPECT_EQ(visibleGlyphs(l), 3);
}

TEST_F(KTLabelBMFontTest, WrapsBeforeTheWordThatCrossesTheWidth) {
    KTLabelBMFont* l = label("aaaa bbbb cccc", 100.f);
    EXPECT_EQ(utf8(l->getTextState().current), "aaaa bbbb\ncccc");
    EXPECT_FLOAT_EQ(at(l, 10).x, 5.f);
    EXPECT_FLOAT_EQ(at(l, 10).y, 10.f);
    EXPECT_FLOAT_EQ(at(l, 0).y, 30.f);
    EXPECT_STREQ(l->getString(), "aaaa bbbb cccc");

    // A word longer than the width stays whole on its own line.
    l->setString("aaaaaaaaaaaaaa b");
    EXPECT_EQ(utf8(l->getTextState().current), "aaaaaaaaaaaaaa\nb");

    // Breaking inside words, bounded even where one character is wider than the width.
    l->setLineBreakWithoutSpace(true);
    l->setString("aaaaaaaaaaaaaaa");
    EXPECT_EQ(utf8(l->getTextState().current), "aaaaaaaaaa\naaaaa");
    l->setWidth(5.f);
    l->setString("aaa");
    EXPECT_EQ(utf8(l->getTextState().current), "a\na\na");
}

TEST_F(KTLabelBMFontTest, AlignsEachLineWithinTheWidestLine) {
    struct Case {
        int alignment;
        float secondLineX;
    };
    for (const Case& c : {Case{0, 5.f}, Case{1, 10.f}, Case{2, 15.f}}) {
        KTLabelBMFont* l = label("aa\na", -1.f, c.alignment);
        EXPECT_FLOAT_EQ(at(l, 1).x, 15.f) << c.alignment;
        EXPECT_FLOAT_EQ(at(l, 3).x, c.secondLineX) << c.alignment;
    }
    // A line ending in a character the font lacks is aligned by its last glyph and stays apart
    // from the next line.
    KTLabelBMFont* l = label("a?\naa", -1.f, 2);
    EXPECT_FLOAT_EQ(at(l, 0).x, 15.f);
    EXPECT_FLOAT_EQ(at(l, 3).x, 5.f);
    EXPECT_FLOAT_EQ(at(l, 4).x, 15.f);

    l->setAlignment(0);
    EXPECT_FLOAT_EQ(at(l, 0).x, 5.f);
}

TEST_F(KTLabelBMFontTest, ColourAndOpacityReachEveryGlyph) {
    KTLabelBMFont* l = label("ab");
    l->setColor(KTColor3B{255, 0, 0});
    l->setOpacity(128);
    for (int tag : {0, 1}) {
        EXPECT_EQ(glyph(l, tag)->getDisplayedColor().g, 0);
        EXPECT_EQ(glyph(l, tag)->getDisplayedOpacity(), 128);
    }
    // New glyphs are made in the label's colour.
    l->setString("abc");
    EXPECT_EQ(glyph(l, 2)->getDisplayedColor().r, 255);
    EXPECT_EQ(glyph(l, 2)->getDisplayedColor().b, 0);

    l->setCascadeColorEnabled(true);
    EXPECT_FALSE(l->isCascadeColorEnabled());
    EXPECT_FALSE(l->isCascadeOpacityEnabled());
    l->setCascadeColorEnabled(false);
    l->setColor(KTColor3B{0, 0, 255});
    EXPECT_EQ(l->getColor().b, 255);
    EXPECT_EQ(glyph(l, 0)->getDisplayedColor().r, 255);  // not passed on
}

TEST_F(KTLabelBMFontTest, DrawsAllGlyphsInOneCall) {
    KTLabelBMFont* l = label("000");
    l->setAnchorPoint(KTPoint(0.f, 0.f));
    l->setPosition(KTPoint(100.f, 100.f));
    drawCallCount = 0;
    l->visit();
    EXPECT_EQ(drawCallCount, 1u);
    EXPECT_TRUE(near(pixelAt(115, 110), kWhite));
    EXPECT_TRUE(near(pixelAt(135, 110), kBlack));
    EXPECT_TRUE(near(pixelAt(115, 125), kBlack));
}

TEST_F(KTLabelBMFontTest, AFontThatCannotLoadMakesNoLabel) {
    EXPECT_EQ(KTLabelBMFont::createWithString("a", "no/such/font.fnt"), nullptr);
    KTLabelBMFont* empty = KTLabelBMFont::create();
    ASSERT_NE(empty, nullptr);
    empty->setString("abc");
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_STREQ(empty->getString(), "abc");
}

}  // namespace
