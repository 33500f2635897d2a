// The object factory makes every widget class by its name, also under the legacy names.

#include "layout_toolkit/ObjectFactory.h"
#include "layout_toolkit/widgets/WidgetTestSupport.h"

namespace kite::test {
namespace {

// Asks the object factory for each widget by name and checks both the object made and the name
// handed back. createWidget takes the name by reference and rewrites a legacy one, so "Panel"
// comes back as "Layout", while a current name stays as it is.
class FactoryWidgetsTest : public WidgetTest {};

TEST_F(FactoryWidgetsTest, EveryWidgetClassByNameAndTheLegacyNames) {
    const struct {
        const char* given;
        // What the name must read after the call, which equals the class's own description in each
        // row.
        const char* after;
        const char* description;
    } cases[] = {{"Layout", "Layout", "Layout"},
                 {"Panel", "Layout", "Layout"},        {"Label", "Label", "Label"},
                 {"TextArea", "Label", "Label"},       {"LabelAtlas", "LabelAtlas", "LabelAtlas"},
                 {"LabelBMFont", "LabelBMFont", "LabelBMFont"}, {"Button", "Button", "Button"},
                 {"TextButton", "Button", "Button"},   {"CheckBox", "CheckBox", "CheckBox"},
                 {"ImageView", "ImageView", "ImageView"}, {"LoadingBar", "LoadingBar", "LoadingBar"},
                 {"Slider", "Slider", "Slider"},       {"TextField", "TextField", "TextField"},
                 {"ScrollView", "ScrollView", "ScrollView"}, {"ListView", "ListView", "ListView"},
                 {"PageView", "PageView", "PageView"}};
    for (const auto& c : cases) {
        // A fresh copy for each row, as the factory may write to it.
        std::string name = c.given;
        auto* widget = dynamic_cast<Widget*>(extension::ObjectFactory::getInstance()->createWidget(name));
        ASSERT_NE(widget, nullptr) << c.given;
        EXPECT_EQ(name, c.after);
        EXPECT_EQ(widget->getDescription(), c.description);
    }
}

}  // namespace
}  // namespace kite::test
