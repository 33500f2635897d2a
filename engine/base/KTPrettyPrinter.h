#pragma once
// KTPrettyPrinter: a visitor that turns a tree of values (strings, boxes, arrays,
// dictionaries, sets) into indented, tagged text for logs and debugging.

#include <string>

#include "base/KTDataVisitor.h"
#include "base/KTLog.h"

namespace kite {

class KTPrettyPrinter : public KTDataVisitor {
public:
    explicit KTPrettyPrinter(int indentLevel = 0);

    virtual void clear();
    virtual std::string getResult();

    // The indent string becomes that many tabs (none for 0 or below).
    void setIndentLevel(int indentLevel);

    void visitObject(const KTObject* p) override;
    void visitBool(const KTBool* p) override;
    void visitInteger(const KTInteger* p) override;
    void visitFloat(const KTFloat* p) override;
    void visitDouble(const KTDouble* p) override;
    void visitString(const KTString* p) override;
    void visitArray(const KTArray* p) override;
    void visitDictionary(const KTDictionary* p) override;
    void visitSet(const KTSet* p) override;

private:
    void appendFormat(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    // Prints one child value with a fresh printer at the current level.
    void appendChild(const KTObject* child);

    int m_indentLevel = 0;
    std::string m_indentStr;
    std::string m_result;
};

}  // namespace kite
