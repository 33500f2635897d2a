/*
 * Turns one layer of a tile map into quads of a sprite batch that uses a single tile set image.
 * initWithInfos checks the sizes, loads the image and takes the cell array, and buildTiles must
 * follow to read the layer's properties and append the quads. One shared sprite is set up for each
 * tile in turn and its quad is inserted into the atlas, so tiles are not separate child nodes.
 * m_atlasIndexArray runs parallel to the atlas and holds the cell of each quad, so insertion and
 * removal must change both together.
 */
#include "effects/KTTMXLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTString.h"
#include "effects/KTTMXXMLParser.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"

namespace kite {

namespace {

// The result is used as a divisor throughout, so a scale of zero or less is replaced by 1.
float contentScale() {
    const float scale = KTDirector::sharedDirector()->getContentScaleFactor();
    return scale > 0.0f ? scale : 1.0f;
}

// Number of cells in the layer, or 0 for a size that is unusable or above kTMXMaxCells. The
// negated comparisons also refuse NaN, and fractions are cut off. The product is 64-bit because
// 100000 by 100000 would not fit in 32 bits.
uint64_t layerCells(const KTSize& size) {
    if (!(size.width >= 1.0f) || !(size.height >= 1.0f)) return 0;
    const auto cells = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    return cells <= kTMXMaxCells ? cells : 0;
}

}  // namespace

KTTMXLayer::KTTMXLayer() = default;

KTTMXLayer::~KTTMXLayer() {
    KT_SAFE_RELEASE(m_tileSet);
    KT_SAFE_RELEASE(m_properties);
    if (m_reusedTile) {
        // The sprite refers back to this layer as its batch node, so the link is cut in case
        // something else still holds the sprite.
        m_reusedTile->setBatchNode(nullptr);
        m_reusedTile->release();
    }
    delete[] m_tiles;
}

KTTMXLayer* KTTMXLayer::createWithInfos(KTTMXTilesetInfo* tileset, KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo) {
    auto* layer = new KTTMXLayer();
    if (layer->initWithInfos(tileset, layerInfo, mapInfo)) {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

KTTexture2D* KTTMXLayer::textureForTileset(KTTMXTilesetInfo* tileset) {
    if (!tileset || tileset->m_sourceImage.empty()) return nullptr;
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    const std::string key = tileset->imageKey();
    if (KTTexture2D* cached = cache->textureForKey(key.c_str())) {
        // Only a premultiplied texture is reused. One cached with straight alpha falls through,
        // and the image is loaded again to take its place.
        if (cached->hasPremultipliedAlpha()) return cached;
    }
    auto* image = new KTImage();
    KTTexture2D* texture = nullptr;
    if (image->initWithImageFile(tileset->m_sourceImage.c_str())) {
        if (tileset->m_hasTransparentColor) {
            // Pixels of the key colour become fully transparent.
            unsigned char* pixels = image->getData();
            const KTColor3B keyColor = tileset->m_transparentColor;
            // The key colour is compared before premultiplyAlpha, which would change the colour of
            // half-transparent pixels and spoil the match. Writing the bound as i + 3 < n avoids
            // an unsigned underflow when the image holds no data.
            for (size_t i = 0, n = image->getDataLen(); i + 3 < n; i += 4) {
                if (pixels[i] == keyColor.r && pixels[i + 1] == keyColor.g && pixels[i + 2] == keyColor.b) {
                    std::memset(pixels + i, 0, 4);
                }
            }
        }
        // Layers blend premultiplied, so that a faded layer keeps the alpha it covers (an
        // image without alpha, JPEG or WebP is decoded straight).
        image->premultiplyAlpha();
        // Frees the key from a straight-alpha texture before the new one is stored under it.
        cache->removeTextureForKey(key.c_str());
        texture = cache->addTextureForImage(image, key.c_str());
    }
    image->release();
    return texture;
}

bool KTTMXLayer::initWithInfos(KTTMXTilesetInfo* tileset, KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo) {
    if (!tileset || !layerInfo || !mapInfo) return false;
    // Sizes are checked before the image is loaded, so a refused layer costs no decoding.
    const uint64_t cells = layerCells(layerInfo->m_layerSize);
    if (!layerInfo->getTiles() || cells == 0) return false;
    if (!(tileset->m_tileSize.width >= 1.0f) || !(tileset->m_tileSize.height >= 1.0f)) {
        engineLog("KTTMXLayer: layer \"%s\": the tile set \"%s\" has no usable tile size", layerInfo->m_name.c_str(),
                  tileset->m_name.c_str());
        return false;
    }
    KTTexture2D* texture = textureForTileset(tileset);
    if (!texture) {
        engineLog("KTTMXLayer: layer \"%s\": the image \"%s\" of tile set \"%s\" cannot be loaded", layerInfo->m_name.c_str(),
                  tileset->m_sourceImage.c_str(), tileset->m_name.c_str());
        return false;
    }
    // The atlas starts with room for about 35 percent of the cells, since many are usually empty:
    // a 100 by 100 layer asks for 3501 quads. The sum is done in double and capped before it is
    // narrowed.
    const double wanted = static_cast<double>(cells) * 0.35 + 1.0;
    const auto capacity = static_cast<uint32_t>(std::min<double>(wanted, kTextureAtlasMaxQuads));
    if (!initWithTexture(texture, capacity)) return false;

    m_layerName = layerInfo->m_name;
    m_layerSize = layerInfo->m_layerSize;
    // The layer deletes this array in its destructor. It is taken after the last check that can
    // fail, so a refused layer never deletes it.
    m_tiles = layerInfo->getTiles();
    m_opacity = layerInfo->m_opacity;
    setProperties(KTDictionary::createWithDictionary(layerInfo->getProperties()));
    setTileSet(tileset);
    m_mapTileSize = mapInfo->getTileSize();
    m_layerOrientation = mapInfo->getOrientation();

    const float scale = contentScale();
    const KTPoint offset = layerInfo->m_offset;
    KTPoint position;
    switch (m_layerOrientation) {
        case kTMXOrientationOrtho:
            // The layer offset is in tiles with y down, so y is negated: an offset of (2, 3) with
            // 32-pixel tiles gives (64, -96).
            position = KTPoint(offset.x * m_mapTileSize.width, -offset.y * m_mapTileSize.height);
            break;
        case kTMXOrientationIso:
            // A step along either map axis moves half a tile sideways and half a tile down. With
            // 64 by 32 tiles, an offset of (1, 0) gives (32, -16).
            position = KTPoint(m_mapTileSize.width / 2 * (offset.x - offset.y),
                               m_mapTileSize.height / 2 * (-offset.x - offset.y));
            break;
        default: break;
    }
    // Tiled's pixel offset of the layer, y down.
    position = position + KTPoint(layerInfo->m_pixelOffset.x, -layerInfo->m_pixelOffset.y);
    // Everything up to here is in pixels; node positions are in points.
    setPosition(KTPoint(position.x / scale, position.y / scale));
    m_atlasIndexArray.reserve(static_cast<size_t>(std::min<uint64_t>(cells, kTMXMaxLayerTiles)));
    setContentSize(KTSize(m_layerSize.width * m_mapTileSize.width / scale, m_layerSize.height * m_mapTileSize.height / scale));
    m_useAutomaticVertexZ = false;
    m_vertexZValue = 0;
    return true;
}

// Takes ownership of an array made with new[], which must hold width times height entries because
// buildTiles reads it without a bounds check. Passing the current array again changes nothing.
void KTTMXLayer::setTiles(uint32_t* tiles) {
    if (tiles != m_tiles) delete[] m_tiles;
    m_tiles = tiles;
}

void KTTMXLayer::setTileSet(KTTMXTilesetInfo* tileset) {
    // Retaining first keeps the object alive when the same tile set is set again.
    KT_SAFE_RETAIN(tileset);
    KT_SAFE_RELEASE(m_tileSet);
    m_tileSet = tileset;
}

void KTTMXLayer::setProperties(KTDictionary* properties) {
    KT_SAFE_RETAIN(properties);
    KT_SAFE_RELEASE(m_properties);
    m_properties = properties;
}

// The property "kt_vertexz" is either the word "automatic", for a depth worked out per tile, or
// one whole number for the entire layer. Text that is not a number reads as 0.
void KTTMXLayer::readLayerProperties() {
    KTString* vertexZ = m_properties ? dynamic_cast<KTString*>(m_properties->objectForKey("kt_vertexz")) : nullptr;
    if (!vertexZ) return;
    if (std::strcmp(vertexZ->getCString(), "automatic") == 0) {
        m_useAutomaticVertexZ = true;
        KTString* alpha = dynamic_cast<KTString*>(m_properties->objectForKey("kt_alpha_func"));
        const float alphaValue = alpha ? static_cast<float>(std::atof(alpha->getCString())) : 0.0f;
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey("ShaderPositionTextureColorAlphaTest");
        if (program) {
            setShaderProgram(program);
            // A uniform is set on the program in use, so the program must be made current first.
            program->use();
            program->setUniform1f(program->getUniformLocationForName("KT_alpha_value"), alphaValue);
        }
    } else {
        m_vertexZValue = std::atoi(vertexZ->getCString());
    }
}

// Meant to run once after initWithInfos: it appends to the atlas and the index array without
// clearing them.
void KTTMXLayer::buildTiles() {
    if (!m_tiles || !m_tileSet || !m_textureAtlas) return;
    KTTexture2D* texture = m_textureAtlas->getTexture();
    // The tile set needs the real pixel size of the loaded image before the loop asks it for tiles
    // and their rectangles.
    m_tileSet->m_imageSize = texture->getContentSizeInPixels();
    texture->setNearestFiltering();
    // Must come before the tiles are placed, because tileVertexZ reads the depth settings made
    // here.
    readLayerProperties();

    const int width = static_cast<int>(m_layerSize.width);
    const int height = static_cast<int>(m_layerSize.height);
    uint64_t skipped = 0;
    uint64_t dropped = 0;
    auto place = [&](int x, int y) {
        // Cells are stored row by row, and a gid still carries its flip flags in this array. The
        // value 0 is an empty cell and is not counted as skipped.
        const uint32_t gid = m_tiles[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)];
        if (gid == 0) return;
        if (!m_tileSet->hasTile(gid)) {
            ++skipped;
        } else if (m_atlasIndexArray.size() >= kTMXMaxLayerTiles || !appendTile(gid, x, y)) {
            // Counts tiles past the limit as well as those that could not be inserted. The loop
            // goes on, so the log gives the full number.
            ++dropped;
        }
    };
    // Hexagonal rows go in two passes, the upper (even) columns first, so that where the
    // tiles of neighbouring columns overlap the lower one is on top, as Tiled draws them.
    const int step = m_layerOrientation == kTMXOrientationHex ? 2 : 1;
    for (int y = 0; y < height; ++y) {
        // For a hexagonal layer 5 columns wide, the order within a row is 0, 2, 4, 1, 3. Other
        // layers make a single pass.
        for (int first = 0; first < step; ++first) {
            for (int x = first; x < width; x += step) place(x, y);
        }
    }
    if (skipped) {
        engineLog("KTTMXLayer: layer \"%s\": %llu cells hold tiles that are not in its tile set \"%s\" (or outside its image); "
                  "they are not drawn", m_layerName.c_str(), static_cast<unsigned long long>(skipped), m_tileSet->m_name.c_str());
    }
    if (dropped) {
        engineLog("KTTMXLayer: layer \"%s\": %llu tiles past the %u a layer draws are dropped", m_layerName.c_str(),
                  static_cast<unsigned long long>(dropped), kTMXMaxLayerTiles);
    }
}

KTSprite* KTTMXLayer::reusableTile(const KTRect& rect) {
    if (!m_reusedTile) {
        m_reusedTile = KTSprite::createWithTextureRect(m_textureAtlas->getTexture(), rect);
        if (!m_reusedTile) return nullptr;
        // The layer keeps the sprite for all later tiles, so it holds its own reference to the
        // autoreleased object.
        m_reusedTile->retain();
    } else {
        // Detached while it is set up, so that nothing reaches the quad of the tile before.
        m_reusedTile->setBatchNode(nullptr);
        m_reusedTile->setTextureRectRotated(rect, false, rect.size);
    }
    return m_reusedTile;
}

bool KTTMXLayer::appendTile(uint32_t gid, int x, int y) {
    const float scale = contentScale();
    KTRect rect = m_tileSet->atlasRectForGid(gid);
    rect = KTRect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
    KTSprite* tile = reusableTile(rect);
    if (!tile) return false;
    placeTileSprite(tile, x, y, gid);
    // The next free index is the length of the array, so quads are added at the end and later
    // tiles are drawn over earlier ones.
    const auto index = static_cast<uint32_t>(m_atlasIndexArray.size());
    if (!insertQuadFromSprite(tile, index)) {
        // The shared sprite must not stay attached to a quad that was never inserted.
        tile->setBatchNode(nullptr);
        return false;
    }
    // Recorded only once the quad exists, which keeps both lists the same length. Cell (3, 2) of a
    // layer 10 wide is stored as 23.
    m_atlasIndexArray.push_back(static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(m_layerSize.width));
    return true;
}

// Sets every property that a tile can change, because the sprite still carries the flips, rotation
// and anchor of the tile before.
void KTTMXLayer::placeTileSprite(KTSprite* tile, int x, int y, uint32_t gid) {
    tile->setPosition(tilePosition(x, y));
    tile->setVertexZ(static_cast<float>(tileVertexZ(x, y)));
    tile->setAnchorPoint(KTPoint(0.0f, 0.0f));
    tile->setOpacity(m_opacity);
    tile->setFlipX(false);
    tile->setFlipY(false);
    tile->setRotation(0.0f);

    const KTSize size = tile->getContentSize();
    const bool horizontal = (gid & kTMXTileHorizontalFlag) != 0;
    const bool vertical = (gid & kTMXTileVerticalFlag) != 0;
    const bool diagonal = (gid & kTMXTileDiagonalFlag) != 0;
    if (m_layerOrientation == kTMXOrientationHex) {
        // Hexagonal tiles turn about their centre, after the flips.
        const float turn = (diagonal ? 60.0f : 0.0f) + ((gid & kTMXTileHexagonal120Flag) ? 120.0f : 0.0f);
        tile->setFlipX(horizontal);
        tile->setFlipY(vertical);
        if (turn != 0.0f) {
            tile->setAnchorPoint(KTPoint(0.5f, 0.5f));
            // With the anchor at the centre, the position moves by half the tile's size so that
            // the tile stays in its cell.
            tile->setPosition(tilePosition(x, y) + KTPoint(size.width / 2, size.height / 2));
            tile->setRotation(turn);
        }
        return;
    }
    if (diagonal) {
        tile->setAnchorPoint(KTPoint(0.5f, 0.5f));
        // A quarter turn swaps width and height, so the half sizes are swapped too. A tile of 32
        // by 16 then covers 16 by 32, with its centre at (8, 16).
        tile->setPosition(tilePosition(x, y) + KTPoint(size.height / 2, size.width / 2));
        // The diagonal flag swaps the tile's axes before the other flips, which equals a quarter
        // turn, mirrored in two of the four cases. With the diagonal flag alone, the mirror sends
        // the top-left corner to the right and the 270-degree turn brings it back, so only the
        // other two corners trade places.
        if (horizontal && !vertical) {
            tile->setRotation(90.0f);
        } else if (vertical && !horizontal) {
            tile->setRotation(270.0f);
        } else if (horizontal && vertical) {
            tile->setRotation(90.0f);
            tile->setFlipX(true);
        } else {
            tile->setRotation(270.0f);
            tile->setFlipX(true);
        }
        return;
    }
    tile->setFlipX(horizontal);
    tile->setFlipY(vertical);
}

// Lower-left corner of a cell's tile, in points relative to the layer. Map rows count down from
// the top while y goes up: in an orthogonal layer of 10 rows of 32 pixels, row 0 is at 288 and row
// 9 at 0.
KTPoint KTTMXLayer::tilePosition(int x, int y) const {
    const float tw = m_mapTileSize.width;
    const float th = m_mapTileSize.height;
    const float w = m_layerSize.width;
    const float h = m_layerSize.height;
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    KTPoint position;
    switch (m_layerOrientation) {
        case kTMXOrientationOrtho: position = KTPoint(fx * tw, th * (h - fy - 1)); break;
        case kTMXOrientationIso: position = KTPoint(tw / 2 * (w + fx - fy - 1), th / 2 * (h * 2 - fx - fy - 2)); break;
        case kTMXOrientationHex:
            // Columns are three quarters of a tile apart, so neighbours overlap, and odd columns
            // sit half a tile lower.
            position = KTPoint(fx * tw * 3 / 4, th * (h - fy - 1) - ((x % 2 != 0) ? th / 2 : 0.0f));
            break;
        default: break;
    }
    if (m_tileSet) position = position + KTPoint(m_tileSet->m_tileOffset.x, -m_tileSet->m_tileOffset.y);
    const float scale = contentScale();
    return KTPoint(position.x / scale, position.y / scale);
}

// In automatic mode, tiles further down the screen get a larger value. An orthogonal layer of 10
// rows runs from -10 to -1, and a 10 by 10 isometric one from -20 at cell (0, 0) to -2 at cell (9,
// 9). Other orientations use 0.
int KTTMXLayer::tileVertexZ(int x, int y) const {
    if (!m_useAutomaticVertexZ) return m_vertexZValue;
    switch (m_layerOrientation) {
        case kTMXOrientationOrtho: return -(static_cast<int>(m_layerSize.height) - y);
        case kTMXOrientationIso: {
            const auto sum = static_cast<unsigned>(m_layerSize.width + m_layerSize.height);
            return -(static_cast<int>(sum) - (x + y));
        }
        default: return 0;
    }
}

// Children passed in are ignored, since the quads come from the cell array through buildTiles.
void KTTMXLayer::addChildAtZWithTag(KTNode*, int, int) {}

void KTTMXLayer::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child) return;
    auto* sprite = dynamic_cast<KTSprite*>(child);
    if (sprite && sprite->getBatchNode() == this) {
        const uint32_t index = sprite->getAtlasIndex();
        if (index < m_atlasIndexArray.size()) {
            // The cell is read before its entry is erased. Erasing the entry and removing the quad
            // shift all later ones down by one in both lists, so they stay parallel; the cell
            // itself becomes 0, an empty one.
            const uint32_t cell = m_atlasIndexArray[index];
            if (m_tiles) m_tiles[cell] = 0;
            m_atlasIndexArray.erase(m_atlasIndexArray.begin() + index);
            m_textureAtlas->removeQuadAtIndex(index);
        }
        if (sprite == m_reusedTile) m_reusedTile->setBatchNode(nullptr);
    }
    KTSpriteBatchNode::removeChildWithCleanup(child, cleanup);
}

}  // namespace kite
