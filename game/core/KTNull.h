#pragma once
// KTNull: the JSON null, one new object per null read.

#include "base/KTObject.h"

class KTNull : public kite::KTObject {
public:
    // Autoreleased.
    static KTNull* create();

    bool isEqual(const kite::KTObject* other) const override;

private:
    KTNull() = default;
};
