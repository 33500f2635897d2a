/*
 * Builds a node tree from a parsed map file: initWithTMXFile gets a KTTMXMapInfo, copies its sizes
 * and shares its property containers, then turns its visible layers into children one by one.
 * makeLayer picks the tile set, creates the layer and takes the cell array away from the layer
 * info, so that exactly one side frees it. The content size starts at zero and grows with the
 * layers added.
 */
#include "effects/KTTMXTiledMap.h"

#include <algorithm>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "effects/KTTMXLayer.h"
#include "effects/KTTMXXMLParser.h"

namespace kite {

KTTMXTiledMap::~KTTMXTiledMap() {
    KT_SAFE_RELEASE(m_objectGroups);
    KT_SAFE_RELEASE(m_properties);
    KT_SAFE_RELEASE(m_tileProperties);
}

KTTMXTiledMap* KTTMXTiledMap::createWithFile(const char* tmxFile) {
    auto* map = new KTTMXTiledMap();
    if (map->initWithTMXFile(tmxFile)) {
        map->autorelease();
        return map;
    }
    map->release();
    return nullptr;
}

bool KTTMXTiledMap::initWithTMXFile(const char* tmxFile) {
    // buildFromMapInfo enlarges the content size by taking maxima, so it has to begin at zero.
    setContentSize(KTSize(0.0f, 0.0f));
    KTTMXMapInfo* mapInfo = KTTMXMapInfo::createWithFile(tmxFile);
    if (!mapInfo) return false;
    buildFromMapInfo(mapInfo);
    return true;
}

void KTTMXTiledMap::setObjectGroups(KTArray* groups) {
    KT_SAFE_RETAIN(groups);
    KT_SAFE_RELEASE(m_objectGroups);
    m_objectGroups = groups;
}

void KTTMXTiledMap::setProperties(KTDictionary* properties) {
    KT_SAFE_RETAIN(properties);
    KT_SAFE_RELEASE(m_properties);
    m_properties = properties;
}

bool KTTMXTiledMap::getBackgroundColor(KTColor4B* color) const {
    if (m_hasBackground && color) *color = m_background;
    return m_hasBackground;
}

KTRect KTTMXTiledMap::canvasRect() const {
    const float w = m_mapSize.width;
    const float h = m_mapSize.height;
    const float tw = m_tileSize.width;
    const float th = m_tileSize.height;
    switch (m_mapOrientation) {
        // A 4 x 2 map of 64 x 32 tiles gives the origin (64, -32) and the size 192 x 96.
        case kTMXOrientationIso:
            // Cells are placed from the map's width; Tiled's canvas starts from its height.
            return KTRect(tw / 2 * (w - h), th / 2 * (h - w), (w + h) * tw / 2, (w + h) * th / 2);
        // The space below zero is for odd columns, which hang half a tile lower: 3 x 2 tiles of 64
        // x 32 give y = -16 and the size 160 x 80.
        case kTMXOrientationHex: return KTRect(0.0f, -th / 2, w * tw * 3 / 4 + tw / 4, h * th + th / 2);
        default: return KTRect(0.0f, 0.0f, w * tw, h * th);
    }
}

void KTTMXTiledMap::buildFromMapInfo(KTTMXMapInfo* mapInfo) {
    m_mapSize = mapInfo->getMapSize();
    m_tileSize = mapInfo->getTileSize();
    m_mapOrientation = mapInfo->getOrientation();
    m_hasBackground = mapInfo->getBackgroundColor(&m_background);
    // The map info is autoreleased, so the map needs its own references; the setters take them.
    setObjectGroups(mapInfo->getObjectGroups());
    setProperties(mapInfo->getProperties());
    KTDictionary* tileProperties = mapInfo->getTileProperties();
    KT_SAFE_RETAIN(tileProperties);
    KT_SAFE_RELEASE(m_tileProperties);
    m_tileProperties = tileProperties;

    KTArray* layers = mapInfo->getLayers();
    int index = 0;
    for (uint32_t i = 0; layers && i < layers->count(); ++i) {
        auto* layerInfo = static_cast<KTTMXLayerInfo*>(layers->objectAtIndex(i));
        if (!layerInfo->m_visible) continue;
        KTTMXLayer* layer = makeLayer(layerInfo, mapInfo);
        if (!layer) continue;
        // KTTMXLayer takes no children itself, so the base adds it.
        KTNode::addChildAtZWithTag(layer, index, index);
        // Counts added layers, not file positions: with the second of three layers hidden, the
        // third gets z-order and tag 1.
        ++index;
        const KTSize size = layer->getContentSize();
        const KTSize current = getContentSize();
        setContentSize(KTSize(std::max(current.width, size.width), std::max(current.height, size.height)));
    }
}

KTTMXLayer* KTTMXTiledMap::makeLayer(KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo) {
    if (!layerInfo->getTiles()) {
        engineLog("KTTMXTiledMap: layer \"%s\" has no cells; it is skipped", layerInfo->m_name.c_str());
        return nullptr;
    }
    KTTMXTilesetInfo* tileset = findTilesetForLayer(layerInfo, mapInfo);
    if (!tileset) {
        engineLog("KTTMXTiledMap: layer \"%s\" has no tile of any tile set; it is skipped", layerInfo->m_name.c_str());
        return nullptr;
    }
    KTTMXLayer* layer = KTTMXLayer::createWithInfos(tileset, layerInfo, mapInfo);
    if (!layer) {
        engineLog("KTTMXTiledMap: layer \"%s\" cannot be made; it is skipped", layerInfo->m_name.c_str());
        return nullptr;
    }
    // The layer owns the cells now.
    layerInfo->m_ownTiles = false;
    layer->buildTiles();
    return layer;
}

KTTMXTilesetInfo* KTTMXTiledMap::findTilesetForLayer(KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo) {
    KTArray* tilesets = mapInfo ? mapInfo->getTilesets() : nullptr;
    const uint32_t* tiles = layerInfo ? layerInfo->getTiles() : nullptr;
    if (!tilesets || !tiles) return nullptr;
    // A negative size is raised to zero before the cast, because converting a negative float to an
    // unsigned type is undefined. The product must match the array's length, which finishCells in
    // the parser checks before it stores cells.
    const auto width = static_cast<uint64_t>(std::max(0.0f, layerInfo->m_layerSize.width));
    const auto height = static_cast<uint64_t>(std::max(0.0f, layerInfo->m_layerSize.height));
    const uint64_t cells = width * height;
    // A set is chosen when some cell reaches its first GID: the largest tile number decides.
    uint32_t largest = 0;
    // The mask drops the flip flags, which would otherwise make a flipped tile's number look huge.
    for (uint64_t cell = 0; cell < cells; ++cell) largest = std::max(largest, tiles[cell] & kTMXTileIdMask);
    if (largest == 0) return nullptr;
    // Searching from the end finds the highest range first when the sets are in rising GID order:
    // with first GIDs 1 and 101, a largest tile of 150 picks the second set and 60 the first.
    for (uint32_t i = tilesets->count(); i-- > 0;) {
        auto* tileset = static_cast<KTTMXTilesetInfo*>(tilesets->objectAtIndex(i));
        if (largest >= tileset->m_firstGid) return tileset;
    }
    return nullptr;
}

}  // namespace kite
