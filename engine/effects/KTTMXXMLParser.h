#pragma once
// Reading tile maps in the TMX layout (as the Tiled editor saves them) into plain records:
// KTTMXMapInfo reads the file through the event-style XML reader; KTTMXLayerInfo,
// KTTMXTilesetInfo and KTTMXObjectGroup hold what it found. KTTMXTiledMap builds nodes from them.
//
// What is read:
// - the map: orientation (orthogonal, isometric, hexagonal), size in tiles, tile size, the
//   background colour, properties;
// - tile sets, embedded or in an external .tsx file (one level: a .tsx naming another is
//   ignored), with spacing, margin, the tile offset, the image and its transparent colour key,
//   and per-tile properties;
// - tile layers: name, size, visibility, opacity, offset (in tiles, and in pixels), properties,
//   and their cells as base64 (raw, zlib or gzip), CSV or one <tile gid> element per cell;
// - object groups with their objects, polygons and properties.
//
// A cell holds a GID: the tile number (kTMXTileIdMask) counted across the map's tile sets,
// and flags in the top four bits. Layer data that does not give exactly width x height cells,
// or that is in an unknown encoding or compression (zstd), leaves the layer without tiles,
// with one log line. Sizes are checked before anything is allocated for them: a map whose
// size or tile size is not positive, or whose width x height is above kTMXMaxCells, does not
// load. Features Tiled has and this reader does not (staggered maps, infinite maps, image
// collections, image and group layers, animations, tint, parallax, hexagonal layouts other
// than stagger axis x, odd index and side length half the tile width) are logged once per map;
// the map still loads without them.
//
// Ownership: the map info retains its arrays and dictionaries; a layer info owns its cells
// until a layer node takes them over (setOwnTiles(false)).

#include <cstdint>
#include <set>
#include <string>

#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"
#include "platform/KTSAXParser.h"

namespace kite {

class KTArray;
class KTDictionary;
class KTTMXObjectGroup;

enum : int {
    kTMXOrientationOrtho = 0,
    kTMXOrientationHex = 1,
    kTMXOrientationIso = 2,
};

// GID flags and the tile number.
inline constexpr uint32_t kTMXTileHorizontalFlag = 0x80000000u;
inline constexpr uint32_t kTMXTileVerticalFlag = 0x40000000u;
inline constexpr uint32_t kTMXTileDiagonalFlag = 0x20000000u;
// On hexagonal maps: turned 120 degrees (with the diagonal flag: 60 degrees more).
inline constexpr uint32_t kTMXTileHexagonal120Flag = 0x10000000u;
inline constexpr uint32_t kTMXTileIdMask = 0x0FFFFFFFu;

// Largest width x height of a map or layer (cells).
inline constexpr uint64_t kTMXMaxCells = 16777216u;

// What a "property" element belongs to.
enum : int {
    kTMXPropertyNone = 0,
    kTMXPropertyMap = 1,
    kTMXPropertyLayer = 2,
    kTMXPropertyObjectGroup = 3,
    kTMXPropertyObject = 4,
    kTMXPropertyTile = 5,
};

// Bits of the layer attributes: how the current <data> is encoded.
enum : int {
    kTMXLayerAttribNone = 1,
    kTMXLayerAttribBase64 = 2,
    kTMXLayerAttribGzip = 4,
    kTMXLayerAttribZlib = 8,
    kTMXLayerAttribCSV = 16,
};

class KTTMXLayerInfo : public KTObject {
public:
    KTTMXLayerInfo();
    ~KTTMXLayerInfo() override;

    virtual KTDictionary* getProperties() const { return m_properties; }
    virtual void setProperties(KTDictionary* properties);

    // Replaces the cells (taking the new array, new[]-allocated, width x height long).
    void setTiles(uint32_t* tiles);
    uint32_t* getTiles() const { return m_tiles; }

    std::string m_name;
    KTSize m_layerSize;
    bool m_visible = true;
    uint8_t m_opacity = 255;
    bool m_ownTiles = true;
    uint32_t m_minGID = 100000;
    uint32_t m_maxGID = 0;
    KTPoint m_offset;       // in tiles ("x", "y")
    KTPoint m_pixelOffset;  // in pixels, y down ("offsetx", "offsety")

private:
    KTDictionary* m_properties = nullptr;  // retained
    uint32_t* m_tiles = nullptr;           // owned while m_ownTiles
};

class KTTMXTilesetInfo : public KTObject {
public:
    KTTMXTilesetInfo() = default;

    // The tile's rectangle in pixels in the image. A GID below the first GID, or a set without
    // columns (tile width + spacing not positive), gives the empty rectangle at (0, 0) for
    // anything but the set's first tile.
    KTRect atlasRectForGid(uint32_t gid) const;
    // Whether the tile of `gid` (flags ignored) is one of this set's and lies inside its image.
    bool hasTile(uint32_t gid) const;
    // The texture cache key of the image: its path, with the colour key when there is one.
    std::string imageKey() const;

    std::string m_name;
    uint32_t m_firstGid = 0;
    KTSize m_tileSize;
    uint32_t m_spacing = 0;
    uint32_t m_margin = 0;
    std::string m_sourceImage;
    KTSize m_imageSize;        // pixels; filled in when a layer is built
    KTPoint m_tileOffset;      // pixels, y down
    bool m_hasTransparentColor = false;
    KTColor3B m_transparentColor{0, 0, 0};
};

class KTTMXMapInfo : public KTObject, public KTSAXDelegator {
public:
    KTTMXMapInfo();
    ~KTTMXMapInfo() override;

    // Autoreleased map info, or null when the file cannot be read or the map's sizes are
    // unusable.
    static KTTMXMapInfo* createWithFile(const char* tmxFile);
    [[nodiscard]] bool initWithFile(const char* tmxFile);
    // Parses one file (the map or an external tile set) into this info.
    [[nodiscard]] bool parseFile(const char* path);

    virtual int getOrientation() const { return m_orientation; }
    virtual void setOrientation(int orientation) { m_orientation = orientation; }
    virtual KTSize getMapSize() const { return m_mapSize; }
    virtual void setMapSize(const KTSize& size) { m_mapSize = size; }
    virtual KTSize getTileSize() const { return m_tileSize; }
    virtual void setTileSize(const KTSize& size) { m_tileSize = size; }
    virtual KTArray* getLayers() const { return m_layers; }
    virtual void setLayers(KTArray* layers);
    virtual KTArray* getTilesets() const { return m_tilesets; }
    virtual void setTilesets(KTArray* tilesets);
    virtual KTArray* getObjectGroups() const { return m_objectGroups; }
    virtual void setObjectGroups(KTArray* groups);
    virtual int getParentElement() const { return m_parentElement; }
    virtual void setParentElement(int element) { m_parentElement = element; }
    virtual uint32_t getParentGID() const { return m_parentGID; }
    virtual void setParentGID(uint32_t gid) { m_parentGID = gid; }
    virtual int getLayerAttribs() const { return m_layerAttribs; }
    virtual void setLayerAttribs(int attribs) { m_layerAttribs = attribs; }
    virtual bool getStoringCharacters() const { return m_storingCharacters; }
    virtual void setStoringCharacters(bool storing) { m_storingCharacters = storing; }
    virtual KTDictionary* getProperties() const { return m_properties; }
    virtual void setProperties(KTDictionary* properties);

    void startElement(void* context, const char* name, const char** attributes) override;
    void endElement(void* context, const char* name) override;
    void textHandler(void* context, const char* text, int length) override;

    // GID -> dictionary of that tile's properties.
    KTDictionary* getTileProperties() const { return m_tileProperties; }
    const std::string& getTMXFileName() const { return m_tmxFileName; }
    // The map's "backgroundcolor" (RGBA, straight alpha); false when it has none.
    bool getBackgroundColor(KTColor4B* color) const;

private:
    void startMap(const char** attributes);
    void startTileset(const char** attributes);
    void startLayer(const char** attributes);
    void startData(const char** attributes);
    void startObject(const char** attributes);
    void startProperty(const char** attributes);
    void startPolygon(const char** attributes);
    void endData();
    // The layer whose <data> is open, or null.
    KTTMXLayerInfo* dataLayer() const;
    // Gives the open data's layer its cells when exactly width x height of them were read.
    void finishCells(uint32_t* cells, uint64_t count, const char* encoding);
    // Logs `what` once per map.
    void unsupported(const std::string& what);
    // `source` relative to the file being read (the .tsx while one is read).
    std::string pathBeside(const std::string& source) const;

    int m_orientation = kTMXOrientationOrtho;
    KTSize m_mapSize;
    KTSize m_tileSize;
    KTArray* m_layers = nullptr;        // retained
    KTArray* m_tilesets = nullptr;      // retained
    KTArray* m_objectGroups = nullptr;  // retained
    int m_parentElement = kTMXPropertyNone;
    uint32_t m_parentGID = 0;
    int m_layerAttribs = kTMXLayerAttribNone;
    bool m_storingCharacters = false;
    KTDictionary* m_properties = nullptr;      // retained
    std::string m_tmxFileName;
    std::string m_resources;
    std::string m_currentString;
    KTDictionary* m_tileProperties = nullptr;  // retained
    uint32_t m_pendingFirstGid = 0;

    // Reading state beyond the record above.
    std::string m_currentFile;           // the file being read (the map, or a .tsx in it)
    int m_externalDepth = 0;             // > 0 while a .tsx is read
    bool m_mapOpen = false;              // inside <map> (of the map file)
    bool m_sizesValid = true;
    bool m_inData = false;               // inside a layer's <data>
    bool m_dataUsable = false;           // the open data can still give the layer cells
    bool m_dataXmlCells = false;         // the open data lists <tile gid> elements
    std::string m_dataEncoding;
    uint32_t* m_xmlCells = nullptr;      // cells of <tile gid> data, new[]
    uint64_t m_xmlCellCount = 0;
    bool m_inTile = false;               // inside a tile set's <tile>
    bool m_hasBackground = false;
    KTColor4B m_background{0, 0, 0, 0};
    std::set<std::string> m_unsupportedLogged;
};

}  // namespace kite
