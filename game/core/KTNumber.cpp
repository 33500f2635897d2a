/*
 * Keeps one value both as an int and as a double; equality looks at the double alone, so 2.5 and 2
 * differ though both have intValue 2.
 */
#include "game/core/KTNumber.h"

#include <climits>
#include <cmath>

using namespace kite;

int KTNumber::clampToInt(double value) {
    if (std::isnan(value)) return 0;
    // Both limits are tested before the cast, which is undefined for a double outside the int
    // range.
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

KTNumber* KTNumber::create(double value) {
    auto* number = new KTNumber(clampToInt(value), value);
    number->autorelease();
    return number;
}

KTNumber* KTNumber::create(int value) {
    auto* number = new KTNumber(value, value);
    number->autorelease();
    return number;
}

bool KTNumber::isEqual(const KTObject* other) const {
    const auto* number = dynamic_cast<const KTNumber*>(other);
    return number && number->m_doubleValue == m_doubleValue;
}
