#pragma once
// KTArmature: the node that shows one skeletal figure. Created by the name of armature data
// registered with KTArmatureDataManager, it builds its bones (parents before children), owns a
// KTArmatureAnimation that moves them, updates itself every frame while it runs, and draws its
// bones' displays itself: the quads of consecutive sprite skins that share a texture and the
// normal blend go into KTSkinBatch and out as one draw. A nested armature (the display of
// another armature's bone) goes on filling its root armature's run.
//
// Ownership: the armature retains its armature data (so removing the data file while it lives
// is safe) and owns its animation, bone dictionary, root-bone list and atlases; every bone is
// also a node child. It does not retain its parent bone. Main thread only.

#include <string>

#include "armature/KTArmatureSlots.h"
#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTBlendProtocol.h"
#include "scene/KTNodeRGBA.h"

namespace kite {
class KTArray;
class KTDictionary;
class KTTexture2D;
class KTTextureAtlas;
}  // namespace kite

namespace kite::armature {

class KTArmatureAnimation;
class KTArmatureData;
class KTBone;

class KTArmature : public KTNodeRGBA, public KTBlendProtocol {
public:
    KT_ARMATURE_SLOTS
    // Autoreleased armature of that name (see init); null when init fails.
    static KTArmature* create(const char* name = nullptr);
    static KTArmature* create(const char* name, KTBone* parentBone);
    KTArmature();
    ~KTArmature() override;

    // Builds the armature of the registered data of that name, showing the first frame of its
    // first movement. A null or empty name makes an empty armature "new_armature" and registers
    // empty records of that name. A name without registered data gives false (logged).
    virtual bool init(const char* name);
    virtual bool init(const char* name, KTBone* parentBone);
    bool init() override { return init(nullptr); }

    // Adds the bone under the bone parentName (or as a root bone when there is none) and as a
    // node child.
    virtual void addBone(KTBone* bone, const char* parentName);
    virtual KTBone* getBone(const char* name) const;
    // Moves the bone under another parent bone (a root bone when that bone does not exist).
    virtual void changeBoneParent(KTBone* bone, const char* parentName);
    // Takes the bone (with recursion its whole subtree) out of the armature.
    virtual void removeBone(KTBone* bone, bool recursion);
    // Content size and anchor from the bones' bounding box, keeping the figure in place.
    virtual void fitToBones();
    void setBlendFunc(const KTBlendFunc& blendFunc) override { m_blendFunc = blendFunc; }
    KTBlendFunc getBlendFunc() const override { return m_blendFunc; }
    virtual void setAnimation(KTArmatureAnimation* animation) { m_animation = animation; }
    virtual KTArmatureAnimation* getAnimation() const { return m_animation; }
    // The atlas of the texture's skins (a nested armature: its root armature's): the texture of
    // their runs when the armature draws, and where KTSkin::updateTransform appends a quad.
    virtual KTTextureAtlas* getTextureAtlasForTexture(KTTexture2D* texture);
    // Debug drawing: every collision body's polygon, closed.
    virtual void drawCollisionPolygons();
    virtual KTArmatureData* getArmatureData() const { return m_armatureData; }
    // Retains the new record and releases the old one.
    virtual void setArmatureData(KTArmatureData* data);
    // Reserved: nothing sets a batch node; the armature draws its own atlases.
    virtual KTNode* getBatchNode() const { return m_batchNode; }
    virtual void setBatchNode(KTNode* batchNode) { m_batchNode = batchNode; }
    virtual const std::string& getName() const { return m_name; }
    virtual void setName(const std::string& name) { m_name = name; }
    virtual KTTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    virtual void setTextureAtlas(KTTextureAtlas* atlas) { m_textureAtlas = atlas; }
    virtual KTBone* getParentBone() const { return m_parentBone; }
    // Stores the bone and lets every bone pick up the new outer bone.
    virtual void setParentBone(KTBone* bone);
    virtual float getVersion() const { return m_version; }
    virtual void setVersion(float version) { m_version = version; }
    virtual bool isTransformChanged() const { return m_transformChanged; }

    KTDictionary* getBoneDictionary() const { return m_boneDictionary; }
    KTArray* getRootBones() const { return m_rootBones; }

    // ---- node ----
    // The animation, then the bones from the roots down.
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void draw() override;
    // Draws the armature (draw handles the bones), without visiting children separately.
    void visit() override;
    // The union of the bones' display boxes, in the parent's space.
    KTRect getBoundingBox() override;
    // The node transform with the origin offset added before the anchor point.
    KTAffineTransform getNodeToParentTransform() override;

private:
    KTBone* buildBone(const std::string& boneName, int depth);
    void flushAtlas();
    // Requests the lines that updating (forDraw false) or drawing the bones reads: with many
    // armatures on screen they are no longer in the caches from the frame before. A hint only.
    void prefetchBones(bool forDraw) const;
    void setUpDrawing();

    KTArmatureData* m_armatureData = nullptr;  // retained
    KTNode* m_batchNode = nullptr;
    std::string m_name;
    KTTextureAtlas* m_textureAtlas = nullptr;  // the atlas of the run being filled during draw
    KTBone* m_parentBone = nullptr;            // not retained
    float m_version = 0.0f;
    bool m_transformChanged = true;
    KTDictionary* m_boneDictionary = nullptr;  // owned
    KTArray* m_rootBones = nullptr;            // owned
    KTBlendFunc m_blendFunc = {1, 0x303};
    KTPoint m_originOffset;
    KTArmatureAnimation* m_animation = nullptr;  // owned
    KTDictionary* m_atlasesByTexture = nullptr;  // KTTextureAtlas by GL texture name, owned
};

}  // namespace kite::armature
