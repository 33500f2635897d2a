/*
 * Makes autoreleased boxes, which callers retain to keep, and sends visitors to their visitBool
 * operation.
 */
#include "base/KTBool.h"

#include "base/KTDataVisitor.h"

namespace kite {

KTBool::~KTBool() = default;

KTBool* KTBool::create(bool v) {
    auto* box = new KTBool(v);
    box->autorelease();
    return box;
}

void KTBool::acceptVisitor(KTDataVisitor& visitor) { visitor.visitBool(this); }

}  // namespace kite
