#pragma once
// KTSkin: the sprite of a sprite display. It does not draw itself: its transform is the skin's
// own offset (from its record) followed by its bone's transform in armature space, and when
// the armature draws, the skin appends its quad to the armature's texture atlas for its
// texture, so that consecutive skins of one texture go out in one draw call.

#include <string>

#include "armature/KTArmatureSlots.h"
#include "base/KTGeometry.h"
#include "scene/KTSprite.h"

namespace kite::armature {

class KTArmature;
class KTBaseData;
class KTBone;

class KTSkin : public KTSprite {
public:
    KT_ARMATURE_SLOTS
    // An empty skin (no texture rectangle), autoreleased.
    static KTSkin* create();
    // Null when the sprite-frame cache has no frame of that name.
    static KTSkin* createWithSpriteFrameName(const char* name);
    static KTSkin* createWithFile(const char* name);
    KTSkin();
    ~KTSkin() override;

    bool initWithSpriteFrameName(const char* name) override;
    bool initWithFile(const char* name) override;

    virtual const KTBaseData* getSkinData() const { return m_skinData; }
    // Copies the record and makes the skin's own transform from it (rotation x from skewX,
    // rotation y from -skewY, in degrees), then follows the bone.
    virtual void setSkinData(const KTBaseData* data);
    virtual KTBone* getBone() const { return m_bone; }
    // Takes the bone's armature and the armature's atlas for the skin's texture.
    virtual void setBone(KTBone* bone);
    virtual const std::string& getDisplayName() const { return m_displayName; }

    // The skin's transform becomes its own transform followed by the bone's armature transform.
    void updateFromBone();
    // Writes the quad (degenerate when invisible) and appends it to the atlas.
    void updateTransform() override;
    // Writes the quad as updateTransform makes it into `out` (the armature's batch), leaving
    // the skin's own quad and the atlas alone.
    void writeQuad(KTQuad3FColor4BTex2F* out) const;
    // Load what updateFromBone and writeQuad read into the cache (hints only).
    void prefetchTransform() const;
    void prefetchQuad() const;
    // The transform into armature space.
    KTAffineTransform getNodeToParentTransform() override;
    KTAffineTransform getNodeToWorldTransform() override;
    KTAffineTransform getSkinTransform() const { return m_skinTransform; }
    void setVisible(bool visible) override;
    void setVertexZ(float z) override;

private:
    // What updating and drawing read every frame lies here, right after the sprite's quad:
    // copies of the node's vertex z and visibility (kept by the setters above), so that a frame
    // does not read the node's first lines for them, then the bone and the skin's own transform.
    float m_shownZ = 0.0f;
    bool m_shownVisible = true;
    KTBone* m_bone = nullptr;
    KTAffineTransform m_skinTransform = affineTransformIdentity;
    KTBaseData* m_skinData;  // owned
    KTArmature* m_armature = nullptr;
    std::string m_displayName;
};

// Converts the world point into the sprite's node space (outPoint) and tells whether it lies in
// the sprite's content rectangle.
bool spriteContainsPoint(KTSprite* sprite, const KTPoint& point, KTPoint& outPoint);

}  // namespace kite::armature
