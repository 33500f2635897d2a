#pragma once
// Layout files of the reader tests: each JSON text is written into the test's folder together
// with its binary twins (plain and zlib), made by the encoder at test time, and loaded through
// the layout-file reader's file entries, by name through the search paths.

#include <fstream>
#include <string>
#include <vector>

#include "KlbEncoder.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/widgets/WidgetImageSupport.h"
#include "platform/KTFileUtils.h"

namespace kite::test {

enum class Form { Json = 0, Klb = 1, Zlib = 2 };
constexpr Form kForms[] = {Form::Json, Form::Klb, Form::Zlib};
inline const char* formName(Form form) { return form == Form::Json ? "json" : form == Form::Klb ? "klb" : "zlib"; }

inline const char* fileName(Form form) {
    return form == Form::Json ? "layout.json" : form == Form::Klb ? "layout.klb" : "layout.z.klb";
}

class LayoutFileTest : public WidgetImageTest {
protected:
    void SetUp() override {
        // The reader and its property readers live for the program.
        extension::GUIReader::getInstance();
        WidgetImageTest::SetUp();
        KTFileUtils::sharedFileUtils()->addSearchPath(folder().c_str());
    }
    void TearDown() override {
        // The action timelines of the files read go with their trees.
        extension::ActionManager::purge();
        KTFileUtils::sharedFileUtils()->removeSearchPath(folder().c_str());
        KTFileUtils::sharedFileUtils()->purgeCachedEntries();
        WidgetImageTest::TearDown();
    }

    // The images the layouts of the tests name: face.png (40 x 20), bar.png (60 x 10) and a
    // character map of ten 24 x 32 cells, digits.png.
    void writeImages() {
        png("face.png", 40, 20);
        png("bar.png", 60, 10);
        png("digits.png", 240, 32, ktWHITE, 10);
    }

    // Writes the layout in that form into the folder; its name.
    std::string write(const std::string& json, Form form) {
        const std::string path = folder() + "/" + fileName(form);
        if (form == Form::Json) {
            std::ofstream(path, std::ios::binary) << json;
            return fileName(form);
        }
        KlbEncodeOptions options;
        options.zlib = form == Form::Zlib;
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_TRUE(encodeKlb(json, options, bytes, &error)) << error;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return fileName(form);
    }

    // The tree of the layout in that form.
    ui::Widget* load(const std::string& json, Form form) {
        const std::string name = write(json, form);
        extension::GUIReader* reader = extension::GUIReader::getInstance();
        return form == Form::Json ? reader->widgetFromJsonFile(name.c_str()) : reader->widgetFromBinaryFile(name.c_str());
    }

    // A current-generation layout document around a widget tree.
    static std::string document(const std::string& tree, const std::string& extra = "") {
        return R"({"version": "1.2.0.0", "designWidth": 640, "designHeight": 960)" + extra +
               R"(, "widgetTree": )" + tree + "}";
    }
    static std::string node(const std::string& classname, const std::string& options, const std::string& children = "") {
        return R"({"classname": ")" + classname + R"(", "options": )" + options +
               (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
    }

    // A widget of the class with those options, the only child of a 400 x 300 panel.
    ui::Widget* widgetOf(const std::string& classname, const std::string& options, Form form) {
        ui::Widget* root = load(document(node("Panel", R"({"width": 400, "height": 300})",
                                                        node(classname, options))),
                                form);
        if (!root || !root->getChildren() || root->getChildren()->count() != 1) return nullptr;
        return static_cast<ui::Widget*>(root->getChildren()->objectAtIndex(0));
    }
};

}  // namespace kite::test
