#pragma once
// One step of a frame animation: the sprite frame shown during it. Retains the frame.

#include "base/KTObject.h"

namespace kite {

class KTSpriteFrame;

class KTAnimationFrame : public KTObject {
public:
    KTAnimationFrame() = default;
    ~KTAnimationFrame() override;

    // Autoreleased; null for a null frame.
    static KTAnimationFrame* create(KTSpriteFrame* spriteFrame);
    [[nodiscard]] bool initWithSpriteFrame(KTSpriteFrame* spriteFrame);

    KTSpriteFrame* getSpriteFrame() const { return m_spriteFrame; }

private:
    KTSpriteFrame* m_spriteFrame = nullptr;  // retained
};

}  // namespace kite
