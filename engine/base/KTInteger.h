#pragma once
// KTInteger: a boxed 32-bit integer. Does not copy: containers share it when they copy themselves.

#include "base/KTObject.h"

namespace kite {

class KTInteger : public KTObject {
public:
    explicit KTInteger(int v) : m_value(v) {}
    ~KTInteger() override;

    // Autoreleased.
    static KTInteger* create(int v);

    int getValue() const { return m_value; }

    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    int m_value;
};

}  // namespace kite
