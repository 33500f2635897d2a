#pragma once
// KTTMXLayer: one tile layer of a map, drawn as a sprite batch node with one draw call. Its
// tiles are not child nodes: a single reusable sprite is set up for each non-empty cell and
// a copy of its quad goes into the batch, so a layer costs one quad per tile. The atlas index
// array names the cell of each quad, in atlas order.
//
// Cells of another tile set than the layer's, or whose tile lies outside the set's image, are
// skipped; at most kTMXMaxLayerTiles tiles are drawn (16-bit atlas indices), the rest dropped;
// each case is counted in one log line.
//
// Placement, y up from the layer's bottom edge: orthogonal cells in rows from the top;
// isometric cells on diamonds (cell (0, 0) at the top); hexagonal cells in columns 3/4 of a tile
// apart, odd columns half a tile lower. Flags: horizontal and vertical flips, and the diagonal
// flag as a turn of 90 degrees with flips on orthogonal and isometric maps, of 60 degrees
// (bit 28: 120 more) about the tile's centre after the flips on hexagonal maps. The tile set's
// tile offset (pixels, y down) moves every tile.
//
// Layer property "kt_vertexz": "automatic" gives each tile a vertex Z from its row (and column
// on isometric maps) and draws with an alpha test at "kt_alpha_func"; a number is the vertex Z
// of every tile.

#include <cstdint>
#include <string>
#include <vector>

#include "base/KTGeometry.h"
#include "scene/KTSpriteBatchNode.h"

namespace kite {

class KTDictionary;
class KTSprite;
class KTTexture2D;
class KTTMXLayerInfo;
class KTTMXMapInfo;
class KTTMXTilesetInfo;

// Most tiles one layer draws.
inline constexpr uint32_t kTMXMaxLayerTiles = 16384;

class KTTMXLayer : public KTSpriteBatchNode {
public:
    KTTMXLayer();
    ~KTTMXLayer() override;

    // Autoreleased layer, or null without a tile set, without cells, or when the tile set's
    // image cannot be loaded (logged).
    static KTTMXLayer* createWithInfos(KTTMXTilesetInfo* tileset, KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo);
    [[nodiscard]] bool initWithInfos(KTTMXTilesetInfo* tileset, KTTMXLayerInfo* layerInfo, KTTMXMapInfo* mapInfo);
    // Makes the quads of every tile (once, after creation).
    void buildTiles();

    // The texture of a tile set's image, loaded through the texture cache (with the colour key
    // applied, stored under the path and the key); null when it cannot be loaded.
    static KTTexture2D* textureForTileset(KTTMXTilesetInfo* tileset);

    virtual KTSize getLayerSize() const { return m_layerSize; }
    virtual void setLayerSize(const KTSize& size) { m_layerSize = size; }
    virtual KTSize getMapTileSize() const { return m_mapTileSize; }
    virtual void setMapTileSize(const KTSize& size) { m_mapTileSize = size; }
    // width x height GIDs, row by row from the top; owned by the layer.
    virtual uint32_t* getTiles() const { return m_tiles; }
    // Takes the array over (new[]), freeing the old one.
    virtual void setTiles(uint32_t* tiles);
    virtual KTTMXTilesetInfo* getTileSet() const { return m_tileSet; }
    virtual void setTileSet(KTTMXTilesetInfo* tileset);
    virtual int getLayerOrientation() const { return m_layerOrientation; }
    virtual void setLayerOrientation(int orientation) { m_layerOrientation = orientation; }
    virtual KTDictionary* getProperties() const { return m_properties; }
    virtual void setProperties(KTDictionary* properties);

    const std::string& getLayerName() const { return m_layerName; }
    uint8_t getLayerOpacity() const { return m_opacity; }
    // The cell of each quad, in atlas order.
    const std::vector<uint32_t>& getAtlasIndexArray() const { return m_atlasIndexArray; }
    int getVertexZValue() const { return m_vertexZValue; }
    bool isAutomaticVertexZ() const { return m_useAutomaticVertexZ; }

    // Where the tile of cell (x, y) is placed (its bottom-left corner, before flags), in points.
    KTPoint tilePosition(int x, int y) const;
    int tileVertexZ(int x, int y) const;

    // A layer takes no children.
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    // Removing a tile sprite empties its cell.
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;

private:
    void readLayerProperties();
    // False when the batch cannot take the quad.
    bool appendTile(uint32_t gid, int x, int y);
    KTSprite* reusableTile(const KTRect& rect);
    void placeTileSprite(KTSprite* tile, int x, int y, uint32_t gid);

    KTSize m_layerSize;
    KTSize m_mapTileSize;
    uint32_t* m_tiles = nullptr;              // owned
    KTTMXTilesetInfo* m_tileSet = nullptr;    // retained
    int m_layerOrientation = 0;
    KTDictionary* m_properties = nullptr;     // retained
    std::string m_layerName;
    uint8_t m_opacity = 255;
    int m_vertexZValue = 0;
    bool m_useAutomaticVertexZ = false;
    KTSprite* m_reusedTile = nullptr;         // retained
    std::vector<uint32_t> m_atlasIndexArray;
};

}  // namespace kite
