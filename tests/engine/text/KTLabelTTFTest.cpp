#include <gtest/gtest.h>

#include "engine/scene/SpriteTestSupport.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::test;

// Fonts differ between machines: these tests check sizes within generous bounds, never pixels
// of glyphs.

namespace {
class KTLabelTTFTest : public SpriteGLTest {};

TEST_F(KTLabelTTFTest, RendersATextureOfPlausibleSize) {
    KTLabelTTF* l = KTLabelTTF::createWithString("Hello", "Helvetica", 20.f);
    ASSERT_NE(l, nullptr);
    const KTSize size = l->getContentSize();
    EXPECT_GT(size.width, 25.f);
    EXPECT_LT(size.width, 120.f);
    EXPECT_GT(size.height, 15.f);
    EXPECT_LT(size.height, 40.f);
    EXPECT_FLOAT_EQ(l->getTextureRect().size.width, l->getTexture()->getContentSize().width);
    EXPECT_EQ(l->fontDefinition().fontSize, 20);

    // Two lines are about twice as high; a box fixes the size.
    KTLabelTTF* two = KTLabelTTF::createWithString("Hello\nHello", "Helvetica", 20.f);
    EXPECT_NEAR(two->getContentSize().height, 2.f * size.height, 4.f);
    KTLabelTTF* boxed = KTLabelTTF::createWithStringInBox("Hi", "Helvetica", 20.f, KTSize(200.f, 50.f), 2);
    EXPECT_FLOAT_EQ(boxed->getContentSize().width, 200.f);
    EXPECT_FLOAT_EQ(boxed->getContentSize().height, 50.f);
}

TEST_F(KTLabelTTFTest, CreatorCentresWhileInitAlignsLeft) {
    KTLabelTTF* created = KTLabelTTF::createWithString("Hi", "Helvetica", 12.f);
    EXPECT_EQ(created->getHorizontalAlignment(), 1);
    auto* initialised = new KTLabelTTF();
    initialised->autorelease();
    ASSERT_TRUE(initialised->initWithString("Hi", "Helvetica", 12.f));
    EXPECT_EQ(initialised->getHorizontalAlignment(), 0);
    EXPECT_EQ(initialised->getVerticalAlignment(), 0);

    KTLabelTTF* plain = KTLabelTTF::create();
    EXPECT_STREQ(plain->getString(), "");
    EXPECT_STREQ(plain->getFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(plain->getFontSize(), 12.f);
}

TEST_F(KTLabelTTFTest, RendersOnlyWhenSomethingChanges) {
    KTLabelTTF* l = KTLabelTTF::createWithString("Score", "Helvetica", 20.f);
    KTTexture2D* texture = l->getTexture();
    l->setString("Score");
    l->setFontSize(20.f);
    l->setFontName("Helvetica");
    l->setHorizontalAlignment(1);
    EXPECT_EQ(l->getTexture(), texture);
    l->setFontSize(30.f);
    EXPECT_NE(l->getTexture(), texture);
    EXPECT_GT(l->getContentSize().height, 20.f);

    KTLabelTTF* empty = KTLabelTTF::create();
    KTTexture2D* blank = empty->getTexture();
    empty->setFontSize(40.f);
    empty->setDimensions(KTSize(10.f, 10.f));
    EXPECT_EQ(empty->getTexture(), blank);

    texture = l->getTexture();
    l->setFontFillColor(KTColor3B{255, 0, 0}, false);
    EXPECT_EQ(l->getTexture(), texture);
    l->enableShadow(KTSize(2.f, -2.f), 0.5f, 0.f, true);
    EXPECT_NE(l->getTexture(), texture);
    EXPECT_TRUE(l->fontDefinition().shadowEnabled);
}

TEST_F(KTLabelTTFTest, TextThatCannotBeRenderedShowsAnEmptyTexture) {
    KTLabelTTF* l = KTLabelTTF::createWithString("Hello", "Helvetica", 20.f);
    ASSERT_NE(l, nullptr);
    // A font size of 0 cannot be rendered: the label shows nothing instead of the old text.
    l->setFontSize(0.f);
    ASSERT_NE(l->getTexture(), nullptr);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 0.f);
    l->visit();
    l->setFontSize(20.f);
    EXPECT_GT(l->getContentSize().width, 25.f);
}

TEST_F(KTLabelTTFTest, EveryInterfaceLanguageRenders) {
    // Samples in the scripts of the 22 interface languages, and a mixed-direction line.
    const char* samples[] = {
        "Play", "开始游戏", "開始遊戲", "Commencer", "Giocare", "Spielen", "Jugar", "Spelen", "Играть", "게임 시작",
        "ゲームを始める", "Játék", "Jogar", "ابدأ اللعب", "Chơi trò chơi", "เริ่มเกม", "Main", "Oyna", "Graj",
        "Spil", "Παίξε", "Hrát", "Score: 120 נקודות", "النتيجة 42 points",
    };
    for (const char* text : samples) {
        KTLabelTTF* l = KTLabelTTF::createWithString(text, "SourceSansPro-Bold", 24.f);
        ASSERT_NE(l, nullptr) << text;
        EXPECT_GT(l->getContentSize().width, 12.f) << text;
        EXPECT_GT(l->getContentSize().height, 12.f) << text;
    }
}

// A label whose ink rises above its text's box (a Thai tone mark stacked over an upper vowel, from
// a fallback font) is as large as any label of its font and size, anchored by its lines as they
// are, with the mark drawn above its top edge; flipped, the mark is below.
TEST_F(KTLabelTTFTest, InkAboveTheLinesIsDrawnBeyondTheLabelsBox) {
    KTLabelTTF* thai = KTLabelTTF::createWithString("\u0E40\u0E23\u0E47\u0E27\u0E02\u0E36\u0E49\u0E19", "SourceSansPro-Bold", 32.f);
    KTLabelTTF* latin = KTLabelTTF::createWithString("Faster", "SourceSansPro-Bold", 32.f);
    ASSERT_TRUE(thai && latin);
    const int above = thai->getTexture()->getTextInkAbove();
    if (above == 0) GTEST_SKIP() << "the tone mark stays within the font's ascender with the fonts installed here";
    EXPECT_EQ(latin->getTexture()->getTextInkAbove(), 0);
    EXPECT_FLOAT_EQ(thai->getContentSize().height, latin->getContentSize().height);
    const float high = thai->getContentSize().height;
    const float inkBelow = static_cast<float>(thai->getTexture()->getTextInkBelow());
    EXPECT_FLOAT_EQ(thai->getQuad().bl.vertices.y, -inkBelow);
    EXPECT_FLOAT_EQ(thai->getQuad().tl.vertices.y, high + static_cast<float>(above));
    thai->setFlipY(true);
    EXPECT_FLOAT_EQ(thai->getQuad().bl.vertices.y, -static_cast<float>(above));
    EXPECT_FLOAT_EQ(thai->getQuad().tl.vertices.y, high + inkBelow);
}

}  // namespace
