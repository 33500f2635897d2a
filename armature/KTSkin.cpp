/*
 * Places a sprite by its bone and delivers its quad to the armature's batch. setBone comes first,
 * then setSkinData fixes the skin's own offset, and updateFromBone joins it with the bone's
 * transform whenever the bone has moved. The result, m_transformToBatch, is the one transform that
 * drawing, the detector update and point tests all start from.
 */
#include "armature/KTSkin.h"

#include "armature/KTArmature.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTextureAtlas.h"

namespace kite::armature {

namespace {
constexpr float kRadiansToDegrees = 57.29578f;
}  // namespace

KTSkin* KTSkin::create() {
    auto* skin = new KTSkin();
    if (skin->init()) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

KTSkin* KTSkin::createWithSpriteFrameName(const char* name) {
    auto* skin = new KTSkin();
    if (skin->initWithSpriteFrameName(name)) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

KTSkin* KTSkin::createWithFile(const char* name) {
    auto* skin = new KTSkin();
    if (skin->initWithFile(name)) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

// The record exists from construction on, so setSkinData can read it without a null check.
KTSkin::KTSkin() : m_skinData(new KTBaseData()) {}

KTSkin::~KTSkin() { m_skinData->release(); }

bool KTSkin::initWithSpriteFrameName(const char* name) {
    if (!name) return false;
    KTSpriteFrame* frame = KTSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (!frame || !initWithSpriteFrame(frame)) return false;
    m_displayName = name;
    return true;
}

bool KTSkin::initWithFile(const char* name) {
    if (!KTSprite::initWithFile(name)) return false;
    m_displayName = name;
    return true;
}

void KTSkin::setSkinData(const KTBaseData* data) {
    // Null keeps the present record and applies it again.
    if (data && data != m_skinData) m_skinData->copy(data);
    setScaleX(m_skinData->scaleX);
    setScaleY(m_skinData->scaleY);
    // Radians become degrees, and the y angle changes sign: a skew of 1.5708 on both axes gives
    // rotations of 90 and -90.
    setRotationX(m_skinData->skewX * kRadiansToDegrees);
    setRotationY(m_skinData->skewY * -kRadiansToDegrees);
    setPosition(KTPoint(m_skinData->x, m_skinData->y));
    // The base class is named on purpose: this class's override returns the combined transform,
    // which already contains the bone.
    m_skinTransform = KTSprite::getNodeToParentTransform();
    updateFromBone();
}

void KTSkin::setBone(KTBone* bone) {
    m_bone = bone;
    m_armature = bone ? bone->getArmature() : nullptr;
    // The atlas is chosen by texture, so the texture must be loaded before the bone is set; an
    // empty skin gets no atlas here.
    if (m_armature && m_texture) setTextureAtlas(m_armature->getTextureAtlasForTexture(m_texture));
}

void KTSkin::updateFromBone() {
    m_transformToBatch =
        m_bone ? affineTransformConcat(m_skinTransform, m_bone->getArmatureTransform()) : m_skinTransform;
}

void KTSkin::updateTransform() {
    if (m_visible) {
        setQuadVertices(m_transformToBatch);
    } else {
        // A hidden skin still takes its place in the atlas, with all corners in one point so that
        // nothing is drawn.
        m_quad.bl.vertices = m_quad.br.vertices = m_quad.tr.vertices = m_quad.tl.vertices = KTVertex3F{0.0f, 0.0f, 0.0f};
    }
    // The index equals the current quad count, which appends the quad after those already written.
    if (m_textureAtlas) m_textureAtlas->updateQuad(m_quad, m_textureAtlas->getTotalQuads());
}

void KTSkin::setVisible(bool visible) {
    KTSprite::setVisible(visible);
    // Copied back from the sprite after its setter has run, so writeQuad sees the value the sprite
    // kept.
    m_shownVisible = m_visible;
}

void KTSkin::setVertexZ(float z) {
    KTSprite::setVertexZ(z);
    m_shownZ = m_vertexZ;
}

// Colours and texture coordinates come from the skin's own quad; only the vertices are computed
// anew.
void KTSkin::writeQuad(KTQuad3FColor4BTex2F* out) const {
    *out = m_quad;
    if (m_shownVisible) {
        setQuadVertices(m_transformToBatch, *out, m_shownZ);
    } else {
        out->bl.vertices = out->br.vertices = out->tr.vertices = out->tl.vertices = KTVertex3F{0.0f, 0.0f, 0.0f};
    }
}

void KTSkin::prefetchTransform() const {
    __builtin_prefetch(&m_bone);
    __builtin_prefetch(&m_skinTransform.ty);
    __builtin_prefetch(&m_transformToBatch);
    __builtin_prefetch(&m_transformToBatch.ty);
}

void KTSkin::prefetchQuad() const {
    const auto* quad = reinterpret_cast<const char*>(&m_quad);
    __builtin_prefetch(&m_textureAtlas);
    __builtin_prefetch(&m_transformToBatch.ty);
    __builtin_prefetch(&m_offsetPosition);
    __builtin_prefetch(quad);
    __builtin_prefetch(quad + 64);
    // The first byte, byte 64 and the last byte together touch each 64-byte cache line of a quad
    // up to 128 bytes long, whatever its alignment.
    __builtin_prefetch(quad + sizeof(m_quad) - 1);
    __builtin_prefetch(&m_shownVisible);
}

KTAffineTransform KTSkin::getNodeToParentTransform() { return m_transformToBatch; }

// A skin has no parent node to climb through, so the way to world space leads through the
// armature.
KTAffineTransform KTSkin::getNodeToWorldTransform() {
    if (!m_armature) return m_transformToBatch;
    return affineTransformConcat(m_transformToBatch, m_armature->getNodeToWorldTransform());
}

bool spriteContainsPoint(KTSprite* sprite, const KTPoint& point, KTPoint& outPoint) {
    if (!sprite) return false;
    // The converted point is written even when the answer is false; only a null sprite leaves it
    // untouched.
    outPoint = sprite->convertToNodeSpace(point);
    const KTSize& size = sprite->getContentSize();
    return KTRect(0.0f, 0.0f, size.width, size.height).containsPoint(outPoint);
}

}  // namespace kite::armature
