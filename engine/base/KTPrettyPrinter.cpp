/*
 * Builds text by double dispatch: a value's acceptVisitor calls the matching visit method, which
 * appends to the result. Containers raise the indent, print their members through appendChild and
 * lower it again before the closing tag. Each child gets its own printer, started at the parent's
 * current level, and its text is then appended to the parent's. The result grows over successive
 * visits until clear is called, which leaves the indent as it is.
 */
#include "base/KTPrettyPrinter.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTSet.h"
#include "base/KTString.h"

namespace kite {

KTPrettyPrinter::KTPrettyPrinter(int indentLevel) { setIndentLevel(indentLevel); }

void KTPrettyPrinter::clear() { m_result.clear(); }

std::string KTPrettyPrinter::getResult() { return m_result; }

void KTPrettyPrinter::setIndentLevel(int indentLevel) {
    m_indentLevel = indentLevel;
    // A negative level would turn into a huge size_t, so it is held at 0 here, while m_indentLevel
    // keeps the number as given.
    m_indentStr.assign(indentLevel > 0 ? static_cast<size_t>(indentLevel) : 0, '\t');
}

void KTPrettyPrinter::appendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up the list it is given, so measuring works on a copy and args
    // stays fresh for the real write.
    va_list measure;
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed > 0) {
        // One byte more than measured, for the terminating zero that vsnprintf writes; the append
        // below leaves it out.
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        m_result.append(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
}

void KTPrettyPrinter::appendChild(const KTObject* child) {
    KTPrettyPrinter printer(m_indentLevel);
    // Visiting does not change the value; acceptVisitor is non-const only by signature.
    const_cast<KTObject*>(child)->acceptVisitor(printer);
    m_result += printer.getResult();
}

void KTPrettyPrinter::visitObject(const KTObject* p) { appendFormat("%p", static_cast<const void*>(p)); }

void KTPrettyPrinter::visitBool(const KTBool* p) { m_result += p->getValue() ? "true" : "false"; }

void KTPrettyPrinter::visitInteger(const KTInteger* p) { appendFormat("%d", p->getValue()); }

// No float box class exists; the slot is kept for visitors in general.
void KTPrettyPrinter::visitFloat(const KTFloat*) {}

// Prints six decimals, so 0.5 becomes "0.500000".
void KTPrettyPrinter::visitDouble(const KTDouble* p) { appendFormat("%lf", p->getValue()); }

void KTPrettyPrinter::visitString(const KTString* p) { m_result += p->getString(); }

void KTPrettyPrinter::visitArray(const KTArray* p) {
    // An array holding the string "a" at level 0 becomes "\n<array>\n\t00: a\n</array>". The
    // leading line break puts a nested container's tag on a line of its own, below its index or
    // key.
    m_result += "\n" + m_indentStr + "<array>\n";
    // Must come before the members are printed, since both the line prefix and the child printers
    // take the level from here.
    setIndentLevel(m_indentLevel + 1);
    KTObject* element = nullptr;
    unsigned int i = 0;
    KT_ARRAY_FOREACH(p, element) {
        if (i > 0) m_result += "\n";
        appendFormat("%s%02u: ", m_indentStr.c_str(), i);
        appendChild(element);
        ++i;
    }
    setIndentLevel(m_indentLevel - 1);
    m_result += "\n" + m_indentStr + "</array>";
}

void KTPrettyPrinter::visitDictionary(const KTDictionary* p) {
    m_result += "\n" + m_indentStr + "<dict>\n";
    setIndentLevel(m_indentLevel + 1);
    KTDictElement* element = nullptr;
    bool first = true;
    KT_DICT_FOREACH(p, element) {
        if (!first) m_result += "\n";
        first = false;
        // The key type belongs to the whole dictionary and decides which key getter is used for
        // its elements.
        if (p->keyType() == KTDictionary::KeyType::Int)
            appendFormat("%s%ld: ", m_indentStr.c_str(), static_cast<long>(element->getIntKey()));
        else
            appendFormat("%s%s: ", m_indentStr.c_str(), element->getStrKey());
        appendChild(element->getObject());
    }
    setIndentLevel(m_indentLevel - 1);
    m_result += "\n" + m_indentStr + "</dict>";
}

void KTPrettyPrinter::visitSet(const KTSet* p) {
    m_result += "\n" + m_indentStr + "<set>\n";
    setIndentLevel(m_indentLevel + 1);
    bool first = true;
    for (KTObject* member : *p) {
        if (!first) m_result += "\n";
        first = false;
        m_result += m_indentStr;
        appendChild(member);
    }
    setIndentLevel(m_indentLevel - 1);
    // Unlike arrays and dictionaries, a set also ends with a line break after its closing tag.
    m_result += "\n" + m_indentStr + "</set>\n";
}

}  // namespace kite
