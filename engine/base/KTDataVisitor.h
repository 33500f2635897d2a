#pragma once
// Walks a tree of values by kind: each value class's acceptVisitor calls the operation of
// its own kind; any other KTObject calls visitObject.

namespace kite {

class KTObject;
class KTBool;
class KTInteger;
class KTFloat;
class KTDouble;
class KTString;
class KTArray;
class KTDictionary;
class KTSet;

class KTDataVisitor {
public:
    virtual ~KTDataVisitor() = default;
    virtual void visitObject(const KTObject* p) = 0;
    virtual void visitBool(const KTBool* p) = 0;
    virtual void visitInteger(const KTInteger* p) = 0;
    virtual void visitFloat(const KTFloat* p) = 0;
    virtual void visitDouble(const KTDouble* p) = 0;
    virtual void visitString(const KTString* p) = 0;
    virtual void visitArray(const KTArray* p) = 0;
    virtual void visitDictionary(const KTDictionary* p) = 0;
    virtual void visitSet(const KTSet* p) = 0;
};

}  // namespace kite
