// The text widgets: system-font, character-map and bitmap-font labels, their sizes and scales,
// the pressed zoom, texts set before fonts, and maps or fonts that cannot be loaded.

#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "text/KTLabelBMFont.h"
#include "text/KTLabelTTF.h"

namespace kite::test {
namespace {

using ui::Label;
using ui::LabelAtlas;
using ui::LabelBMFont;

// Takes the image fixture as it is, for its PNG writer, its grid font and the removal of textures
// afterwards.
class TextWidgetsTest : public WidgetImageTest {};

TEST_F(TextWidgetsTest, ALabelTakesItsTextsSizeOrScalesTheTextToItsOwn) {
    Label* label = Label::create();
    EXPECT_STREQ(label->getStringValue(), "");
    EXPECT_TRUE(label->getSize().equals(label->getLabelRenderer()->getContentSize()));

    label->setFontSize(24);
    label->setText("Widgets");
    const KTSize natural = label->getLabelRenderer()->getContentSize();
    ASSERT_GT(natural.width, 0);
    EXPECT_TRUE(label->getSize().equals(natural));
    // While the label ignores its own size the text box stays zero, so the text is laid out at its
    // natural size.
    EXPECT_TRUE(label->getTextAreaSize().equals(KTSize()));

    label->setIgnoreSize(false);
    label->setSize(KTSize(300, 60));
    EXPECT_TRUE(label->getTextAreaSize().equals(KTSize(300, 60)));
    // Measured again, because the text now has a 300 x 60 box and its size need not be the natural
    // one. The scales below are the wanted size over this one: a text 150 wide would get 300 / 150
    // = 2.
    const KTSize rendered = label->getLabelRenderer()->getContentSize();
    EXPECT_FLOAT_EQ(label->getNormalScaleX(), 300 / rendered.width);
    EXPECT_FLOAT_EQ(label->getNormalScaleY(), 60 / rendered.height);
    EXPECT_FLOAT_EQ(label->getLabelRenderer()->getScaleX(), label->getNormalScaleX());

    // The text box does not last past the fit step.
    label->setTextAreaSize(KTSize(7, 7));
    // The fit step writes the widget's own size over the 7 x 7 box, and zero once the size is
    // ignored again.
    EXPECT_TRUE(label->getTextAreaSize().equals(KTSize(300, 60)));
    label->setIgnoreSize(true);
    label->setTextAreaSize(KTSize(7, 7));
    EXPECT_TRUE(label->getTextAreaSize().equals(KTSize()));
}

TEST_F(TextWidgetsTest, APressedLabelGrowsByHalfOnlyWithTouchScale) {
    Label* label = Label::create();
    label->setText("Press");
    label->setIgnoreSize(false);
    label->setSize(KTSize(100, 40));
    // Read before any press: these fit scales are the base that the zoom adds to and that a
    // release must bring back.
    const float sx = label->getNormalScaleX(), sy = label->getNormalScaleY();
    KTNode* renderer = label->getRenderer();

    label->setFocused(true);
    EXPECT_FLOAT_EQ(renderer->getScaleX(), sx) << "touch scale off";
    label->setFocused(false);

    label->setTouchScaleEnabled(true);
    label->setFocused(true);
    // The half is added, not multiplied: a fit scale of 2 becomes 2.5, not 3.
    EXPECT_FLOAT_EQ(renderer->getScaleX(), sx + 0.5f);
    EXPECT_FLOAT_EQ(renderer->getScaleY(), sy + 0.5f);
    label->setFocused(false);
    EXPECT_FLOAT_EQ(renderer->getScaleX(), sx);
    EXPECT_FLOAT_EQ(renderer->getScaleY(), sy);
}

TEST_F(TextWidgetsTest, ALabelCloneUsesTheStoredFontNameAndTheRenderersSize) {
    Label* model = Label::create();
    model->setText("copy me");
    model->setTextHorizontalAlignment(2);
    auto* copy = dynamic_cast<Label*>(model->clone());
    ASSERT_NE(copy, nullptr);
    // The model sets neither font name nor size, so both values checked here are defaults.
    EXPECT_STREQ(copy->getFontName(), "Thonburi");
    EXPECT_EQ(copy->getFontSize(), 12) << "the model renderer's own size";
    EXPECT_STREQ(copy->getStringValue(), "copy me");
    EXPECT_EQ(copy->getLabelRenderer()->getHorizontalAlignment(), 2);
}

TEST_F(TextWidgetsTest, ABitmapFontLabelShowsATextSetBeforeItsFont) {
    LabelBMFont* label = LabelBMFont::create();
    label->setText("0101");
    EXPECT_STREQ(label->getStringValue(), "0101");
    // Without a font the widget alone holds the text; the renderer gets it when a font loads.
    EXPECT_STREQ(label->getBMFontRenderer()->getString(), "");
    EXPECT_FALSE(label->isFntFileLoaded());

    KTLabelBMFont* before = label->getBMFontRenderer();
    label->setFntFile("");
    EXPECT_EQ(label->getBMFontRenderer(), before) << "an empty name changes nothing";

    label->setFntFile(gridFont().c_str());
    EXPECT_TRUE(label->isFntFileLoaded());
    EXPECT_STREQ(label->getBMFontRenderer()->getString(), "0101");
    // Four glyphs with an advance of 10 make 40, and a glyph is 20 high.
    EXPECT_TRUE(label->getSize().equals(KTSize(40, 20)));

    // A font that cannot be loaded keeps the renderer and what it shows.
    KTLabelBMFont* loaded = label->getBMFontRenderer();
    label->setFntFile("no/such/font.fnt");
    EXPECT_EQ(label->getBMFontRenderer(), loaded);
    EXPECT_STREQ(label->getFntFile(), gridFont().c_str());
    label->setText("1");
    EXPECT_TRUE(label->getSize().equals(KTSize(10, 20)));

    label->setIgnoreSize(false);
    label->setSize(KTSize(30, 10));
    // The text "1" measures 10 x 20, so a size of 30 x 10 gives the scales 30 / 10 and 10 / 20.
    EXPECT_FLOAT_EQ(loaded->getScaleX(), 3);
    EXPECT_FLOAT_EQ(loaded->getScaleY(), 0.5f);

    auto* copy = dynamic_cast<LabelBMFont*>(label->clone());
    ASSERT_NE(copy, nullptr);
    // The copy must have its font as well: without one its renderer would answer an empty string.
    EXPECT_STREQ(copy->getBMFontRenderer()->getString(), "1");
}

TEST_F(TextWidgetsTest, ACharacterMapLabelAndItsBadCells) {
    const std::string map = png("digits.png", 80, 8, ktWHITE, 10);  // ten 8 x 8 cells, '0' first
    LabelAtlas* label = LabelAtlas::create();
    label->setProperties("0369", map.c_str(), 8, 8, "0");
    EXPECT_TRUE(label->getSize().equals(KTSize(32, 8)));
    // With the anchor at the corner the four characters start at x 16, 24, 32 and 40, so the
    // samples at 20, 28 and 44 fall in the middle of "0", "3" and "9". Cell i is painted grey 40 +
    // 20 * i, which gives 40, 100 and 220.
    label->setPosition(KTPoint(16, 4));
    label->setAnchorPoint(KTPoint(0, 0));
    frame(label);
    EXPECT_TRUE(near(pixelAt(20, 8), RGB{40, 40, 40}, 3)) << "cell 0";
    EXPECT_TRUE(near(pixelAt(28, 8), RGB{100, 100, 100}, 3)) << "cell 3";
    EXPECT_TRUE(near(pixelAt(44, 8), RGB{220, 220, 220}, 3)) << "cell 9";

    // A map that cannot be loaded keeps what was shown.
    label->setProperties("99", "no/such/map.png", 8, 8, "0");
    // The two characters of "99" would be 16 wide; 32 shows that the old text and map are still in
    // use.
    EXPECT_TRUE(label->getSize().equals(KTSize(32, 8)));

    // Cells of no size (as a file may say) show nothing and keep a valid renderer.
    for (int bad : {0, -8}) {
        // A fresh label for each bad width, so that nothing shown earlier can be kept in its
        // place.
        LabelAtlas* empty = LabelAtlas::create();
        empty->setProperties("0123", map.c_str(), bad, 8, "");
        EXPECT_EQ(empty->getSize().width, 0) << bad;
        empty->setPosition(KTPoint(100, 100));
        frame(empty);
        EXPECT_TRUE(near(pixelAt(100, 100), kBlack)) << bad;
        EXPECT_NE(empty->getAtlasRenderer()->getTextureAtlas(), nullptr);
    }
}

}  // namespace
}  // namespace kite::test
