#pragma once
// KTScale9Sprite: one rectangle of a texture stretched to any size without distorting its
// borders. Cap insets cut the rectangle into nine parts: the corners keep their size, the
// edges stretch along one axis and the centre along both. The nine parts are sprites of one
// batch node (one draw call), the nine-slice sprite's only child; they are laid out again at
// the next visit after the content size changes.
//
// Ownership: the nine parts and the batch node are retained by the sprite and released by its
// destructor (the parts first).

#include "base/KTGeometry.h"
#include "scene/KTNodeRGBA.h"

namespace kite {
class KTSprite;
class KTSpriteBatchNode;
class KTSpriteFrame;
}  // namespace kite

namespace kite::extension {

class KTScale9Sprite : public KTNodeRGBA {
public:
    KTScale9Sprite();
    ~KTScale9Sprite() override;

    // Creators: autoreleased, or null when the initialiser fails (an image that cannot be
    // loaded, a null frame).
    static KTScale9Sprite* create(const char* file);
    static KTScale9Sprite* createWithSpriteFrame(KTSpriteFrame* frame);
    // Without an image; one comes later through setSpriteFrame.
    static KTScale9Sprite* createEmpty();

    // ---- sizes and insets ----
    virtual KTSize getOriginalSize() const { return m_originalSize; }
    virtual KTSize getPreferredSize() const { return m_preferredSize; }
    // Sets the content size and remembers it as the preferred size.
    virtual void setPreferredSize(const KTSize& size);
    // The insets last passed in (in the source rectangle, y downward), not the ones in use.
    virtual KTRect getCapInsets() const { return m_capInsets; }
    // Rebuilds the parts with new insets; the content size stays. Nothing without an image.
    virtual void setCapInsets(const KTRect& capInsets);
    virtual float getInsetLeft() const { return m_insetLeft; }
    virtual void setInsetLeft(float inset);
    virtual float getInsetTop() const { return m_insetTop; }
    virtual void setInsetTop(float inset);
    virtual float getInsetRight() const { return m_insetRight; }
    virtual void setInsetRight(float inset);
    virtual float getInsetBottom() const { return m_insetBottom; }
    virtual void setInsetBottom(float inset);

    // ---- initialisers ----
    // The batch node may be null (no image yet); always true.
    virtual bool initWithBatchNodeRotated(KTSpriteBatchNode* batch, const KTRect& rect, bool rotated,
                                          const KTRect& capInsets);
    virtual bool initWithBatchNode(KTSpriteBatchNode* batch, const KTRect& rect, const KTRect& capInsets);
    // A zero rect is the whole image; zero insets are the middle thirds. False when the image
    // cannot be loaded.
    virtual bool initWithFileRectInsets(const char* file, const KTRect& rect, const KTRect& capInsets);
    virtual bool initWithFileRect(const char* file, const KTRect& rect);
    // Note the insets come first.
    virtual bool initWithFileInsets(const KTRect& capInsets, const char* file);
    virtual bool initWithFile(const char* file);
    // False for a null frame.
    virtual bool initWithSpriteFrameInsets(KTSpriteFrame* frame, const KTRect& capInsets);
    virtual bool initWithSpriteFrame(KTSpriteFrame* frame);
    // False when the sprite-frame cache has no frame of that name.
    virtual bool initWithSpriteFrameNameInsets(const char* name, const KTRect& capInsets);
    virtual bool initWithSpriteFrameName(const char* name);
    // Rebuilds the nine parts from `rect` (points) of the batch node's texture. Keeps the
    // colour and opacity of parts built before.
    virtual bool updateWithBatchNode(KTSpriteBatchNode* batch, const KTRect& rect, bool rotated,
                                     const KTRect& capInsets);
    // Shows the frame with zero insets; the content size becomes the frame's size. A null
    // frame is ignored.
    virtual void setSpriteFrame(KTSpriteFrame* frame);

    // ---- node overrides ----
    // No image: initWithBatchNode(null, zero, zero).
    bool init() override;
    void setContentSize(const KTSize& size) override;
    // Lays the parts out first when the size changed.
    void visit() override;

    // ---- colour: stored and passed to every part; ignored entirely without an image ----
    uint8_t getOpacity() const override;
    void setOpacity(uint8_t opacity) override;
    // The node's own handling, then every part shows the parent's opacity.
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    const KTColor3B& getColor() const override;
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;

    // ---- inspection ----
    KTSpriteBatchNode* getBatchNode() const { return m_batchNode; }
    // The centre region in use (after the middle-thirds default).
    const KTRect& getInternalCapInsets() const { return m_internalCapInsets; }
    const KTRect& getSpriteRect() const { return m_spriteRect; }
    bool isSpriteFrameRotated() const { return m_spriteFrameRotated; }

    // The nine parts, for layout inspection; null before the first build.
    enum class Part { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };
    KTSprite* getPart(Part part) const;

protected:
    // Places and scales the parts for the present content size.
    void updatePositions();
    // The cap insets the four inset values describe.
    KTRect updateCapInset() const;
    // Passes a value to every part of the batch node that has the colour interface.
    void applyToParts(uint8_t opacity);
    void applyToParts(const KTColor3B& color);
    void applyModifyRGBToParts(bool modify);
    void releaseParts();

    KTSize m_originalSize;
    KTSize m_preferredSize;
    KTRect m_capInsets;
    float m_insetLeft = 0.0f;
    float m_insetTop = 0.0f;
    float m_insetRight = 0.0f;
    float m_insetBottom = 0.0f;
    bool m_partsBuilt = false;
    KTRect m_spriteRect;
    bool m_spriteFrameRotated = false;
    KTRect m_internalCapInsets;
    bool m_positionsDirty = false;
    KTSpriteBatchNode* m_batchNode = nullptr;  // retained; the only child
    KTSprite* m_parts[9] = {};                 // retained, indexed by Part
    bool m_opacityModifyRGB = false;
    // The opacity and colour are the node's real ones (m_realOpacity, m_realColor).
};

}  // namespace kite::extension

// The makers' nine-slice sprite of the popups: each part keeps its own opacity and fades with
// the sprite's ancestors.
class _KTScale9Sprite : public kite::extension::KTScale9Sprite {
public:
    // `rect` is the source rectangle in the image; zero insets (middle thirds). Null when the
    // image cannot be loaded.
    static _KTScale9Sprite* create(const char* file, const kite::KTRect& rect);
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
};
