#pragma once
// KTAtlasNode: the base of nodes that draw a grid of equal cells cut from one texture, one
// quad per cell, all in one draw call. The subclass fills the quads (updateAtlasValues); this
// class owns the texture atlas, knows the cell size and how many cells fit across and down
// the texture, and handles colour, opacity and blending. The colour reaches the shader as a
// uniform that multiplies the texture; the quads' own vertex colours are not used.
//
// Ownership: the node retains its texture atlas (which retains the texture).

#include <cstdint>

#include "base/KTTypes.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTTextureProtocol.h"

namespace kite {

class KTTexture2D;
class KTTextureAtlas;

class KTAtlasNode : public KTNodeRGBA, public KTTextureProtocol {
public:
    KTAtlasNode();
    ~KTAtlasNode() override;

    // Autoreleased node; null when init fails.
    static KTAtlasNode* createWithTexture(KTTexture2D* texture, int itemWidth, int itemHeight,
                                          uint32_t itemsToRender);
    // Cells of itemWidth x itemHeight; an atlas with room for `itemsToRender` quads. False for
    // a null texture or when the atlas cannot be made.
    [[nodiscard]] bool initWithTexture(KTTexture2D* texture, int itemWidth, int itemHeight, uint32_t itemsToRender);

    virtual KTTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    // Retains the new atlas and releases the old one.
    virtual void setTextureAtlas(KTTextureAtlas* atlas);
    KTBlendFunc getBlendFunc() const override { return m_blendFunc; }
    void setBlendFunc(const KTBlendFunc& blendFunc) override { m_blendFunc = blendFunc; }
    virtual uint32_t getQuadsToDraw() const { return m_quadsToDraw; }
    virtual void setQuadsToDraw(uint32_t quads) { m_quadsToDraw = quads; }
    // Rebuilds the quads; subclasses implement it.
    virtual void updateAtlasValues();
    KTTexture2D* getTexture() const override;
    // Hands the texture to the atlas; blending and opacity-modifies-RGB follow its
    // premultiplied-alpha flag.
    void setTexture(KTTexture2D* texture) override;

    // Cells that fit across and down the texture (points, or pixels when the content scale
    // factor is ignored). Cells of size 0 fit nowhere.
    void calculateMaxItems();
    void setIgnoreContentScaleFactor(bool ignore) { m_ignoreContentScaleFactor = ignore; }
    int getItemsPerRow() const { return m_itemsPerRow; }
    int getItemsPerColumn() const { return m_itemsPerColumn; }
    int getItemWidth() const { return m_itemWidth; }
    int getItemHeight() const { return m_itemHeight; }

    void draw() override;
    // With opacity modifying RGB: the colour as set, before premultiplication.
    const KTColor3B& getColor() const override;
    void setColor(const KTColor3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return m_isOpacityModifyRGB; }

protected:
    void updateBlendFunc();
    void updateOpacityModifyRGB();

    int m_itemsPerRow = 0;
    int m_itemsPerColumn = 0;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    KTColor3B m_colorUnmodified = ktWHITE;
    KTTextureAtlas* m_textureAtlas = nullptr;  // retained
    bool m_isOpacityModifyRGB = false;
    KTBlendFunc m_blendFunc = kBlendFuncAlphaPremultiplied;
    uint32_t m_quadsToDraw = 0;
    int m_uniformColor = -1;
    bool m_ignoreContentScaleFactor = false;
};

}  // namespace kite
