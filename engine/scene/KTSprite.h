#pragma once
// KTSprite: a node that shows a rectangle of a texture, tinted by its colour and opacity and
// optionally flipped. A sprite either draws itself (one four-vertex strip, its quad kept in a
// shared vertex buffer between frames: see KTQuadSlots.h) or lives in a
// KTSpriteBatchNode: then it only keeps its quad up to date at its atlas index in the batch
// node's texture atlas and the batch node draws every sprite of the tree in one call.
//
// Ownership: a sprite retains its texture (as a node it also retains its children and its
// program). It does not retain its batch node nor that node's texture atlas: the batch node
// retains the sprite while it is batched and detaches it before letting go.

#include <cstdint>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "renderer/KTQuadSlots.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTTextureProtocol.h"

namespace kite {

class KTSpriteBatchNode;
class KTSpriteFrame;
class KTTexture2D;
class KTTextureAtlas;

// Atlas index of a sprite that holds no slot in an atlas.
inline constexpr uint32_t kSpriteIndexNotInitialized = 0xFFFFFFFFu;

// Key under which the texture cache keeps the 2 x 2 white texture of untextured sprites.
inline constexpr const char* kSpriteWhiteTextureKey = "kt_2x2_white_image";

class KTSprite : public KTNodeRGBA, public KTTextureProtocol {
public:
    KTSprite();
    ~KTSprite() override;

    // Creators: each returns an autoreleased sprite, or null when its init fails.
    static KTSprite* create();
    static KTSprite* createWithTexture(KTTexture2D* texture);
    static KTSprite* createWithTextureRect(KTTexture2D* texture, const KTRect& rect);
    static KTSprite* createWithFile(const char* fileName);
    static KTSprite* createWithFileRect(const char* fileName, const KTRect& rect);
    // Null for a null frame.
    static KTSprite* createWithSpriteFrame(KTSpriteFrame* frame);
    // Null when the sprite-frame cache has no frame of that name.
    static KTSprite* createWithSpriteFrameName(const char* frameName);

    // The 2 x 2 white texture, no rect.
    bool init() override;
    // Shows the whole texture.
    [[nodiscard]] virtual bool initWithTexture(KTTexture2D* texture);
    [[nodiscard]] virtual bool initWithTextureRect(KTTexture2D* texture, const KTRect& rect);
    // `rect` is in points; `rotated` means the rect is stored turned by 90 degrees.
    [[nodiscard]] virtual bool initWithTextureRectRotated(KTTexture2D* texture, const KTRect& rect, bool rotated);
    [[nodiscard]] virtual bool initWithSpriteFrame(KTSpriteFrame* frame);
    [[nodiscard]] virtual bool initWithSpriteFrameName(const char* frameName);
    // Loads the image through the texture cache; false when it cannot be loaded.
    [[nodiscard]] virtual bool initWithFile(const char* fileName);
    [[nodiscard]] virtual bool initWithFileRect(const char* fileName, const KTRect& rect);

    // ---- texture and blending ----
    // Ignored while batched (the batch node's texture is drawn). Null means the white
    // texture. Retains the new texture and releases the old one.
    void setTexture(KTTexture2D* texture) override;
    KTTexture2D* getTexture() const override;
    void setBlendFunc(const KTBlendFunc& blendFunc) override;
    KTBlendFunc getBlendFunc() const override;

    // ---- batching (driven by KTSpriteBatchNode) ----
    virtual KTSpriteBatchNode* getBatchNode() const;
    // Non-null: the sprite now writes its quad into that node's atlas. Null: the sprite draws
    // itself again.
    virtual void setBatchNode(KTSpriteBatchNode* batchNode);

    // ---- the shown rectangle ----
    // `rect` in points, not rotated, content size = rect size.
    virtual void setTextureRect(const KTRect& rect);
    virtual void setTextureRectRotated(const KTRect& rect, bool rotated, const KTSize& untrimmedSize);
    // Only stores the rect that the vertices span.
    virtual void setVertexRect(const KTRect& rect);
    // Shows `frame` (retaining its texture when it differs from the current one).
    virtual void setDisplayFrame(KTSpriteFrame* frame);
    virtual bool isFrameDisplayed(KTSpriteFrame* frame) const;
    // A new autoreleased frame describing what the sprite shows.
    virtual KTSpriteFrame* getDisplayFrame();
    // Shows frame `frameIndex` of the named cached animation; unknown names change nothing.
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);

    virtual bool isDirty() const;
    virtual void setDirty(bool dirty);
    // Texture coordinates of the four vertices for `rect` (points) of the current texture.
    virtual void setTextureCoords(const KTRect& rect);
    // Blend and opacity-modifies-RGB follow the texture's premultiplied-alpha flag.
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool dirty);

    void setFlipX(bool flipX);
    bool isFlipX() const { return m_flipX; }
    void setFlipY(bool flipY);
    bool isFlipY() const { return m_flipY; }

    // Slot of the quad in the batch node's atlas (kSpriteIndexNotInitialized when none).
    uint32_t getAtlasIndex() const { return m_atlasIndex; }
    void setAtlasIndex(uint32_t index) { m_atlasIndex = index; }
    // The batch node's atlas while batched; not retained.
    KTTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    void setTextureAtlas(KTTextureAtlas* atlas) { m_textureAtlas = atlas; }
    const KTRect& getTextureRect() const { return m_rect; }
    bool isTextureRectRotated() const { return m_rectRotated; }
    const KTPoint& getOffsetPosition() const { return m_offsetPosition; }
    const KTQuad3FColor4BTex2F& getQuad() const {
        if (m_quadVerticesInAtlas) takeVerticesFromAtlas();
        return m_quad;
    }
    bool shouldBeHidden() const { return m_shouldBeHidden; }
    // Asks for the cache lines that updateTransform reads when the sprite only moved (its
    // batch node does so a few sprites ahead).
    void prefetchForUpdate() const {
        prefetchSpan(static_cast<const KTNode*>(this), &m_parent + 1);
        prefetchSpan(&m_batchNode, &m_offsetPosition + 1);
    }

    // Rewrites the vertex colours from the displayed colour and opacity (and, while batched,
    // the quad in the atlas).
    void updateColor();

    // ---- node overrides ----
    // The node's visit fields and what drawing alone reads.
    void prefetchForVisit() const override {
        KTNodeRGBA::prefetchForVisit();
        prefetchLines(&m_batchNode, &m_quadSlot + 1);
    }
    // (A change of position, rotation, scale, skew or anchor needs no override: the node
    // notes it in m_transformChanged, which the batched update reads.)
    void setVertexZ(float z) override;
    void setVisible(bool visible) override;

    // While batched only sprites are accepted as children (others are refused and logged).
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(KTNode* child, int z) override;
    void sortChildren() override;
    void draw() override;
    // Batched sprites: rewrites the quad into the atlas when dirty, then the children's.
    void updateTransform() override;

    // ---- colour ----
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override;

protected:
    // Asks for the cache lines of [begin, end), a span of at most 128 bytes (three lines at
    // most: those of its first byte, of the byte 64 on and of its last byte).
    static void prefetchSpan(const void* begin, const void* end) {
        const char* first = static_cast<const char*>(begin);
        __builtin_prefetch(first, 1);
        __builtin_prefetch(first + 64, 1);
        __builtin_prefetch(static_cast<const char*>(end) - 1, 1);
    }
    // Marks this sprite (and, once, its subtree) for a quad rewrite after a transform change.
    void markTransformDirty();
    // Positions of the four vertices for drawing alone (from the offset and rect).
    void setQuadPositionsUnbatched();
    // The four vertices of the offset rect through t, at the node's vertex z (into `quad`).
    void setQuadVertices(const KTAffineTransform& t) { setQuadVertices(t, m_quad); }
    void setQuadVertices(const KTAffineTransform& t, KTQuad3FColor4BTex2F& quad) const {
        setQuadVertices(t, quad, m_vertexZ);
    }
    // The same with the vertex z given (a subclass may keep its own copy beside its other fields).
    void setQuadVertices(const KTAffineTransform& t, KTQuad3FColor4BTex2F& quad, float z) const;
    // Copies m_quad into the atlas (when it has a slot there) and marks it changed.
    void writeQuadToAtlas();
    // Copies the vertex positions from the atlas quad into m_quad (see m_quadVerticesInAtlas).
    void takeVerticesFromAtlas() const;

    // What drawing alone reads comes first, together (the quad itself is read only when it
    // changed); from m_batchNode to m_offsetPosition, what a batched sprite's update reads.
    KTSpriteBatchNode* m_batchNode = nullptr;  // not retained
    KTTexture2D* m_texture = nullptr;  // retained
    KTBlendFunc m_blendFunc = kBlendFuncAlphaPremultiplied;
    KTQuadSlot m_quadSlot;  // where the quad waits on the GPU while the sprite draws itself
    bool m_dirty = false;
    bool m_recursiveDirty = false;
    bool m_hasChildren = false;
    bool m_shouldBeHidden = false;
    KTTextureAtlas* m_textureAtlas = nullptr;  // not retained
    uint32_t m_atlasIndex = kSpriteIndexNotInitialized;
    KTAffineTransform m_transformToBatch = affineTransformIdentity;
    KTRect m_rect;
    bool m_rectRotated = false;
    // While batched, a sprite that only moved writes its new vertex positions into its atlas
    // quad alone; m_quad's positions are then stale until takeVerticesFromAtlas.
    mutable bool m_quadVerticesInAtlas = false;
    KTPoint m_offsetPosition;
    KTPoint m_unflippedOffsetPositionFromCenter;
    // Whatever writes m_quad sets m_quadSlot.changed, so that drawing alone uploads it again.
    // (Mutable only for getQuad's catching up with the atlas.)
    mutable KTQuad3FColor4BTex2F m_quad{};
    bool m_opacityModifyRGB = false;
    bool m_flipX = false;
    bool m_flipY = false;
};

}  // namespace kite
