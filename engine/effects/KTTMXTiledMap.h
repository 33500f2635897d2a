#pragma once
// KTTMXTiledMap: a tile map file turned into nodes. Each visible layer with tiles becomes a
// KTTMXLayer child, z-order and tag counting up from 0 in file order; a layer without cells,
// without a tile set of its own or whose image cannot be loaded is skipped (logged) and takes
// no number. The map keeps the object groups and the map's and tiles' properties.
//
// A map's content size is the largest of its layers'. Each layer holds the tiles of one tile
// set: the last set (in file order) whose first GID some cell reaches.

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTNode.h"

namespace kite {

class KTArray;
class KTDictionary;
class KTTMXLayer;
class KTTMXLayerInfo;
class KTTMXMapInfo;
class KTTMXTilesetInfo;

class KTTMXTiledMap : public KTNode {
public:
    KTTMXTiledMap() = default;
    ~KTTMXTiledMap() override;

    // Autoreleased map, or null when the file cannot be read.
    static KTTMXTiledMap* createWithFile(const char* tmxFile);
    [[nodiscard]] bool initWithTMXFile(const char* tmxFile);

    virtual KTSize getMapSize() const { return m_mapSize; }
    virtual void setMapSize(const KTSize& size) { m_mapSize = size; }
    virtual KTSize getTileSize() const { return m_tileSize; }
    virtual void setTileSize(const KTSize& size) { m_tileSize = size; }
    virtual int getMapOrientation() const { return m_mapOrientation; }
    virtual void setMapOrientation(int orientation) { m_mapOrientation = orientation; }
    virtual KTArray* getObjectGroups() const { return m_objectGroups; }
    virtual void setObjectGroups(KTArray* groups);
    virtual KTDictionary* getProperties() const { return m_properties; }
    virtual void setProperties(KTDictionary* properties);

    KTDictionary* getTileProperties() const { return m_tileProperties; }
    // The map's background colour (straight alpha); false when the file gives none.
    bool getBackgroundColor(KTColor4B* color) const;

    // Where the Tiled editor's picture of the map lies in the map's own space (points, y up):
    // orthogonal W tw x H th from (0, 0); isometric (W + H) tw/2 x (W + H) th/2; hexagonal
    // W 3tw/4 + tw/4 x H th + th/2 (W x H tiles of tw x th).
    KTRect canvasRect() const;

    // The tile set of the layer's cells, or null when none of them has one.
    static KTTMXTilesetInfo* findTilesetForLayer(KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo);

private:
    void buildFromMapInfo(KTTMXMapInfo* mapInfo);
    KTTMXLayer* makeLayer(KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo);

    KTSize m_mapSize;
    KTSize m_tileSize;
    int m_mapOrientation = 0;
    KTArray* m_objectGroups = nullptr;     // retained
    KTDictionary* m_properties = nullptr;  // retained
    KTDictionary* m_tileProperties = nullptr;  // retained
    bool m_hasBackground = false;
    KTColor4B m_background{0, 0, 0, 0};
};

}  // namespace kite
