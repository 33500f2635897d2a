// One whole layout file (the developer screen's: nested panels with column and relative
// layouts, a clipped scroll view of buttons, a list view, a page view, every leaf class, a
// timeline section) read in its three forms: the JSON file, and its binary twins made from it
// here (plain and zlib). The trees must be the same; one frame then lays them out, and the
// laid-out positions are those the layout rules give.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/ActionNode.h"
#include "layout_toolkit/ActionObject.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/TimelineActionData.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/widgets/LayoutFileSupport.h"
#include "renderer/KTTextureCache.h"

namespace kite::test {
namespace {

using ui::Widget;

const std::string kFolder = std::string(KITE_TEST_RES_DIR) + "/dev/layout/";
const std::string kJson = kFolder + "widgets.json";
const std::string kKlb = kFolder + "widgets.klb";

// Class, name, size, position, anchor, colour, opacity, visibility and children, one line per
// widget, indented by depth.
void dump(Widget* widget, int depth, std::ostringstream& out) {
    const KTColor3B c = widget->getColor();
    out << std::string(depth * 2, ' ') << widget->getDescription() << " \"" << widget->getName() << "\" size "
        << widget->getSize().width << "x" << widget->getSize().height << " at " << widget->getPosition().x << ","
        << widget->getPosition().y << " anchor " << widget->getAnchorPoint().x << "," << widget->getAnchorPoint().y
        << " colour " << int(c.r) << "," << int(c.g) << "," << int(c.b) << " opacity " << int(widget->getOpacity())
        << (widget->isVisible() ? "" : " hidden") << "\n";
    KTArray* children = widget->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) dump(static_cast<Widget*>(children->objectAtIndex(i)), depth + 1, out);
}

Widget* find(Widget* root, const char* name) {
    if (std::string(root->getName()) == name) return root;
    KTArray* children = root->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        if (Widget* found = find(static_cast<Widget*>(children->objectAtIndex(i)), name)) return found;
    }
    return nullptr;
}

class LayoutFileEndToEndTest : public LayoutFileTest {
protected:
    void TearDown() override {
        drainPool();
        // The images the file named, and its bitmap font's page.
        for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
            if (entry.path().extension() == ".png") {
                KTTextureCache::sharedTextureCache()->removeTextureForKey(entry.path().string().c_str());
            }
        }
        KTTextureCache::sharedTextureCache()->removeTextureForKey((kFolder + "../../fonts/score_font.png").c_str());
        LayoutFileTest::TearDown();
    }

    Widget* read(Form form) {
        extension::GUIReader* reader = extension::GUIReader::getInstance();
        if (form == Form::Json) return reader->widgetFromJsonFile(kJson.c_str());
        KlbEncodeOptions options;
        options.zlib = form == Form::Zlib;
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_TRUE(encodeKlb(readFile(kJson), options, bytes, &error)) << error;
        return reader->widgetFromBinaryData(bytes.data(), bytes.size(), kKlb.c_str());
    }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(LayoutFileEndToEndTest, ThreeFormsOneTree) {
    std::string first;
    for (Form form : kForms) {
        Widget* root = read(form);
        ASSERT_NE(root, nullptr) << formName(form);
        EXPECT_TRUE(extension::GUIReader::getInstance()
                        ->getFileDesignSize(form == Form::Json ? kJson.c_str() : kKlb.c_str())
                        .equals(KTSize(640, 1136)));
        // Laid out by one frame.
        root->onEnter();
        frame(root);
        std::ostringstream out;
        dump(root, 0, out);
        if (form == Form::Json) {
            first = out.str();
            EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 40) << first;
        } else {
            EXPECT_EQ(out.str(), first) << formName(form);
        }

        // The timeline section: its one action, bound to the picture by action tag 7; the JSON
        // form gives every widget a timeline record of its "actionTag".
        extension::ActionObject* pulse = extension::ActionManager::getInstance()->getActionByName(
            form == Form::Json ? kJson.c_str() : kKlb.c_str(), "pulse");
        ASSERT_NE(pulse, nullptr) << formName(form);
        ASSERT_EQ(pulse->getActionNodeList()->count(), 1u);
        auto* node = static_cast<extension::ActionNode*>(pulse->getActionNodeList()->objectAtIndex(0));
        EXPECT_EQ(node->getObject(), find(root, "picture")) << formName(form);
        auto* record = dynamic_cast<timeline::TimelineActionData*>(find(root, "picture")->getUserObject());
        auto* rootRecord = dynamic_cast<timeline::TimelineActionData*>(root->getUserObject());
        if (form == Form::Json) {
            ASSERT_TRUE(record && rootRecord);
            EXPECT_EQ(record->getActionTag(), 7);
            EXPECT_EQ(rootRecord->getActionTag(), 0);
        } else {
            EXPECT_EQ(record, nullptr);
        }

        // A column of buttons 120 x 48, 240 x 64 and 120 x 48 (anchors in the middle), each
        // centred with margins 8 above and below, from the top of a panel 260 x 230.
        Widget* column = find(root, "button column");
        ASSERT_NE(column, nullptr);
        const KTPoint columnAt[] = {{130, 230 - 24 - 8}, {130, 166 - 32 - 8}, {130, 86 - 24 - 8}};
        for (int i = 0; i < 3; ++i) {
            const KTPoint at = static_cast<Widget*>(column->getChildren()->objectAtIndex(i))->getPosition();
            EXPECT_TRUE(at.equals(columnAt[i])) << formName(form) << " column child " << i << " at " << at.x << "," << at.y;
        }
        // Relative layout in a panel 560 x 220: the centre button in the middle; the corner block
        // (160 x 120, anchor 0) in the bottom right corner, pushed out by margins right -60 and
        // down -50; the label below the button centred under it, 12 lower.
        EXPECT_TRUE(find(root, "centre button")->getPosition().equals(KTPoint(280, 110))) << formName(form);
        EXPECT_TRUE(find(root, "corner block")->getPosition().equals(KTPoint(560 - 160 + 60, 0 - 50))) << formName(form);
        Widget* below = find(root, "below label");
        const KTSize belowSize = below->getSize();
        EXPECT_FLOAT_EQ(below->getPositionX(), 280);
        EXPECT_FLOAT_EQ(below->getPositionY(), 110 - 24 - (1 - 0.5f) * belowSize.height - 12) << formName(form);
        // Pages side by side, the page view's width apart; list items stacked from the top.
        auto* pages = dynamic_cast<ui::PageView*>(find(root, "page view"));
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->getPages()->count(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(static_cast<Widget*>(pages->getPages()->objectAtIndex(i))->getPositionX(), 560.0f * i);
        }
        auto* list = dynamic_cast<ui::ListView*>(find(root, "list view"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getItems()->count(), 6u);
        auto* item1 = static_cast<Widget*>(list->getItems()->objectAtIndex(0));
        auto* item2 = static_cast<Widget*>(list->getItems()->objectAtIndex(1));
        const float top = list->getInnerContainerSize().height;
        EXPECT_FLOAT_EQ(item1->getPositionY(), top - 0.5f * item1->getSize().height) << formName(form);
        EXPECT_FLOAT_EQ(item2->getPositionY(), top - item1->getSize().height - 6 - 0.5f * item2->getSize().height)
            << formName(form);
        // The scroll view's content (270 x 420) starts at its top.
        auto* scroll = dynamic_cast<ui::ScrollView*>(find(root, "scroll view"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->getInnerContainer()->getPosition().equals(KTPoint(0, 170 - 420))) << formName(form);
        root->onExit();
        extension::ActionManager::getInstance()->removeActions(form == Form::Json ? kJson.c_str() : kKlb.c_str());
    }
}

}  // namespace
}  // namespace kite::test
