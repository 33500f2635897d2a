/*
 * Shows a rectangle of a texture as one quad, in one of two ways. On its own, the sprite keeps the
 * quad in its own space and draw() sends it to GL under the node's transform. Under a batch node
 * draw() does nothing: updateTransform() works out the corners in the batch node's space and
 * writes them into a slot of the shared atlas. Changes therefore either rebuild m_quad at once or
 * mark the sprite dirty for the next updateTransform(). The atlas may then hold newer corners than
 * m_quad, which m_quadVerticesInAtlas records.
 */
#include "scene/KTSprite.h"

#include <cstddef>
#include <utility>

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTImage.h"
#include "renderer/KTAnimation.h"
#include "renderer/KTAnimationCache.h"
#include "renderer/KTAnimationFrame.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTQuadSlots.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTSpriteBatchNode.h"

namespace kite {

namespace {

float contentScale() { return KTDirector::sharedDirector()->getContentScaleFactor(); }

// Rectangles are kept in points while textures are measured in pixels; at a scale of 2, (10, 20,
// 30, 40) becomes (20, 40, 60, 80).
KTRect rectToPixels(const KTRect& r) {
    const float s = contentScale();
    return KTRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// The white texture untextured sprites show, made once and kept by the texture cache.
KTTexture2D* whiteTexture() {
    // Null when the image cannot be made; a sprite left without a texture is then skipped by
    // draw().
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    if (KTTexture2D* texture = cache->textureForKey(kSpriteWhiteTextureKey)) return texture;
    static const unsigned char kWhitePixels[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto* image = new KTImage();
    KTTexture2D* texture = nullptr;
    if (image->initWithImageData(kWhitePixels, sizeof(kWhitePixels), KTImageFormat::RawData, 2, 2, 8)) {
        texture = cache->addTextureForImage(image, kSpriteWhiteTextureKey);
    } else {
        engineLog("KTSprite: cannot make the 2 x 2 white texture");
    }
    image->release();
    return texture;
}

}  // namespace

KTSprite::KTSprite() = default;

KTSprite::~KTSprite() {
    releaseQuadSlot(&m_quadSlot);
    KT_SAFE_RELEASE(m_texture);
}

// ---- creators ----

KTSprite* KTSprite::create() {
    return createWithInit<KTSprite>([](KTSprite* s) { return s->init(); });
}

KTSprite* KTSprite::createWithTexture(KTTexture2D* texture) {
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithTexture(texture); });
}

KTSprite* KTSprite::createWithTextureRect(KTTexture2D* texture, const KTRect& rect) {
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithTextureRect(texture, rect); });
}

KTSprite* KTSprite::createWithFile(const char* fileName) {
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithFile(fileName); });
}

KTSprite* KTSprite::createWithFileRect(const char* fileName, const KTRect& rect) {
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithFileRect(fileName, rect); });
}

KTSprite* KTSprite::createWithSpriteFrame(KTSpriteFrame* frame) {
    if (!frame) {
        engineLog("KTSprite: cannot create a sprite from a null sprite frame");
        return nullptr;
    }
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithSpriteFrame(frame); });
}

KTSprite* KTSprite::createWithSpriteFrameName(const char* frameName) {
    return createWithInit<KTSprite>([&](KTSprite* s) { return s->initWithSpriteFrameName(frameName); });
}

// ---- initialisers ----

bool KTSprite::init() { return initWithTextureRect(nullptr, rectZero); }

bool KTSprite::initWithTexture(KTTexture2D* texture) {
    if (!texture) {
        engineLog("KTSprite: initWithTexture needs a texture");
        return false;
    }
    const KTSize size = texture->getContentSize();
    return initWithTextureRect(texture, KTRect(0.0f, 0.0f, size.width, size.height));
}

bool KTSprite::initWithTextureRect(KTTexture2D* texture, const KTRect& rect) {
    return initWithTextureRectRotated(texture, rect, false);
}

bool KTSprite::initWithTextureRectRotated(KTTexture2D* texture, const KTRect& rect, bool rotated) {
    if (!KTNodeRGBA::init()) return false;

    // Cleared before the setters below, because with a batch node set setTexture returns early and
    // setTextureRectRotated only marks the sprite dirty.
    m_batchNode = nullptr;
    m_recursiveDirty = false;
    setDirty(false);
    // Starting values for opacity and blending; setTexture below replaces them through
    // updateBlendFunc when it takes a new texture.
    m_opacityModifyRGB = true;
    m_blendFunc = kBlendFuncAlphaPremultiplied;
    m_flipX = m_flipY = false;
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_offsetPosition = pointZero;
    m_hasChildren = false;

    m_quad = KTQuad3FColor4BTex2F{};
    const KTColor4B white{255, 255, 255, 255};
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = white;
    m_quadSlot.changed = true;

    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));

    // The texture comes before the rectangle, because texture coordinates are fractions of the
    // texture's size.
    setTexture(texture);
    setTextureRectRotated(rect, rotated, rect.size);
    setBatchNode(nullptr);
    return true;
}

bool KTSprite::initWithFile(const char* fileName) {
    KTTexture2D* texture = fileName ? KTTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    if (!texture) {
        engineLog("KTSprite: cannot load image \"%s\"", fileName ? fileName : "(null)");
        return false;
    }
    const KTSize size = texture->getContentSize();
    return initWithTextureRect(texture, KTRect(0.0f, 0.0f, size.width, size.height));
}

bool KTSprite::initWithFileRect(const char* fileName, const KTRect& rect) {
    KTTexture2D* texture = fileName ? KTTextureCache::sharedTextureCache()->addImage(fileName) : nullptr;
    if (!texture) {
        engineLog("KTSprite: cannot load image \"%s\"", fileName ? fileName : "(null)");
        return false;
    }
    return initWithTextureRect(texture, rect);
}

bool KTSprite::initWithSpriteFrame(KTSpriteFrame* frame) {
    if (!frame) {
        engineLog("KTSprite: initWithSpriteFrame needs a frame");
        return false;
    }
    // The plain rectangle is only a first setup; setDisplayFrame then brings in the frame's
    // offset, rotation and untrimmed size.
    if (!initWithTextureRect(frame->getTexture(), frame->getRect())) return false;
    setDisplayFrame(frame);
    return true;
}

bool KTSprite::initWithSpriteFrameName(const char* frameName) {
    KTSpriteFrame* frame =
        frameName ? KTSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName) : nullptr;
    if (!frame) {
        engineLog("KTSprite: no sprite frame named \"%s\" in the cache", frameName ? frameName : "(null)");
        return false;
    }
    return initWithSpriteFrame(frame);
}

// ---- texture and blending ----

void KTSprite::setTexture(KTTexture2D* texture) {
    // A batched sprite draws with the batch node's texture.
    if (m_batchNode) return;
    // The rectangle and texture coordinates are left alone here, so a caller that changes to a
    // texture of another size must set the rectangle too, as setDisplayFrame does.
    if (!texture) texture = whiteTexture();
    if (texture == m_texture) return;
    KT_SAFE_RETAIN(texture);
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;
    updateBlendFunc();
}

KTTexture2D* KTSprite::getTexture() const { return m_texture; }

// Lasts until the sprite takes another texture, when updateBlendFunc chooses again.
void KTSprite::setBlendFunc(const KTBlendFunc& blendFunc) { m_blendFunc = blendFunc; }
KTBlendFunc KTSprite::getBlendFunc() const { return m_blendFunc; }

// Keeps the blend function and the vertex colours in step. Premultiplied blending expects colours
// already scaled by opacity, which updateColor does while m_opacityModifyRGB is set. Otherwise the
// blending itself does the scaling, and doing both would darken a faded sprite.
void KTSprite::updateBlendFunc() {
    if (m_texture && m_texture->hasPremultipliedAlpha()) {
        m_blendFunc = kBlendFuncAlphaPremultiplied;
        setOpacityModifyRGB(true);
    } else {
        m_blendFunc = kBlendFuncAlphaNonPremultiplied;
        setOpacityModifyRGB(false);
    }
}

// ---- batching ----

KTSpriteBatchNode* KTSprite::getBatchNode() const { return m_batchNode; }

// Moves the sprite into a batch, or out of it for null. Neither the batch node nor its atlas is
// retained here, so both must outlive the sprite's stay in the batch.
void KTSprite::setBatchNode(KTSpriteBatchNode* batchNode) {
    m_batchNode = batchNode;
    m_quadVerticesInAtlas = false;
    if (batchNode) {
        // Drawn by the batch node: the slot of its own quad goes back.
        releaseQuadSlot(&m_quadSlot);
        m_transformToBatch = affineTransformIdentity;
        m_textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // Out of a batch, m_quad may still hold corners in the batch node's space, so they are rebuilt
    // in the sprite's own space at the end.
    m_atlasIndex = kSpriteIndexNotInitialized;
    m_textureAtlas = nullptr;
    m_recursiveDirty = false;
    setDirty(false);
    setQuadPositionsUnbatched();
}

// A changed transform counts only in a batch, since an unbatched quad does not contain the
// transform.
bool KTSprite::isDirty() const { return m_dirty || (m_batchNode && m_transformChanged); }
void KTSprite::setDirty(bool dirty) { m_dirty = dirty; }

// m_recursiveDirty records that the subtree has been marked, which lets markTransformDirty return
// early on further changes before the next updateTransform.
void KTSprite::setDirtyRecursively(bool dirty) {
    m_recursiveDirty = dirty;
    setDirty(dirty);
    if (!m_hasChildren) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        if (auto* child = dynamic_cast<KTSprite*>(object)) child->setDirtyRecursively(true);
    }
}

// Marks this sprite and the sprites above it, up to the batch node, as needing a sort. The flag is
// set before the climb and tested on entry, so an ancestor that is already marked returns at once.
void KTSprite::setReorderChildDirtyRecursively() {
    if (m_reorderChildDirty) return;
    m_reorderChildDirty = true;
    for (KTNode* node = m_parent; node && node != m_batchNode; node = node->getParent()) {
        if (auto* sprite = dynamic_cast<KTSprite*>(node)) sprite->setReorderChildDirtyRecursively();
    }
}

// An unbatched sprite needs nothing here. In a batch the atlas corners include the transform, and
// the children's corners include it too, so the whole subtree has to be marked.
void KTSprite::markTransformDirty() {
    if (!m_batchNode || m_recursiveDirty) return;
    m_recursiveDirty = true;
    setDirty(true);
    if (m_hasChildren) setDirtyRecursively(true);
}

// ---- the shown rectangle ----

void KTSprite::setTextureRect(const KTRect& rect) { setTextureRectRotated(rect, false, rect.size); }

void KTSprite::setTextureRectRotated(const KTRect& rect, bool rotated, const KTSize& untrimmedSize) {
    // `rect` may be m_rect itself; work on a copy.
    const KTRect shown = rect;
    // Set before the steps that read them: setTextureCoords picks its mapping by the rotation
    // flag, and the offset below depends on the new content size.
    m_rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(shown);
    setTextureCoords(shown);

    // Finds the lower left corner of the trimmed part inside the untrimmed size. For a 60 x 40
    // part of a 100 x 100 picture with offset (5, -10), it is 5 + 20 = 25 and -10 + 30 = 20.
    // Flipped in x, the offset becomes -5 and the corner moves to 15.
    KTPoint relative = m_unflippedOffsetPositionFromCenter;
    if (m_flipX) relative.x = -relative.x;
    if (m_flipY) relative.y = -relative.y;
    m_offsetPosition.x = relative.x + (m_contentSize.width - shown.size.width) / 2;
    m_offsetPosition.y = relative.y + (m_contentSize.height - shown.size.height) / 2;

    if (m_batchNode) {
        setDirty(true);
    } else {
        setQuadPositionsUnbatched();
    }
}

// Places the corners in the sprite's own space, without any transform. A 60 x 40 part at offset
// (25, 20) runs from (25, 20) to (85, 60).
void KTSprite::setQuadPositionsUnbatched() {
    const float x1 = m_offsetPosition.x;
    const float y1 = m_offsetPosition.y;
    const float x2 = x1 + m_rect.size.width;
    const float y2 = y1 + m_rect.size.height;
    m_quad.bl.vertices = KTVertex3F{x1, y1, 0.0f};
    m_quad.br.vertices = KTVertex3F{x2, y1, 0.0f};
    m_quad.tl.vertices = KTVertex3F{x1, y2, 0.0f};
    m_quad.tr.vertices = KTVertex3F{x2, y2, 0.0f};
    m_quadSlot.changed = true;
}

void KTSprite::setVertexRect(const KTRect& rect) { m_rect = rect; }

void KTSprite::setTextureCoords(const KTRect& rectInPoints) {
    const KTRect rect = rectToPixels(rectInPoints);
    // A batched sprite samples the atlas's texture, so that texture's size is the divisor.
    KTTexture2D* texture = m_batchNode && m_textureAtlas ? m_textureAtlas->getTexture() : m_texture;
    if (!texture) return;
    const auto wide = static_cast<float>(texture->getPixelsWide());
    const auto high = static_cast<float>(texture->getPixelsHigh());
    if (wide <= 0.0f || high <= 0.0f) return;

    // A rotated frame lies on its side in the texture, so its height is measured across and its
    // width down. In a 256 x 256 texture, a 40 x 20 part at pixel (64, 32) spans 64 to 84 across
    // and 32 to 72 down. The sprite's x axis runs down the texture, which is why flipping x swaps
    // top and bottom here.
    if (m_rectRotated) {
        float left = rect.origin.x / wide;
        float right = (rect.origin.x + rect.size.height) / wide;
        float top = rect.origin.y / high;
        float bottom = (rect.origin.y + rect.size.width) / high;
        if (m_flipX) std::swap(top, bottom);
        if (m_flipY) std::swap(left, right);
        m_quad.bl.texCoords = KTTex2F{left, top};
        m_quad.br.texCoords = KTTex2F{left, bottom};
        m_quad.tl.texCoords = KTTex2F{right, top};
        m_quad.tr.texCoords = KTTex2F{right, bottom};
    } else {
        // Texture rows count from the top while the sprite's y axis points up, so the lower
        // corners take the larger row. In a 256 x 128 texture, a 32 x 16 part at pixel (64, 32)
        // gives 0.25 to 0.375 in both directions.
        float left = rect.origin.x / wide;
        float right = (rect.origin.x + rect.size.width) / wide;
        float top = rect.origin.y / high;
        float bottom = (rect.origin.y + rect.size.height) / high;
        if (m_flipX) std::swap(left, right);
        if (m_flipY) std::swap(top, bottom);
        m_quad.bl.texCoords = KTTex2F{left, bottom};
        m_quad.br.texCoords = KTTex2F{right, bottom};
        m_quad.tl.texCoords = KTTex2F{left, top};
        m_quad.tr.texCoords = KTTex2F{right, top};
    }
    m_quadSlot.changed = true;
}

void KTSprite::setDisplayFrame(KTSpriteFrame* frame) {
    if (!frame) {
        engineLog("KTSprite: cannot show a null sprite frame on sprite %u", objectId());
        return;
    }
    // Stored before the call below, which works out the sprite's offset from it.
    m_unflippedOffsetPositionFromCenter = frame->getOffset();
    KTTexture2D* texture = frame->getTexture();
    if (texture != m_texture) setTexture(texture);
    m_rectRotated = frame->isRotated();
    setTextureRectRotated(frame->getRect(), m_rectRotated, frame->getOriginalSize());
}

// Compares the rectangle, the offset and the texture's name rather than object identity, so two
// frame objects for the same part count as the same. Rotation is not compared.
bool KTSprite::isFrameDisplayed(KTSpriteFrame* frame) const {
    if (!frame || !m_texture) return false;
    KTTexture2D* texture = frame->getTexture();
    return texture && frame->getRect().equals(m_rect) && texture->getName() == m_texture->getName() &&
           frame->getOffset().equals(m_unflippedOffsetPositionFromCenter);
}

// Builds a new frame from the current state on each call, converted from points back to pixels; it
// is not the object that was given to setDisplayFrame.
KTSpriteFrame* KTSprite::getDisplayFrame() {
    const float s = contentScale();
    return KTSpriteFrame::createWithTexture(
        m_texture, rectToPixels(m_rect), m_rectRotated,
        KTPoint(m_unflippedOffsetPositionFromCenter.x * s, m_unflippedOffsetPositionFromCenter.y * s),
        KTSize(m_contentSize.width * s, m_contentSize.height * s));
}

void KTSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex) {
    KTAnimation* animation =
        animationName ? KTAnimationCache::sharedAnimationCache()->animationByName(animationName) : nullptr;
    if (!animation) {
        engineLog("KTSprite: no animation named \"%s\"", animationName ? animationName : "(null)");
        return;
    }
    KTArray* frames = animation->getFrames();
    if (!frames || frameIndex < 0 || static_cast<uint32_t>(frameIndex) >= frames->count()) {
        engineLog("KTSprite: animation \"%s\" has no frame %d", animationName, frameIndex);
        return;
    }
    auto* animationFrame = static_cast<KTAnimationFrame*>(frames->objectAtIndex(static_cast<uint32_t>(frameIndex)));
    setDisplayFrame(animationFrame->getSpriteFrame());
}

void KTSprite::setFlipX(bool flipX) {
    if (flipX == m_flipX) return;
    m_flipX = flipX;
    // Applying the same rectangle again recomputes what a flip changes: two texture coordinates
    // are swapped and the trim offset changes its sign. The quad keeps its size.
    setTextureRectRotated(m_rect, m_rectRotated, m_contentSize);
}

void KTSprite::setFlipY(bool flipY) {
    if (flipY == m_flipY) return;
    m_flipY = flipY;
    setTextureRectRotated(m_rect, m_rectRotated, m_contentSize);
}

// ---- colour ----

void KTSprite::updateColor() {
    KTColor4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    // Scales the colour by opacity and cuts off the fraction: at opacity 128 the factor is about
    // 0.502, so a red of 200 becomes 100. Alpha itself stays 128.
    if (m_opacityModifyRGB) {
        const float factor = m_displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * factor);
        color.g = static_cast<uint8_t>(color.g * factor);
        color.b = static_cast<uint8_t>(color.b * factor);
    }
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = color;
    m_quadSlot.changed = true;

    if (!m_batchNode) return;
    if (m_textureAtlas && m_atlasIndex != kSpriteIndexNotInitialized) {
        // updateQuad sends the whole quad. If the newest corners were written straight into the
        // atlas, m_quad still has old ones, and sending it as it is would move the sprite back.
        if (m_quadVerticesInAtlas) takeVerticesFromAtlas();
        m_textureAtlas->updateQuad(m_quad, m_atlasIndex);
    } else {
        // Without a slot in the atlas there is nothing to update yet; the mark makes
        // updateTransform write the quad later.
        setDirty(true);
    }
}

void KTSprite::setOpacity(uint8_t opacity) {
    // The base class goes first, here and in the next three setters, because updateColor reads the
    // displayed values it works out.
    KTNodeRGBA::setOpacity(opacity);
    updateColor();
}

void KTSprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    KTNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void KTSprite::setColor(const KTColor3B& color) {
    KTNodeRGBA::setColor(color);
    updateColor();
}

void KTSprite::updateDisplayedColor(const KTColor3B& parentColor) {
    KTNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void KTSprite::setOpacityModifyRGB(bool modify) {
    if (modify == m_opacityModifyRGB) return;
    m_opacityModifyRGB = modify;
    updateColor();
}

bool KTSprite::isOpacityModifyRGB() const { return m_opacityModifyRGB; }

// ---- transform setters: a batched sprite must rewrite its quad ----

void KTSprite::setVertexZ(float z) {
    KTNodeRGBA::setVertexZ(z);
    markTransformDirty();
}
// The atlas still holds a hidden sprite's quad, so a change of visibility has to reach
// updateTransform, which collapses or restores the corners.
void KTSprite::setVisible(bool visible) {
    KTNodeRGBA::setVisible(visible);
    markTransformDirty();
}

// ---- children ----

void KTSprite::addChild(KTNode* child) {
    if (!child) {
        engineLog("KTSprite: cannot add a null child to sprite %u", objectId());
        return;
    }
    addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

void KTSprite::addChildAtZ(KTNode* child, int z) {
    if (!child) {
        engineLog("KTSprite: cannot add a null child to sprite %u", objectId());
        return;
    }
    addChildAtZWithTag(child, z, child->getTag());
}

void KTSprite::addChildAtZWithTag(KTNode* child, int z, int tag) {
    if (!child) {
        engineLog("KTSprite: cannot add a null child to sprite %u", objectId());
        return;
    }
    // Outside a batch any kind of node may be a child. The parent is checked afterwards because
    // the base call can refuse the child.
    if (!m_batchNode) {
        KTNodeRGBA::addChildAtZWithTag(child, z, tag);
        if (child->getParent() == this) m_hasChildren = true;
        return;
    }

    // All quads of an atlas are drawn with one texture, so only a sprite that uses that texture
    // can join. Both checks come before anything is changed.
    auto* sprite = dynamic_cast<KTSprite*>(child);
    if (!sprite) {
        engineLog("KTSprite: batched sprite %u only takes sprite children; node %u refused", objectId(),
                  child->objectId());
        return;
    }
    KTTexture2D* atlasTexture = m_textureAtlas ? m_textureAtlas->getTexture() : nullptr;
    if (sprite->getTexture() != atlasTexture) {
        engineLog("KTSprite: sprite %u does not use the texture of the batch node of sprite %u; refused",
                  sprite->objectId(), objectId());
        return;
    }
    KTNodeRGBA::addChildAtZWithTag(child, z, tag);
    if (child->getParent() != this) return;  // refused by the node (already has a parent)
    // The child is already linked into the node tree here, so a failed append has to undo that;
    // otherwise the tree would hold a sprite that the batch does not draw.
    if (!m_batchNode->appendChild(sprite)) {
        KTNodeRGBA::removeChildWithCleanup(child, true);
        return;
    }
    if (!m_reorderChildDirty) setReorderChildDirtyRecursively();
    m_hasChildren = true;
}

void KTSprite::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child || child->getParent() != this) return;
    // The atlas quad goes first, while the child is still linked; the base call may drop the last
    // reference to it.
    if (m_batchNode) {
        if (auto* sprite = dynamic_cast<KTSprite*>(child)) m_batchNode->removeSpriteFromAtlas(sprite);
    }
    KTNodeRGBA::removeChildWithCleanup(child, cleanup);
}

void KTSprite::removeAllChildrenWithCleanup(bool cleanup) {
    // Done before the base call, while m_children still lists the sprites to take out of the
    // atlas.
    if (m_batchNode) {
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(m_children, object) {
            if (auto* sprite = dynamic_cast<KTSprite*>(object)) m_batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    KTNodeRGBA::removeAllChildrenWithCleanup(cleanup);
    m_hasChildren = false;
}

void KTSprite::reorderChild(KTNode* child, int z) {
    if (!child || z == child->getZOrder()) return;
    // Only the first change since the last sort notifies the batch node; later ones find the flag
    // set and just pass on the new z.
    if (m_batchNode && !m_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        m_batchNode->reorderBatch(true);
    }
    KTNodeRGBA::reorderChild(child, z);
}

void KTSprite::sortChildren() {
    if (!m_reorderChildDirty) return;
    KTNodeRGBA::sortChildren();
    // Drawing order in a batch covers the whole subtree, so the children sort their own children
    // as well.
    if (m_batchNode) {
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(m_children, object) { static_cast<KTNode*>(object)->sortChildren(); }
    }
    m_reorderChildDirty = false;
}

// ---- drawing ----

void KTSprite::draw() {
    // A batched sprite is drawn by its batch node's atlas.
    if (m_batchNode || !m_shaderProgram || !m_texture) return;

    // GL uniforms belong to the program in use, so use() has to come before the uniforms are set.
    glStateEnableServerState(static_cast<uint32_t>(m_glServerState));
    m_shaderProgram->use();
    m_shaderProgram->setUniformsForBuiltins();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    glStateBindTexture2D(m_texture->getName());
    // The quad stays in its own space on the GPU from frame to frame (uploaded again only when
    // it changes); the sprite's place and turn are in the transform set above.
    if (drawQuadFromSlot(&m_quadSlot, m_quad)) ++drawCallCount;
}

// Maps the corners of the trimmed part through t, with x' = a*x + c*y + tx and y' = b*x + d*y +
// ty, and writes positions only. With a = d = 2, b = c = 0, tx = 10 and ty = 20, the corner (3, 4)
// lands on (16, 28).
void KTSprite::setQuadVertices(const KTAffineTransform& t, KTQuad3FColor4BTex2F& quad, float z) const {
    const float x1 = m_offsetPosition.x;
    const float y1 = m_offsetPosition.y;
    const float x2 = x1 + m_rect.size.width;
    const float y2 = y1 + m_rect.size.height;
    auto corner = [&](float x, float y) { return KTVertex3F{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty, z}; };
    quad.bl.vertices = corner(x1, y1);
    quad.br.vertices = corner(x2, y1);
    quad.tr.vertices = corner(x2, y2);
    quad.tl.vertices = corner(x1, y2);
}

// Brings a batched sprite's atlas quad up to date. A child reads its parent's m_transformToBatch
// and m_shouldBeHidden, so the parent must be finished before its children, and the base call
// stands last.
void KTSprite::updateTransform() {
    if (m_dirty || m_transformChanged) {
        // Children follow a moved sprite: their quads are made from its transform.
        if (!m_dirty && m_hasChildren) setDirtyRecursively(true);
        // Null when the parent is the batch node itself; the transform to the parent is then
        // already the transform to the batch.
        auto* parentSprite = m_parent != m_batchNode ? dynamic_cast<KTSprite*>(m_parent) : nullptr;
        if (!m_visible || (parentSprite && parentSprite->m_shouldBeHidden)) {
            // Four corners on one point cover no pixels, so the sprite keeps its atlas slot but
            // shows nothing. m_shouldBeHidden passes this on to child sprites, whose own m_visible
            // may still be true.
            m_quad.br.vertices = m_quad.tl.vertices = m_quad.tr.vertices = m_quad.bl.vertices =
                KTVertex3F{0.0f, 0.0f, 0.0f};
            m_shouldBeHidden = true;
            writeQuadToAtlas();
        } else {
            m_shouldBeHidden = false;
            if (!parentSprite) {
                m_transformToBatch = getNodeToParentTransform();
            } else {
                // Applies the sprite's own transform first and the parent's second: plain shifts
                // of (10, 5) and (100, 50) add up to (110, 55).
                m_transformToBatch = affineTransformConcat(getNodeToParentTransform(), parentSprite->m_transformToBatch);
            }
            // Only the transform changed (colours and texture coordinates are in the atlas
            // already): the four new positions go straight into the atlas quad.
            KTQuad3FColor4BTex2F* inAtlas = m_dirty || !m_textureAtlas ? nullptr : m_textureAtlas->quadToRewrite(m_atlasIndex);
            if (inAtlas) {
                setQuadVertices(m_transformToBatch, *inAtlas);
                // From here on m_quad holds outdated corners, and takeVerticesFromAtlas must run
                // before the whole quad is sent again.
                m_quadVerticesInAtlas = true;
            } else {
                setQuadVertices(m_transformToBatch);
                writeQuadToAtlas();
            }
        }
        // With m_recursiveDirty cleared, the next markTransformDirty can mark the subtree again
        // instead of returning early.
        m_recursiveDirty = false;
        m_transformChanged = false;
        m_dirty = false;
    }
    KTNodeRGBA::updateTransform();
}

// Sends corners, colours and texture coordinates together, after which m_quad is the newest copy
// again. Without an atlas slot only m_quad keeps the values.
void KTSprite::writeQuadToAtlas() {
    m_quadVerticesInAtlas = false;
    m_quadSlot.changed = true;
    if (m_textureAtlas && m_atlasIndex != kSpriteIndexNotInitialized) m_textureAtlas->updateQuad(m_quad, m_atlasIndex);
}

// Copies the corners only, because the colours in m_quad may be newer than those in the atlas, as
// they are when updateColor calls this. If the atlas has no quad at the index, m_quad keeps what
// it has.
void KTSprite::takeVerticesFromAtlas() const {
    m_quadVerticesInAtlas = false;
    const KTQuad3FColor4BTex2F* quad = m_textureAtlas ? m_textureAtlas->quadAt(m_atlasIndex) : nullptr;
    if (!quad) return;
    m_quad.bl.vertices = quad->bl.vertices;
    m_quad.br.vertices = quad->br.vertices;
    m_quad.tl.vertices = quad->tl.vertices;
    m_quad.tr.vertices = quad->tr.vertices;
}

}  // namespace kite
