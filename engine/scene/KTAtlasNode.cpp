/*
 * Draws a batch of textured quads from an atlas in one tint colour. Initialisation builds the
 * atlas, derives blending and colour handling from its texture, and looks up the shader; drawing
 * then only sets state and issues the quads. The texture is reached through the atlas, so without
 * an atlas there is nothing to draw. With premultiplied textures the tint must be scaled by
 * opacity, so the unscaled colour is kept separately and the scaled one is recomputed from it.
 */
#include "scene/KTAtlasNode.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"

namespace kite {

KTAtlasNode::KTAtlasNode() = default;

KTAtlasNode::~KTAtlasNode() { KT_SAFE_RELEASE(m_textureAtlas); }

KTAtlasNode* KTAtlasNode::createWithTexture(KTTexture2D* texture, int itemWidth, int itemHeight,
                                            uint32_t itemsToRender) {
    auto* node = new KTAtlasNode();
    if (!node->initWithTexture(texture, itemWidth, itemHeight, itemsToRender)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

// The new atlas is complete before the old one is released, so a failed call keeps the previous
// atlas. The node owns the reference that comes from new.
bool KTAtlasNode::initWithTexture(KTTexture2D* texture, int itemWidth, int itemHeight, uint32_t itemsToRender) {
    if (!texture) {
        engineLog("KTAtlasNode: initWithTexture needs a texture");
        return false;
    }
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_colorUnmodified = ktWHITE;
    m_isOpacityModifyRGB = true;
    m_blendFunc = kBlendFuncAlphaPremultiplied;

    auto* atlas = new KTTextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        engineLog("KTAtlasNode: cannot make an atlas of %u quads", itemsToRender);
        atlas->release();
        return false;
    }
    KT_SAFE_RELEASE(m_textureAtlas);
    m_textureAtlas = atlas;

    // These three read the texture through m_textureAtlas, so the atlas has to be in place first.
    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    m_quadsToDraw = itemsToRender;

    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture_uColor));
    // GL ignores uniform writes to location -1, which stands in when there is no program.
    m_uniformColor = m_shaderProgram ? m_shaderProgram->getUniformLocationForName("u_color") : -1;
    return true;
}

void KTAtlasNode::setTextureAtlas(KTTextureAtlas* atlas) {
    if (atlas == m_textureAtlas) return;
    // The new atlas is retained before the old one is let go, in case the old one holds the last
    // other reference to it.
    KT_SAFE_RETAIN(atlas);
    KT_SAFE_RELEASE(m_textureAtlas);
    m_textureAtlas = atlas;
}

void KTAtlasNode::updateAtlasValues() {}

KTTexture2D* KTAtlasNode::getTexture() const { return m_textureAtlas ? m_textureAtlas->getTexture() : nullptr; }

void KTAtlasNode::setTexture(KTTexture2D* texture) {
    if (!m_textureAtlas) return;
    m_textureAtlas->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

// Replaces the premultiplied function that initWithTexture starts with when the texture is missing
// or has plain alpha.
void KTAtlasNode::updateBlendFunc() {
    KTTexture2D* texture = getTexture();
    if (!texture || !texture->hasPremultipliedAlpha()) m_blendFunc = kBlendFuncAlphaNonPremultiplied;
}

void KTAtlasNode::updateOpacityModifyRGB() {
    KTTexture2D* texture = getTexture();
    m_isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void KTAtlasNode::calculateMaxItems() {
    KTTexture2D* texture = getTexture();
    if (!texture) return;
    const KTSize size = m_ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // A zero cell size would divide by zero; such cells fit nowhere.
    m_itemsPerColumn = m_itemHeight > 0 ? static_cast<int>(size.height / static_cast<float>(m_itemHeight)) : 0;
    // The cast drops partial cells: a width of 100 with 32-wide items gives 3 per row.
    m_itemsPerRow = m_itemWidth > 0 ? static_cast<int>(size.width / static_cast<float>(m_itemWidth)) : 0;
}

void KTAtlasNode::draw() {
    if (!m_textureAtlas || !m_shaderProgram) return;
    glStateEnableServerState(static_cast<uint32_t>(m_glServerState));
    m_shaderProgram->use();
    m_shaderProgram->setUniformsForBuiltins();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    // The shader takes colour parts from 0 to 1, while the node stores bytes.
    const GLfloat color[4] = {m_displayedColor.r / 255.0f, m_displayedColor.g / 255.0f, m_displayedColor.b / 255.0f,
                              m_displayedOpacity / 255.0f};
    m_shaderProgram->setUniform4fv(m_uniformColor, color, 1);
    m_textureAtlas->drawNumberOfQuads(m_quadsToDraw, 0);
}

const KTColor3B& KTAtlasNode::getColor() const {
    // The base class holds the colour already scaled by opacity, so callers get the one they set.
    if (m_isOpacityModifyRGB) return m_colorUnmodified;
    return KTNodeRGBA::getColor();
}

void KTAtlasNode::setColor(const KTColor3B& color) {
    m_colorUnmodified = color;
    KTColor3B shown = color;
    if (m_isOpacityModifyRGB) {
        // Opacity 128 turns a channel of 200 into 200 * 128 / 255 = 100. The product is computed
        // as int, so it does not overflow a byte.
        shown.r = static_cast<uint8_t>(color.r * m_displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(color.g * m_displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(color.b * m_displayedOpacity / 255);
    }
    KTNodeRGBA::setColor(shown);
}

void KTAtlasNode::setOpacity(uint8_t opacity) {
    // The base call comes first because setColor scales by the displayed opacity.
    KTNodeRGBA::setOpacity(opacity);
    // The premultiplied colour follows the new opacity.
    if (m_isOpacityModifyRGB) setColor(m_colorUnmodified);
}

void KTAtlasNode::setOpacityModifyRGB(bool modify) {
    // Read before the flag changes, since getColor picks its source by that flag. It is a copy
    // because setColor overwrites the member it may refer to.
    const KTColor3B color = getColor();
    m_isOpacityModifyRGB = modify;
    setColor(color);
}

}  // namespace kite
