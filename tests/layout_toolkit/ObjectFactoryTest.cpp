#include <gtest/gtest.h>

#include <string>

#include "base/KTObject.h"
#include "layout_toolkit/KTComController.h"
#include "layout_toolkit/ObjectFactory.h"
#include "support/KiteTestEnv.h"

using namespace kite;
using namespace kite::extension;

namespace {

class ObjectFactoryTest : public test::ObjectTest {};

// A reader-like creator: one instance for the whole run (made before any test counts objects).
KTObject theReader;
KTObject* sharedReader() { return &theReader; }

KTObject* newObject() { return (new KTObject())->autorelease(); }
KTObject* otherObject() { return nullptr; }

KTObject* recordingCreator() { return (new KTObject())->autorelease(); }

}  // namespace

TEST_F(ObjectFactoryTest, CreatesByExactNameAndKeepsTheFirstRegistration) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    EXPECT_EQ(factory, ObjectFactory::getInstance());
    factory->registerType({"FactoryTestReader", &sharedReader});
    factory->registerType({"FactoryTestWidget", &newObject});
    factory->registerType({"FactoryTestWidget", &otherObject});  // ignored: the first one stays
    factory->registerType({"FactoryTestNull", nullptr});

    KTObject* reader = factory->createObject("FactoryTestReader");
    EXPECT_EQ(factory->createObject("FactoryTestReader"), reader);
    KTObject* first = factory->createObject("FactoryTestWidget");
    KTObject* second = factory->createObject("FactoryTestWidget");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->autoreleaseCount(), 1u);  // the caller retains to keep it

    for (const char* unknown : {"", "factorytestwidget", "FactoryTestNull", "widget", "TouchGroup"}) {
        EXPECT_EQ(factory->createObject(unknown), nullptr) << unknown;
    }
}

TEST_F(ObjectFactoryTest, CreateWidgetRenamesLegacyNamesInTheCallersString) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    // Stand-ins for names the toolkit may not register yet; the first registration wins, so
    // once the toolkit registers a name, its own creator answers.
    for (const char* name : {"Layout", "Label", "Button"}) factory->registerType({name, &recordingCreator});
    const struct {
        const char* given;
        const char* after;
    } cases[] = {{"Panel", "Layout"}, {"TextArea", "Label"}, {"TextButton", "Button"}, {"Button", "Button"},
                 {"panel", "panel"}};
    for (const auto& c : cases) {
        std::string name = c.given;
        KTObject* made = factory->createWidget(name);
        EXPECT_EQ(name, c.after);
        EXPECT_EQ(made != nullptr, std::string(c.given) != "panel") << c.given;
    }
    // Only createWidget renames.
    EXPECT_EQ(factory->createObject("Panel"), nullptr);
}

TEST_F(ObjectFactoryTest, TheControllerIsRegistered) {
    KTObject* made = ObjectFactory::getInstance()->createObject("KTComController");
    auto* controller = dynamic_cast<KTComController*>(made);
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->getName(), "KTComController");
    EXPECT_NE(ObjectFactory::getInstance()->createObject("KTComController"), made);
}
