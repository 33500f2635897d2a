/*
 * Builds sprite frames and converts their geometry between pixels and points. The static creators
 * end in createWithTexture, which fills a new frame through initWithTexture and the pixel setters.
 * Each setter stores the value it is given and derives the other unit with the content scale read
 * at that moment, so a later change of scale does not touch frames already made.
 */
#include "renderer/KTSpriteFrame.h"

#include "base/KTMacros.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"

namespace kite {

namespace {

// Frames may be made before the director exists (tools, start-up); the scale is 1 until then.
float contentScale() {
    return KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getContentScaleFactor() : 1.f;
}

// Origin and size are both scaled: (10, 20, 30, 40) by 2 becomes (20, 40, 60, 80).
KTRect scaled(const KTRect& rect, float factor) {
    return KTRect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor,
                  rect.size.height * factor);
}

}  // namespace

KTSpriteFrame::KTSpriteFrame() = default;

KTSpriteFrame::~KTSpriteFrame() { KT_SAFE_RELEASE(m_texture); }

KTSpriteFrame* KTSpriteFrame::create(KTTexture2D* texture, const KTRect& rectInPoints) {
    // Converted first because createWithTexture takes pixels; its setters then derive the points
    // again.
    const KTRect rectInPixels = scaled(rectInPoints, contentScale());
    return createWithTexture(texture, rectInPixels, false, KTPoint(), rectInPixels.size);
}

KTSpriteFrame* KTSpriteFrame::createWhole(KTTexture2D* texture) {
    if (!texture) return nullptr;
    const KTSize size = texture->getContentSizeInPixels();
    // For a texture of 100 by 50 with 6 pixels of ink above and 2 below, the untrimmed size is 100
    // by 42 and the offset is (0, 2).
    const auto above = static_cast<float>(texture->getTextInkAbove());
    const auto below = static_cast<float>(texture->getTextInkBelow());
    // The offset is that of the whole texture's centre from the box's centre, y up.
    return createWithTexture(texture, KTRect(0, 0, size.width, size.height), false, KTPoint(0, (above - below) / 2),
                             KTSize(size.width, size.height - above - below));
}

KTSpriteFrame* KTSpriteFrame::createWithTexture(KTTexture2D* texture, const KTRect& rectInPixels, bool rotated,
                                                const KTPoint& offsetInPixels,
                                                const KTSize& originalSizeInPixels) {
    KTSpriteFrame* frame = new KTSpriteFrame();
    if (!frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels)) {
        delete frame;
        return nullptr;
    }
    // The creating reference passes to the autorelease pool, so a caller that keeps the frame must
    // retain it.
    frame->autorelease();
    return frame;
}

bool KTSpriteFrame::initWithTexture(KTTexture2D* texture, const KTRect& rectInPixels, bool rotated,
                                    const KTPoint& offsetInPixels, const KTSize& originalSizeInPixels) {
    setTexture(texture);
    setRectInPixels(rectInPixels);
    m_rotated = rotated;
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    return true;
}

bool KTSpriteFrame::initWithTextureFilename(const char* fileName, const KTRect& rectInPixels, bool rotated,
                                            const KTPoint& offsetInPixels, const KTSize& originalSizeInPixels) {
    // Any texture held from before is dropped, so that getTexture() falls through to the file
    // name.
    setTexture(nullptr);
    // A null name is stored as an empty one, which getTexture() takes to mean no file.
    m_textureFilename = fileName ? fileName : "";
    setRectInPixels(rectInPixels);
    m_rotated = rotated;
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    return true;
}

KTObject* KTSpriteFrame::copyWithZone(CopyZone* /*zone*/) {
    // Only the pixel values are handed over. The copy's point values are worked out afresh with
    // the current content scale.
    KTSpriteFrame* copy = new KTSpriteFrame();
    (void)copy->initWithTextureFilename(m_textureFilename.c_str(), m_rectInPixels, m_rotated, m_offsetInPixels,
                                        m_originalSizeInPixels);
    // Must follow initWithTextureFilename, which clears the texture.
    copy->setTexture(m_texture);
    return copy;
}

void KTSpriteFrame::setRect(const KTRect& rectInPoints) {
    m_rect = rectInPoints;
    m_rectInPixels = scaled(rectInPoints, contentScale());
}

void KTSpriteFrame::setRectInPixels(const KTRect& rectInPixels) {
    m_rectInPixels = rectInPixels;
    // At a content scale of 2, a width of 64 pixels becomes 32 points.
    m_rect = scaled(rectInPixels, 1.f / contentScale());
}

void KTSpriteFrame::setOffset(const KTPoint& offsetInPoints) {
    m_offset = offsetInPoints;
    m_offsetInPixels = offsetInPoints * contentScale();
}

void KTSpriteFrame::setOffsetInPixels(const KTPoint& offsetInPixels) {
    m_offsetInPixels = offsetInPixels;
    m_offset = offsetInPixels / contentScale();
}

void KTSpriteFrame::setOriginalSize(const KTSize& sizeInPoints) {
    m_originalSize = sizeInPoints;
    m_originalSizeInPixels = sizeInPoints * contentScale();
}

void KTSpriteFrame::setOriginalSizeInPixels(const KTSize& sizeInPixels) {
    m_originalSizeInPixels = sizeInPixels;
    const float scale = contentScale();
    m_originalSize = KTSize(sizeInPixels.width / scale, sizeInPixels.height / scale);
}

KTTexture2D* KTSpriteFrame::getTexture() {
    // A held texture wins over the file name, so a copy that has both does not ask the texture
    // cache.
    if (m_texture) return m_texture;
    if (!m_textureFilename.empty()) return KTTextureCache::sharedTextureCache()->addImage(m_textureFilename.c_str());
    return nullptr;
}

void KTSpriteFrame::setTexture(KTTexture2D* texture) {
    // Setting the same texture again leaves its reference count alone.
    if (texture == m_texture) return;
    // Retained before the old one is released, so that letting go of the old texture cannot
    // destroy the new one. Null simply drops the old texture.
    KT_SAFE_RETAIN(texture);
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;
}

}  // namespace kite
