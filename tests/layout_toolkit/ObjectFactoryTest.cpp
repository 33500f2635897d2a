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

    for (const char* unknown : {"", "factorytestwidget", "FactoryTestNull", "widget", "Widget", "TouchGroup"}) {
        EXPECT_EQ(factory->createObject(unknown), nullptr) << unknown;
    }
}

// Renaming the legacy names, and the widget classes themselves, are tested with the widgets
// (they need the GL context): tests/layout_toolkit/widgets.
TEST_F(ObjectFactoryTest, CreateWidgetLeavesUnknownNamesAsTheyAre) {
    std::string name = "panel";
    EXPECT_EQ(ObjectFactory::getInstance()->createWidget(name), nullptr);
    EXPECT_EQ(name, "panel");
    // Only createWidget renames.
    EXPECT_EQ(ObjectFactory::getInstance()->createObject("Panel"), nullptr);
}

TEST_F(ObjectFactoryTest, TheControllerIsRegistered) {
    KTObject* made = ObjectFactory::getInstance()->createObject("KTComController");
    auto* controller = dynamic_cast<KTComController*>(made);
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->getName(), "KTComController");
    EXPECT_NE(ObjectFactory::getInstance()->createObject("KTComController"), made);
}

}  // namespace
