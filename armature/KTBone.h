#pragma once
// KTBone: one joint of an armature. It holds its set-up record, the animated pose its tween
// writes every frame, its displays (KTDisplayManager) and its place in the bone tree. Each
// update it turns set-up record + pose + its own node transform into a transform in armature
// space, composed with its parent bone's, and hands it to its current display.
//
// Every bone is a node child of its armature (that gives it a z order among its siblings); the
// bone tree itself is the list of child bones below, which are not node children.
//
// Ownership: a bone retains its set-up record, its child-bone list and its child armature, and
// owns its pose, tween, display manager and world record. The pose and the world record live
// inside the bone (each frame reads and writes them beside the bone's own transform): they
// go with the bone, so nobody keeps them beyond it. It does not retain its armature nor its
// parent bone. Main thread only.

#include <string>

#include "armature/KTArmatureRecords.h"
#include "armature/KTArmatureSlots.h"
#include "base/KTTypes.h"
#include "scene/KTNodeRGBA.h"

namespace kite {
class KTArray;
}

namespace kite::armature {

class KTArmature;
class KTColliderDetector;
class KTDisplayManager;
class KTSkin;
class KTTween;

class KTBone : public KTNodeRGBA {
public:
    KT_ARMATURE_SLOTS
    // Autoreleased bone of that name (null: no name); null when init fails.
    static KTBone* create(const char* name = nullptr);
    KTBone();
    ~KTBone() override;

    // Stores the name when given and makes (replacing earlier ones) the pose, the tween, the
    // display manager, the world record and an empty set-up record.
    virtual bool init(const char* name);
    bool init() override { return init(nullptr); }

    // Marked by every tween step; cleared at the end of update.
    virtual void setTransformDirty(bool dirty) { m_poseDirty = dirty; }
    virtual bool isTransformDirty() const { return m_poseDirty; }
    // Stores the blend of the bone's display when it differs (and marks it dirty).
    virtual void setBlendFunc(const KTBlendFunc& blendFunc);
    virtual KTBlendFunc getBlendFunc() const { return m_blendFunc; }
    virtual void setBlendDirty(bool dirty) { m_blendDirty = dirty; }
    virtual bool isBlendDirty() const { return m_blendDirty; }
    // The bone's transform in armature space.
    virtual KTAffineTransform getArmatureTransform() const { return m_worldTransform; }
    // The collision bodies of the current display (ColliderBody), or null.
    virtual KTArray* getCollisionBodies() const;
    virtual KTBoneData* getBoneData() const { return m_boneData; }
    // Retains the record, takes its name and z order and builds the displays from it.
    virtual void setBoneData(KTBoneData* data);
    virtual KTArmature* getArmature() const { return m_armature; }
    // With an armature the tween takes its animation and the bone its data version and outer
    // bone; with null the bone is detached from both.
    virtual void setArmature(KTArmature* armature);
    virtual KTArmature* getChildArmature() const { return m_childArmature; }
    virtual void setChildArmature(KTArmature* armature);
    virtual KTDisplayManager* getDisplayManager() const { return m_displayManager; }
    virtual void setDisplayManager(KTDisplayManager* manager);
    virtual bool isIgnoringMissingTrack() const { return m_ignoreMissingTrack; }
    virtual void setIgnoringMissingTrack(bool ignore) { m_ignoreMissingTrack = ignore; }
    // Places the world record under the parent's world transform.
    virtual void composeWithParent(KTBone* parent);
    virtual KTFrameData* getPose() const { return const_cast<KTFrameData*>(&m_poseRecord); }
    virtual const std::string& getName() const { return m_name; }
    virtual void setName(const std::string& name) { m_name = name; }
    virtual KTBaseData* getWorldRecord() const { return const_cast<KTBaseData*>(&m_worldRecord); }

    // ---- the bone tree ----
    // Appends the child (once) and makes this bone its parent.
    void addChildBone(KTBone* child);
    // Detaches the child (with recursion its whole subtree first); it drops its display.
    void removeChildBone(KTBone* child, bool recursion);
    using KTNode::removeFromParent;
    // removeChildBone(this) on the parent bone.
    void removeFromParent(bool recursion);
    // The child bones (KTBone), or null before the first.
    KTArray* getChildBones() const { return m_childBones; }
    KTBone* getParentBone() const { return m_parentBone; }
    void setParentBone(KTBone* parent) { m_parentBone = parent; }
    KTTween* getTween() const { return m_tween; }
    KTBone* getOuterBone() const { return m_outerBone; }
    float getDataVersion() const { return m_dataVersion; }

    // The node's z order from the pose (plus the set-up z order for newer data).
    void updateZOrder();
    // The display node's colour and opacity: the bone's displayed ones times the pose's.
    void updateColor();
    void changeDisplay(int index, bool force);
    KTNode* getDisplayNode() const;
    int getDisplayType() const;

    // Loads what stepping the bone's tween and updating the bone read (the bone's transform
    // fields, pose and world record, the tween, the child-bone list) into the cache. Only a
    // hint: nothing changes.
    void prefetchForUpdate() const;
    // Takes the display manager's current node, its type, skin and collision detector into
    // the copies that updating and drawing the bone read (the manager calls it whenever they
    // change), so that a frame does not visit the manager.
    void takeCurrentDisplay();
    KTNode* getShownNode() const { return m_shownNode; }
    KTSkin* getShownSkin() const { return m_shownSkin; }
    int getShownType() const { return m_shownType; }
    KTColliderDetector* getShownDetector() const { return m_shownDetector; }

    // ---- node ----
    // Builds the armature-space transform when dirty, moves the display, then the child bones.
    void update(float dt) override;
    void setZOrder(int z) override;
    KTAffineTransform getNodeToWorldTransform() override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;

private:
    friend class KTArmature;  // its draw reads the display manager without a virtual call

    // What every frame reads comes first, side by side: the links, the current display, the
    // transform, then the world record and the pose (whose transform fields lead them).
    KTBone* m_parentBone = nullptr;    // not retained
    KTBone* m_outerBone = nullptr;     // not retained
    KTArmature* m_armature = nullptr;  // not retained
    KTBoneData* m_boneData = nullptr;  // retained
    KTTween* m_tween = nullptr;        // owned
    KTArray* m_childBones = nullptr;   // retained
    // The display manager's current display, as takeCurrentDisplay copied it.
    KTNode* m_shownNode = nullptr;
    KTSkin* m_shownSkin = nullptr;
    KTColliderDetector* m_shownDetector = nullptr;
    KTAffineTransform m_worldTransform = affineTransformIdentity;
    float m_dataVersion = 0.0f;
    int m_shownType = 3;  // no display
    KTBlendFunc m_blendFunc = {1, 0x303};
    bool m_poseDirty = true;  // the pose changed since the last update
    bool m_blendDirty = false;
    bool m_ignoreMissingTrack = false;
    KTBaseData m_worldRecord;
    KTFrameData m_poseRecord;
    KTArmature* m_childArmature = nullptr;         // retained
    KTDisplayManager* m_displayManager = nullptr;  // owned
    std::string m_name;
};

}  // namespace kite::armature
