/*
 * Turns a byte string into textured quads, one per byte, each cut from a grid of equal cells in
 * one texture. Both initialisers end in setString, which makes room in the base node's atlas,
 * stores the text, has updateAtlasValues rewrite the quads, and then sets the content size and the
 * number of quads to draw. The atlas capacity is the shared limit: text beyond it is kept in the
 * string but gets no quad.
 */
#include "text/KTLabelAtlas.h"

#include <algorithm>

#include "base/KTLog.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"

namespace kite {

KTLabelAtlas::KTLabelAtlas() = default;

KTLabelAtlas::~KTLabelAtlas() = default;

bool KTLabelAtlas::initWithCharMapFile(const char* text, const char* charMapFile, unsigned itemWidth,
                                       unsigned itemHeight, int startCharMap) {
    KTTexture2D* texture = charMapFile ? KTTextureCache::sharedTextureCache()->addImage(charMapFile) : nullptr;
    if (!texture) {
        engineLog("KTLabelAtlas: cannot load the character map \"%s\"", charMapFile ? charMapFile : "(null)");
        return false;
    }
    return initWithCharMapTexture(text, texture, itemWidth, itemHeight, startCharMap);
}

bool KTLabelAtlas::initWithCharMapTexture(const char* text, KTTexture2D* texture, unsigned itemWidth,
                                          unsigned itemHeight, int startCharMap) {
    if (!text) text = "";
    const auto length = static_cast<uint32_t>(std::char_traits<char>::length(text));
    if (!initWithTexture(texture, static_cast<int>(itemWidth), static_cast<int>(itemHeight), length)) return false;
    // Must be set before setString, because the cell of each byte is counted from this start
    // value.
    m_mapStartChar = startCharMap;
    setString(text);
    return true;
}

void KTLabelAtlas::setString(const char* text) {
    if (!text) text = "";
    if (!m_textureAtlas) return;
    auto n = static_cast<uint32_t>(std::char_traits<char>::length(text));
    // The buffer grows only for a text longer than anything it holds or has room for. This must
    // come before updateAtlasValues, which clamps to the capacity and takes a pointer to the
    // quads.
    if (n > m_textureAtlas->getTotalQuads() && n > m_textureAtlas->getCapacity()) {
        if (!m_textureAtlas->resizeCapacity(n)) {
            engineLog("KTLabelAtlas: cannot hold %u characters; showing the first %u", n,
                      m_textureAtlas->getCapacity());
        }
    }
    m_string = text;
    updateAtlasValues();
    setContentSize(KTSize(static_cast<float>(m_itemWidth) * static_cast<float>(n), static_cast<float>(m_itemHeight)));
    // Quads left over from a longer text stay in the atlas, so this count is what hides them.
    // After a failed resize it also stops at the quads that exist.
    m_quadsToDraw = std::min(n, m_textureAtlas->getCapacity());
}

void KTLabelAtlas::updateAtlasValues() {
    if (!m_textureAtlas) return;
    KTTexture2D* texture = m_textureAtlas->getTexture();
    const auto n = std::min(static_cast<uint32_t>(m_string.size()), m_textureAtlas->getCapacity());
    if (n == 0 || !texture) return;
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Cell sizes are in points but the texture is measured in pixels, so the scale applies to the
    // texture coordinates only. The quad corners below stay in points.
    const float scale = m_ignoreContentScaleFactor ? 1.f : KTDirector::sharedDirector()->getContentScaleFactor();
    const float itemWide = static_cast<float>(m_itemWidth) * scale;
    const float itemHigh = static_cast<float>(m_itemHeight) * scale;
    // A texture narrower or lower than one cell holds no cell: such a label shows nothing.
    const bool noCells = m_itemsPerRow <= 0 || textureWide <= 0.f || textureHigh <= 0.f;
    if (noCells)
        engineLog("KTLabelAtlas: a %gx%g character map holds no %dx%d cell", static_cast<double>(textureWide),
                  static_cast<double>(textureHigh), m_itemWidth, m_itemHeight);

    const KTColor4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    const float w = static_cast<float>(m_itemWidth);
    const float h = static_cast<float>(m_itemHeight);
    KTQuad3FColor4BTex2F* quads = m_textureAtlas->getQuads();
    for (uint32_t i = 0; i < n; ++i) {
        // The cast keeps the cell within 0 to 255. With a start of 32, 'C' (67) gives cell 35,
        // while a byte of 31 wraps round to 255.
        const auto cell = static_cast<uint8_t>(static_cast<unsigned char>(m_string[i]) - m_mapStartChar);
        float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
        if (!noCells) {
            // With 16 cells per row, cell 35 is row 2, column 3. For 16-pixel cells in a
            // 256-pixel-wide texture, left is 48/256 = 0.1875 and right is 0.25.
            const int row = cell / m_itemsPerRow;
            const int column = cell % m_itemsPerRow;
            left = itemWide * static_cast<float>(column) / textureWide;
            right = left + itemWide / textureWide;
            top = itemHigh * static_cast<float>(row) / textureHigh;
            bottom = top + itemHigh / textureHigh;
        }
        KTQuad3FColor4BTex2F& quad = quads[i];
        const float x0 = w * static_cast<float>(i);
        const float x1 = w * static_cast<float>(i + 1);
        if (noCells) {
            // A zeroed quad has no area, so it draws nothing and replaces whatever an earlier text
            // left in this slot.
            quad = KTQuad3FColor4BTex2F{};
            continue;
        }
        quad.tl = {{x0, h, 0.f}, color, {left, top}};
        quad.bl = {{x0, 0.f, 0.f}, color, {left, bottom}};
        quad.tr = {{x1, h, 0.f}, color, {right, top}};
        quad.br = {{x1, 0.f, 0.f}, color, {right, bottom}};
    }
    // The total is only ever raised here. Going from 8 characters to 3 leaves it at 8, and the
    // draw count does the limiting.
    if (n > m_textureAtlas->getTotalQuads()) m_textureAtlas->addToTotalQuads(n - m_textureAtlas->getTotalQuads());
}

}  // namespace kite
