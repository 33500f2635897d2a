#pragma once
// KTBlendProtocol: the GL blend function a drawing node uses for its source and destination
// factors.

#include "base/KTTypes.h"

namespace kite {

class KTBlendProtocol {
public:
    virtual ~KTBlendProtocol() = default;
    virtual void setBlendFunc(const KTBlendFunc& blendFunc) = 0;
    virtual KTBlendFunc getBlendFunc() const = 0;
};

}  // namespace kite
