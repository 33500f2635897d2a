// The first generation of layout files (no "version"): its class table, its common and colour
// keys and its per-class setters with plain image names.

#include <gtest/gtest.h>

#include <string>

#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/widgets/LayoutFileSupport.h"

namespace kite::test {
namespace {

using ui::Widget;

// The tests load their widgets from JSON text: root wraps the children in an old-style file, and
// only narrows that to a single widget. The images and the frame are made first, since the files
// name them.
class LegacyLayoutReaderTest : public LayoutFileTest {
protected:
    void SetUp() override {
        LayoutFileTest::SetUp();
        writeImages();
        sheet("frame_face", 30, 30);
    }
    // The widgets of an old file whose root panel holds these children.
    Widget* root(const std::string& children) {
        // No "version" key is written, which is what marks the file as first generation. children
        // is pasted in as text, so several nodes must already be joined by commas.
        return load(R"({"designWidth": 640, "designHeight": 960, "widgetTree": )" +
                        node("Panel", R"({"width": 400, "height": 300})", children) + "}",
                    Form::Json);
    }
    // Gives null when the load fails, or when the panel ends up with no child or more than one, so
    // a caller's check for null covers loading as well as its dynamic_cast. The panel keeps the
    // widget as its child.
    Widget* only(const std::string& classname, const std::string& options) {
        Widget* panel = root(node(classname, options));
        if (!panel || !panel->getChildren() || panel->getChildren()->count() != 1) return nullptr;
        return static_cast<Widget*>(panel->getChildren()->objectAtIndex(0));
    }
};

TEST_F(LegacyLayoutReaderTest, ClassTable) {
    const std::string children = node("TextButton", R"({"text": "Old"})") + "," + node("TextArea", R"({"text": "t"})") +
                                 "," + node("DragPanel", R"({"innerWidth": 500, "innerHeight": 40})") + "," +
                                 node("ListView", "{}", node("Label", "{}")) + "," + node("Layout", "{}") + "," +
                                 node("PageView", "{}");
    Widget* panel = root(children);
    ASSERT_NE(panel, nullptr);
    // Six nodes go in and three come out: classes the old table lacks are left out without failing
    // the load, and the Label inside the list view goes with it. The rest keep their order, so 0,
    // 1 and 2 are the first three nodes.
    ASSERT_EQ(panel->getChildren()->count(), 3u) << "list views, page views and \"Layout\" are not old classes";
    auto* button = dynamic_cast<ui::Button*>(panel->getChildren()->objectAtIndex(0));
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->getTitleText(), "Old");
    EXPECT_NE(dynamic_cast<ui::Label*>(panel->getChildren()->objectAtIndex(1)), nullptr);
    auto* scroll = dynamic_cast<ui::ScrollView*>(panel->getChildren()->objectAtIndex(2));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->getInnerContainerSize().equals(KTSize(500, 40)));
    EXPECT_EQ(scroll->getDirection(), ui::kScrollDirNone) << "direction 0 when missing";
}

TEST_F(LegacyLayoutReaderTest, CommonAndColourKeys) {
    // A panel is anchored at its lower left corner by default, whereas the button below has 0.5
    // for the x that its options do not name.
    Widget* panel = only("Panel", "{}");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->getAnchorPoint().equals(KTPoint(0, 0)));
    Widget* button = only("Button", R"({"colorR": 10, "anchorPointY": 0.25, "opacity": 300, "scaleX": 2})");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getAnchorPoint().equals(KTPoint(0.5f, 0.25f)));
    // Missing channels count as 255, so one named channel is enough to tint the widget.
    EXPECT_EQ(button->getColor().r, 10);
    EXPECT_EQ(button->getColor().g, 255);
    EXPECT_EQ(button->getColor().b, 255);
    // Opacity is cut to one byte, not clamped to 255: 300 - 256 = 44.
    EXPECT_EQ(button->getOpacity(), 44);
    EXPECT_FLOAT_EQ(button->getScaleX(), 2.0f);
    EXPECT_STREQ(button->getName(), "default");
}

TEST_F(LegacyLayoutReaderTest, ImagesByNameOrFrame) {
    // With the merged flag the name is a frame and is kept as written; without it the name is a
    // file, and the folder goes in front.
    auto* merged = dynamic_cast<ui::Button*>(only("Button", R"({"useMergedTexture": true, "normal": "frame_face"})"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->getTextureFile(ui::Button::kNormal), "frame_face");
    EXPECT_EQ(merged->getTextureType(ui::Button::kNormal), ui::kTextureResPlist);
    auto* file = dynamic_cast<ui::Button*>(only("Button", R"({"normal": "face.png", "pressed": ""})"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getTextureFile(ui::Button::kNormal), folder() + "/face.png");
    EXPECT_FALSE(file->isTextureLoaded(ui::Button::kPressed)) << "an empty name loads nothing";

    auto* box = dynamic_cast<ui::CheckBox*>(only("CheckBox", R"({"backGroundBox": "face.png", "frontCrossDisabled": "bar.png"})"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getImageFile(ui::CheckBox::kBackGround), folder() + "/face.png");
    EXPECT_EQ(box->getImageFile(ui::CheckBox::kFrontCrossDisabled), folder() + "/bar.png");

    auto* image = dynamic_cast<ui::ImageView*>(only("ImageView", R"({"fileName": "face.png", "scale9Enable": true,
        "scale9Width": 90, "capInsetsX": 2})"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getTextureFile(), folder() + "/face.png");
    // One inset is enough: the three missing ones count as 0.
    EXPECT_TRUE(image->getCapInsets().equals(KTRect(2, 0, 0, 0)));
}

TEST_F(LegacyLayoutReaderTest, SizesOfNineSliceWidgets) {
    // Only one of the two nine-slice sizes: the button keeps its size.
    Widget* button = only("Button", R"({"ignoreSize": false, "scale9Enable": true, "width": 70, "height": 30, "scale9Width": 200})");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getSize().equals(KTSize(70, 30)));
    auto* slider = dynamic_cast<ui::Slider*>(only("Slider", R"({"barTextureScale9Enable": true, "length": 300,
        "barFileName": "bar.png", "percent": 20})"));
    ASSERT_NE(slider, nullptr);
    // For a nine-slice bar, "length" is the width. The options name no height, so none is checked.
    EXPECT_FLOAT_EQ(slider->getSize().width, 300.0f);
    EXPECT_EQ(slider->getPercent(), 20);
    auto* bar = dynamic_cast<ui::LoadingBar*>(only("LoadingBar", R"({"texture": "bar.png"})"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPercent(), 0) << "an old bar is empty without \"percent\"";
}

TEST_F(LegacyLayoutReaderTest, TextWidgets) {
    auto* label = dynamic_cast<ui::Label*>(only("Label", R"({"fontSize": 31})"));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getStringValue(), "") << "no text: the empty one";
    EXPECT_EQ(label->getFontSize(), 31);
    auto* field = dynamic_cast<ui::TextField*>(only("TextField", R"({"maxLengthEnable": true, "passwordEnable": true, "text": "abc"})"));
    ASSERT_NE(field, nullptr);
    // The limit is switched on but its number is missing, which reads as 0.
    EXPECT_EQ(field->getMaxLength(), 0);
    EXPECT_TRUE(field->isPasswordEnabled());

    // In the first row two characters of 24 make a width of 48. A missing itemWidth leaves the
    // label untouched, while an itemWidth of 0 still sets the text and gives a width of 2 x 0 = 0.
    // The width of -1 in the 1e30 row means that the width is not compared.
    const struct {
        const char* options;
        const char* text;
        float width;
    } atlases[] = {
        {R"({"stringValue": "12", "charMapFile": "digits.png", "itemWidth": 24, "itemHeight": 32, "startCharMap": "0"})",
         "12", 48},
        // Missing keys or an empty map name: no call, the label keeps its (empty) text.
        {R"({"stringValue": "12", "charMapFile": "", "itemWidth": 24, "itemHeight": 32, "startCharMap": "0"})", "", 0},
        {R"({"stringValue": "12", "charMapFile": "digits.png", "itemHeight": 32, "startCharMap": "0"})", "", 0},
        // Cells wider than the map reach the label as a clamped number: it draws no cell.
        {R"({"stringValue": "12", "charMapFile": "digits.png", "itemWidth": 1e30, "itemHeight": 32, "startCharMap": "0"})",
         "12", -1},
        {R"({"stringValue": "12", "charMapFile": "digits.png", "itemWidth": 0, "itemHeight": 32, "startCharMap": "0"})",
         "12", 0},
    };
    // Each row is loaded into a new label, so no text can be left over from the row before.
    for (const auto& c : atlases) {
        auto* atlas = dynamic_cast<ui::LabelAtlas*>(only("LabelAtlas", c.options));
        ASSERT_NE(atlas, nullptr) << c.options;
        EXPECT_STREQ(atlas->getStringValue(), c.text) << c.options;
        if (c.width >= 0) {
            EXPECT_FLOAT_EQ(atlas->getContentSize().width, c.width) << c.options;
        }
        // Nothing is expected of the pixels: drawing is here so that the zero and the huge cell
        // sizes also pass through the drawing code.
        frame(atlas);
    }
}

}  // namespace
}  // namespace kite::test
