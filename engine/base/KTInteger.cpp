/*
 * Boxes an int as an autoreleased object, and acceptVisitor hands the box to the visitor's
 * visitInteger.
 */
#include "base/KTInteger.h"

#include "base/KTDataVisitor.h"

namespace kite {

KTInteger::~KTInteger() = default;

KTInteger* KTInteger::create(int v) {
    auto* box = new KTInteger(v);
    box->autorelease();
    return box;
}

void KTInteger::acceptVisitor(KTDataVisitor& visitor) { visitor.visitInteger(this); }

}  // namespace kite
