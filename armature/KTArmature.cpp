/*
 * Builds a skeletal figure from registered records, poses it each frame and draws it. init makes
 * the animation and the lists, has buildBone create the bones, then runs them once and measures
 * the result. Bones hang in two structures: as node children of the armature, whose order draw
 * follows, and in a bone hierarchy that update walks down from m_rootBones. update runs the
 * animation before the bones; visit applies the transform, sorts the children and calls draw,
 * which gathers skin quads in the shared KTSkinBatch and tracks the open run in m_textureAtlas.
 */
#include "armature/KTArmature.h"

#include <cmath>
#include <typeinfo>
#include <vector>

#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTSkin.h"
#include "armature/KTSkinBatch.h"
#include "base/KTMacros.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "renderer/KTDrawingPrimitives.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"

namespace kite::armature {

namespace {

constexpr const char* kUnnamedArmature = "new_armature";
constexpr float kDegreesToRadiansF = 0.01745329252f;

bool isNormalBlend(const KTBlendFunc& blend) { return blend.src == 1 && blend.dst == 0x303; }

// Requests the item buffer of the array (a hint only). Each list a frame walks hangs off its
// owner through the array and its record: requesting several lists' buffers side by side lets
// their misses overlap instead of waiting for each pointer of each list in turn.
void prefetchItems(const KTArray* array) {
    if (array && array->data) __builtin_prefetch(array->data->arr);
}

// The child as a bone, or null; bones themselves skip the dynamic cast.
KTBone* asBone(KTNode* node) {
    // The typeid test matches exactly KTBone, so derived classes still take the dynamic cast. The
    // node must not be null, or typeid throws.
    if (typeid(*node) == typeid(KTBone)) return static_cast<KTBone*>(node);
    return dynamic_cast<KTBone*>(node);
}

}  // namespace

KTArmature* KTArmature::create(const char* name) {
    auto* armature = new KTArmature();
    if (armature->init(name)) {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

KTArmature* KTArmature::create(const char* name, KTBone* parentBone) {
    auto* armature = new KTArmature();
    if (armature->init(name, parentBone)) {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

KTArmature::KTArmature() = default;

KTArmature::~KTArmature() {
    KTDictElement* element = nullptr;
    // Bones are also node children and may be retained elsewhere, so they can outlive this body.
    // Their back pointers are cleared while the dictionary still lists them.
    KT_DICT_FOREACH(m_boneDictionary, element) { static_cast<KTBone*>(element->getObject())->setArmature(nullptr); }
    if (m_boneDictionary) m_boneDictionary->removeAllObjects();
    KT_SAFE_RELEASE(m_boneDictionary);
    if (m_rootBones) m_rootBones->removeAllObjects();
    KT_SAFE_RELEASE(m_rootBones);
    KT_SAFE_RELEASE(m_animation);
    KT_SAFE_RELEASE(m_atlasesByTexture);
    KT_SAFE_RELEASE(m_armatureData);
}

bool KTArmature::init(const char* name, KTBone* parentBone) {
    // Stored first, so the outer bone is already known when init(name) creates bones and hands
    // them this armature.
    m_parentBone = parentBone;
    return init(name);
}

bool KTArmature::init(const char* name) {
    if (!KTNodeRGBA::init()) return false;
    removeAllChildren();

    // Releasing before each replacement lets init run again on the same armature without leaking
    // the earlier objects.
    KT_SAFE_RELEASE(m_animation);
    m_animation = new KTArmatureAnimation();
    m_animation->init(this);
    KT_SAFE_RELEASE(m_boneDictionary);
    m_boneDictionary = new KTDictionary();
    KT_SAFE_RELEASE(m_rootBones);
    m_rootBones = KTArray::create();
    m_rootBones->retain();
    KT_SAFE_RELEASE(m_atlasesByTexture);
    m_atlasesByTexture = new KTDictionary();
    m_blendFunc = {1, 0x303};
    m_name = name ? name : "";

    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();
    if (!m_name.empty()) {
        KTArmatureData* armatureData = manager->getArmatureData(m_name);
        if (!armatureData) {
            engineLog("KTArmature: no armature data named \"%s\"", m_name.c_str());
            return false;
        }
        setArmatureData(armatureData);
        KTAnimationData* animationData = manager->getAnimationData(m_name);
        if (!animationData) {
            // Data without movements: the set-up pose and an animation that plays nothing.
            animationData = KTAnimationData::create();
            animationData->name = m_name;
        }
        m_animation->setAnimationData(animationData);

        KTMovementData* firstMovement = animationData->movementNames.empty()
                                            ? nullptr
                                            : animationData->getMovement(animationData->movementNames.front());
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(armatureData->boneDatas, element) {
            // The loop needs no parent-first order because buildBone climbs to the parents itself.
            // A bone already built as another's parent is returned as it is and still gets its
            // first frame here. Bones without a track or frame keep display index -1.
            KTBone* bone = buildBone(element->getStringKey(), 0);
            if (!bone || !firstMovement) continue;
            KTMovementBoneData* track = firstMovement->getTrack(bone->getName());
            KTFrameData* first = track ? track->getFrameData(0) : nullptr;
            if (!first) continue;
            bone->getPose()->copy(first);
            bone->changeDisplay(first->displayIndex, false);
        }
        // A zero step runs the bones once so that their displays are placed; fitToBones measures
        // those boxes and so has to come after.
        update(0.0f);
        fitToBones();
    } else {
        m_name = kUnnamedArmature;
        KTArmatureData* armatureData = KTArmatureData::create();
        armatureData->name = m_name;
        manager->addArmatureData(m_name, armatureData);
        KTAnimationData* animationData = KTAnimationData::create();
        animationData->name = m_name;
        manager->addAnimationData(m_name, animationData);
        setArmatureData(armatureData);
        m_animation->setAnimationData(animationData);
    }

    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// A parent name without a record is no failure: the inner call returns null and addBone files the
// bone as a root. Cycle example with two bones, A and B, each the other's parent: the calls are A
// at depth 0, B at 1, A at 2, B at 3. As 3 > 2, B becomes a root, and the waiting call for A puts
// A under it.
KTBone* KTArmature::buildBone(const std::string& boneName, int depth) {
    if (KTBone* existing = getBone(boneName.c_str())) return existing;
    KTBoneData* record = m_armatureData ? m_armatureData->getBoneData(boneName) : nullptr;
    if (!record) return nullptr;

    std::string parentName = record->parentName;
    if (!parentName.empty()) {
        // Parents first; a chain of parents longer than the bone count is a cycle.
        if (depth > static_cast<int>(m_armatureData->boneDatas->count())) {
            engineLog("KTArmature: bone \"%s\" of \"%s\" is its own ancestor; it becomes a root bone", boneName.c_str(),
                      m_name.c_str());
            parentName.clear();
        } else {
            buildBone(parentName, depth + 1);
            // In a cycle the inner calls have already built this very bone, as at depths 1 and 0
            // in that example; going on would create a second one of the same name.
            if (KTBone* already = getBone(boneName.c_str())) return already;
        }
    }
    KTBone* bone = KTBone::create(boneName.c_str());
    addBone(bone, parentName.empty() ? nullptr : parentName.c_str());
    bone->setBoneData(record);
    bone->changeDisplay(-1, false);
    return bone;
}

void KTArmature::addBone(KTBone* bone, const char* parentName) {
    if (!bone) return;
    KTBone* parent = parentName && *parentName ? getBone(parentName) : nullptr;
    if (parent) {
        parent->addChildBone(bone);
    } else if (!m_rootBones->containsObject(bone)) {
        m_rootBones->addObject(bone);
    }
    bone->setArmature(this);
    m_boneDictionary->setObject(bone, bone->getName());
    // However deep it sits in the bone hierarchy, a bone without a node parent becomes a direct
    // child of the armature, because draw and getBoundingBox look only through m_children.
    if (!bone->getParent()) addChild(bone);
}

KTBone* KTArmature::getBone(const char* name) const {
    if (!name || !m_boneDictionary) return nullptr;
    return static_cast<KTBone*>(m_boneDictionary->objectForKey(std::string(name)));
}

void KTArmature::changeBoneParent(KTBone* bone, const char* parentName) {
    if (!bone) return;
    if (KTBone* parent = bone->getParentBone()) {
        // A copy of the list entry's reference: the bone stays alive as a node child.
        KTArray* list = parent->getChildBones();
        if (list) list->removeObject(bone);
        bone->setParentBone(nullptr);
    }
    if (!parentName || !*parentName) return;
    if (KTBone* parent = getBone(parentName); parent && parent != bone) {
        parent->addChildBone(bone);
        // update starts at each root and works down, so a bone listed both here and under a parent
        // would be updated twice a frame.
        if (m_rootBones->containsObject(bone)) m_rootBones->removeObject(bone);
    } else if (!m_rootBones->containsObject(bone)) {
        m_rootBones->addObject(bone);
    }
}

void KTArmature::removeBone(KTBone* bone, bool recursion) {
    if (!bone) return;
    // The steps below drop references to the bone; this one keeps it alive for getName and the
    // final removal.
    bone->retain();
    bone->setArmature(nullptr);
    bone->removeFromParent(recursion);
    if (m_rootBones->containsObject(bone)) m_rootBones->removeObject(bone);
    m_boneDictionary->removeObjectForKey(bone->getName());
    removeChildWithCleanup(bone, true);
    bone->release();
}

void KTArmature::fitToBones() {
    const KTRect rect = getBoundingBox();
    setContentSize(rect.size);
    // For a box with origin (-20, -10) and size 100 x 200 the offset is (20, 10) and the anchor
    // (0.2, 0.05). The anchor moves the figure back by 0.2 * 100 = 20 and 0.05 * 200 = 10, which
    // the offset makes up for.
    m_originOffset = KTPoint(-rect.origin.x, -rect.origin.y);
    // A changed offset alone does not make the cached transform stale, so the flags are raised by
    // hand.
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
    if (rect.size.width != 0.0f && rect.size.height != 0.0f) {
        setAnchorPoint(KTPoint(m_originOffset.x / rect.size.width, m_originOffset.y / rect.size.height));
    }
}

KTTextureAtlas* KTArmature::getTextureAtlasForTexture(KTTexture2D* texture) {
    if (!texture) return nullptr;
    if (m_parentBone && m_parentBone->getArmature()) {
        // The request climbs to the outermost armature, so nested and outer skins of one texture
        // share an atlas object. draw relies on this when it compares atlas pointers to decide
        // whether a run may go on.
        return m_parentBone->getArmature()->getTextureAtlasForTexture(texture);
    }
    const auto key = static_cast<intptr_t>(texture->getName());
    auto* atlas = static_cast<KTTextureAtlas*>(m_atlasesByTexture->objectForKey(key));
    if (!atlas) {
        atlas = KTTextureAtlas::create(texture, 4);
        if (!atlas) return nullptr;
        m_atlasesByTexture->setObject(atlas, key);
    }
    return atlas;
}

void KTArmature::drawCollisionPolygons() {
    KTDictElement* element = nullptr;
    std::vector<KTPoint> points;
    KT_DICT_FOREACH(m_boneDictionary, element) {
        KTArray* bodies = static_cast<KTBone*>(element->getObject())->getCollisionBodies();
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(bodies, object) {
            KTArray* vertices = static_cast<ColliderBody*>(object)->getWorldVertices();
            points.clear();
            for (uint32_t i = 0; i < vertices->count(); ++i) {
                const auto* vertex = static_cast<KTContourVertex2*>(vertices->objectAtIndex(i));
                points.emplace_back(vertex->x, vertex->y);
            }
            if (!points.empty()) drawPoly(points.data(), static_cast<int>(points.size()), true);
        }
    }
}

void KTArmature::setArmatureData(KTArmatureData* data) {
    if (data == m_armatureData) return;
    KT_SAFE_RETAIN(data);
    KT_SAFE_RELEASE(m_armatureData);
    m_armatureData = data;
}

void KTArmature::setParentBone(KTBone* bone) {
    m_parentBone = bone;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_boneDictionary, element) { static_cast<KTBone*>(element->getObject())->setArmature(this); }
}

void KTArmature::prefetchBones(bool forDraw) const {
    KTObject** const items = m_children ? m_children->data->arr : nullptr;
    const uint32_t count = m_children ? m_children->data->num : 0;
    // Each iteration's loads are independent of the others', so the misses of all bones
    // overlap instead of following one another down each bone's chain of pointers.
    for (uint32_t i = 0; i < count; ++i) {
        const KTBone* bone = asBone(static_cast<KTNode*>(items[i]));
        if (!bone) continue;
        KTSkin* skin = bone->m_shownSkin;
        if (forDraw) {
            if (skin) skin->prefetchQuad();
        } else {
            bone->prefetchForUpdate();
            if (skin) skin->prefetchTransform();
        }
    }
}

void KTArmature::update(float dt) {
    // An event receiver may let go of this armature while it updates.
    retain();
    prefetchItems(m_children);
    prefetchItems(m_rootBones);
    prefetchItems(m_animation->getActiveTweens());
    prefetchBones(false);
    m_animation->update(dt);
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_rootBones, object) { static_cast<KTBone*>(object)->update(dt); }
    // Cleared only after the bones have run, so that they can still see through isTransformChanged
    // that the armature moved.
    m_transformChanged = false;
    release();
}

void KTArmature::onEnter() {
    KTNodeRGBA::onEnter();
    scheduleUpdate();
}

void KTArmature::onExit() {
    KTNodeRGBA::onExit();
    unscheduleUpdate();
}

void KTArmature::setUpDrawing() {
    glStateEnableServerState(static_cast<uint32_t>(m_glServerState));
    if (m_shaderProgram) {
        m_shaderProgram->use();
        m_shaderProgram->setUniformsForBuiltins();
    }
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
}

void KTArmature::flushAtlas() {
    if (!m_textureAtlas) return;
    KTSkinBatch::shared().flush(m_textureAtlas->getTexture());
}

void KTArmature::draw() {
    KTSkinBatch& batch = KTSkinBatch::shared();
    // Only the outermost armature empties the batch. A nested one is entered in the middle of a
    // run, and clearing there would drop quads not yet drawn.
    if (!m_parentBone) {
        setUpDrawing();
        batch.clear();
        m_textureAtlas = nullptr;
    }
    KTObject** const items = m_children ? m_children->data->arr : nullptr;
    const uint32_t count = m_children ? m_children->data->num : 0;
    prefetchBones(true);
    for (uint32_t i = 0; i < count; ++i) {
        auto* child = static_cast<KTNode*>(items[i]);
        KTBone* bone = asBone(child);
        KTNode* display = bone ? bone->m_shownNode : nullptr;
        // Child bones are node children in their own right, so skipping this one hides none of
        // them.
        if (bone && !display) continue;
        const int type = bone ? bone->m_shownType : kDisplayNone;
        KTSkin* skin = bone ? bone->m_shownSkin : nullptr;
        if (skin) {
            // The skin's quad goes straight into the batch; a run of one texture and the
            // normal blend is one draw.
            KTTextureAtlas* atlas = skin->getTextureAtlas();
            if (!atlas) continue;
            const KTBlendFunc blend = bone->getBlendFunc();
            const bool normal = isNormalBlend(blend);
            // A run has one texture and one blend, so the open run goes out before a quad that
            // does not fit is added. For skins A, A, B, B with another blend, B, the draws are
            // A+A, B, the special B alone, and the last B at the end: four in all.
            if (m_textureAtlas && (atlas != m_textureAtlas || !normal)) flushAtlas();
            m_textureAtlas = atlas;
            skin->writeQuad(batch.appendQuad());
            if (!normal) {
                glStateBlendFunc(blend.src, blend.dst);
                flushAtlas();
                glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
            }
        } else if (type == kDisplayArmature) {
            auto* nested = static_cast<KTArmature*>(display);
            // The nested armature goes on filling the current run and hands it back.
            nested->m_textureAtlas = m_textureAtlas;
            // Calling draw instead of visit pushes no matrix, so the nested quads go out under the
            // outermost armature's. The nested m_parentBone must be set, or this call would clear
            // the batch.
            nested->draw();
            m_textureAtlas = nested->m_textureAtlas;
        } else {
            // This node draws at once, so pending quads must go out first to keep the order. It
            // may change the GL state, hence setUpDrawing afterwards.
            flushAtlas();
            (display ? display : child)->visit();
            setUpDrawing();
        }
    }
    if (!m_parentBone) {
        flushAtlas();
        m_textureAtlas = nullptr;
    }
}

void KTArmature::visit() {
    if (!m_visible) return;
    prefetchItems(m_children);  // on its way while the transform is made
    pushMatrix();
    KTGridEffect* grid = beginGridVisit(false);
    transform();
    // draw walks m_children as stored, so sorting comes first; the matrix must be in place too,
    // because the flushes draw under it.
    sortChildren();
    draw();
    m_arrivalOrder = 0;
    endGridVisit(grid);
    popMatrix();
}

KTRect KTArmature::getBoundingBox() {
    bool first = true;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        KTBone* bone = asBone(static_cast<KTNode*>(object));
        if (!bone) continue;
        const KTRect r = bone->getDisplayManager()->getBoundingBox();
        if (r.size.width == 0.0f || r.size.height == 0.0f) continue;
        // The first box seeds the bounds. Starting from zero would pull the origin in: a single
        // box from x 10 to 30 would come out as 0 to 30.
        if (first) {
            minX = r.origin.x;
            minY = r.origin.y;
            maxX = r.origin.x + r.size.width;
            maxY = r.origin.y + r.size.height;
            first = false;
        } else {
            minX = std::min(minX, r.origin.x);
            minY = std::min(minY, r.origin.y);
            maxX = std::max(maxX, r.origin.x + r.size.width);
            maxY = std::max(maxY, r.origin.y + r.size.height);
        }
    }
    return rectApplyAffineTransform(KTRect(minX, minY, maxX - minX, maxY - minY), getNodeToParentTransform());
}

KTAffineTransform KTArmature::getNodeToParentTransform() {
    if (!m_transformDirty) return m_transform;
    // The origin offset, rotated and scaled like the figure, goes in before the anchor point.
    const float rx = -m_rotationX * kDegreesToRadiansF;
    const float ry = -m_rotationY * kDegreesToRadiansF;
    const KTPoint position = m_position;
    // With no rotation, scale 2 and offset (20, 10), the position moves by (40, 20). With both
    // rotations at 90, scale 1 and offset (20, 0), it moves by (0, -20): the negated angles make
    // positive rotation clockwise when y points up.
    m_position.x += std::cos(ry) * m_originOffset.x * m_scaleX - std::sin(rx) * m_originOffset.y * m_scaleY;
    m_position.y += std::sin(ry) * m_originOffset.x * m_scaleX + std::cos(rx) * m_originOffset.y * m_scaleY;
    const KTAffineTransform t = KTNodeRGBA::getNodeToParentTransform();
    // The position is shifted only while the base class computes; left in place, the offset would
    // add up with every recomputation.
    m_position = position;
    m_transformChanged = true;
    return t;
}

}  // namespace kite::armature
