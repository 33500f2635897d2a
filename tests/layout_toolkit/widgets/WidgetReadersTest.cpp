// The widget property readers, one table per family: each case is one widget's options, read
// from a JSON layout file and from its binary twins (plain and zlib); where the two file forms
// keep different defaults the table gives both answers.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/LayoutParameter.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/TimelineActionData.h"
#include "layout_toolkit/widgets/LayoutFileSupport.h"
#include "scene/KTDirector.h"

namespace kite::test {
namespace {

using ui::Widget;

// Stream output drops needless zeros: 1 prints as "1" and 0.2f as "0.2", where std::to_string
// would give "0.200000". The expected strings in the tables rely on this.
std::string str(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string size(const KTSize& s) { return str(s.width) + "x" + str(s.height); }
std::string point(const KTPoint& p) { return str(p.x) + "," + str(p.y); }
std::string rect(const KTRect& r) { return point(r.origin) + "," + size(r.size); }
std::string colour(const KTColor3B& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }
// Without a slash rfind answers npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
// The fixture's folder has a new name in each run, so it is replaced by "dir/". A path outside the
// folder stays as it is, which lets a table tell a name joined to the folder ("dir/face.png") from
// one left alone ("abc").
std::string local(const std::string& path, const std::string& folder) {
    return path.rfind(folder + "/", 0) == 0 ? "dir/" + path.substr(folder.size() + 1) : path;
}

// One row of a table: the options are put in a widget of the given class, and what the observer
// says about the loaded widget is compared with the answer for the file form. The texts are plain
// pointers, so whatever they point to must live until run returns.
struct Case {
    const char* what;
    const char* classname;
    const char* options;
    // Turns the properties of interest into one string; the folder is passed in so that paths can
    // be shortened with local.
    std::function<std::string(Widget*, const std::string& folder)> observe;
    const char* json;
    const char* binary;  // null: as JSON
};

// Lets an observer of a concrete widget class stand in the common table. A widget of another class
// gives the text "wrong class", so the case fails on a readable comparison and no null pointer is
// used.
template <typename T>
std::function<std::string(Widget*, const std::string&)> as(std::function<std::string(T*, const std::string&)> f) {
    return [f](Widget* widget, const std::string& folder) {
        T* typed = dynamic_cast<T*>(widget);
        return typed ? f(typed, folder) : std::string("wrong class");
    };
}
template <typename T>
std::function<std::string(Widget*, const std::string&)> as(std::function<std::string(T*)> f) {
    // Naming the two-argument function type picks the overload above, which does the cast; the
    // folder is dropped.
    return as<T>(std::function<std::string(T*, const std::string&)>([f](T* w, const std::string&) { return f(w); }));
}

class WidgetReadersTest : public LayoutFileTest {
protected:
    void SetUp() override {
        LayoutFileTest::SetUp();
        writeImages();
        // The two frame names differ in length on purpose: the binary form treats a path of two
        // characters differently from one of three.
        sheet("ab", 8, 8);
        sheet("abc", 12, 12);
    }

    // Loads each case once per file form, with a new widget every time, so one case cannot leave
    // values behind in another's widget. A widget that fails to load ends the whole table, because
    // the fatal assertion returns from this function; a wrong answer is reported and the run goes
    // on.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            for (Form form : kForms) {
                Widget* widget = widgetOf(c.classname, c.options, form);
                ASSERT_NE(widget, nullptr) << c.what << " (" << formName(form) << ")";
                // Both binary forms, plain and zlib, share one expected answer. Null means that
                // they must agree with JSON, so an empty string has to be written out where an
                // empty answer is expected.
                const char* expected = form == Form::Json || !c.binary ? c.json : c.binary;
                EXPECT_EQ(c.observe(widget, folder()), expected) << c.what << " (" << formName(form) << ")";
            }
        }
    }
};

TEST_F(WidgetReadersTest, CommonKeys) {
    // A missing name gives "default" in both forms. An empty one stays empty in JSON but becomes
    // "default" in binary.
    const auto name = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return std::string(w->getName()); }));
    const auto scaleOpacity = as<Widget>(std::function<std::string(Widget*)>(
        [](Widget* w) { return str(w->getScaleX()) + " " + str(w->getScaleY()) + " " + std::to_string(w->getOpacity()); }));
    // JSON takes the colour only when all three parts are present, so two keys leave it white;
    // binary takes the two and keeps 255 for blue. Values wrap at 256: 266 becomes 10, and 511
    // becomes 255.
    const auto tint = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return colour(w->getColor()); }));
    // Each axis has its own default: with only X given as 0.2, Y stays at the 0.5 of a plain
    // widget. A panel starts at 0,0.
    const auto anchor = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return point(w->getAnchorPoint()); }));
    // The relative parameter is asked for first, then the linear one, and only one margin of each
    // is printed: left for the first, top for the second. A type of 3 or no type at all must leave
    // the widget without either, hence "none".
    const auto parameter = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) {
        if (auto* r = dynamic_cast<ui::RelativeLayoutParameter*>(w->getLayoutParameter(ui::kLayoutParameterRelative))) {
            return "relative '" + std::string(r->getRelativeName()) + "' to '" + r->getRelativeToWidgetName() + "' " +
                   std::to_string(r->getAlign()) + " margin " + str(r->getMargin().left);
        }
        if (auto* l = dynamic_cast<ui::LinearLayoutParameter*>(w->getLayoutParameter(ui::kLayoutParameterLinear))) {
            return "linear " + std::to_string(l->getGravity()) + " margin " + str(l->getMargin().top);
        }
        return std::string("none");
    }));
    // On a leaf the adapt switch counts only in binary, where the window's size replaces 30 x 40;
    // on a panel it counts in both forms. The text "true" in place of a boolean has no effect in
    // either.
    const auto sized = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return size(w->getSize()); }));
    // Prints the file and its type, so an image that was not taken reads " 0". Binary does that
    // for a frame path of two characters, and also for image data with only two entries, even when
    // the path is long enough.
    const auto texture = as<ui::ImageView>(
        std::function<std::string(ui::ImageView*)>([](ui::ImageView* v) { return v->getTextureFile() + " " + std::to_string(v->getTextureType()); }));
    // Only a missing key leaves the widget shown: both 0 and null hide it.
    const auto visible = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return w->isVisible() ? "shown" : "hidden"; }));
    // Keeps a record whose tag is 0 apart from no record at all. JSON attaches one to each widget
    // here, even without a tag, and reads "actionTag" with the capital T: 12, not the 3 beside it.
    // Binary attaches none.
    const auto timelineTag = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) {
        auto* record = dynamic_cast<timeline::TimelineActionData*>(w->getUserObject());
        return record ? std::to_string(record->getActionTag()) : std::string("none");
    }));
    const KTSize window = KTDirector::sharedDirector()->getWinSize();
    // A named string, because the table keeps only a pointer to its characters.
    const std::string windowSize = size(window);

    run({
        {"timeline record without actionTag", "ImageView", "{}", timelineTag, "0", "none"},
        {"timeline record and action tag", "ImageView", R"({"actionTag": 12, "actiontag": 3})", timelineTag, "12", "none"},
        {"no name", "ImageView", "{}", name, "default", nullptr},
        {"empty name", "ImageView", R"({"name": ""})", name, "", "default"},
        {"no scale or opacity", "ImageView", "{}", scaleOpacity, "1 1 255", nullptr},
        {"colour without blue", "ImageView", R"({"colorR": 10, "colorG": 20})", tint, "255,255,255", "10,20,255"},
        {"colour modulo 256", "ImageView", R"({"colorR": 266, "colorG": 20, "colorB": 511})", tint, "10,20,255", nullptr},
        {"plain widget anchor", "ImageView", "{}", anchor, "0.5,0.5", nullptr},
        {"container anchor", "Panel", "{}", anchor, "0,0", nullptr},
        {"one anchor key", "ImageView", R"({"anchorPointX": 0.2})", anchor, "0.2,0.5", nullptr},
        {"relative parameter", "ImageView",
         R"({"layoutParameter": {"type": 2, "relativeName": "me", "relativeToName": "you", "align": 9, "marginLeft": 4}})",
         parameter, "relative 'me' to 'you' 9 margin 4", nullptr},
        {"relative parameter without names", "ImageView", R"({"layoutParameter": {"type": 2, "align": 3}})", parameter,
         "relative '' to '' 3 margin 0", nullptr},
        {"linear parameter", "ImageView", R"({"layoutParameter": {"type": 1, "gravity": 2, "marginTop": 6}})", parameter,
         "linear 2 margin 6", nullptr},
        {"parameter of type 3", "ImageView", R"({"layoutParameter": {"type": 3, "gravity": 2}})", parameter, "none", nullptr},
        {"parameter without type", "ImageView", R"({"layoutParameter": {"gravity": 2}})", parameter, "none", nullptr},
        {"adapt screen on a leaf", "ImageView", R"({"ignoreSize": false, "adaptScreen": true, "width": 30, "height": 40})", sized, "30x40",
         windowSize.c_str()},
        {"adapt screen as text", "ImageView", R"({"ignoreSize": false, "adaptScreen": "true", "width": 30, "height": 40})", sized, "30x40",
         nullptr},
        {"adapt screen on a panel", "Panel", R"({"adaptScreen": true, "width": 30, "height": 40})", sized,
         windowSize.c_str(), nullptr},
        {"frame path of 3 characters", "ImageView", R"({"fileNameData": {"path": "abc", "plistFile": "", "resourceType": 1}})",
         texture, "abc 1", nullptr},
        {"frame path of 2 characters", "ImageView", R"({"fileNameData": {"path": "ab", "plistFile": "", "resourceType": 1}})",
         texture, "ab 1", " 0"},
        {"resource node of two children", "ImageView", R"({"fileNameData": {"path": "abc", "resourceType": 1}})",
         texture, "abc 1", " 0"},
        {"no visible", "ImageView", "{}", visible, "shown", nullptr},
        {"visible 0", "ImageView", R"({"visible": 0})", visible, "hidden", nullptr},
        {"visible null", "ImageView", R"({"visible": null})", visible, "hidden", nullptr},
    });
}

// Guards against values carried from one widget to the next: the first image sets a size, a
// percentage and the adapt switch, and the second must show none of them. All file forms are
// checked, JSON too.
TEST_F(WidgetReadersTest, BinaryWidgetsStartFromZeroSizes) {
    // Two image views of one reader: the second names no width and no percentages.
    const std::string tree = node("Panel", R"({"width": 400, "height": 300})",
                                  node("ImageView", R"({"width": 120, "height": 50, "sizePercentX": 0.5, "adaptScreen": true})") +
                                      "," + node("ImageView", R"({"x": 5})"));
    for (Form form : kForms) {
        Widget* root = load(document(tree), form);
        ASSERT_NE(root, nullptr);
        // The tree above puts the image without a size at index 1, after the one whose values
        // could leak.
        auto* second = static_cast<Widget*>(root->getChildren()->objectAtIndex(1));
        EXPECT_EQ(size(second->getSize()), "0x0") << formName(form);
        EXPECT_EQ(point(second->getSizePercent()), "0,0") << formName(form);
    }
}

TEST_F(WidgetReadersTest, Containers) {
    // Prints the fill colour, the gradient's start and end, its direction, the opacity and the
    // colour type, in that order. In JSON missing keys take defaults that depend on the class,
    // such as 150,150,100 for a page view and 150,150,255 for a list; in binary they are all zero.
    // An opacity of 300 wraps to 300 - 256 = 44 in both.
    const auto background = as<ui::Layout>(std::function<std::string(ui::Layout*)>([](ui::Layout* l) {
        return colour(l->getBackGroundColor()) + " " + colour(l->getBackGroundStartColor()) + ">" +
               colour(l->getBackGroundEndColor()) + " " + point(l->getBackGroundColorVector()) + " " +
               std::to_string(l->getBackGroundColorOpacity()) + " " + std::to_string(l->getBackGroundColorType());
    }));
    // Without keys the forms differ in both numbers: direction 2 and gravity 3 from JSON, 1 and 2
    // from binary.
    const auto list = as<ui::ListView>(std::function<std::string(ui::ListView*)>(
        [](ui::ListView* l) { return std::to_string(l->getDirection()) + " " + std::to_string(l->getGravity()); }));
    // A fractional direction is cut, not rounded: 2.7 gives 2. Without an inner size JSON uses 200
    // x 200 and binary zero, while the default direction is 1 in both.
    const auto scroll = as<ui::ScrollView>(std::function<std::string(ui::ScrollView*)>(
        [](ui::ScrollView* s) { return std::to_string(s->getDirection()) + " " + size(s->getInnerContainerSize()); }));
    // A frame keeps its bare name, a file is joined to the layout's folder, and resource type 2
    // sets no image at all.
    const auto image = as<ui::Layout>(std::function<std::string(ui::Layout*, const std::string&)>(
        [](ui::Layout* l, const std::string& folder) { return local(l->getBackGroundImageFileName(), folder); }));
    // With nine-slice on and no insets given, JSON falls back to a 1 x 1 rectangle and binary to
    // an empty one. With it off, a given inset of 5 is ignored.
    const auto insets = as<ui::Layout>(std::function<std::string(ui::Layout*)>(
        [](ui::Layout* l) { return rect(l->getBackGroundImageCapInsets()); }));
    const auto sized = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return size(w->getSize()); }));

    run({
        {"page view colours", "PageView", "{}", background, "150,150,100 255,255,255>255,150,100 0,-0.5 100 1",
         "0,0,0 0,0,0>0,0,0 0,0 0 0"},
        {"list view colours", "ListView", "{}", background, "150,150,255 255,255,255>150,150,255 0,-0.5 100 1",
         "0,0,0 0,0,0>0,0,0 0,0 0 0"},
        {"panel colours", "Panel", R"({"bgColorR": 1, "bgColorG": 2, "bgColorB": 3, "bgColorOpacity": 300, "colorType": 2})",
         background, "1,2,3 255,255,255>150,200,255 0,-0.5 44 2", "1,2,3 0,0,0>0,0,0 0,0 44 2"},
        {"list view without direction", "ListView", "{}", list, "2 3", "1 2"},
        {"scroll view without direction", "ScrollView", "{}", scroll, "1 200x200", "1 0x0"},
        {"scroll view direction as a number", "ScrollView", R"({"direction": 2.7, "innerWidth": 500, "innerHeight": 90})",
         scroll, "2 500x90", nullptr},
        {"background frame", "Panel", R"({"backGroundImageData": {"path": "abc", "plistFile": "", "resourceType": 1}})",
         image, "abc", nullptr},
        {"background file", "Panel", R"({"backGroundImageData": {"path": "face.png", "plistFile": "", "resourceType": 0}})",
         image, "dir/face.png", nullptr},
        {"background of type 2", "Panel", R"({"backGroundImageData": {"path": "abc", "plistFile": "", "resourceType": 2}})",
         image, "", nullptr},
        {"cap insets, nine-slice", "Panel",
         R"({"backGroundScale9Enable": true, "backGroundImageData": {"path": "face.png", "plistFile": "", "resourceType": 0}})",
         insets, "0,0,1x1", "0,0,0x0"},
        {"cap insets, not nine-slice", "Panel", R"({"capInsetsX": 5})", insets, "0,0,0x0", nullptr},
        {"panel size", "Panel", R"({"width": 7, "height": 9})", sized, "7x9", nullptr},
    });
}

TEST_F(WidgetReadersTest, ButtonsAndCheckBoxes) {
    // An empty path must leave the button without an image, not with the bare folder as its file;
    // the answer is then " 0".
    const auto normal = as<ui::Button>(std::function<std::string(ui::Button*, const std::string&)>(
        [](ui::Button* b, const std::string& folder) {
            return local(b->getTextureFile(ui::Button::kNormal), folder) + " " + std::to_string(b->getTextureType(ui::Button::kNormal));
        }));
    // JSON uses the nine-slice size only when both halves are there, and otherwise the common 90 x
    // 30. Binary always takes it once nine-slice is on, with 0 for a missing half: a width of 200
    // alone gives 200 x 0, and no size gives 0 x 0.
    const auto sized = as<Widget>(std::function<std::string(Widget*)>([](Widget* w) { return size(w->getSize()); }));
    // Text, font size, font name and colour, split by bars so that an empty text still shows as a
    // field. A null text counts as a missing one in both forms.
    const auto title = as<ui::Button>(std::function<std::string(ui::Button*)>([](ui::Button* b) {
        return std::string(b->getTitleText()) + "|" + str(b->getTitleFontSize()) + "|" + b->getTitleFontName() + "|" +
               colour(b->getTitleColor());
    }));
    // Asked of a fresh button instead of written down: binary leaves the title font alone when the
    // file names none, so the expected answer follows the button's own defaults.
    const std::string ownFont = [] {
        ui::Button* button = ui::Button::create();
        return str(button->getTitleFontSize()) + "|" + button->getTitleFontName();
    }();
    const std::string ownTitle = "|" + ownFont + "|255,255,255";
    // Red 300 wraps to 300 - 256 = 44; the missing green and blue stay at 255.
    const std::string redTitle = "|" + ownFont + "|44,255,255";
    // Walks the five image slots by number, so the answer depends on the order of the enum: box,
    // selected box, cross, disabled box, disabled cross. Each option key gets a file of its own,
    // which makes two swapped slots visible. A space follows every name, so the expected text ends
    // in one.
    const auto images = as<ui::CheckBox>(std::function<std::string(ui::CheckBox*)>([](ui::CheckBox* c) {
        std::string out;
        for (int i = 0; i < 5; ++i) out += base(c->getImageFile(static_cast<ui::CheckBox::Image>(i))) + " ";
        return out;
    }));

    run({
        {"normal image, frame", "Button", R"({"normalData": {"path": "abc", "plistFile": "", "resourceType": 1}})", normal,
         "abc 1", nullptr},
        {"normal image, file", "Button", R"({"normalData": {"path": "face.png", "plistFile": "", "resourceType": 0}})",
         normal, "dir/face.png 0", nullptr},
        {"normal image, empty path", "Button", R"({"normalData": {"path": "", "plistFile": "", "resourceType": 0}})", normal,
         " 0", nullptr},
        {"nine-slice with half a size", "Button", R"({"ignoreSize": false, "scale9Enable": true, "width": 90, "height": 30, "scale9Width": 200})",
         sized, "90x30", "200x0"},
        {"nine-slice without its size", "Button", R"({"ignoreSize": false, "scale9Enable": true, "width": 90, "height": 30})", sized, "90x30",
         "0x0"},
        {"nine-slice with its size", "Button",
         R"({"ignoreSize": false, "scale9Enable": true, "width": 90, "height": 30, "scale9Width": 200, "scale9Height": 50})", sized, "200x50",
         nullptr},
        {"title defaults", "Button", "{}", title, "|14|微软雅黑|255,255,255", ownTitle.c_str()},
        {"title red 300", "Button", R"({"textColorR": 300})", title, "|14|微软雅黑|44,255,255", redTitle.c_str()},
        {"title from text", "Button", R"({"text": "Go", "fontSize": 22, "fontName": "Sans"})", title, "Go|22|Sans|255,255,255",
         nullptr},
        {"title null", "Button", R"({"text": null})", title, "|14|微软雅黑|255,255,255", ownTitle.c_str()},
        {"five check box images", "CheckBox",
         R"({"backGroundBoxData": {"path": "b1.png", "plistFile": "", "resourceType": 0},
             "backGroundBoxSelectedData": {"path": "b2.png", "plistFile": "", "resourceType": 0},
             "frontCrossData": {"path": "b3.png", "plistFile": "", "resourceType": 0},
             "backGroundBoxDisabledData": {"path": "b4.png", "plistFile": "", "resourceType": 0},
             "frontCrossDisabledData": {"path": "b5.png", "plistFile": "", "resourceType": 0}})",
         images, "b1.png b2.png b3.png b4.png b5.png ", nullptr},
    });
}

TEST_F(WidgetReadersTest, ImagesBarsAndSliders) {
    // Shows which size wins. With nine-slice on, JSON looks only at the nine-slice size and falls
    // back to 80 x 80, so the width of 30 is not used. In binary the common size wins: 30 x 20,
    // and 50 x 20 even where 200 x 60 is given.
    const auto image = as<ui::ImageView>(std::function<std::string(ui::ImageView*)>([](ui::ImageView* v) {
        return std::string(v->isScale9Enabled() ? "9 " : "plain ") + size(v->getSize()) + " " + rect(v->getCapInsets());
    }));
    // A missing percent means a full bar in JSON and an empty one in binary.
    const auto percent = as<ui::LoadingBar>(
        std::function<std::string(ui::LoadingBar*)>([](ui::LoadingBar* b) { return std::to_string(b->getPercent()); }));
    // Insets need the nine-slice switch: the 3 given without it leaves an empty rectangle, while
    // the size is still applied.
    const auto barInsets = as<ui::LoadingBar>(
        std::function<std::string(ui::LoadingBar*)>([](ui::LoadingBar* b) { return rect(b->getCapInsets()) + " " + size(b->getSize()); }));
    // Only the width is printed, since the length sets nothing else that is checked here. Without
    // a length JSON uses 290 and binary 0; the percent is 0 in both.
    const auto slider = as<ui::Slider>(std::function<std::string(ui::Slider*)>(
        [](ui::Slider* s) { return str(s->getSize().width) + " " + std::to_string(s->getPercent()); }));
    // These two are fragments without braces, so that a row can put further keys in front of them
    // before closing the object. They name the same picture under the different keys that the bar
    // and the slider read.
    const char* texture = R"("textureData": {"path": "bar.png", "plistFile": "", "resourceType": 0})";
    const char* bar = R"("barFileNameData": {"path": "bar.png", "plistFile": "", "resourceType": 0})";

    // Some options are built in temporary strings whose characters the rows point to. They live
    // until this whole statement ends, so the calls inside run may read them, but the table must
    // not be stored in a variable first.
    run({
        {"nine-slice image without a size", "ImageView", R"({"scale9Enable": true, "width": 30, "height": 20})", image,
         "9 80x80 0,0,1x1", "9 30x20 0,0,0x0"},
        {"plain image keeps its size", "ImageView", R"({"ignoreSize": false, "width": 30, "height": 20})", image, "plain 30x20 0,0,0x0", nullptr},
        {"nine-slice size under the common size", "ImageView",
         R"({"scale9Enable": true, "scale9Width": 200, "scale9Height": 60, "width": 50, "height": 20})", image,
         "9 200x60 0,0,1x1", "9 50x20 0,0,0x0"},
        {"bar without percent", "LoadingBar", (std::string("{") + texture + "}").c_str(), percent, "100", "0"},
        {"bar with percent", "LoadingBar", (std::string(R"({"percent": 40, )") + texture + "}").c_str(), percent, "40",
         nullptr},
        {"bar not nine-slice", "LoadingBar", R"({"ignoreSize": false, "capInsetsX": 3, "width": 70, "height": 12})", barInsets,
         "0,0,0x0 70x12", nullptr},
        {"slider nine-slice without length", "Slider",
         (std::string(R"({"scale9Enable": true, )") + bar + "}").c_str(), slider, "290 0", "0 0"},
        {"slider nine-slice of length 300", "Slider",
         (std::string(R"({"scale9Enable": true, "length": 300, "percent": 30, )") + bar + "}").c_str(), slider, "300 30",
         nullptr},
    });
}

TEST_F(WidgetReadersTest, TextWidgets) {
    // JSON joins the folder only when the name ends in the TTF extension, in any case: "Round.TtF"
    // is a file, while "Sans" and "a.ttf.bak" stay names. Binary puts the folder in front of all
    // three.
    const auto font = as<ui::Label>(std::function<std::string(ui::Label*, const std::string&)>(
        [](ui::Label* l, const std::string& folder) { return local(l->getFontName(), folder); }));
    // A label without a text shows "Text Label" from JSON and nothing from binary.
    const auto text = as<ui::Label>(std::function<std::string(ui::Label*)>([](ui::Label* l) { return std::string(l->getStringValue()); }));
    // Text, limit and mask, with "-" where the mask is off. JSON reads the limit only together
    // with its switch, so 5 alone leaves 0; binary stores it anyway. A password field without a
    // style keeps the star.
    const auto field = as<ui::TextField>(std::function<std::string(ui::TextField*)>([](ui::TextField* f) {
        return std::string(f->getStringValue()) + "|" + std::to_string(f->getMaxLength()) + "|" +
               (f->isPasswordEnabled() ? f->getTextFieldRenderer()->getPasswordStyleText() : "-");
    }));
    // The content size shows the cells in use: an item width of 24.9 is cut to 24, so two
    // characters make 48, and the height is 32. Without cell sizes JSON uses 24 x 32 and binary 0
    // x 0. A map given as a frame sets nothing, so both the text and the size are empty.
    const auto atlas = as<ui::LabelAtlas>(std::function<std::string(ui::LabelAtlas*)>([](ui::LabelAtlas* a) {
        return std::string(a->getStringValue()) + " " + size(a->getContentSize());
    }));
    // A font given as a frame is not loaded, so the file name is empty, but the text is still
    // stored in the widget: " 7".
    const auto bitmap = as<ui::LabelBMFont>(std::function<std::string(ui::LabelBMFont*)>(
        [](ui::LabelBMFont* b) { return base(b->getFntFile()) + " " + b->getStringValue(); }));
    const std::string gridFile = gridFont();

    run({
        {"font file, any case", "Label", R"({"fontName": "Round.TtF"})", font, "dir/Round.TtF", nullptr},
        {"system font", "Label", R"({"fontName": "Sans"})", font, "Sans", "dir/Sans"},
        {"TTF before a later dot", "Label", R"({"fontName": "a.ttf.bak"})", font, "a.ttf.bak", "dir/a.ttf.bak"},
        {"label without text", "Label", "{}", text, "Text Label", ""},
        {"field max length without the switch", "TextField", R"({"text": "abc", "maxLength": 5})", field, "abc|0|-",
         "abc|5|-"},
        {"password without a style", "TextField", R"({"text": "ab", "passwordEnable": true})", field, "ab|0|*", nullptr},
        {"atlas item width with a fraction", "LabelAtlas",
         R"({"stringValue": "12", "charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": 0},
             "itemWidth": 24.9, "itemHeight": 32, "startCharMap": "0"})",
         atlas, "12 48x32", nullptr},
        {"atlas of a frame keeps its text", "LabelAtlas",
         R"({"stringValue": "12", "charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": 1},
             "itemWidth": 24, "itemHeight": 32, "startCharMap": "0"})",
         atlas, " 0x0", nullptr},
        {"atlas without cells", "LabelAtlas",
         R"({"stringValue": "12", "charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": 0},
             "startCharMap": "0"})",
         atlas, "12 48x32", "12 0x0"},
        {"bitmap font of a frame", "LabelBMFont",
         R"({"fileNameData": {"path": "grid.fnt", "plistFile": "", "resourceType": 1}, "text": "7"})", bitmap, " 7",
         nullptr},
    });
    (void)gridFile;
}

}  // namespace
}  // namespace kite::test
