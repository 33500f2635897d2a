/*
 * Checks how KTLabelAtlas maps each byte of its text to a cell of a character map texture and lays
 * the cells out as quads. Most checks read the quads and sizes directly, so a texture without
 * pixel data is enough.
 */
#include <gtest/gtest.h>

#include "engine/scene/SpriteTestSupport.h"
#include "renderer/KTTextureAtlas.h"
#include "text/KTLabelAtlas.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTLabelAtlasTest : public SpriteGLTest {
protected:
    // Cells are 12 x 32 and the map starts at '.', code 46, so a character's cell is its code
    // minus 46.
    KTLabelAtlas* label(const char* text, unsigned textureWide, unsigned textureHigh) {
        auto* l = new KTLabelAtlas();
        l->autorelease();
        EXPECT_TRUE(l->initWithCharMapTexture(text, blankTexture(textureWide, textureHigh), 12, 32, '.'));
        return l;
    }
};

TEST_F(KTLabelAtlasTest, EachByteTakesTheCellOfItsCodeFromTheMapStart) {
    // 120 x 64 pixels: ten cells of 12 x 32 per row, two rows.
    KTLabelAtlas* l = label("09", 120, 64);
    // The columns and rows expected below rest on 120 / 12 = 10 cells per row, so the test stops
    // here if that is wrong.
    ASSERT_EQ(l->getItemsPerRow(), 10);
    const KTQuad3FColor4BTex2F* quads = l->getTextureAtlas()->getQuads();
    // '0' (48) is cell 2: row 0, column 2.
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 24.f / 120.f);
    EXPECT_FLOAT_EQ(quads[0].br.texCoords.u, 36.f / 120.f);
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.v, 0.f);
    EXPECT_FLOAT_EQ(quads[0].br.texCoords.v, 0.5f);
    // '9' (57) is cell 11: row 1, column 1.
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, 12.f / 120.f);
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.v, 0.5f);
    EXPECT_FLOAT_EQ(quads[1].bl.texCoords.v, 1.f);
    // Quad i spans x 12 i to 12 (i + 1), y 0 to 32.
    EXPECT_FLOAT_EQ(quads[1].tl.vertices.x, 12.f);
    // Vertices have y pointing up while v grows downwards, so the top left corner has y 32 but the
    // smaller v.
    EXPECT_FLOAT_EQ(quads[1].tl.vertices.y, 32.f);
    EXPECT_FLOAT_EQ(quads[1].br.vertices.x, 24.f);
    EXPECT_FLOAT_EQ(quads[1].br.vertices.y, 0.f);
    EXPECT_EQ(quads[1].tl.colors.a, 255);
}

TEST_F(KTLabelAtlasTest, ContentSizeAndQuadsFollowTheTextLength) {
    // Starting from an empty text makes setString() provide room for three quads itself.
    KTLabelAtlas* l = label("", 120, 64);
    l->setString("000");
    EXPECT_FLOAT_EQ(l->getContentSize().width, 36.f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 32.f);
    EXPECT_EQ(l->getQuadsToDraw(), 3u);
    EXPECT_GE(l->getTextureAtlas()->getCapacity(), 3u);
    l->setString("0");
    // The drawn count follows the text, while the atlas total below stays at 3.
    EXPECT_EQ(l->getQuadsToDraw(), 1u);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 12.f);
    // The atlas keeps the quads in use.
    EXPECT_EQ(l->getTextureAtlas()->getTotalQuads(), 3u);
    EXPECT_STREQ(l->getString(), "0");
}

TEST_F(KTLabelAtlasTest, AMapNarrowerThanOneCellShowsNothingAndDoesNotCrash) {
    // 8 / 12 gives 0 cells per row, a count that must never be used as a divisor. The quads stay
    // at zero, yet the content size still counts three characters: 3 * 12 = 36.
    KTLabelAtlas* l = label("0.5", 8, 64);
    EXPECT_EQ(l->getItemsPerRow(), 0);
    const KTQuad3FColor4BTex2F* quads = l->getTextureAtlas()->getQuads();
    EXPECT_FLOAT_EQ(quads[0].tr.vertices.x, 0.f);
    EXPECT_FLOAT_EQ(l->getContentSize().width, 36.f);
    l->visit();
}

}  // namespace
