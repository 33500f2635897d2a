/*
 * Draws a rectangle of a texture as nine sprites, so that it can grow while its corners keep their
 * size. The initialisers with an image, setCapInsets and setSpriteFrame lead to
 * updateWithBatchNode, which cuts the parts anew and puts them into one batch node. Size changes
 * only mark the layout as dirty; the next visit places and scales the parts before drawing. Colour
 * and opacity are copied to the parts and applied again after a rebuild. A variant at the end lets
 * the parts keep their own opacity when an ancestor fades.
 */
#include "extensions/KTScale9Sprite.h"

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

namespace kite::extension {

namespace {

// Sizes the tables below and is also the capacity asked of each batch node made here.
constexpr uint32_t kPartCount = 9;
constexpr float kQuarterTurn = 1.5707964f;

using Part = KTScale9Sprite::Part;

// The value of a Part is its place both in m_parts and in the regions table of
// updateWithBatchNode, so the enum and that table must keep the same order.
constexpr int index(Part part) { return static_cast<int>(part); }

// The order the parts go into the batch node, with their z and tag.
struct PartPlacement {
    Part part;
    int z;
    int tag;
};
// The centre lies lowest, the edges above it and the corners on top, which decides what shows
// where parts overlap. The rows do not follow the order of Part, so the parts are looked up
// through index().
constexpr PartPlacement kPlacements[kPartCount] = {
    {Part::Centre, 0, 0},     {Part::Top, 1, 1},      {Part::Bottom, 1, 4},
    {Part::Left, 1, 2},       {Part::Right, 1, 3},    {Part::TopLeft, 2, 6},
    {Part::TopRight, 2, 5},   {Part::BottomLeft, 2, 8}, {Part::BottomRight, 2, 7},
};

}  // namespace

KTScale9Sprite::KTScale9Sprite() = default;

KTScale9Sprite::~KTScale9Sprite() {
    releaseParts();
    KT_SAFE_RELEASE(m_batchNode);
}

// Gives up the references that came from new in updateWithBatchNode. The batch node holds its own,
// so a part lives on while it is still a child there.
void KTScale9Sprite::releaseParts() {
    for (auto*& part : m_parts) KT_SAFE_RELEASE_NULL(part);
}

KTScale9Sprite* KTScale9Sprite::create(const char* file) {
    return createWithInit<KTScale9Sprite>([&](KTScale9Sprite* s) { return s->initWithFile(file); });
}

KTScale9Sprite* KTScale9Sprite::createWithSpriteFrame(KTSpriteFrame* frame) {
    return createWithInit<KTScale9Sprite>([&](KTScale9Sprite* s) { return s->initWithSpriteFrame(frame); });
}

KTScale9Sprite* KTScale9Sprite::createEmpty() {
    return createWithInit<KTScale9Sprite>([](KTScale9Sprite* s) { return s->init(); });
}

// Null while no parts have been built. A rebuild replaces the sprites, so a pointer from here must
// not be kept across setCapInsets, an inset setter or setSpriteFrame.
KTSprite* KTScale9Sprite::getPart(Part part) const { return m_parts[index(part)]; }

// ---- initialisers ----

bool KTScale9Sprite::init() { return initWithBatchNode(nullptr, rectZero, rectZero); }

bool KTScale9Sprite::initWithBatchNodeRotated(KTSpriteBatchNode* batch, const KTRect& rect, bool rotated,
                                              const KTRect& capInsets) {
    // A null batch is accepted and still counts as success: init relies on this to make an empty
    // sprite that can get its image later through setSpriteFrame.
    if (batch) {
        updateWithBatchNode(batch, rect, rotated, capInsets);
        setAnchorPoint(KTPoint(0.5f, 0.5f));
    }
    m_positionsDirty = true;
    return true;
}

bool KTScale9Sprite::initWithBatchNode(KTSpriteBatchNode* batch, const KTRect& rect, const KTRect& capInsets) {
    return initWithBatchNodeRotated(batch, rect, false, capInsets);
}

bool KTScale9Sprite::initWithFileRectInsets(const char* file, const KTRect& rect, const KTRect& capInsets) {
    KTSpriteBatchNode* batch = file ? KTSpriteBatchNode::createWithFile(file, kPartCount) : nullptr;
    if (!batch) {
        // The screens expect a failed creation rather than an invisible, image-less sprite.
        engineLog("KTScale9Sprite: cannot load image \"%s\"", file ? file : "(null)");
        return false;
    }
    return initWithBatchNode(batch, rect, capInsets);
}

bool KTScale9Sprite::initWithFileRect(const char* file, const KTRect& rect) {
    return initWithFileRectInsets(file, rect, rectZero);
}

bool KTScale9Sprite::initWithFileInsets(const KTRect& capInsets, const char* file) {
    return initWithFileRectInsets(file, rectZero, capInsets);
}

// The zero rectangle stands for the whole image, and the zero insets that follow from it mean a
// cut into thirds.
bool KTScale9Sprite::initWithFile(const char* file) { return initWithFileRect(file, rectZero); }

bool KTScale9Sprite::initWithSpriteFrameInsets(KTSpriteFrame* frame, const KTRect& capInsets) {
    if (!frame) {
        engineLog("KTScale9Sprite: initWithSpriteFrame needs a frame");
        return false;
    }
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(frame->getTexture(), kPartCount);
    if (!batch) {
        engineLog("KTScale9Sprite: the sprite frame has no usable texture");
        return false;
    }
    // The frame's rectangle and rotation go along, since its texture may be an atlas that holds
    // other images too.
    return initWithBatchNodeRotated(batch, frame->getRect(), frame->isRotated(), capInsets);
}

bool KTScale9Sprite::initWithSpriteFrame(KTSpriteFrame* frame) { return initWithSpriteFrameInsets(frame, rectZero); }

bool KTScale9Sprite::initWithSpriteFrameNameInsets(const char* name, const KTRect& capInsets) {
    // A null name skips the lookup and ends in the same logged failure as an unknown one.
    KTSpriteFrame* frame = name ? KTSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name) : nullptr;
    if (!frame) {
        engineLog("KTScale9Sprite: no sprite frame named \"%s\" in the cache", name ? name : "(null)");
        return false;
    }
    return initWithSpriteFrameInsets(frame, capInsets);
}

bool KTScale9Sprite::initWithSpriteFrameName(const char* name) {
    return initWithSpriteFrameNameInsets(name, rectZero);
}

// ---- the rebuild ----

bool KTScale9Sprite::updateWithBatchNode(KTSpriteBatchNode* batch, const KTRect& rect, bool rotated,
                                         const KTRect& capInsets) {
    m_spriteFrameRotated = rotated;
    // Saved because the new part sprites start with their own defaults; both values are applied
    // again at the end of a rebuild.
    const uint8_t opacity = m_realOpacity;
    const KTColor3B color = m_realColor;

    // Removes every child, including any added from outside. The batch node survives this when it
    // is reused, because the sprite holds its own reference to it.
    removeAllChildrenWithCleanup(true);
    releaseParts();

    if (batch != m_batchNode) {
        // The new batch is retained before the old one is released. When setCapInsets passes the
        // present batch back in, the whole step is skipped and the reference count stays as it
        // was.
        KT_SAFE_RETAIN(batch);
        KT_SAFE_RELEASE(m_batchNode);
        m_batchNode = batch;
    }
    if (!m_batchNode) return false;
    // A reused batch still holds the nine parts of the previous build, which would otherwise be
    // drawn along with the new ones.
    m_batchNode->removeAllChildrenWithCleanup(true);
    KTTexture2D* texture = m_batchNode->getTexture();

    m_capInsets = capInsets;
    KTRect source = rect;
    // A zero rectangle is replaced by the full size of the texture. The result is stored in
    // m_spriteRect, so later rebuilds cut the same area.
    if (source.equals(rectZero) && texture) {
        const KTSize whole = texture->getContentSize();
        source = KTRect(0.0f, 0.0f, whole.width, whole.height);
    }

    m_spriteRect = source;
    m_originalSize = source.size;
    m_preferredSize = m_originalSize;
    const float w = source.size.width;
    const float h = source.size.height;
    // The insets describe the centre region, not four margins. Zero insets cut into thirds: a 90 x
    // 60 source gets a centre of 30 x 20 at (30, 20).
    m_internalCapInsets = capInsets.equals(rectZero) ? KTRect(w / 3, h / 3, w / 3, h / 3) : capInsets;

    const float left = m_internalCapInsets.origin.x;
    const float top = m_internalCapInsets.origin.y;
    const float centreW = m_internalCapInsets.size.width;
    const float centreH = m_internalCapInsets.size.height;
    // The right column and the bottom row take what is left over. With a width of 100, a left of
    // 20 and a centre of 50, the right column is 30 wide.
    const float rightW = w - (left + centreW);
    const float bottomH = h - (top + centreH);

    // Regions in the source rectangle, texture orientation (y downward), indexed by Part.
    const KTRect regions[kPartCount] = {
        {0, 0, left, top},
        {left, 0, centreW, top},
        {left + centreW, 0, rightW, top},
        {0, top, left, centreH},
        {left, top, centreW, centreH},
        {left + centreW, top, rightW, centreH},
        {0, top + centreH, left, bottomH},
        {left, top + centreH, centreW, bottomH},
        {left + centreW, top + centreH, rightW, bottomH},
    };

    for (uint32_t i = 0; i < kPartCount; ++i) {
        auto* part = new KTSprite();
        bool ok = false;
        if (!rotated) {
            // The regions count from the corner of the source, so its origin is added to reach
            // texture coordinates.
            const KTRect moved(regions[i].origin.x + source.origin.x, regions[i].origin.y + source.origin.y,
                               regions[i].size.width, regions[i].size.height);
            ok = part->initWithTextureRect(texture, moved);
        } else {
            // A rotated source is stored turned in the texture: each part takes the origin of
            // its region's turned box and keeps the region's own size.
            KTAffineTransform turn = affineTransformTranslate(affineTransformIdentity,
                                                              source.size.height + source.origin.x, source.origin.y);
            // The turn applies to a region first and the shift after it. For a 90 x 60 source at
            // (10, 20), the top left region of 30 x 20 turns into a box from x 50 to 70 and y 20
            // to 50, so the part gets the origin (50, 20) and keeps the size 30 x 20.
            turn = affineTransformRotate(turn, kQuarterTurn);
            const KTRect turned = rectApplyAffineTransform(regions[i], turn);
            const KTRect shown(turned.origin.x, turned.origin.y, regions[i].size.width, regions[i].size.height);
            ok = part->initWithTextureRectRotated(texture, shown, true);
        }
        // A failure is logged but does not stop the build: the part is still stored and added, so
        // the table stays complete.
        if (!ok) engineLog("KTScale9Sprite: part %u could not be initialised", i);
        m_parts[i] = part;  // the reference from new is the sprite's
    }
    // The batch takes its own reference to each part, next to the one kept in m_parts.
    for (const PartPlacement& p : kPlacements) {
        m_batchNode->addChildAtZWithTag(m_parts[index(p.part)], p.z, p.tag);
    }

    // Resets the node to the source size and marks the layout dirty. A caller that wants to keep
    // another size must set it again afterwards, as setCapInsets does.
    setContentSize(source.size);
    addChild(m_batchNode);

    // Skipped on the first build, when there is no earlier look to carry over.
    if (m_partsBuilt) {
        setOpacity(opacity);
        setColor(color);
    }
    m_partsBuilt = true;
    return true;
}

// ---- layout ----

void KTScale9Sprite::setPreferredSize(const KTSize& size) {
    // Goes through setContentSize, so the parts are laid out again at the next visit.
    setContentSize(size);
    m_preferredSize = size;
}

void KTScale9Sprite::setContentSize(const KTSize& size) {
    KTNodeRGBA::setContentSize(size);
    // The layout waits for visit, so several size changes within one frame cost a single pass.
    m_positionsDirty = true;
}

void KTScale9Sprite::visit() {
    // Must run before the base visit, which draws the children at the positions set here.
    if (m_positionsDirty) {
        updatePositions();
        m_positionsDirty = false;
    }
    KTNodeRGBA::visit();
}

void KTScale9Sprite::updatePositions() {
    KTSprite* topLeft = m_parts[index(Part::TopLeft)];
    KTSprite* top = m_parts[index(Part::Top)];
    KTSprite* topRight = m_parts[index(Part::TopRight)];
    KTSprite* left = m_parts[index(Part::Left)];
    KTSprite* centre = m_parts[index(Part::Centre)];
    KTSprite* right = m_parts[index(Part::Right)];
    KTSprite* bottomLeft = m_parts[index(Part::BottomLeft)];
    KTSprite* bottom = m_parts[index(Part::Bottom)];
    KTSprite* bottomRight = m_parts[index(Part::BottomRight)];
    // The corners and the centre supply the measurements below, so without them there is nothing
    // to lay out. The four edges are optional and checked one by one.
    if (!(topLeft && topRight && bottomRight && bottomLeft && centre)) return;

    const KTSize size = m_contentSize;
    // Read before scaling, as the unscaled size is the divisor. For a width of 200 with corners
    // and centre 30 wide each, the horizontal scale is (200 - 30 - 30) / 30, about 4.67.
    const KTSize centreSize = centre->getContentSize();
    // A centre without width or height cannot stretch: scale 0 rather than 0 / 0.
    const float hs = centreSize.width != 0.0f
                         ? (size.width - topLeft->getContentSize().width - topRight->getContentSize().width) /
                               centreSize.width
                         : 0.0f;
    // One top and one bottom corner are enough, since the parts of a row are cut with the same
    // height.
    const float vs = centreSize.height != 0.0f
                         ? (size.height - topLeft->getContentSize().height - bottomRight->getContentSize().height) /
                               centreSize.height
                         : 0.0f;
    centre->setScaleX(hs);
    centre->setScaleY(vs);
    // With the anchor at the lower left, a position is the part's lower left corner and scaling
    // stretches it to the right and upward.
    for (KTSprite* part : m_parts) {
        if (part) part->setAnchorPoint(KTPoint(0.0f, 0.0f));
    }

    const float bw = bottomLeft->getContentSize().width;
    const float bh = bottomLeft->getContentSize().height;
    // The stretched size of the centre, which is also the offset between opposite corners. In the
    // example of width 200 it is 140, so the right column starts at 30 + 140 = 170 and ends
    // exactly at 200.
    const float cw = hs * centreSize.width;
    const float ch = vs * centreSize.height;

    // Here y points upward, unlike in the regions table: the bottom row sits at 0 and the top row
    // above the stretched centre.
    bottomLeft->setPosition(KTPoint(0.0f, 0.0f));
    bottomRight->setPosition(KTPoint(cw + bw, 0.0f));
    topLeft->setPosition(KTPoint(0.0f, ch + bh));
    topRight->setPosition(KTPoint(cw + bw, ch + bh));
    if (left) {
        left->setPosition(KTPoint(0.0f, bh));
        // The side edges stretch only in height, and the top and bottom ones only in width, so a
        // border keeps its thickness.
        left->setScaleY(vs);
    }
    if (right) {
        right->setPosition(KTPoint(cw + bw, bh));
        right->setScaleY(vs);
    }
    if (bottom) {
        bottom->setPosition(KTPoint(bw, 0.0f));
        bottom->setScaleX(hs);
    }
    if (top) {
        top->setPosition(KTPoint(bw, ch + bh));
        top->setScaleX(hs);
    }
    centre->setPosition(KTPoint(bw, bh));
}

// ---- insets ----

void KTScale9Sprite::setCapInsets(const KTRect& capInsets) {
    // Without a batch there is no image to cut, and the insets are dropped.
    if (!m_batchNode) return;
    // The rebuild sets the content size to that of the source, so the present size is kept here
    // and restored after it.
    const KTSize size = m_contentSize;
    updateWithBatchNode(m_batchNode, m_spriteRect, m_spriteFrameRotated, capInsets);
    setContentSize(size);
}

KTRect KTScale9Sprite::updateCapInset() const {
    // Four zero margins give the zero rectangle, which the rebuild reads as a cut into thirds.
    if (m_insetLeft == 0.0f && m_insetTop == 0.0f && m_insetRight == 0.0f && m_insetBottom == 0.0f) {
        return rectZero;
    }
    const float w = m_spriteRect.size.width;
    const float h = m_spriteRect.size.height;
    if (m_spriteFrameRotated) {
        return KTRect(m_insetBottom, m_insetLeft, w - m_insetRight - m_insetLeft, h - m_insetTop - m_insetBottom);
    }
    // Turns margins into the centre region. As soon as one margin is set the others count as 0: on
    // a 90 x 60 source, a left of 10 alone gives a centre of 80 x 60 at (10, 0) and leaves the
    // right column, top row and bottom row empty.
    return KTRect(m_insetLeft, m_insetTop, w - m_insetLeft - m_insetRight, h - m_insetTop - m_insetBottom);
}

void KTScale9Sprite::setInsetLeft(float inset) {
    m_insetLeft = inset;
    // Each margin setter rebuilds all nine parts at once, so setting four margins costs four
    // rebuilds.
    setCapInsets(updateCapInset());
}

void KTScale9Sprite::setInsetTop(float inset) {
    m_insetTop = inset;
    setCapInsets(updateCapInset());
}

void KTScale9Sprite::setInsetRight(float inset) {
    m_insetRight = inset;
    setCapInsets(updateCapInset());
}

void KTScale9Sprite::setInsetBottom(float inset) {
    m_insetBottom = inset;
    setCapInsets(updateCapInset());
}

void KTScale9Sprite::setSpriteFrame(KTSpriteFrame* frame) {
    if (!frame) {
        engineLog("KTScale9Sprite: setSpriteFrame with a null frame is ignored");
        return;
    }
    // The frame may use another texture, so it gets a new batch; the rebuild then releases the old
    // one.
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(frame->getTexture(), kPartCount);
    if (!batch) {
        engineLog("KTScale9Sprite: the sprite frame has no usable texture");
        return;
    }
    // The sprite takes the size of the new frame and is cut into thirds. A caller that wants the
    // earlier size has to set it again.
    updateWithBatchNode(batch, frame->getRect(), frame->isRotated(), rectZero);
    // Margins meant for the old frame are cleared, otherwise the next inset setter would mix them
    // into the cut of the new one.
    m_insetLeft = m_insetTop = m_insetRight = m_insetBottom = 0.0f;
}

// ---- colour ----

void KTScale9Sprite::applyToParts(uint8_t opacity) {
    // Reads the batch node without a check, so callers must make sure that there is one. The two
    // functions below depend on the same condition.
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_batchNode->getChildren(), object) {
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(object)) rgba->setOpacity(opacity);
    }
}

void KTScale9Sprite::applyToParts(const KTColor3B& color) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_batchNode->getChildren(), object) {
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(object)) rgba->setColor(color);
    }
}

void KTScale9Sprite::applyModifyRGBToParts(bool modify) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_batchNode->getChildren(), object) {
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(object)) rgba->setOpacityModifyRGB(modify);
    }
}

uint8_t KTScale9Sprite::getOpacity() const { return m_realOpacity; }

void KTScale9Sprite::setOpacity(uint8_t opacity) {
    // Without parts the value is not stored either, so an opacity set on an empty sprite has no
    // effect on the image it gets later.
    if (!m_batchNode) return;
    // Stored directly: the base setter would call updateDisplayedOpacity, which calls back here.
    m_realOpacity = m_displayedOpacity = opacity;
    applyToParts(opacity);
}

// The parent's value replaces the sprite's own. Once there is a batch, a parent opacity of 100
// makes getOpacity return 100, whatever was set before.
void KTScale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    KTNodeRGBA::updateDisplayedOpacity(parentOpacity);
    setOpacity(parentOpacity);
}

const KTColor3B& KTScale9Sprite::getColor() const { return m_realColor; }

void KTScale9Sprite::setColor(const KTColor3B& color) {
    if (!m_batchNode) return;
    // Written directly to both fields for the same reason as in setOpacity.
    m_realColor = m_displayedColor = color;
    applyToParts(color);
}

// As with opacity, the parent's colour becomes the sprite's own and goes to the parts unblended.
void KTScale9Sprite::updateDisplayedColor(const KTColor3B& parentColor) {
    KTNodeRGBA::updateDisplayedColor(parentColor);
    setColor(parentColor);
}

void KTScale9Sprite::setOpacityModifyRGB(bool modify) {
    // As with colour and opacity, the flag is stored only when there are parts to receive it.
    if (!m_batchNode) return;
    m_opacityModifyRGB = modify;
    applyModifyRGBToParts(modify);
}

bool KTScale9Sprite::isOpacityModifyRGB() const { return m_opacityModifyRGB; }

}  // namespace kite::extension

// ---- _KTScale9Sprite ----

_KTScale9Sprite* _KTScale9Sprite::create(const char* file, const kite::KTRect& rect) {
    auto* sprite = new _KTScale9Sprite();
    if (!sprite->initWithFileRect(file, rect)) {
        // The sprite has not been autoreleased yet and nobody else holds it, so it can be deleted
        // directly.
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

void _KTScale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Each part keeps its own opacity and fades with the ancestors.
    KTNodeRGBA::updateDisplayedOpacity(parentOpacity);
    // With cascading off, or without parts, only the values in the node itself change.
    if (!isCascadeOpacityEnabled() || !m_batchNode) return;
    kite::KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_batchNode->getChildren(), object) {
        // The parts receive the node's displayed opacity as their parent value and not through
        // setOpacity, so their own settings survive the fade and count again when the ancestor
        // returns to full opacity.
        if (auto* rgba = dynamic_cast<kite::KTRGBAProtocol*>(object)) rgba->updateDisplayedOpacity(m_displayedOpacity);
    }
}
