#pragma once
// KTSpriteFrame: a named rectangle of a texture, possibly trimmed (transparent borders cut
// away, remembered as an offset and the untrimmed size) and possibly stored rotated by 90
// degrees in its texture.
//
// Every geometric value is kept twice, in pixels and in points (pixels divided by the
// director's content scale factor, 1 while no director exists); each setter keeps both in
// step.
//
// Ownership: the frame retains its texture. A frame made from a texture file name holds no
// texture and asks the texture cache on each getTexture().

#include <string>

#include "base/KTGeometry.h"
#include "base/KTObject.h"

namespace kite {

class KTTexture2D;

class KTSpriteFrame : public KTObject {
public:
    KTSpriteFrame();
    ~KTSpriteFrame() override;

    // A frame of `rectInPoints` of the texture: not rotated, no offset, untrimmed size = the
    // rect's size. Autoreleased.
    static KTSpriteFrame* create(KTTexture2D* texture, const KTRect& rectInPoints);
    // A frame of the whole texture. For one drawn from text whose ink reaches past the text's
    // box (KTTexture2D::getTextInkAbove), the untrimmed size is the box and the offset keeps
    // the box in place: a sprite showing it is as large as the text's lines and anchored by
    // them, and the ink past them is drawn beyond its edges. Autoreleased; null without a texture.
    static KTSpriteFrame* createWhole(KTTexture2D* texture);
    // Autoreleased; every value in pixels.
    static KTSpriteFrame* createWithTexture(KTTexture2D* texture, const KTRect& rectInPixels, bool rotated,
                                            const KTPoint& offsetInPixels, const KTSize& originalSizeInPixels);

    // Retains `texture` (may be null) and stores the values (pixels) in pixels and points.
    bool initWithTexture(KTTexture2D* texture, const KTRect& rectInPixels, bool rotated,
                         const KTPoint& offsetInPixels, const KTSize& originalSizeInPixels);
    // The same without a texture; the file name is remembered instead.
    bool initWithTextureFilename(const char* fileName, const KTRect& rectInPixels, bool rotated,
                                 const KTPoint& offsetInPixels, const KTSize& originalSizeInPixels);

    // A new frame (one reference owned by the caller, not autoreleased) with the same file
    // name, values and texture.
    KTObject* copyWithZone(CopyZone* zone) override;

    const KTRect& getRect() const { return m_rect; }
    void setRect(const KTRect& rectInPoints);
    const KTRect& getRectInPixels() const { return m_rectInPixels; }
    void setRectInPixels(const KTRect& rectInPixels);

    bool isRotated() const { return m_rotated; }
    void setRotated(bool rotated) { m_rotated = rotated; }

    const KTPoint& getOffset() const { return m_offset; }
    void setOffset(const KTPoint& offsetInPoints);
    const KTPoint& getOffsetInPixels() const { return m_offsetInPixels; }
    void setOffsetInPixels(const KTPoint& offsetInPixels);

    // The untrimmed size.
    const KTSize& getOriginalSize() const { return m_originalSize; }
    void setOriginalSize(const KTSize& sizeInPoints);
    const KTSize& getOriginalSizeInPixels() const { return m_originalSizeInPixels; }
    void setOriginalSizeInPixels(const KTSize& sizeInPixels);

    // The frame's texture; without one, the texture cache's texture of the file name (not
    // kept by the frame), or null when there is no file name either. Not retained for the
    // caller.
    KTTexture2D* getTexture();
    // Retains the new texture and releases the old one.
    void setTexture(KTTexture2D* texture);
    const std::string& getTextureFilename() const { return m_textureFilename; }

private:
    KTPoint m_offset;
    KTSize m_originalSize;
    KTRect m_rectInPixels;
    bool m_rotated = false;
    KTRect m_rect;
    KTPoint m_offsetInPixels;
    KTSize m_originalSizeInPixels;
    KTTexture2D* m_texture = nullptr;  // retained
    std::string m_textureFilename;
};

}  // namespace kite
