#pragma once
// KTTextureProtocol: a drawing node that shows a texture and blends it.

#include "scene/KTBlendProtocol.h"

namespace kite {

class KTTexture2D;

class KTTextureProtocol : public KTBlendProtocol {
public:
    // The texture drawn; not a new reference.
    virtual KTTexture2D* getTexture() const = 0;
    virtual void setTexture(KTTexture2D* texture) = 0;
};

}  // namespace kite
