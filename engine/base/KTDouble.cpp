/*
 * Boxes a double as an autoreleased object, and acceptVisitor hands the box to the visitor's
 * visitDouble.
 */
#include "base/KTDouble.h"

#include "base/KTDataVisitor.h"

namespace kite {

KTDouble::~KTDouble() = default;

KTDouble* KTDouble::create(double v) {
    auto* box = new KTDouble(v);
    box->autorelease();
    return box;
}

void KTDouble::acceptVisitor(KTDataVisitor& visitor) { visitor.visitDouble(this); }

}  // namespace kite
