#pragma once
// KTNumber: a number or truth value read from JSON. Readers take intValue; the JSON writer
// writes doubleValue back.

#include "base/KTObject.h"

class KTNumber : public kite::KTObject {
public:
    // Autoreleased. intValue is the double truncated toward zero and clamped to the int range
    // (NaN gives 0); doubleValue is the double itself.
    static KTNumber* create(double value);
    // Autoreleased; both fields hold the int (JSON booleans are 0 and 1).
    static KTNumber* create(int value);

    int intValue() const { return m_intValue; }
    double doubleValue() const { return m_doubleValue; }

    bool isEqual(const kite::KTObject* other) const override;

    // The double truncated toward zero, clamped to [INT_MIN, INT_MAX]; NaN gives 0.
    static int clampToInt(double value);

private:
    KTNumber(int intValue, double doubleValue) : m_intValue(intValue), m_doubleValue(doubleValue) {}

    int m_intValue;
    double m_doubleValue;
};
