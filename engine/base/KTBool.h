#pragma once
// KTBool: a boxed truth value. Does not copy: containers share it when they copy themselves.

#include "base/KTObject.h"

namespace kite {

class KTBool : public KTObject {
public:
    explicit KTBool(bool v) : m_value(v) {}
    ~KTBool() override;

    // Autoreleased.
    static KTBool* create(bool v);

    bool getValue() const { return m_value; }

    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    bool m_value;
};

}  // namespace kite
