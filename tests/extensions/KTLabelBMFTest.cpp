/*
 * Checks the bitmap-font label: one glyph sprite per character, found by its index as tag, plus
 * kerning, wrapping, alignment, empty text, a missing font, batching and colour. Most tests build
 * labels through label(), whose grid font gives round numbers, and then compare glyph positions
 * and sizes. The batching test goes further: it draws the labels, counts the draw calls and reads
 * pixels back.
 */
#include <gtest/gtest.h>

#include "engine/text/TextTestSupport.h"
#include "extensions/KTLabelBMF.h"
#include "renderer/KTGL.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTLabelBMFTest : public LabelGLTest {
protected:
    KTLabelBMF* label(const char* text) {
        KTLabelBMF* l = KTLabelBMF::create(text, gridFont().c_str());
        EXPECT_NE(l, nullptr);
        return l;
    }

    KTSpriteBatchNode* fontBatch() {
        return KTSpriteBatchNode::createWithFile(textFixture("grid.png").c_str());
    }
};

TEST_F(KTLabelBMFTest, OneGlyphSpritePerCharacterTaggedByIndex) {
    KTLabelBMF* l = label("00000000");
    EXPECT_EQ(l->getChildrenCount(), 8u);
    for (int tag = 0; tag < 8; ++tag) {
        ASSERT_NE(glyph(l, tag), nullptr) << tag;
        // Each character advances by 10 and the position is the glyph's centre, so tag 3 sits at
        // 35 and eight characters make a width of 80.
        EXPECT_FLOAT_EQ(glyph(l, tag)->getPosition().x, 10.f * tag + 5.f);
    }
    EXPECT_FLOAT_EQ(l->getContentSize().width, 80.f);
    // The label's own quad is empty: only the glyphs show.
    EXPECT_FLOAT_EQ(l->getTextureRect().size.width, 0.f);
    // Kerning belongs to an ordered pair: A before V moves closer by 2, V before A does not.
    EXPECT_EQ(l->kerningAmount('A', 'V'), -2);
    EXPECT_EQ(l->kerningAmount('V', 'A'), 0);
}

TEST_F(KTLabelBMFTest, TheGamesScoreFontGivesEightDigitGlyphs) {
    const std::string font = std::string(KITE_TEST_RES_DIR) + "/fonts/score_font.fnt";
    KTLabelBMF* score = KTLabelBMF::create("00000000", font.c_str());
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(visibleGlyphs(score), 8);
    for (int tag = 0; tag < 8; ++tag) EXPECT_NE(glyph(score, tag), nullptr) << tag;
    EXPECT_GT(score->getContentSize().width, 0.f);
    // Every character of a score or a time has a glyph.
    score->setString("0123456789:.");
    EXPECT_EQ(visibleGlyphs(score), 12);
    KTBMFontConfiguration* configuration = loadBMFontConfiguration(font.c_str());
    ASSERT_NE(configuration, nullptr);
    // The shared cache outlives this test, so the score font's atlas is taken out again.
    KTTextureCache::sharedTextureCache()->removeTextureForKey(configuration->getAtlasName().c_str());
}

TEST_F(KTLabelBMFTest, AnEmptyTextHidesTheGlyphsAndKeepsTheSize) {
    KTLabelBMF* l = label("123");
    l->setString("");
    EXPECT_EQ(visibleGlyphs(l), 0);
    // The size still comes from "123": three characters of 10 by 20.
    EXPECT_FLOAT_EQ(l->getContentSize().width, 30.f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 20.f);

    // The shared layout: wrapping and alignment as in the batch-node label.
    l->setWidth(30.f);
    // A width of 30 holds three characters and the text needs five, so the line breaks at the
    // space.
    l->setString("aa bb");
    EXPECT_EQ(utf8(l->getTextState().current), "aa\nbb");
    l->setAlignment(2);
    l->setString("aa\nb");
    // The line break takes index 2, so tag 3 is the b. The widest line is 20, which puts the
    // right-aligned b from 10 to 20 with its centre at 15.
    EXPECT_FLOAT_EQ(glyph(l, 3)->getPosition().x, 15.f);
}

TEST_F(KTLabelBMFTest, WithoutAFontBuildingGlyphsDoesNothing) {
    auto* l = new KTLabelBMF();
    l->autorelease();
    ASSERT_TRUE(l->init());
    l->setString("abc");
    l->createFontChars();
    EXPECT_EQ(l->getChildrenCount(), 0u);
    EXPECT_STREQ(l->getString(), "abc");
    EXPECT_EQ(KTLabelBMF::create("a", "no/such/font.fnt"), nullptr);
}

TEST_F(KTLabelBMFTest, InABatchTheGlyphsJoinItAndDrawInOneCall) {
    KTSpriteBatchNode* batch = fontBatch();
    ASSERT_NE(batch, nullptr);
    KTLabelBMF* score = label("00");
    KTLabelBMF* shadow = label("00");
    score->setAnchorPoint(KTPoint(0.f, 0.f));
    score->setPosition(KTPoint(100.f, 100.f));
    shadow->setPosition(KTPoint(20.f, 200.f));
    batch->addChild(shadow);
    batch->addChild(score);
    EXPECT_EQ(glyph(score, 0)->getBatchNode(), batch);

    // A longer text brings new glyphs into the batch; the position stays.
    score->setString("0000");
    EXPECT_EQ(glyph(score, 3)->getBatchNode(), batch);
    EXPECT_FLOAT_EQ(score->getPosition().x, 100.f);

    drawCallCount = 0;
    batch->visit();
    EXPECT_EQ(drawCallCount, 1u);
    // Four glyphs from (100, 100) cover x 100 to 140 and y 100 to 120. The first point is inside
    // the last glyph, the second to its right, the third above it.
    EXPECT_TRUE(near(pixelAt(135, 110), kWhite));
    EXPECT_TRUE(near(pixelAt(145, 110), kBlack));
    EXPECT_TRUE(near(pixelAt(135, 125), kBlack));
}

TEST_F(KTLabelBMFTest, TheCascadeFlagDecidesWhetherGlyphsTakeTheLabelsColour) {
    KTLabelBMF* l = label("ab");
    l->setColor(KTColor3B{0, 255, 0});
    EXPECT_EQ(glyph(l, 0)->getDisplayedColor().r, 0);
    EXPECT_EQ(glyph(l, 1)->getDisplayedColor().g, 255);
    EXPECT_EQ(l->getColor().g, 255);
    EXPECT_FALSE(l->isCascadeColorEnabled());

    l->setCascadeColorEnabled(false);
    l->setColor(KTColor3B{0, 0, 255});
    // Blue has a g of 0, so 255 shows that the new colour did not reach the glyph. Opacity still
    // does.
    EXPECT_EQ(glyph(l, 0)->getDisplayedColor().g, 255);
    l->setOpacity(100);
    EXPECT_EQ(glyph(l, 0)->getDisplayedOpacity(), 100);
}

}  // namespace
