// The layout-file reader: versions and generations, design sizes, class names and their readers,
// pages and items, custom classes, and damaged or hostile files (null or a partial tree and a
// log line, never a crash).

#include <gtest/gtest.h>

#include <string>

#include "layout_toolkit/Button.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/ObjectFactory.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/widgets/LayoutFileSupport.h"
#include "scene/KTDirector.h"

namespace kite::test {
namespace {

using extension::GUIReader;
using ui::Widget;

// Hands layout texts to the GUIReader and checks the widget tree, the recorded design size and the
// log that come out. Most tests build a text with node and document and pass it to the fixture's
// load, which writes it to a file in the wanted form and reads that back by name. Each form has
// one fixed file name, so a later load replaces the earlier file, and a design size asked for by
// name belongs to the latest load. The small tree helpers here measure and walk the result.
int childCount(Widget* widget) { return widget && widget->getChildren() ? static_cast<int>(widget->getChildren()->count()) : 0; }
// The caller must know that the child exists: unlike childCount, this does not test for a null
// widget or a null child array.
Widget* child(Widget* widget, int i) { return static_cast<Widget*>(widget->getChildren()->objectAtIndex(i)); }

// Widgets in the tree, the root included.
int treeSize(Widget* widget) {
    // Counts the widget itself, then adds each child's subtree. A leaf without a child array ends
    // the recursion because childCount gives 0 for it.
    int count = 1;
    for (int i = 0; i < childCount(widget); ++i) count += treeSize(child(widget, i));
    return count;
}

// Receives the custom properties of the reader's custom classes.
class CustomReceiver : public KTObject {
public:
    // Adds one entry of the form "class:name:speed ", such as "TextArea:ta:7 ". The properties are
    // tested for being an object, then for the member, then for its type, since rapidjson allows
    // member access only on an object and GetInt only on an int. If a test fails, the entry ends
    // in "none".
    void onCustom(const std::string& className, Widget* widget, const rapidjson::Value& properties) {
        log += className + ":" + widget->getName() + ":";
        log += properties.IsObject() && properties.HasMember("speed") && properties["speed"].IsInt()
                   ? std::to_string(properties["speed"].GetInt())
                   : "none";
        log += " ";
    }
    // Entries add up until the test clears them, so an exact comparison also shows that the
    // callback ran just once.
    std::string log;
};

KTObject* newScrollView() { return ui::ScrollView::create(); }

class LayoutReaderTest : public LayoutFileTest {};

TEST(LayoutReaderVersionTest, VersionTexts) {
    const struct {
        const char* text;
        int version;
    } cases[] = {
        {"1.2.3.4", 1234},     {"0.2.5.0", 250}, {"0.2.4.9", 249}, {"1.2.345", 4684}, {"1.6.0.0", 1600},
        {"1.2", 0},            {"", 0},          {"a.b.c.d.e", 0}, {"1.2.3.99999999999999999999", 1001230},
        {"99999999999999999999.0.0.0", 1000000000},
    };
    for (const auto& c : cases) EXPECT_EQ(GUIReader::getVersionInteger(c.text), c.version) << c.text;
    EXPECT_EQ(GUIReader::getVersionInteger(nullptr), 0);
}

TEST_F(LayoutReaderTest, TheVersionPicksTheGeneration) {
    // "Layout" is a class of the current generation only; "Panel" of both.
    const std::string layout = node("Layout", R"({"width": 10, "height": 10})");
    const std::string panel = node("Panel", R"({"width": 10, "height": 10})");
    // A null version leaves the key out altogether, which is a different case from an empty
    // version text.
    const auto file = [](const char* version, const std::string& tree) {
        return std::string("{") + (version ? R"("version": ")" + std::string(version) + "\", " : "") +
               R"("designWidth": 100, "designHeight": 100, "widgetTree": )" + tree + "}";
    };
    EXPECT_NE(load(file("1.6.0.0", layout), Form::Json), nullptr);
    EXPECT_EQ(load(file("0.2.4.0", layout), Form::Json), nullptr);
    EXPECT_EQ(load(file(nullptr, layout), Form::Json), nullptr);
    EXPECT_NE(load(file("0.2.4.0", panel), Form::Json), nullptr);
    EXPECT_NE(load(file(nullptr, panel), Form::Json), nullptr);
    for (Form form : {Form::Klb, Form::Zlib}) {
        EXPECT_NE(load(file("1.6.0.0", layout), form), nullptr);
        // "Panel" is used because both generations know it, so the null result comes from the
        // version and not from the class.
        EXPECT_EQ(load(file("0.2.4.0", panel), form), nullptr) << "binary files are current only";
        EXPECT_EQ(load(file(nullptr, panel), form), nullptr) << "a binary file without version";
    }
}

TEST_F(LayoutReaderTest, DesignSizes) {
    GUIReader* reader = GUIReader::getInstance();
    const KTSize window = KTDirector::sharedDirector()->getWinSize();
    for (Form form : kForms) {
        Widget* root = load(document(node("Panel", "{}")), form);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(reader->getFileDesignSize(fileName(form)).equals(KTSize(640, 960))) << formName(form);
        EXPECT_TRUE(root->getSize().equals(KTSize(640, 960))) << "a root without size takes the design size";

        // A width of 0: the window size is recorded, the root takes (0, height).
        testing::internal::CaptureStdout();
        root = load(R"({"version": "1.2.0.0", "designWidth": 0, "designHeight": 480, "widgetTree": )" +
                        node("Panel", "{}") + "}",
                    form);
        // The capture ends before the assertions, because a failing ASSERT returns from the test
        // and would leave stdout captured.
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(reader->getFileDesignSize(fileName(form)).equals(window)) << formName(form);
        EXPECT_TRUE(root->getSize().equals(KTSize(0, 480))) << formName(form);
        if (form == Form::Json) {
            EXPECT_NE(log.find("Read design size error!"), std::string::npos);
        }
    }
    // A binary design size after the tree is not used.
    const std::string late = R"({"version": "1.2.0.0", "widgetTree": )" + node("Panel", "{}") +
                             R"(, "designWidth": 300, "designHeight": 200})";
    ASSERT_NE(load(late, Form::Klb), nullptr);
    EXPECT_TRUE(reader->getFileDesignSize(fileName(Form::Klb)).equals(window));
    // The same text read as JSON gives 300 x 200, so the order of the keys matters only in the
    // binary forms.
    ASSERT_NE(load(late, Form::Json), nullptr);
    EXPECT_TRUE(reader->getFileDesignSize(fileName(Form::Json)).equals(KTSize(300, 200)));
}

TEST_F(LayoutReaderTest, ClassNamesAndTheirReaders) {
    CustomReceiver receiver;
    GUIReader* reader = GUIReader::getInstance();
    // The reader outlives this test while the receiver is a local, so the registration is taken
    // back with nulls at the end.
    reader->registerCustomClass("TextArea", &receiver,
                                static_cast<extension::ParseCustomWidgetCallback>(&CustomReceiver::onCustom));
    extension::ObjectFactory::getInstance()->registerType({"TestScrollView", &newScrollView});
    // Six nodes, of which three can be made. The customProperty value is JSON text inside a JSON
    // string, which the reader parses before it calls the receiver.
    const std::string children =
        node("TextButton", R"({"name": "tb", "text": "Press"})") + "," +
        node("TextArea", R"({"name": "ta", "text": "words", "customProperty": "{\"speed\": 7}"})") + "," +
        node("TestScrollView", R"({"name": "custom", "innerWidth": 900, "innerHeight": 900, "width": 50, "height": 50})") +
        "," + node("NoSuchWidget", "{}", node("Label", "{}")) + "," + node("Widget", "{}", node("Label", "{}")) + "," +
        node("ButtonReader", "{}");
    for (Form form : kForms) {
        // Each form calls the receiver again, so without this the second form would find two
        // entries.
        receiver.log.clear();
        Widget* root = load(document(node("Panel", R"({"width": 400, "height": 300})", children)), form);
        ASSERT_NE(root, nullptr);
        // "NoSuchWidget", "Widget" and "ButtonReader" give no widget, and the labels inside the
        // first two are not moved up to the panel.
        ASSERT_EQ(childCount(root), 3) << formName(form) << ": unknown classes are left out with their children";
        auto* button = dynamic_cast<ui::Button*>(child(root, 0));
        ASSERT_NE(button, nullptr);
        EXPECT_STREQ(button->getTitleText(), "Press");
        // "TextArea" has no reader of its name: read by its class as a label, then offered to
        // the custom classes.
        auto* label = dynamic_cast<ui::Label*>(child(root, 1));
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->getStringValue(), "words");
        EXPECT_EQ(receiver.log, "TextArea:ta:7 ") << formName(form);
        // A scroll view under a name of its own is read as a panel: no inner size from the file.
        auto* scroll = dynamic_cast<ui::ScrollView*>(child(root, 2));
        ASSERT_NE(scroll, nullptr);
        // The file's 900 x 900 inner size is not taken, and the inner container keeps to the
        // widget's own 50 x 50.
        EXPECT_TRUE(scroll->getInnerContainerSize().equals(KTSize(50, 50))) << formName(form);
    }
    reader->registerCustomClass("TextArea", nullptr, nullptr);
}

TEST_F(LayoutReaderTest, PagesAndItemsInFileOrder) {
    // Only panels become pages, so the label at the end is dropped and two pages remain of three
    // nodes.
    const std::string pages = node("Panel", R"({"name": "p1"})") + "," + node("Panel", R"({"name": "p2"})") + "," +
                              node("Label", R"({"name": "not a page"})");
    const std::string items = node("Label", R"({"name": "i1"})") + "," + node("Button", R"({"name": "i2"})");
    const std::string tree = node("Panel", R"({"width": 400, "height": 300})",
                                  node("PageView", R"({"width": 200, "height": 100})", pages) + "," +
                                      node("ListView", R"({"width": 200, "height": 100})", items));
    for (Form form : kForms) {
        Widget* root = load(document(tree), form);
        ASSERT_NE(root, nullptr);
        auto* pageView = dynamic_cast<ui::PageView*>(child(root, 0));
        auto* list = dynamic_cast<ui::ListView*>(child(root, 1));
        ASSERT_TRUE(pageView && list) << formName(form);
        ASSERT_EQ(pageView->getPages()->count(), 2u);
        EXPECT_STREQ(static_cast<Widget*>(pageView->getPages()->objectAtIndex(0))->getName(), "p1");
        EXPECT_STREQ(static_cast<Widget*>(pageView->getPages()->objectAtIndex(1))->getName(), "p2");
        // A list view takes a label and a button alike, so both nodes become items.
        ASSERT_EQ(list->getItems()->count(), 2u);
        EXPECT_STREQ(static_cast<Widget*>(list->getItems()->objectAtIndex(0))->getName(), "i1");
        EXPECT_STREQ(static_cast<Widget*>(list->getItems()->objectAtIndex(1))->getName(), "i2");
    }
}

// A chain of `depth` nested panels.
std::string nested(int depth) {
    // All the opening parts are written first, then as many closing ones, so the text is built
    // without recursion. A depth of 2 gives one panel whose children hold a second one, and the
    // innermost panel has an empty child list.
    std::string tree;
    for (int i = 0; i < depth; ++i) tree += R"({"classname": "Panel", "options": {}, "children": [)";
    for (int i = 0; i < depth; ++i) tree += "]}";
    return tree;
}

// Follows the first child only, which is enough for a chain. A leaf counts as 1, so a chain of 128
// panels gives 128.
int depthOf(Widget* widget) { return childCount(widget) ? 1 + depthOf(child(widget, 0)) : 1; }

TEST_F(LayoutReaderTest, HostileFiles) {
    // Every key family with a value of the wrong type.
    const std::string wrongTypes = R"({"name": 5, "width": "wide", "x": [], "scaleX": {}, "visible": "yes",
        "tag": "t", "opacity": "o", "colorR": [], "colorG": {}, "colorB": "b", "anchorPointX": "a",
        "layoutParameter": 7, "normalData": "n", "fileNameData": [1], "text": 3, "fontName": 4,
        "charMapFileData": 2, "stringValue": 5, "itemWidth": "w", "direction": "d", "percent": "p",
        "innerWidth": null, "backGroundImageData": [], "bgColorR": "r", "customProperty": 5})";
    std::string wrongChildren;
    // Thirteen classes each get the whole set of wrong values. With the root panel around them
    // that makes the 14 widgets the table expects.
    for (const char* cls : {"Panel", "ScrollView", "ListView", "PageView", "Button", "CheckBox", "ImageView",
                            "LoadingBar", "Slider", "Label", "LabelAtlas", "LabelBMFont", "TextField"}) {
        wrongChildren += (wrongChildren.empty() ? "" : ",") + node(cls, wrongTypes);
    }
    std::string notObjects;
    for (int i = 0; i < 255; ++i) notObjects += i ? ",7" : "7";
    // Two panels placed against each other.
    const std::string cycle = node(
        "Panel", R"({"width": 300, "height": 300, "layoutType": 3})",
        node("Panel", R"({"width": 10, "height": 10, "layoutParameter": {"type": 2, "relativeName": "a", "relativeToName": "b", "align": 10}})") +
            "," +
            node("Panel", R"({"width": 10, "height": 10, "layoutParameter": {"type": 2, "relativeName": "b", "relativeToName": "a", "align": 10}})"));

    // One row for each damaged text, with the result it must give. A row that leaves out
    // binaryWidgets expects the same from all three forms. The deep nesting sets it to -1, as its
    // JSON is cut at the depth limit while its binary twins give null.
    const struct {
        const char* what;
        std::string json;
        int widgets;  // -1: null
        const char* logged;
        int binaryWidgets = -2;  // -2: as JSON
    } cases[] = {
        // The binary twin nests its nodes twice as deep as the container accepts: refused whole.
        {"1,000-deep nesting", document(nested(1000)), GUIReader::kMaxWidgetDepth, "deeper than 128", -1},
        {"wrong types", document(node("Panel", "{}", wrongChildren)), 14, nullptr},
        {"unknown classes", document(node("Panel", "{}", node("Sprite", "{}") + "," + node("", "{}"))), 1,
         "no widget class"},
        {"255 children that are not objects", document(R"({"classname": "Panel", "options": {}, "children": [)" +
                                                       notObjects + "]}"),
         1, nullptr},
        {"a relative cycle", document(cycle), 3, nullptr},
        {"no tree", R"({"version": "1.2.0.0", "widgetTree": 5})", -1, nullptr},
        {"a root that is an array", R"([1, 2, 3])", -1, nullptr},
    };
    for (const auto& c : cases) {
        for (Form form : kForms) {
            const int widgets = form == Form::Json || c.binaryWidgets == -2 ? c.widgets : c.binaryWidgets;
            testing::internal::CaptureStdout();
            Widget* root = load(c.json, form);
            // Some inputs, such as the two panels placed relative to each other, only matter once
            // the tree is laid out, so a loaded tree also goes through a frame.
            if (root) {
                // Laid out and drawn once.
                root->onEnter();
                frame(root);
                root->onExit();
            }
            // Taken before any check or the continue below, so each round closes the capture it
            // opened.
            const std::string log = testing::internal::GetCapturedStdout();
            if (widgets < 0) {
                EXPECT_EQ(root, nullptr) << c.what << " (" << formName(form) << ")";
                continue;
            }
            ASSERT_NE(root, nullptr) << c.what << " (" << formName(form) << ")";
            // A row that expects exactly kMaxWidgetDepth is measured by depth and the others by
            // their number of widgets. A new row that happens to expect that number would be
            // measured by depth too.
            EXPECT_EQ(widgets == GUIReader::kMaxWidgetDepth ? depthOf(root) : treeSize(root), widgets)
                << c.what << " (" << formName(form) << ")";
            // Reached only when a tree came back, so a log text given in a row that expects null
            // is not looked for.
            if (c.logged) {
                EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << " (" << formName(form) << ")";
            }
        }
    }
}

TEST_F(LayoutReaderTest, UnreadableFiles) {
    GUIReader* reader = GUIReader::getInstance();
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader->widgetFromJsonFile("no-such-layout.json"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("read json file[no-such-layout.json] error!"), std::string::npos);
    EXPECT_EQ(reader->widgetFromBinaryFile("no-such-layout.klb"), nullptr);
    // Empty input with a length of 0 gives null, just as a missing file does.
    EXPECT_EQ(reader->widgetFromJsonData("", 0, fileName(Form::Json)), nullptr);
    testing::internal::CaptureStdout();
    // The text is 15 characters long and breaks off where the tree's value should begin, so the
    // parser fails at its end.
    EXPECT_EQ(reader->widgetFromJsonData("{\"widgetTree\": ", 15, fileName(Form::Json)), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not JSON"), std::string::npos);
    // Bytes after the first three are zero by the rules of initialisation. They go to the reader
    // directly, without a file.
    const unsigned char junk[100] = {1, 2, 3};
    EXPECT_EQ(reader->widgetFromBinaryData(junk, sizeof junk, fileName(Form::Klb)), nullptr);
}

}  // namespace
}  // namespace kite::test
