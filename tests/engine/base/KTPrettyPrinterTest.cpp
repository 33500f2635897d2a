/*
 * Feeds small object trees to a visitor that renders them as text and compares the result
 * character by character. The print helper starts a fresh printer at a chosen indent level, lets
 * the value accept it and returns what was gathered. Containers nest through the same visitor, so
 * one string checks line breaks, tabs and closing tags together.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTPrettyPrinter.h"
#include "base/KTSet.h"
#include "base/KTString.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
class PrettyPrinterTest : public test::ObjectTest {};

std::string print(KTObject* value, int level = 0) {
    KTPrettyPrinter printer(level);
    value->acceptVisitor(printer);
    return printer.getResult();
}

TEST_F(PrettyPrinterTest, ScalarsAndArray) {
    EXPECT_EQ(print(KTBool::create(false)), "false");
    EXPECT_EQ(print(KTInteger::create(-5)), "-5");
    EXPECT_EQ(print(KTString::create("hi")), "hi");
    KTDouble* d = KTDouble::create(1.5);
    EXPECT_EQ(print(d), "1.500000");

    KTArray* a = KTArray::create();
    a->addObject(KTString::create("x"));
    a->addObject(KTInteger::create(7));
    EXPECT_EQ(print(a), "\n<array>\n\t00: x\n\t01: 7\n</array>");
}

TEST_F(PrettyPrinterTest, NestedContainersAndIntegerKeys) {
    KTDictionary* inner = KTDictionary::create();
    inner->setObject(KTString::create("v"), intptr_t{42});
    inner->setObject(KTBool::create(true), intptr_t{-1});
    KTDictionary* outer = KTDictionary::create();
    outer->setObject(KTString::create("a"), "k");
    outer->setObject(inner, "sub");
    EXPECT_EQ(print(outer),
              "\n<dict>\n\tk: a\n\tsub: \n\t<dict>\n\t\t42: v\n\t\t-1: true\n\t</dict>\n</dict>");

    KTSet* set = KTSet::create();
    set->addObject(KTString::create("only"));
    // At level 1 the set's lines gain a tab and the text ends in a newline, which the level 0
    // outputs above lack.
    EXPECT_EQ(print(set, 1), "\n\t<set>\n\t\tonly\n\t</set>\n");

    KTPrettyPrinter printer(-3);
    KTString::create("z")->acceptVisitor(printer);
    // Text gathered from the first visit must be gone after this.
    printer.clear();
    EXPECT_EQ(printer.getResult(), "");
}

}  // namespace
