#pragma once
// A frame animation: an ordered list of KTAnimationFrame. Retains its frame list.

#include "base/KTObject.h"

namespace kite {

class KTArray;

class KTAnimation : public KTObject {
public:
    KTAnimation() = default;
    ~KTAnimation() override;

    // Autoreleased; `frames` holds KTAnimationFrame objects (null reads as an empty list).
    static KTAnimation* create(KTArray* frames);
    [[nodiscard]] bool initWithAnimationFrames(KTArray* frames);

    // The frames in order (not retained for the caller).
    KTArray* getFrames() const { return m_frames; }

private:
    KTArray* m_frames = nullptr;  // retained copy of the list given
};

}  // namespace kite
