#pragma once
// KTDouble: a boxed double, as readers of parsed data may meet it; printed by the pretty printer.

#include "base/KTObject.h"

namespace kite {

class KTDouble : public KTObject {
public:
    explicit KTDouble(double v) : m_value(v) {}
    ~KTDouble() override;

    // Autoreleased.
    static KTDouble* create(double v);

    double getValue() const { return m_value; }

    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    double m_value;
};

}  // namespace kite
