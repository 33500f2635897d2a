/*
 * Reads a TMX map with a streaming parser and builds the layer, tile set, object group and
 * property objects that KTTMXTiledMap turns into nodes. Opening tags create an object and append
 * it to its list at once, so later tags find their owner as the last entry, and m_parentElement
 * tells which kind of owner a property goes to. Cell data is gathered between the data tags and
 * checked against the layer's size when they close. A tile set in a file of its own is read by a
 * nested parse that shares this state, with m_externalDepth limiting what it may add.
 */
#include "effects/KTTMXXMLParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTString.h"
#include "base/KTTextUtils.h"
#include "effects/KTTMXObjectGroup.h"
#include "platform/KTFileUtils.h"
#include "platform/KTZipUtils.h"

namespace kite {

namespace {

// The value of attribute `name`, or "" when the element has none.
const char* attribute(const char** attributes, const char* name) {
    // The parser hands over name, value pairs ended by a null pointer. The result is never null,
    // so callers test its first character; an absent attribute and an empty one look the same.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], name) == 0) return a[1];
    }
    return "";
}

int intAttribute(const char** attributes, const char* name) {
    return std::atoi(attribute(attributes, name));
}

// A decimal in 0..2^32-1 with optional surrounding blanks; false for anything else.
bool parseUnsigned32(const char* begin, const char* end, uint32_t* value) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    if (begin == end) return false;
    uint64_t result = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        result = result * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, which keeps the result below 2^32, so the next multiplication
        // by ten cannot overflow 64 bits. 4294967295 passes and 4294967296 fails.
        if (result > 0xFFFFFFFFull) return false;
    }
    *value = static_cast<uint32_t>(result);
    return true;
}

// "#RRGGBB", "RRGGBB" or "#AARRGGBB" (Tiled's forms).
bool parseColor(const char* text, KTColor4B* color) {
    if (*text == '#') ++text;
    const size_t length = std::strlen(text);
    if (length != 6 && length != 8) return false;
    for (size_t i = 0; i < length; ++i) {
        // strtoul alone would also accept signs, blanks and a "0x" prefix, so each character is
        // checked first. On failure the colour stays as the caller set it.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    const unsigned long value = std::strtoul(text, nullptr, 16);
    // "#80FF0000" gives alpha 128 and red 255; with six digits the top byte is not part of the
    // text, and alpha is 255.
    color->a = length == 8 ? static_cast<uint8_t>(value >> 24) : 255;
    color->r = static_cast<uint8_t>(value >> 16);
    color->g = static_cast<uint8_t>(value >> 8);
    color->b = static_cast<uint8_t>(value);
    return true;
}

// width x height as a cell count, or 0 when either is not positive or the product is above
// the largest map.
uint64_t cellCount(const KTSize& size) {
    // Written as negated comparisons so that NaN is refused too. Sizes read from int attributes
    // are at most 2^31, so the product below fits in 64 bits.
    if (!(size.width >= 1.0f) || !(size.height >= 1.0f)) return 0;
    const auto cells = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    return cells <= kTMXMaxCells ? cells : 0;
}

// No attribute means fully opaque. The result is cut, not rounded: "0.5" gives 127.5 and then 127.
// Values outside 0 to 1 are held at the ends, which also keeps the cast in range.
uint8_t opacityByte(const char* text) {
    if (*text == '\0') return 255;
    const double value = std::atof(text) * 255.0;
    if (!(value > 0.0)) return 0;  // also NaN
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value);
}

// Drops the reference that came with `new` once a list holds the object, leaving the list as its
// owner.
void releaseLast(KTObject* object) { object->release(); }

// A coordinate as a whole number; values past what a float holds exactly are cut there (a
// damaged file's offsets must not overflow the arithmetic).
long long wholeNumber(double value) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    if (!(value > -kLimit)) return value != value ? 0 : -static_cast<long long>(kLimit);
    if (!(value < kLimit)) return static_cast<long long>(kLimit);
    return static_cast<long long>(value);
}

}  // namespace

// ---- KTTMXLayerInfo ----

KTTMXLayerInfo::KTTMXLayerInfo() {
    m_properties = KTDictionary::create();
    m_properties->retain();
}

KTTMXLayerInfo::~KTTMXLayerInfo() {
    KT_SAFE_RELEASE(m_properties);
    // KTTMXTiledMap clears m_ownTiles once a layer has taken the array over; without the flag the
    // cells would be freed twice.
    if (m_ownTiles) delete[] m_tiles;
}

void KTTMXLayerInfo::setProperties(KTDictionary* properties) {
    KT_SAFE_RETAIN(properties);
    KT_SAFE_RELEASE(m_properties);
    m_properties = properties;
}

void KTTMXLayerInfo::setTiles(uint32_t* tiles) {
    // Takes over a new[] array. An old array is freed only when it is owned here and differs from
    // the new one, so passing the current pointer again keeps it alive.
    if (m_ownTiles && m_tiles != tiles) delete[] m_tiles;
    m_tiles = tiles;
    m_ownTiles = true;
}

// ---- KTTMXTilesetInfo ----

KTRect KTTMXTilesetInfo::atlasRectForGid(uint32_t gid) const {
    KTRect rect;
    rect.size = m_tileSize;
    // Flip flags share the number with the tile id and must go before the comparison, which in
    // turn guards the subtraction: an id under the first GID would wrap around.
    const uint32_t id = gid & kTMXTileIdMask;
    if (id < m_firstGid) return KTRect();
    const uint32_t n = id - m_firstGid;
    const double step = static_cast<double>(m_tileSize.width) + m_spacing;
    // The last column has no spacing after it, so one spacing is added back before dividing. Four
    // 32-pixel tiles with spacing 2 and margin 1 need an image 136 wide: (136 - 2 + 2) / 34 = 4
    // columns. The sixth tile, n = 5, is then column 1 of row 1, at x = 1 + 34 = 35.
    const double across = static_cast<double>(m_imageSize.width) - 2.0 * m_margin + m_spacing;
    const double columnsReal = step > 0.0 ? std::floor(across / step) : 0.0;
    const uint32_t columns = columnsReal >= 1.0 ? static_cast<uint32_t>(std::min(columnsReal, 4294967295.0)) : 0;
    const uint32_t column = columns ? n % columns : n;
    const uint32_t row = columns ? n / columns : 0;
    // An image too narrow for one whole column still gives a rectangle to the set's first tile;
    // the others get an empty one.
    if (!columns && n > 0) return KTRect();
    rect.origin.x = static_cast<float>(m_margin + static_cast<double>(column) * step);
    rect.origin.y = static_cast<float>(m_margin + static_cast<double>(row) * (static_cast<double>(m_tileSize.height) + m_spacing));
    return rect;
}

bool KTTMXTilesetInfo::hasTile(uint32_t gid) const {
    const uint32_t id = gid & kTMXTileIdMask;
    if (id < m_firstGid || !(m_tileSize.width > 0.0f) || !(m_tileSize.height > 0.0f)) return false;
    const KTRect rect = atlasRectForGid(gid);
    if (!(rect.size.width > 0.0f)) return false;
    // The right and bottom edges are enough, since margin and spacing are unsigned and the origin
    // cannot be negative. Parsing does not set m_imageSize, so it has to be filled in before this
    // test means anything.
    return rect.origin.x + rect.size.width <= m_imageSize.width && rect.origin.y + rect.size.height <= m_imageSize.height;
}

// Two sets that use one image with different colour keys need separate textures, so the key
// becomes part of the name: "a.png" with magenta gives "a.png#trans=ff00ff".
std::string KTTMXTilesetInfo::imageKey() const {
    if (!m_hasTransparentColor) return m_sourceImage;
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "#trans=%02x%02x%02x", m_transparentColor.r, m_transparentColor.g,
                  m_transparentColor.b);
    return m_sourceImage + suffix;
}

// ---- KTTMXMapInfo ----

KTTMXMapInfo::KTTMXMapInfo() = default;

KTTMXMapInfo::~KTTMXMapInfo() {
    KT_SAFE_RELEASE(m_layers);
    KT_SAFE_RELEASE(m_tilesets);
    KT_SAFE_RELEASE(m_objectGroups);
    KT_SAFE_RELEASE(m_properties);
    KT_SAFE_RELEASE(m_tileProperties);
    delete[] m_xmlCells;
}

KTTMXMapInfo* KTTMXMapInfo::createWithFile(const char* tmxFile) {
    auto* info = new KTTMXMapInfo();
    if (info->initWithFile(tmxFile)) {
        info->autorelease();
        return info;
    }
    info->release();
    return nullptr;
}

bool KTTMXMapInfo::initWithFile(const char* tmxFile) {
    setTilesets(KTArray::create());
    setLayers(KTArray::create());
    setObjectGroups(KTArray::createWithCapacity(4));
    setProperties(KTDictionary::create());
    KT_SAFE_RELEASE(m_tileProperties);
    m_tileProperties = KTDictionary::create();
    m_tileProperties->retain();
    m_tmxFileName = KTFileUtils::sharedFileUtils()->fullPathForFilename(tmxFile ? tmxFile : "");
    m_currentFile = m_tmxFileName;
    m_currentString.clear();
    m_storingCharacters = false;
    m_layerAttribs = kTMXLayerAttribNone;
    m_parentElement = kTMXPropertyNone;
    m_pendingFirstGid = 0;
    m_sizesValid = false;

    if (m_tmxFileName.empty() || !parseFile(m_tmxFileName.c_str())) {
        engineLog("KTTMXMapInfo: cannot read the map \"%s\"", tmxFile ? tmxFile : "");
        return false;
    }
    // Set by startMap, so a readable file with no map element also ends here.
    if (!m_sizesValid) {
        engineLog("KTTMXMapInfo: %s: the map's size (%g x %g tiles of %g x %g pixels) is not usable", m_tmxFileName.c_str(),
                  m_mapSize.width, m_mapSize.height, m_tileSize.width, m_tileSize.height);
        return false;
    }
    return true;
}

bool KTTMXMapInfo::parseFile(const char* path) {
    // A parser per call, because startTileset calls back into this method for an external tile set
    // while the outer parse is still running. Both parsers report to this same object.
    KTSAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    const bool parsed = parser.parse(path);
    // A document cut off inside <data> leaves nothing open for the next file.
    m_inData = false;
    m_storingCharacters = false;
    m_inTile = false;
    m_currentString.clear();
    // Has work to do only when the closing data tag did not arrive; endData sets the pointer to
    // null itself.
    delete[] m_xmlCells;
    m_xmlCells = nullptr;
    return parsed;
}

void KTTMXMapInfo::setLayers(KTArray* layers) {
    KT_SAFE_RETAIN(layers);
    KT_SAFE_RELEASE(m_layers);
    m_layers = layers;
}

void KTTMXMapInfo::setTilesets(KTArray* tilesets) {
    KT_SAFE_RETAIN(tilesets);
    KT_SAFE_RELEASE(m_tilesets);
    m_tilesets = tilesets;
}

void KTTMXMapInfo::setObjectGroups(KTArray* groups) {
    KT_SAFE_RETAIN(groups);
    KT_SAFE_RELEASE(m_objectGroups);
    m_objectGroups = groups;
}

void KTTMXMapInfo::setProperties(KTDictionary* properties) {
    KT_SAFE_RETAIN(properties);
    KT_SAFE_RELEASE(m_properties);
    m_properties = properties;
}

bool KTTMXMapInfo::getBackgroundColor(KTColor4B* color) const {
    if (m_hasBackground && color) *color = m_background;
    return m_hasBackground;
}

void KTTMXMapInfo::unsupported(const std::string& what) {
    if (m_unsupportedLogged.insert(what).second) {
        engineLog("KTTMXMapInfo: %s: %s are not supported; the map loads without them", m_tmxFileName.c_str(), what.c_str());
    }
}

// Paths count from the file being read, which is the .tsx during a nested parse: "../img/a.png"
// named in "maps/cave.tmx" becomes "maps/../img/a.png". The resource directory is used only when
// that file's path has no slash.
std::string KTTMXMapInfo::pathBeside(const std::string& source) const {
    if (source.empty() || source[0] == '/') return source;
    const size_t slash = m_currentFile.rfind('/');
    if (slash != std::string::npos) return m_currentFile.substr(0, slash + 1) + source;
    return m_resources.empty() ? source : m_resources + "/" + source;
}

KTTMXLayerInfo* KTTMXMapInfo::dataLayer() const {
    return m_layers && m_layers->count() ? static_cast<KTTMXLayerInfo*>(m_layers->lastObject()) : nullptr;
}

void KTTMXMapInfo::startElement(void*, const char* name, const char** attributes) {
    // An external tile-set file gives its tile set and nothing else.
    if (m_externalDepth > 0 && std::strcmp(name, "tileset") != 0 && std::strcmp(name, "image") != 0 &&
        std::strcmp(name, "tile") != 0 && std::strcmp(name, "tileoffset") != 0 && std::strcmp(name, "property") != 0 &&
        std::strcmp(name, "animation") != 0) {
        return;
    }
    if (std::strcmp(name, "map") == 0) {
        startMap(attributes);
    } else if (std::strcmp(name, "tileset") == 0) {
        startTileset(attributes);
    } else if (std::strcmp(name, "tile") == 0) {
        if (m_inData) {
            // A cell of data in the XML form, never a tile set's tile.
            if (!m_dataXmlCells || !m_dataUsable) return;
            KTTMXLayerInfo* layer = dataLayer();
            const uint64_t cells = layer ? cellCount(layer->m_layerSize) : 0;
            uint32_t gid = 0;
            const char* text = attribute(attributes, "gid");
            if (*text && !parseUnsigned32(text, text + std::strlen(text), &gid)) {
                engineLog("KTTMXMapInfo: %s: layer \"%s\": the cell gid \"%s\" is not a number", m_tmxFileName.c_str(),
                          layer ? layer->m_name.c_str() : "", text);
                m_dataUsable = false;
                return;
            }
            // Cells past the declared size are counted but not stored, so the array cannot be
            // overrun and finishCells still sees that the count is wrong.
            if (m_xmlCellCount < cells) {
                if (!m_xmlCells) m_xmlCells = new (std::nothrow) uint32_t[cells]();
                if (!m_xmlCells) {
                    m_dataUsable = false;
                    return;
                }
                m_xmlCells[m_xmlCellCount] = gid;
            }
            ++m_xmlCellCount;
            return;
        }
        if (!m_tilesets || m_tilesets->count() == 0) return;
        auto* tileset = static_cast<KTTMXTilesetInfo*>(m_tilesets->lastObject());
        // The id counts from 0 within its set: id 4 in a set whose first GID is 101 becomes 105.
        // Properties that follow are filed under this number.
        m_parentGID = tileset->m_firstGid + static_cast<uint32_t>(intAttribute(attributes, "id"));
        KTDictionary* properties = KTDictionary::create();
        m_tileProperties->setObject(properties, static_cast<intptr_t>(m_parentGID));
        m_parentElement = kTMXPropertyTile;
        // Until the tile closes, this keeps its own image, shapes and objects from being taken for
        // the map's.
        m_inTile = true;
    } else if (std::strcmp(name, "tileoffset") == 0) {
        if (!m_tilesets || m_tilesets->count() == 0) return;
        auto* tileset = static_cast<KTTMXTilesetInfo*>(m_tilesets->lastObject());
        tileset->m_tileOffset = KTPoint(static_cast<float>(intAttribute(attributes, "x")),
                                        static_cast<float>(intAttribute(attributes, "y")));
    } else if (std::strcmp(name, "layer") == 0) {
        startLayer(attributes);
    } else if (std::strcmp(name, "objectgroup") == 0) {
        if (m_inTile) return;  // a tile's collision shapes
        auto* group = new KTTMXObjectGroup();
        group->setGroupName(attribute(attributes, "name"));
        // The attributes are in tiles and the offset in pixels, so x = 2 with 32-pixel tiles gives
        // 64. It relies on startMap having read the tile size.
        group->setPositionOffset(KTPoint(static_cast<float>(intAttribute(attributes, "x")) * m_tileSize.width,
                                         static_cast<float>(intAttribute(attributes, "y")) * m_tileSize.height));
        m_objectGroups->addObject(group);
        releaseLast(group);
        m_parentElement = kTMXPropertyObjectGroup;
    } else if (std::strcmp(name, "image") == 0) {
        if (m_inTile) {
            unsupported("image collection tile sets (tiles with images of their own)");
            return;
        }
        if (!m_tilesets || m_tilesets->count() == 0) return;  // an image layer's image, or stray
        auto* tileset = static_cast<KTTMXTilesetInfo*>(m_tilesets->lastObject());
        tileset->m_sourceImage = pathBeside(attribute(attributes, "source"));
        KTColor4B key{0, 0, 0, 0};
        tileset->m_hasTransparentColor = parseColor(attribute(attributes, "trans"), &key);
        tileset->m_transparentColor = KTColor3B{key.r, key.g, key.b};
    } else if (std::strcmp(name, "data") == 0) {
        startData(attributes);
    } else if (std::strcmp(name, "chunk") == 0) {
        if (m_inData) m_dataUsable = false;
        unsupported("infinite maps (layers in chunks)");
    } else if (std::strcmp(name, "object") == 0) {
        startObject(attributes);
    } else if (std::strcmp(name, "property") == 0) {
        startProperty(attributes);
    } else if (std::strcmp(name, "polygon") == 0) {
        startPolygon(attributes);
    } else if (std::strcmp(name, "imagelayer") == 0) {
        unsupported("image layers");
    } else if (std::strcmp(name, "group") == 0) {
        unsupported("group layers (their layers load as top-level layers)");
    } else if (std::strcmp(name, "animation") == 0) {
        unsupported("tile animations (their tiles show as they are)");
    }
}

void KTTMXMapInfo::startMap(const char** attributes) {
    if (m_mapOpen) return;  // one map per file
    m_mapOpen = true;
    const char* orientation = attribute(attributes, "orientation");
    if (std::strcmp(orientation, "orthogonal") == 0) {
        m_orientation = kTMXOrientationOrtho;
    } else if (std::strcmp(orientation, "isometric") == 0) {
        m_orientation = kTMXOrientationIso;
    } else if (std::strcmp(orientation, "hexagonal") == 0) {
        m_orientation = kTMXOrientationHex;
    } else if (*orientation) {
        unsupported(std::string("\"") + orientation + "\" maps (drawn as orthogonal)");
    }
    m_mapSize = KTSize(static_cast<float>(intAttribute(attributes, "width")),
                       static_cast<float>(intAttribute(attributes, "height")));
    m_tileSize = KTSize(static_cast<float>(intAttribute(attributes, "tilewidth")),
                        static_cast<float>(intAttribute(attributes, "tileheight")));
    // Recorded rather than acted on, because a handler has no result to report failure with;
    // initWithFile reads it afterwards and refuses the map.
    m_sizesValid = cellCount(m_mapSize) > 0 && m_tileSize.width >= 1.0f && m_tileSize.height >= 1.0f;
    if (m_orientation == kTMXOrientationHex) {
        const bool axisX = std::strcmp(attribute(attributes, "staggeraxis"), "x") == 0;
        const bool odd = std::strcmp(attribute(attributes, "staggerindex"), "odd") == 0;
        const int side = intAttribute(attributes, "hexsidelength");
        // Other layouts are reported and then loaded as this one. The doubling is done in floating
        // point so that a huge side length cannot overflow int; a tile 64 wide needs a side of 32.
        if (!axisX || !odd || 2.0 * side != static_cast<double>(m_tileSize.width)) {
            unsupported("hexagonal layouts other than stagger axis x, odd index and side length half the tile width");
        }
    }
    if (std::strcmp(attribute(attributes, "infinite"), "1") == 0) unsupported("infinite maps (layers in chunks)");
    m_hasBackground = parseColor(attribute(attributes, "backgroundcolor"), &m_background);
    m_parentElement = kTMXPropertyMap;
}

void KTTMXMapInfo::startTileset(const char** attributes) {
    const char* source = attribute(attributes, "source");
    if (*source) {
        // A .tsx names only its own tile set: one level, never a reference of its own.
        if (m_externalDepth > 0) return;
        // Resolved against the outer file, so before m_currentFile changes. That path is put back
        // after the nested parse, or later images in the map would be looked up beside the .tsx.
        const std::string path = KTFileUtils::sharedFileUtils()->fullPathForFilename(pathBeside(source).c_str());
        uint32_t firstGid = 0;
        const char* text = attribute(attributes, "firstgid");
        if (!parseUnsigned32(text, text + std::strlen(text), &firstGid)) firstGid = 0;
        m_pendingFirstGid = firstGid;
        const std::string outerFile = m_currentFile;
        m_currentFile = path;
        ++m_externalDepth;
        const bool parsed = !path.empty() && parseFile(path.c_str());
        --m_externalDepth;
        m_currentFile = outerFile;
        // Whatever the nested file gave, the announced first GID belongs to it alone.
        m_pendingFirstGid = 0;
        if (!parsed) engineLog("KTTMXMapInfo: %s: cannot read the tile set \"%s\"", m_tmxFileName.c_str(), source);
        return;
    }
    auto* tileset = new KTTMXTilesetInfo();
    tileset->m_name = attribute(attributes, "name");
    // A .tsx does not know its first GID, so the number from the referring tag is used, then
    // cleared so that a second set cannot take it too.
    if (m_pendingFirstGid != 0) {
        tileset->m_firstGid = m_pendingFirstGid;
        m_pendingFirstGid = 0;
    } else {
        const char* text = attribute(attributes, "firstgid");
        if (!parseUnsigned32(text, text + std::strlen(text), &tileset->m_firstGid)) tileset->m_firstGid = 0;
    }
    // Clamped before the cast, since -1 would otherwise become a spacing of 4294967295.
    tileset->m_spacing = static_cast<uint32_t>(std::max(0, intAttribute(attributes, "spacing")));
    tileset->m_margin = static_cast<uint32_t>(std::max(0, intAttribute(attributes, "margin")));
    tileset->m_tileSize = KTSize(static_cast<float>(intAttribute(attributes, "tilewidth")),
                                 static_cast<float>(intAttribute(attributes, "tileheight")));
    m_tilesets->addObject(tileset);
    releaseLast(tileset);
}

void KTTMXMapInfo::startLayer(const char** attributes) {
    auto* layer = new KTTMXLayerInfo();
    layer->m_name = attribute(attributes, "name");
    layer->m_layerSize = KTSize(static_cast<float>(intAttribute(attributes, "width")),
                                static_cast<float>(intAttribute(attributes, "height")));
    // Only the exact text "0" hides a layer; an absent attribute leaves it visible.
    layer->m_visible = std::strcmp(attribute(attributes, "visible"), "0") != 0;
    layer->m_opacity = opacityByte(attribute(attributes, "opacity"));
    layer->m_offset = KTPoint(static_cast<float>(intAttribute(attributes, "x")), static_cast<float>(intAttribute(attributes, "y")));
    layer->m_pixelOffset = KTPoint(static_cast<float>(std::atof(attribute(attributes, "offsetx"))),
                                   static_cast<float>(std::atof(attribute(attributes, "offsety"))));
    // atof accepts "nan" and "inf" as text; either would spread into positions worked out from the
    // offset, so the whole offset falls back to the default.
    if (!std::isfinite(layer->m_pixelOffset.x) || !std::isfinite(layer->m_pixelOffset.y)) layer->m_pixelOffset = KTPoint();
    if (*attribute(attributes, "tintcolor")) unsupported("layer tint colours");
    if (*attribute(attributes, "parallaxx") || *attribute(attributes, "parallaxy")) unsupported("parallax factors");
    m_layers->addObject(layer);
    releaseLast(layer);
    m_parentElement = kTMXPropertyLayer;
}

void KTTMXMapInfo::startData(const char** attributes) {
    KTTMXLayerInfo* layer = dataLayer();
    if (!layer || m_inData) return;
    m_inData = true;
    // State from the previous layer is cleared here, so its encoding flags, cells or text cannot
    // leak into this one. Data counts as usable until a handler finds otherwise, and endData
    // checks that flag before decoding.
    m_dataUsable = true;
    m_dataXmlCells = false;
    m_xmlCellCount = 0;
    delete[] m_xmlCells;
    m_xmlCells = nullptr;
    m_currentString.clear();
    m_layerAttribs = kTMXLayerAttribNone;
    const char* encoding = attribute(attributes, "encoding");
    const char* compression = attribute(attributes, "compression");
    m_dataEncoding = *encoding ? encoding : "xml";
    if (std::strcmp(encoding, "base64") == 0) {
        m_layerAttribs |= kTMXLayerAttribBase64;
        m_storingCharacters = true;
        if (std::strcmp(compression, "gzip") == 0) {
            m_layerAttribs |= kTMXLayerAttribGzip;
        } else if (std::strcmp(compression, "zlib") == 0) {
            m_layerAttribs |= kTMXLayerAttribZlib;
        } else if (*compression) {
            m_dataUsable = false;
            m_storingCharacters = false;
            engineLog("KTTMXMapInfo: %s: layer \"%s\": compression \"%s\" is not supported; the layer has no tiles",
                      m_tmxFileName.c_str(), layer->m_name.c_str(), compression);
        }
    } else if (std::strcmp(encoding, "csv") == 0) {
        m_layerAttribs |= kTMXLayerAttribCSV;
        m_storingCharacters = true;
    } else if (*encoding == '\0') {
        m_dataXmlCells = true;
    } else {
        // The flag and the log line are all that is needed: the layer stays in the list without
        // cells, and KTTMXTiledMap skips it later.
        m_dataUsable = false;
        engineLog("KTTMXMapInfo: %s: layer \"%s\": encoding \"%s\" is not supported; the layer has no tiles",
                  m_tmxFileName.c_str(), layer->m_name.c_str(), encoding);
    }
}

void KTTMXMapInfo::finishCells(uint32_t* cells, uint64_t count, const char* encoding) {
    // Owns the array from the first line, so each early return frees it; callers must not use it
    // after the call.
    std::unique_ptr<uint32_t[]> owned(cells);
    KTTMXLayerInfo* layer = dataLayer();
    if (!layer) return;
    const uint64_t expected = cellCount(layer->m_layerSize);
    if (expected == 0) {
        engineLog("KTTMXMapInfo: %s: layer \"%s\": its size %g x %g is not usable; the layer has no tiles",
                  m_tmxFileName.c_str(), layer->m_name.c_str(), layer->m_layerSize.width, layer->m_layerSize.height);
        return;
    }
    // A null array with a count is how endData reports base64 data of the wrong length. The count
    // must match exactly, because findTilesetForLayer reads width x height cells and has no other
    // length to go by.
    if (!cells || count != expected) {
        engineLog("KTTMXMapInfo: %s: layer \"%s\": its %s data gives %llu cells, not %g x %g; the layer has no tiles",
                  m_tmxFileName.c_str(), layer->m_name.c_str(), encoding, static_cast<unsigned long long>(count),
                  layer->m_layerSize.width, layer->m_layerSize.height);
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        // Empty cells are left out of the range, and flip flags are masked off so that a flipped
        // tile counts under its plain number.
        const uint32_t id = cells[i] & kTMXTileIdMask;
        if (id == 0) continue;
        layer->m_minGID = std::min(layer->m_minGID, id);
        layer->m_maxGID = std::max(layer->m_maxGID, id);
    }
    layer->setTiles(owned.release());
}

void KTTMXMapInfo::endData() {
    m_inData = false;
    m_storingCharacters = false;
    std::string text;
    // Swapping takes the text without a copy and leaves the member empty for the next layer; the
    // XML cells move to a local owner in the same way, so the returns below free them.
    text.swap(m_currentString);
    std::unique_ptr<uint32_t[]> xmlCells(m_xmlCells);
    m_xmlCells = nullptr;
    KTTMXLayerInfo* layer = dataLayer();
    if (!layer || !m_dataUsable) return;
    const uint64_t expected = cellCount(layer->m_layerSize);

    if (m_dataXmlCells) {
        finishCells(xmlCells.release(), m_xmlCellCount, "XML");
        return;
    }
    if (m_layerAttribs & kTMXLayerAttribCSV) {
        std::vector<uint32_t> values;
        const char* p = text.c_str();
        const char* end = p + text.size();
        bool wellFormed = true;
        while (p < end) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
            const char* stop = comma ? comma : end;
            uint32_t value = 0;
            // Tiled ends the text with a line break, not a comma: a last empty field is allowed.
            const bool blank = std::all_of(p, stop, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
            // "1,2," followed by a line break gives two cells, while "1,,2" fails: a blank field
            // is forgiven only at the end and after at least one value.
            if (!(blank && !comma && !values.empty())) {
                if (!parseUnsigned32(p, stop, &value)) {
                    wellFormed = false;
                    break;
                }
                // Stops at one value more than expected, which is enough for finishCells to see
                // the excess without storing an oversized list.
                if (values.size() > expected) break;  // too many already; the count decides
                values.push_back(value);
            }
            p = comma ? comma + 1 : end;
        }
        if (!wellFormed) {
            engineLog("KTTMXMapInfo: %s: layer \"%s\": its CSV data holds a value that is not a 32-bit unsigned number; the "
                      "layer has no tiles", m_tmxFileName.c_str(), layer->m_name.c_str());
            return;
        }
        auto* cells = new (std::nothrow) uint32_t[std::max<size_t>(values.size(), 1)];
        if (!cells) return;
        std::copy(values.begin(), values.end(), cells);
        finishCells(cells, values.size(), "CSV");
        return;
    }
    if (!(m_layerAttribs & kTMXLayerAttribBase64)) return;

    unsigned char* decoded = nullptr;
    // The decoder takes a 32-bit length, so longer text is treated as having no data instead of
    // being cut by the cast.
    const uint32_t decodedLength = text.size() > 0xFFFFFFFFull
                                       ? 0
                                       : base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                                      static_cast<uint32_t>(text.size()), &decoded);
    // The decoder's buffer is released with free, not delete, and this owner covers all the
    // returns below.
    std::unique_ptr<unsigned char, decltype(&std::free)> decodedOwner(decoded, &std::free);
    const uint64_t limit = expected * 4;
    std::vector<unsigned char> bytes;
    const unsigned char* data = decoded;
    uint64_t length = decodedLength;
    if (m_layerAttribs & (kTMXLayerAttribGzip | kTMXLayerAttribZlib)) {
        // The output bound: exactly the cells the layer has room for (a layer of unusable size
        // inflates nothing).
        if (!decoded || decodedLength == 0 || limit == 0 ||
            !inflateMemoryBounded(decoded, decodedLength, static_cast<uint32_t>(limit), &bytes)) {
            engineLog("KTTMXMapInfo: %s: layer \"%s\": its data does not inflate to at most %llu bytes; the layer has no tiles",
                      m_tmxFileName.c_str(), layer->m_name.c_str(), static_cast<unsigned long long>(limit));
            return;
        }
        data = bytes.data();
        length = bytes.size();
    }
    const uint64_t count = length / 4;
    // A 10 x 10 layer needs exactly 400 bytes. Anything else goes to finishCells without an array,
    // so that the report comes from one place.
    if (length % 4 != 0 || count != expected) {
        finishCells(nullptr, count, "base64");
        return;
    }
    auto* cells = new (std::nothrow) uint32_t[count];
    if (!cells) return;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* b = data + i * 4;
        // Cells are stored low byte first: 05 01 00 00 is 5 + 256 = 261. Putting them together by
        // shifts gives the same number whatever the host's byte order or the buffer's alignment.
        cells[i] = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
                   (static_cast<uint32_t>(b[3]) << 24);
    }
    finishCells(cells, count, "base64");
}

void KTTMXMapInfo::startObject(const char** attributes) {
    if (m_inTile || !m_objectGroups || m_objectGroups->count() == 0) return;
    auto* group = static_cast<KTTMXObjectGroup*>(m_objectGroups->lastObject());
    KTDictionary* object = KTDictionary::create();
    for (const char* key : {"name", "type", "width", "height", "gid"}) {
        // Absent attributes are stored as empty strings, so each object has all five keys.
        object->setObject(KTString::create(attribute(attributes, key)), key);
    }
    const KTPoint offset = group->getPositionOffset();
    const long long x = intAttribute(attributes, "x") + wholeNumber(offset.x);
    // Turns the file's y, down from the top, into the height of the object's lower edge above the
    // map's bottom. On a map 10 tiles of 32 pixels high, an object at y = 64 with height 32 and no
    // offset gives 320 - 64 - 0 - 32 = 224. long long keeps extreme values from overflowing.
    const long long y = wholeNumber(static_cast<double>(m_mapSize.height) * m_tileSize.height) - intAttribute(attributes, "y") -
                        wholeNumber(offset.y) - intAttribute(attributes, "height");
    object->setObject(KTString::createWithFormat("%lld", x), "x");
    object->setObject(KTString::createWithFormat("%lld", y), "y");
    group->getObjects()->addObject(object);
    m_parentElement = kTMXPropertyObject;
}

void KTTMXMapInfo::startProperty(const char** attributes) {
    KTString* value = KTString::create(attribute(attributes, "value"));
    const std::string key = attribute(attributes, "name");
    KTDictionary* owner = nullptr;
    // The last tag that set m_parentElement decides the kind of owner, and the owner itself is the
    // last entry of its list, or for a tile the dictionary stored under m_parentGID.
    switch (m_parentElement) {
        case kTMXPropertyMap: owner = m_properties; break;
        case kTMXPropertyLayer:
            if (m_layers && m_layers->count()) owner = static_cast<KTTMXLayerInfo*>(m_layers->lastObject())->getProperties();
            break;
        case kTMXPropertyObjectGroup:
            if (m_objectGroups && m_objectGroups->count()) {
                owner = static_cast<KTTMXObjectGroup*>(m_objectGroups->lastObject())->getProperties();
            }
            break;
        case kTMXPropertyObject:
            if (m_objectGroups && m_objectGroups->count()) {
                KTArray* objects = static_cast<KTTMXObjectGroup*>(m_objectGroups->lastObject())->getObjects();
                if (objects && objects->count()) owner = static_cast<KTDictionary*>(objects->lastObject());
            }
            break;
        case kTMXPropertyTile:
            owner = dynamic_cast<KTDictionary*>(m_tileProperties->objectForKey(static_cast<intptr_t>(m_parentGID)));
            break;
        default: break;
    }
    if (owner) owner->setObject(value, key);
}

void KTTMXMapInfo::startPolygon(const char** attributes) {
    if (m_inTile || !m_objectGroups || m_objectGroups->count() == 0) return;
    auto* group = static_cast<KTTMXObjectGroup*>(m_objectGroups->lastObject());
    KTArray* objects = group->getObjects();
    if (!objects || objects->count() == 0) return;
    const char* text = attribute(attributes, "points");
    if (!*text) return;
    auto* object = static_cast<KTDictionary*>(objects->lastObject());
    KTArray* points = KTArray::create();
    const KTPoint offset = group->getPositionOffset();
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* stop = std::strchr(p, ' ');
        if (!stop) stop = p + std::strlen(p);
        const std::string pair(p, stop);
        const size_t comma = pair.find(',');
        // A pair without its comma or either number is skipped.
        if (comma != std::string::npos && comma > 0 && comma + 1 < pair.size()) {
            KTDictionary* point = KTDictionary::create();
            // atoi stops at the comma, so x is read from the pair's start and y from just behind
            // the comma. Fractions are cut: "10.5,4" gives 10 and 4, plus the group's offset.
            const long long x = std::atoi(pair.c_str()) + wholeNumber(offset.x);
            const long long y = std::atoi(pair.c_str() + comma + 1) + wholeNumber(offset.y);
            point->setObject(KTString::createWithFormat("%lld", x), "x");
            point->setObject(KTString::createWithFormat("%lld", y), "y");
            points->addObject(point);
        }
        p = stop;
    }
    object->setObject(points, "points");
}

void KTTMXMapInfo::endElement(void*, const char* name) {
    // Data and tile are handled before the m_externalDepth test because a .tsx has tiles too, and
    // leaving m_inTile set would make startElement refuse a later image.
    if (std::strcmp(name, "data") == 0) {
        if (m_inData) endData();
    } else if (std::strcmp(name, "tile") == 0) {
        if (!m_inData) m_inTile = false;
    } else if (m_externalDepth > 0) {
        return;
    } else if (std::strcmp(name, "map") == 0 || std::strcmp(name, "layer") == 0 || std::strcmp(name, "objectgroup") == 0 ||
               std::strcmp(name, "object") == 0) {
        // A shape inside a tile must not end the tile's turn as property owner.
        if (m_inTile) return;
        m_parentElement = kTMXPropertyNone;
    }
}

void KTTMXMapInfo::textHandler(void*, const char* text, int length) {
    // The parser may deliver one run of text in several pieces, so they are appended. The length
    // is used because the pieces need not end in a null.
    if (m_storingCharacters && text && length > 0) m_currentString.append(text, static_cast<size_t>(length));
}

}  // namespace kite
