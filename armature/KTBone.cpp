/*
 * Turns the pose of one bone into a world matrix and hands it to the bone's display and child
 * bones. The per-frame path is update(): it adds the set-up pose where the data version calls for
 * it, applies the node's own transform, composes the result with the parent, updates the display
 * and then recurses. The dirty flag links these steps, since a child reads its parent's flag to
 * learn that it must recompute. Display details are kept as copies that takeCurrentDisplay()
 * refreshes, and the pointers to armature, parent bone and outer bone are not retained.
 */
#include "armature/KTBone.h"

#include "armature/KTArmature.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayFactory.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTSkin.h"
#include "armature/KTTransformHelper.h"
#include "armature/KTTween.h"
#include "base/KTMacros.h"
#include "base/KTArray.h"
#include "scene/KTRGBAProtocol.h"

namespace kite::armature {

namespace {
// Data from this export version on give key frames relative to the set-up pose.
constexpr float kVersionCombined = 0.3f;
}  // namespace

KTBone* KTBone::create(const char* name) {
    auto* bone = new KTBone();
    if (bone->init(name)) {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

KTBone::KTBone() = default;

KTBone::~KTBone() {
    // The child armature may have other owners and outlive this bone, so its pointer back is
    // cleared before the reference is dropped.
    if (m_childArmature) m_childArmature->setParentBone(nullptr);
    KT_SAFE_RELEASE(m_displayManager);
    KT_SAFE_RELEASE(m_childArmature);
    KT_SAFE_RELEASE(m_childBones);
    KT_SAFE_RELEASE(m_tween);
    KT_SAFE_RELEASE(m_boneData);
}

bool KTBone::init(const char* name) {
    if (!KTNodeRGBA::init()) return false;
    if (name) m_name = name;
    {
        const KTFrameData freshPose;
        m_poseRecord.copy(&freshPose);
        const KTBaseData freshRecord;
        m_worldRecord.copy(&freshRecord);
    }
    KT_SAFE_RELEASE(m_tween);
    m_tween = KTTween::create(this);
    KT_SAFE_RETAIN(m_tween);
    KT_SAFE_RELEASE(m_displayManager);
    m_displayManager = KTDisplayManager::create(this);
    KT_SAFE_RETAIN(m_displayManager);
    takeCurrentDisplay();
    KT_SAFE_RELEASE(m_boneData);
    m_boneData = new KTBoneData();
    return m_tween && m_displayManager;
}

void KTBone::setBlendFunc(const KTBlendFunc& blendFunc) {
    if (m_blendFunc.src == blendFunc.src && m_blendFunc.dst == blendFunc.dst) return;
    m_blendFunc = blendFunc;
    m_blendDirty = true;
}

KTArray* KTBone::getCollisionBodies() const {
    KTDecorativeDisplay* current = m_displayManager ? m_displayManager->getCurrentDisplay() : nullptr;
    KTColliderDetector* detector = current ? current->getColliderDetector() : nullptr;
    return detector ? detector->getBodies() : nullptr;
}

void KTBone::setBoneData(KTBoneData* data) {
    if (!data) return;
    // Retained before the old data is released, because both may be the same object and the
    // release could otherwise destroy it.
    data->retain();
    KT_SAFE_RELEASE(m_boneData);
    m_boneData = data;
    m_name = data->name;
    KTNode::setZOrder(data->zOrder);
    m_displayManager->buildDisplayList(data);
}

void KTBone::setArmature(KTArmature* armature) {
    m_armature = armature;
    if (armature) {
        m_tween->setAnimation(armature->getAnimation());
        // Copied at this moment, so the armature needs its data before its bones are attached.
        // Without data the version is 0, which is below 0.3, and update() leaves the set-up pose
        // out.
        m_dataVersion = armature->getArmatureData() ? armature->getArmatureData()->dataVersion : 0.0f;
        m_outerBone = armature->getParentBone();
    } else {
        m_tween->setAnimation(nullptr);
        m_outerBone = nullptr;
    }
}

void KTBone::setChildArmature(KTArmature* armature) {
    if (m_childArmature == armature) return;
    if (!armature && m_childArmature) m_childArmature->setParentBone(nullptr);
    KT_SAFE_RETAIN(armature);
    KT_SAFE_RELEASE(m_childArmature);
    m_childArmature = armature;
}

void KTBone::setDisplayManager(KTDisplayManager* manager) {
    if (manager == m_displayManager) return;
    KT_SAFE_RETAIN(manager);
    KT_SAFE_RELEASE(m_displayManager);
    m_displayManager = manager;
    takeCurrentDisplay();
}

// getDisplayNode() and getDisplayType() answer from these copies, so this has to run after a
// change of manager or current display. With no manager the bone shows nothing and has type
// kDisplayNone.
void KTBone::takeCurrentDisplay() {
    KTDisplayManager* displays = m_displayManager;
    m_shownNode = displays ? displays->getDisplayNode() : nullptr;
    m_shownSkin = displays ? displays->getSkin() : nullptr;
    m_shownType = displays ? displays->getDisplayType() : kDisplayNone;
    KTDecorativeDisplay* current = displays ? displays->getCurrentDisplay() : nullptr;
    m_shownDetector = current ? current->getColliderDetector() : nullptr;
}

void KTBone::composeWithParent(KTBone* parent) {
    if (!parent) return;
    TransformHelper::composeWithParent(&m_worldRecord, &parent->m_worldRecord, parent->m_worldTransform);
}

void KTBone::addChildBone(KTBone* child) {
    if (!child || child == this) return;
    if (!m_childBones) {
        m_childBones = KTArray::createWithCapacity(4);
        m_childBones->retain();
    }
    if (!m_childBones->containsObject(child)) {
        m_childBones->addObject(child);
        child->m_parentBone = this;
    }
}

void KTBone::removeChildBone(KTBone* child, bool recursion) {
    if (!child || !m_childBones || !m_childBones->containsObject(child)) return;
    // The list may hold the last reference, so this one keeps the child alive until the end of the
    // function.
    child->retain();
    if (recursion && child->m_childBones) {
        // A copy: each removal shortens the child's list.
        KTArray* grandChildren = KTArray::create();
        grandChildren->addObjectsFromArray(child->m_childBones);
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(grandChildren, object) { child->removeChildBone(static_cast<KTBone*>(object), recursion); }
    }
    child->m_parentBone = nullptr;
    child->m_displayManager->setCurrentDisplay(nullptr);
    m_childBones->removeObject(child);
    child->release();
}

void KTBone::removeFromParent(bool recursion) {
    if (m_parentBone) m_parentBone->removeChildBone(this, recursion);
}

void KTBone::updateZOrder() {
    int z = m_poseRecord.zOrder;
    // From version 0.3 on the key frame's order is an offset: set-up 5 and key frame 2 give 7,
    // while older data gives 2.
    if (m_dataVersion >= kVersionCombined && m_boneData) z += m_boneData->zOrder;
    setZOrder(z);
}

void KTBone::updateColor() {
    auto* rgba = dynamic_cast<KTRGBAProtocol*>(getDisplayNode());
    if (!rgba) return;
    // The displayed colour is scaled by the pose's channel, multiplying first so that the integer
    // division loses little: 200 with 128 gives 25600 / 255 = 100, while 128 / 255 alone would be
    // 0.
    const KTColor3B shown = m_displayedColor;
    rgba->setColor(KTColor3B{static_cast<uint8_t>(shown.r * m_poseRecord.r / 255),
                             static_cast<uint8_t>(shown.g * m_poseRecord.g / 255),
                             static_cast<uint8_t>(shown.b * m_poseRecord.b / 255)});
    rgba->setOpacity(static_cast<uint8_t>(m_displayedOpacity * m_poseRecord.a / 255));
}

void KTBone::changeDisplay(int index, bool force) { m_displayManager->changeDisplay(index, force); }

KTNode* KTBone::getDisplayNode() const { return m_shownNode; }

int KTBone::getDisplayType() const { return m_shownType; }

// Hints without effect on the result. A change in the order or size of the members can shift which
// cache lines these addresses reach.
void KTBone::prefetchForUpdate() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&m_skewY);
    __builtin_prefetch(&m_boneData);
    __builtin_prefetch(&m_parentBone);
    __builtin_prefetch(&m_worldTransform.ty);
    __builtin_prefetch(&m_shownType);
    __builtin_prefetch(&m_poseRecord.x);
    __builtin_prefetch(&m_poseRecord.scaleY);
    __builtin_prefetch(&m_worldRecord.x);
    __builtin_prefetch(&m_worldRecord.scaleY);
    if (m_tween) m_tween->prefetchSelf();
    if (m_childBones) __builtin_prefetch(m_childBones);
}

void KTBone::update(float dt) {
    // The parent still has its flag set at this point because it clears it after updating its
    // children.
    if (m_parentBone) m_poseDirty = m_poseDirty || m_parentBone->isTransformDirty();
    if (m_outerBone && !m_poseDirty) m_poseDirty = m_outerBone->isTransformDirty();

    if (m_poseDirty) {
        // The world record is built from the pose without changing it: a bone made dirty only
        // by its parent must not add its set-up pose into the pose again.
        KTBaseData& world = m_worldRecord;
        world.x = m_poseRecord.x;
        world.y = m_poseRecord.y;
        world.skewX = m_poseRecord.skewX;
        world.skewY = m_poseRecord.skewY;
        world.scaleX = m_poseRecord.scaleX;
        world.scaleY = m_poseRecord.scaleY;
        if (m_dataVersion >= kVersionCombined && m_boneData) {
            TransformHelper::addRecord(&world, m_boneData);
            // A neutral scale is 1 in both records, so the sum holds one unit too many: 1.2 and
            // 1.5 add up to 2.7 and must end as 1.7.
            world.scaleX -= 1.0f;
            world.scaleY -= 1.0f;
        }
        world.x += m_position.x;
        world.y += m_position.y;
        world.scaleX *= m_scaleX;
        world.scaleY *= m_scaleY;
        // A turn has opposite signs in the two skews, hence plus m_rotationX and minus
        // m_rotationY, as with tweenRotate in KTBaseData::subtract.
        world.skewX += m_skewX + m_rotationX;
        world.skewY += m_skewY - m_rotationY;

        // The outer bone, the parent bone of the whole armature, is composed directly into root
        // bones; deeper bones get it through their own parent.
        if (m_parentBone) {
            composeWithParent(m_parentBone);
        } else if (m_outerBone) {
            composeWithParent(m_outerBone);
        }
        m_worldTransform = TransformHelper::recordToMatrix(&m_worldRecord);
        if (m_outerBone && m_armature) {
            m_worldTransform = affineTransformConcat(m_worldTransform, m_armature->getNodeToParentTransform());
        }
    }

    // An armature that moved needs its displays placed again even if this bone's matrix is
    // unchanged.
    const bool moved = m_poseDirty || (m_armature && m_armature->isTransformChanged());
    DisplayFactory::updateDisplay(this, dt, moved);

    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_childBones, object) { static_cast<KTBone*>(object)->update(dt); }
    // Cleared last: clearing it before the loop would leave the children at their old place.
    m_poseDirty = false;
}

void KTBone::setZOrder(int z) {
    if (z != m_zOrder) KTNode::setZOrder(z);
}

KTAffineTransform KTBone::getNodeToWorldTransform() {
    if (!m_armature) return m_worldTransform;
    return affineTransformConcat(m_worldTransform, m_armature->getNodeToWorldTransform());
}

void KTBone::setOpacity(uint8_t opacity) {
    KTNodeRGBA::setOpacity(opacity);
    updateColor();
}

void KTBone::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The bone's own opacity goes back to full first, so the base call starts from 255 and the
    // pose's alpha comes in afterwards through updateColor().
    m_realOpacity = 255;
    KTNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void KTBone::setColor(const KTColor3B& color) {
    KTNodeRGBA::setColor(color);
    updateColor();
}

void KTBone::updateDisplayedColor(const KTColor3B& parentColor) {
    m_realColor = ktWHITE;
    KTNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

}  // namespace kite::armature
