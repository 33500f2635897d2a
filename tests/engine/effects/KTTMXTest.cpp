// Tile maps: reading TMX files (orientations, the five data encodings, flags, properties and
// their owners, external tile sets, damaged and hostile input) and building them into layers
// (placement per orientation, flips drawn for real, skipped layers and tags, vertex Z, the
// per-layer tile limit).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "effects/KTTMXLayer.h"
#include "effects/KTTMXObjectGroup.h"
#include "effects/KTTMXTiledMap.h"
#include "effects/KTTMXXMLParser.h"
#include "engine/scene/SpriteTestSupport.h"
#include "support/EncodedData.h"
#include "platform/KTImage.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"

using namespace kite;
using namespace kite::test;

namespace {

// Tile 0 of the test image: four quadrants, so that every flip and turn shows.
constexpr KTColor4B kTopLeft{255, 0, 0, 255};
constexpr KTColor4B kTopRight{0, 255, 0, 255};
constexpr KTColor4B kBottomLeft{0, 0, 255, 255};
constexpr KTColor4B kBottomRight{255, 255, 0, 255};
// Edge of one tile in pixels. tileset() and the hand-written tile sets spell the same 16 out in
// their XML, so changing this constant alone would make the image and the markup disagree.
constexpr int kTile = 16;

// Packs each cell as four bytes, lowest byte first, the layout a TMX file holds under base64.
// Shifting by hand keeps the result independent of the machine's byte order: 0x80000002 becomes 02
// 00 00 80.
std::string rawCells(const std::vector<uint32_t>& cells) {
    std::string bytes;
    for (uint32_t c : cells) {
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((c >> (8 * k)) & 0xFF);
    }
    return bytes;
}

// Writes the cells as unsigned decimals with commas only between them, so {1, 2} gives "1,2" and a
// newline. A cell with its top bit set comes out as a value above 2147483647, which the reader has
// to accept.
std::string csvCells(const std::vector<uint32_t>& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + std::to_string(cells[i]);
    return text + "\n";
}

// Gives each test its own temporary directory holding tiles.png. Tests write their map files
// beside that image, because the maps name it by a relative path.
class KTTMXTest : public SpriteGLTest {
protected:
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // string literal. The image is written last since it needs m_dir.
    void SetUp() override {
        SpriteGLTest::SetUp();
        char pattern[] = "/tmp/kite-tmx-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        writeTileImage();
    }
    // The pool is drained first so that autoreleased maps and layers let go of their textures;
    // until then the cache would count those textures as used and keep them.
    void TearDown() override {
        drainPool();
        // Textures the test loaded leave the cache; the shared white one is made again.
        KTTextureCache::sharedTextureCache()->removeUnusedTextures();
        KTTextureCache::sharedTextureCache()->removeUnusedTextures();
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        // A pool of its own releases the throwaway sprite at pop(), so nothing from this test is
        // left waiting in a pool. Creating the sprite is what brings the white texture back.
        pools->push();
        KTSprite::create();
        pools->pop();
        std::filesystem::remove_all(m_dir);
        // The base class is torn down last, the reverse of SetUp, so the cache and sprite work
        // above still runs with its set-up in place.
        SpriteGLTest::TearDown();
    }

    // tiles.png: 4 x 2 tiles of 16 pixels; tile 0 in quadrants, tile n > 0 a solid grey n * 20.
    void writeTileImage() {
        const int width = 4 * kTile;
        const int height = 2 * kTile;
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Column plus four per row: pixel (20, 20) lies in column 1, row 1, which is tile
                // 5. GIDs start at 1 in most maps here, so that tile is usually GID 6.
                const int tile = (x / kTile) + (y / kTile) * 4;
                const int lx = x % kTile;
                const int ly = y % kTile;
                // The highest tile is 7, whose grey is 140, so the product always fits in a byte.
                KTColor4B c{static_cast<uint8_t>(tile * 20), static_cast<uint8_t>(tile * 20), static_cast<uint8_t>(tile * 20),
                            255};
                // Row 0 is the top of the image, so ly below 8 is the upper half. Four different
                // colours are needed because a solid tile would look the same under every flip.
                if (tile == 0) c = ly < kTile / 2 ? (lx < kTile / 2 ? kTopLeft : kTopRight) : (lx < kTile / 2 ? kBottomLeft : kBottomRight);
                unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
        auto* image = new KTImage();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), width, height, 8));
        ASSERT_TRUE(image->saveToFile((m_dir + "/tiles.png").c_str(), false));
        image->release();
    }

    // Writes the body unchanged and returns the full path. The stream is a temporary that closes
    // at the end of its statement, so the file is complete before a caller reads it. A name with a
    // folder in it, such as sets/ext.tsx, needs that folder to exist already.
    std::string write(const std::string& name, const std::string& body) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }

    // A map of the given size with tiles.png as its one embedded tile set (first GID 1).
    static std::string map(const std::string& body, int width = 4, int height = 2, const std::string& orientation = "orthogonal",
                           int tileWidth = kTile, int tileHeight = kTile) {
        // Only wraps the body in a map element; a caller that wants a tile set puts tileset() into
        // the body itself. Sizes are printed as given, so tests can ask for a width of -4 or a
        // tile width of 0.
        return "<?xml version=\"1.0\"?>\n<map version=\"1.8\" orientation=\"" + orientation + "\" width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" tilewidth=\"" +
               std::to_string(tileWidth) + "\" tileheight=\"" + std::to_string(tileHeight) + "\">\n" + body + "</map>\n";
    }
    // The image holds eight tiles, so with the default first GID the valid cells are 1 to 8 and
    // GID n shows tile n - 1.
    static std::string tileset(uint32_t firstGid = 1) {
        return " <tileset firstgid=\"" + std::to_string(firstGid) +
               "\" name=\"t\" tilewidth=\"16\" tileheight=\"16\"><image source=\"tiles.png\"/></tileset>\n";
    }
    // The width and height defaults match those of map(), and a caller that changes one must
    // change the other. The extra text goes straight into the start tag, so it has to begin with a
    // space.
    static std::string layer(const std::string& data, int width = 4, int height = 2, const std::string& extra = "") {
        return " <layer name=\"L\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"" + extra +
               ">\n" + data + " </layer>\n";
    }
    static std::string csv(const std::vector<uint32_t>& cells) {
        return "  <data encoding=\"csv\">\n" + csvCells(cells) + "</data>\n";
    }

    // Writes the file and parses it without building any nodes. The result is null when the map as
    // a whole is rejected; a bad layer alone shows up as a layer info without tiles.
    KTTMXMapInfo* info(const std::string& name, const std::string& body) {
        return KTTMXMapInfo::createWithFile(write(name, body).c_str());
    }
    // The cast is unchecked, so the index must be below the layer count. Here the index counts
    // every layer in the file, unlike in layerAt().
    static KTTMXLayerInfo* layerInfo(KTTMXMapInfo* mapInfo, uint32_t index) {
        return static_cast<KTTMXLayerInfo*>(mapInfo->getLayers()->objectAtIndex(index));
    }
    // Copies the cells so that they can be compared as a vector. A layer whose data was rejected
    // has no tile array and gives an empty vector; otherwise the length comes from the layer's own
    // size.
    static std::vector<uint32_t> cellsOf(KTTMXLayerInfo* layer) {
        if (!layer->getTiles()) return {};
        const size_t n = static_cast<size_t>(layer->m_layerSize.width * layer->m_layerSize.height);
        return std::vector<uint32_t>(layer->getTiles(), layer->getTiles() + n);
    }
    // Counts built children, not layers in the file: a layer that was skipped has no child, so
    // later ones move down by one.
    static KTTMXLayer* layerAt(KTTMXTiledMap* tiledMap, uint32_t index) {
        return static_cast<KTTMXLayer*>(tiledMap->getChildren()->objectAtIndex(index));
    }

    // Path without a trailing slash; expected image paths are built from it as well.
    std::string m_dir;
};

// ---------------------------------------------------------------- reading

TEST_F(KTTMXTest, ReadsOrientationOpacityObjectsAndFlagsAsTheFileSays) {
    // The opacity goes in through the extra attributes, and the orientation is given in the map
    // element.
    KTTMXMapInfo* iso = info("iso.tmx", map(tileset() + layer(csv({1, 2, 3, 4, 5, 6, 7, 8}), 4, 2, " opacity=\"0.5\""), 4, 2,
                                            "isometric"));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->getOrientation(), kTMXOrientationIso);
    // 0.5 x 255 is 127.5, and the fraction is dropped rather than rounded up.
    EXPECT_EQ(layerInfo(iso, 0)->m_opacity, 127);
    KTTMXMapInfo* hex = info("hex.tmx", map(tileset() + layer(csv({1, 0, 0, 0, 0, 0, 0, 0})), 4, 2, "hexagonal"));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->getOrientation(), kTMXOrientationHex);
    // Without an opacity attribute a layer is fully opaque.
    EXPECT_EQ(layerInfo(hex, 0)->m_opacity, 255);

    // An object at y 32, height 16, in a 10 x 10 map of 32-pixel tiles.
    KTTMXMapInfo* objects = info("objects.tmx", map(" <objectgroup name=\"g\">\n  <object name=\"o\" x=\"5\" y=\"32\" "
                                                    "width=\"8\" height=\"16\"/>\n </objectgroup>\n",
                                                    10, 10, "orthogonal", 32, 32));
    ASSERT_NE(objects, nullptr);
    auto* group = static_cast<KTTMXObjectGroup*>(objects->getObjectGroups()->objectAtIndex(0));
    KTDictionary* object = group->objectNamed("o");
    ASSERT_NE(object, nullptr);
    // TMX measures y down from the top, the engine up from the bottom to the object's lower edge:
    // 10 x 32 - 32 - 16 = 272. The x value needs no change. Both are stored as strings.
    EXPECT_STREQ(object->valueForKey("y")->getCString(), "272");
    EXPECT_STREQ(object->valueForKey("x")->getCString(), "5");

    // GID 0x80000003 in a set with first GID 1: local tile 2, flipped horizontally.
    KTTMXTilesetInfo set;
    set.m_firstGid = 1;
    set.m_tileSize = KTSize(16, 16);
    set.m_imageSize = KTSize(64, 32);
    // The flag bits have to be masked off before the subtraction: 3 - 1 = 2, and with 64 / 16 = 4
    // columns that is column 2, row 0, hence x = 32.
    const KTRect rect = set.atlasRectForGid(0x80000003u);
    EXPECT_EQ(rect.origin.x, 32.0f);
    EXPECT_EQ(rect.origin.y, 0.0f);
    EXPECT_EQ(rect.size.width, 16.0f);
    EXPECT_TRUE(set.hasTile(0x80000003u));
    // GID 9 is local tile 8, while a 64 x 32 image holds only 0 to 7.
    EXPECT_FALSE(set.hasTile(9));  // past the image's 8 tiles
}

// The first GID belongs to the map, since the same .tsx may be used by several maps at different
// numbers, while the image path belongs to the .tsx and is resolved from its folder.
TEST_F(KTTMXTest, ExternalTileSetTakesTheAnnouncedFirstGidAndItsImageBesideIt) {
    std::filesystem::create_directories(m_dir + "/sets/img");
    std::filesystem::copy_file(m_dir + "/tiles.png", m_dir + "/sets/img/tiles.png");
    // The file claims a first GID of 99, which must lose to the 5 the map announces.
    write("sets/ext.tsx", "<tileset firstgid=\"99\" name=\"ext\" tilewidth=\"16\" tileheight=\"16\">\n <tileoffset x=\"3\" "
                          "y=\"-4\"/>\n <image source=\"img/tiles.png\" trans=\"#ff00ff\"/>\n <tile id=\"2\"><properties>"
                          "<property name=\"kind\" value=\"rock\"/></properties></tile>\n</tileset>\n");
    KTTMXMapInfo* mapInfo = info("ext.tmx", map(" <tileset firstgid=\"5\" source=\"sets/ext.tsx\"/>\n" + layer(csv({5, 6, 7, 0, 0, 0, 0, 8}))));
    ASSERT_NE(mapInfo, nullptr);
    ASSERT_EQ(mapInfo->getTilesets()->count(), 1u);
    auto* set = static_cast<KTTMXTilesetInfo*>(mapInfo->getTilesets()->objectAtIndex(0));
    EXPECT_EQ(set->m_firstGid, 5u);
    // Joined to the folder of the .tsx, not of the map; against the map's folder the path would
    // lack "sets".
    EXPECT_EQ(set->m_sourceImage, m_dir + "/sets/img/tiles.png");
    EXPECT_TRUE(set->m_hasTransparentColor);
    EXPECT_EQ(set->m_transparentColor.r, 255);
    EXPECT_EQ(set->m_transparentColor.g, 0);
    EXPECT_EQ(set->m_tileOffset.x, 3.0f);
    EXPECT_EQ(set->m_tileOffset.y, -4.0f);
    // Tile properties are keyed by GID, not by local id: id 2 plus first GID 5 gives 7. The file's
    // own 99 would have put them at 101.
    auto* tileProps = dynamic_cast<KTDictionary*>(mapInfo->getTileProperties()->objectForKey(static_cast<intptr_t>(7)));
    ASSERT_NE(tileProps, nullptr);
    EXPECT_STREQ(tileProps->valueForKey("kind")->getCString(), "rock");
}

// The same eight cells are written in five ways and must read back bit for bit, flags included.
// Each encoding follows a gzip layer, so left-over state from the first data element would show in
// the second.
TEST_F(KTTMXTest, EveryEncodingGivesTheSameCells) {
    // Flags in the top four bits, bit 28 included, and values past 2^31.
    const std::vector<uint32_t> cells{1, 0x80000002u, 0x40000003u, 0x20000004u, 0x10000005u, 0xF0000006u, 0, 8};
    const std::string raw = rawCells(cells);
    std::string xml = "  <data>";
    for (uint32_t c : cells) xml += "<tile gid=\"" + std::to_string(c) + "\"/>";
    xml += "</data>\n";
    // The number given to deflateBytes follows zlib's window bits: 15 makes a zlib stream and 31,
    // which is 15 + 16, a gzip one. The plain base64 entry has line breaks and spaces around its
    // text, which the decoder must tolerate.
    const std::vector<std::pair<const char*, std::string>> encodings{
        {"csv", csv(cells)},
        {"base64", "  <data encoding=\"base64\">\n   " + base64Encode(raw) + "\n  </data>\n"},
        {"zlib", "  <data encoding=\"base64\" compression=\"zlib\">" + base64Encode(deflateBytes(raw, 15)) + "</data>\n"},
        {"gzip", "  <data encoding=\"base64\" compression=\"gzip\">" + base64Encode(deflateBytes(raw, 31)) + "</data>\n"},
        {"xml", xml},
    };
    for (const auto& [name, data] : encodings) {
        SCOPED_TRACE(name);
        // A layer in another encoding before it: the attributes of one <data> do not carry over.
        KTTMXMapInfo* mapInfo = info(std::string(name) + ".tmx",
                                     map(tileset() + layer("  <data encoding=\"base64\" compression=\"gzip\">" +
                                                           base64Encode(deflateBytes(rawCells({1, 1, 1, 1, 1, 1, 1, 1}), 31)) +
                                                           "</data>\n") +
                                         layer(data)));
        ASSERT_NE(mapInfo, nullptr);
        EXPECT_EQ(cellsOf(layerInfo(mapInfo, 0)), std::vector<uint32_t>(8, 1));
        EXPECT_EQ(cellsOf(layerInfo(mapInfo, 1)), cells);
        // The highest GID is taken without the four flag bits. If bit 28 were left in, 0x10000005
        // would count as 268435461 and beat the 8.
        EXPECT_EQ(layerInfo(mapInfo, 1)->m_maxGID, 8u);
        // The <tile> cells are never taken for tile-set tiles.
        EXPECT_EQ(mapInfo->getTileProperties()->count(), 0u);
    }
}

TEST_F(KTTMXTest, PropertiesGoToTheirOwners) {
    // Each owner gets a key and a value of its own, so a property handed to the wrong owner fails
    // a check. The tile set, the layer and the group all hold further elements after their
    // properties, so the owner has to change as the reader moves on.
    const std::string body =
        " <properties><property name=\"m\" value=\"map\"/></properties>\n"
        " <tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\">\n"
        "  <properties><property name=\"s\" value=\"set\"/></properties>\n"
        "  <image source=\"tiles.png\"/>\n"
        "  <tile id=\"3\"><properties><property name=\"t\" value=\"tile\"/></properties></tile>\n"
        " </tileset>\n" +
        layer("  <properties><property name=\"l\" value=\"layer\"/></properties>\n" + csv({1, 2, 3, 4, 5, 6, 7, 8})) +
        " <objectgroup name=\"g\"><properties><property name=\"g\" value=\"group\"/></properties>\n"
        "  <object name=\"o\" x=\"1\" y=\"2\"><properties><property name=\"o\" value=\"object\"/></properties>\n"
        "   <polygon points=\"0,0 10,5 junk 4, ,7 -3,8\"/></object>\n"
        " </objectgroup>\n";
    KTTMXMapInfo* mapInfo = info("props.tmx", map(body));
    ASSERT_NE(mapInfo, nullptr);
    EXPECT_STREQ(mapInfo->getProperties()->valueForKey("m")->getCString(), "map");
    // Directly in a tile set, before any tile: the map's.
    EXPECT_STREQ(mapInfo->getProperties()->valueForKey("s")->getCString(), "set");
    // Local id 3 plus first GID 1.
    auto* tile = dynamic_cast<KTDictionary*>(mapInfo->getTileProperties()->objectForKey(static_cast<intptr_t>(4)));
    ASSERT_NE(tile, nullptr);
    EXPECT_STREQ(tile->valueForKey("t")->getCString(), "tile");
    EXPECT_STREQ(layerInfo(mapInfo, 0)->getProperties()->valueForKey("l")->getCString(), "layer");
    auto* group = static_cast<KTTMXObjectGroup*>(mapInfo->getObjectGroups()->objectAtIndex(0));
    EXPECT_STREQ(group->propertyNamed("g")->getCString(), "group");
    KTDictionary* object = group->objectNamed("o");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->valueForKey("o")->getCString(), "object");
    // Malformed pairs are skipped; the well-formed three stay.
    auto* points = dynamic_cast<KTArray*>(object->objectForKey("points"));
    ASSERT_NE(points, nullptr);
    // Split at blanks the attribute has six pieces: "junk" has no comma, "4," no y and ",7" no x,
    // which leaves 0,0 then 10,5 then -3,8.
    ASSERT_EQ(points->count(), 3u);
    auto* last = static_cast<KTDictionary*>(points->objectAtIndex(2));
    EXPECT_STREQ(last->valueForKey("x")->getCString(), "-3");
    EXPECT_STREQ(last->valueForKey("y")->getCString(), "8");
}

TEST_F(KTTMXTest, DamagedOrHostileFilesFailLoseTheLayerOrAreIgnored) {
    // Fails means no map info at all, NoTiles a map whose first layer is present but has no cells,
    // and Loads a first layer with its cells intact.
    enum class Outcome { Fails, NoTiles, Loads };
    // A tile set that refers to its own file. Following the reference each time it is met would
    // never end.
    write("loop.tsx", "<tileset name=\"loop\" tilewidth=\"16\" tileheight=\"16\"><tileset firstgid=\"9\" source=\"loop.tsx\"/>"
                      "<image source=\"tiles.png\"/></tileset>\n");
    const std::vector<uint32_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
    // The stream starts with the 32 correct bytes of a 4 x 2 layer and goes on for 8 MiB of zeros
    // that compress to very little. The layer must be refused for its excess length, not accepted
    // for its good start.
    const std::string bomb = "  <data encoding=\"base64\" compression=\"zlib\">" +
                             base64Encode(deflateBytes(rawCells(eight) + std::string(8 << 20, '\0'), 15)) + "</data>\n";
    struct Case {
        const char* name;
        std::string body;
        Outcome outcome;
    };
    // The sizes and values are chosen at the edges. 65536 x 65536 is 2^32 cells, which wraps to 0
    // in 32-bit arithmetic, and 4294967296 is one past the largest 32-bit cell. The truncated file
    // is cut after 200 characters, before its layer begins. Stray elements without an owner must
    // leave the layer that follows or precedes them untouched.
    const std::vector<Case> cases{
        {"truncated XML", map(tileset() + layer(csv(eight))).substr(0, 200), Outcome::Fails},
        {"tile and image before any tile set",
         map(" <tile id=\"3\"><properties><property name=\"a\" value=\"b\"/></properties></tile><image source=\"x.png\"/>\n" +
             tileset() + layer(csv(eight))),
         Outcome::Loads},
        {"object and polygon without a group",
         map(" <object name=\"o\" x=\"1\" y=\"1\"/><polygon points=\"1,1\"/>\n" + tileset() + layer(csv(eight))), Outcome::Loads},
        {"property without an owner", map(tileset() + layer(csv(eight)) + " <property name=\"a\" value=\"b\"/>\n"),
         Outcome::Loads},
        {"no map element", "<?xml version=\"1.0\"?><root><property name=\"a\" value=\"b\"/></root>", Outcome::Fails},
        {"self-referencing tile set file", map(" <tileset firstgid=\"1\" source=\"loop.tsx\"/>\n" + layer(csv(eight))),
         Outcome::Loads},
        {"short CSV data", map(tileset() + layer(csv({1, 2, 3}))), Outcome::NoTiles},
        {"long CSV data", map(tileset() + layer(csv({1, 2, 3, 4, 5, 6, 7, 8, 9}))), Outcome::NoTiles},
        {"CSV value past 32 bits", map(tileset() + layer("  <data encoding=\"csv\">1,2,3,4,5,6,7,4294967296</data>\n")),
         Outcome::NoTiles},
        {"short base64 data", map(tileset() + layer("  <data encoding=\"base64\">" + base64Encode(rawCells({1, 2})) + "</data>\n")),
         Outcome::NoTiles},
        {"zstd", map(tileset() + layer("  <data encoding=\"base64\" compression=\"zstd\">KLUv/QBYAAA=</data>\n")),
         Outcome::NoTiles},
        {"unknown encoding", map(tileset() + layer("  <data encoding=\"hex\">00</data>\n")), Outcome::NoTiles},
        {"zlib bomb in a 4 x 2 layer", map(tileset() + layer(bomb)), Outcome::NoTiles},
        {"layer too large", map(tileset() + layer(csv(eight), 65536, 65536)), Outcome::NoTiles},
        {"map too large", map(tileset() + layer(csv(eight)), 65536, 65536), Outcome::Fails},
        {"negative map size", map(tileset() + layer(csv(eight)), -4, 2), Outcome::Fails},
        {"zero tile size", map(tileset() + layer(csv(eight)), 4, 2, "orthogonal", 0, 16), Outcome::Fails},
        {"zero tile width and spacing in a set",
         map(" <tileset firstgid=\"1\" name=\"z\" tilewidth=\"0\" tileheight=\"16\" spacing=\"0\"><image source=\"tiles.png\"/>"
             "</tileset>\n" + layer(csv(eight))),
         Outcome::Loads},
        {"opacity out of range", map(tileset() + layer(csv(eight), 4, 2, " opacity=\"7\"") + layer(csv(eight), 4, 2, " opacity=\"-2\"")),
         Outcome::Loads},
        {"infinite map chunks",
         map(tileset() + layer("  <data encoding=\"csv\"><chunk x=\"0\" y=\"0\" width=\"4\" height=\"2\">" + csvCells(eight) +
                               "</chunk></data>\n")),
         Outcome::NoTiles},
    };
    // Gives every case a file name of its own.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTTMXMapInfo* mapInfo = info("damaged" + std::to_string(index++) + ".tmx", c.body);
        // A rejected map has no layers to look at, so the checks below are left out for it.
        if (c.outcome == Outcome::Fails) {
            EXPECT_EQ(mapInfo, nullptr);
            continue;
        }
        ASSERT_NE(mapInfo, nullptr);
        // Guards the unchecked access to layer 0 on the next line: losing the cells must not lose
        // the layer info.
        ASSERT_GE(mapInfo->getLayers()->count(), 1u);
        EXPECT_EQ(layerInfo(mapInfo, 0)->getTiles() != nullptr, c.outcome == Outcome::Loads);
        // Whatever the file, building it makes layers only of what holds.
        KTTMXTiledMap* built = KTTMXTiledMap::createWithFile((m_dir + "/damaged" + std::to_string(index - 1) + ".tmx").c_str());
        ASSERT_NE(built, nullptr);
    }
}

// Reading an external set leaves two things behind that must not outlast it: the record of which
// file is being read, and the first GID announced for it.
TEST_F(KTTMXTest, ReferencesResolveOnceAndTheAnnouncedFirstGidDoesNotLeak) {
    write("loop.tsx", "<tileset name=\"loop\" tilewidth=\"16\" tileheight=\"16\"><tileset firstgid=\"9\" source=\"loop.tsx\"/>"
                      "<image source=\"tiles.png\"/></tileset>\n");
    // The outer reference announces 3 and the one inside the file 9. One set with first GID 3
    // shows that the inner reference was not followed.
    KTTMXMapInfo* loop = info("loop.tmx", map(" <tileset firstgid=\"3\" source=\"loop.tsx\"/>\n" + layer(csv({3, 0, 0, 0, 0, 0, 0, 0}))));
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(loop->getTilesets()->count(), 1u);
    EXPECT_EQ(static_cast<KTTMXTilesetInfo*>(loop->getTilesets()->objectAtIndex(0))->m_firstGid, 3u);

    // After a missing .tsx, the next embedded set keeps its own first GID.
    KTTMXMapInfo* missing =
        info("missing.tmx", map(" <tileset firstgid=\"40\" source=\"none.tsx\"/>\n" + tileset(1) + layer(csv({1, 0, 0, 0, 0, 0, 0, 0}))));
    ASSERT_NE(missing, nullptr);
    // A reference to a file that does not exist adds no set, not even an empty one.
    ASSERT_EQ(missing->getTilesets()->count(), 1u);
    // Had the announced 40 stayed pending, it would have replaced the 1 here, and every cell of
    // the map would point at the wrong tile.
    EXPECT_EQ(static_cast<KTTMXTilesetInfo*>(missing->getTilesets()->objectAtIndex(0))->m_firstGid, 1u);

    // A GID below the set's first GID names no rectangle far away, and no tile.
    KTTMXTilesetInfo set;
    set.m_firstGid = 5;
    set.m_tileSize = KTSize(16, 16);
    set.m_imageSize = KTSize(64, 32);
    // In unsigned arithmetic 2 - 5 wraps to 4294967293, so the case has to be caught before the
    // subtraction is used. An empty rectangle marks it.
    EXPECT_EQ(set.atlasRectForGid(2).size.width, 0.0f);
    EXPECT_FALSE(set.hasTile(2));
    // No columns (tile width + spacing not positive): no division by zero, only the first tile.
    set.m_tileSize = KTSize(0, 16);
    // The column count is the image width divided by tile width plus spacing, which would be a
    // division by zero here.
    EXPECT_EQ(set.atlasRectForGid(5).origin.x, 0.0f);
    // GID 6 is local tile 1, and without columns only local tile 0 exists.
    EXPECT_FALSE(set.hasTile(6));
}

// ---------------------------------------------------------------- building

TEST_F(KTTMXTest, InvisibleAndUnusableLayersTakeNoNodeAndNoTag) {
    const std::vector<uint32_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
    // Five layers, of which only the first and the last can be built; the three between them are
    // each unusable for a different reason.
    const std::string body = tileset() + layer(csv(eight)) + layer(csv(eight), 4, 2, " visible=\"0\"") +
                             layer(csv({1, 2})) +                     // no cells: short data
                             layer(csv({0, 0, 0, 0, 0, 0, 0, 0})) +  // no tile of any set
                             layer(csv(eight));
    KTTMXTiledMap* built = KTTMXTiledMap::createWithFile(write("layers.tmx", map(body)).c_str());
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->getChildren()->count(), 2u);
    // Tags and Z orders number the layers that were built, not their places in the file: the fifth
    // layer gets 1, not 4. Code that looks layers up by tag depends on this.
    EXPECT_EQ(layerAt(built, 0)->getTag(), 0);
    EXPECT_EQ(layerAt(built, 1)->getTag(), 1);
    EXPECT_EQ(layerAt(built, 1)->getZOrder(), 1);

    // A tile set whose image cannot be loaded: the layer is skipped.
    const std::string badImage = " <tileset firstgid=\"1\" name=\"b\" tilewidth=\"16\" tileheight=\"16\"><image source=\"nothing.png\"/>"
                                 "</tileset>\n";
    KTTMXTiledMap* noImage = KTTMXTiledMap::createWithFile(write("noimage.tmx", map(badImage + layer(csv(eight)))).c_str());
    // The map node itself is still made; only its layer is missing.
    ASSERT_NE(noImage, nullptr);
    EXPECT_EQ(noImage->getChildrenCount(), 0u);

    // A layer takes no children.
    KTTMXLayer* first = layerAt(built, 0);
    first->addChild(KTSprite::create());
    EXPECT_EQ(first->getChildrenCount(), 0u);
}

TEST_F(KTTMXTest, PlacesCellsPerOrientation) {
    // Every cell is filled. The map's tiles are 32 pixels and the set's 16, which shows that
    // positions follow the map's grid and not the size of the image's tiles.
    std::vector<uint32_t> hundred(100, 1);
    KTTMXTiledMap* ortho = KTTMXTiledMap::createWithFile(
        write("ortho.tmx", map(tileset() + layer(csv(hundred), 10, 10), 10, 10, "orthogonal", 32, 32)).c_str());
    ASSERT_NE(ortho, nullptr);
    KTTMXLayer* layer0 = layerAt(ortho, 0);
    EXPECT_EQ(layer0->tilePosition(0, 0).x, 0.0f);
    // Row 0 is the top row while y grows upwards: (10 - 0 - 1) x 32 = 288.
    EXPECT_EQ(layer0->tilePosition(0, 0).y, 288.0f);
    EXPECT_EQ(layer0->tilePosition(9, 9).x, 288.0f);
    EXPECT_EQ(layer0->tilePosition(9, 9).y, 0.0f);
    EXPECT_EQ(layer0->getContentSize().width, 320.0f);
    EXPECT_EQ(layer0->getContentSize().height, 320.0f);
    EXPECT_EQ(ortho->getContentSize().width, 320.0f);

    KTTMXTiledMap* iso = KTTMXTiledMap::createWithFile(
        write("iso.tmx", map(tileset() + layer(csv(std::vector<uint32_t>(18, 1)), 6, 3, " x=\"1\" y=\"0\""), 6, 3, "isometric", 64, 32))
            .c_str());
    ASSERT_NE(iso, nullptr);
    KTTMXLayer* isoLayer = layerAt(iso, 0);
    // The layer's offset of one tile in x runs along the diamond's edge: half a tile width right,
    // 64 / 2 = 32, and half a tile height down, 32 / 2 = 16.
    EXPECT_EQ(isoLayer->getPosition().x, 32.0f);
    EXPECT_EQ(isoLayer->getPosition().y, -16.0f);
    // 64 / 2 x (6 + x - y - 1), 32 / 2 x (3 x 2 - x - y - 2)
    EXPECT_EQ(isoLayer->tilePosition(0, 0).x, 160.0f);
    // 32 x (6 + 0 - 0 - 1) = 160 for x above, and 16 x (6 - 0 - 0 - 2) = 64 here.
    EXPECT_EQ(isoLayer->tilePosition(0, 0).y, 64.0f);
    EXPECT_EQ(isoLayer->tilePosition(5, 2).x, 256.0f);
    // 16 x (6 - 5 - 2 - 2) = -48. In a map wider than it is tall, the far corner lies below the
    // layer's origin, so a negative y is right.
    EXPECT_EQ(isoLayer->tilePosition(5, 2).y, -48.0f);

    KTTMXTiledMap* hex = KTTMXTiledMap::createWithFile(
        write("hex.tmx", map(tileset() + layer(csv(std::vector<uint32_t>(8, 1))), 4, 2, "hexagonal", 60, 60)).c_str());
    ASSERT_NE(hex, nullptr);
    KTTMXLayer* hexLayer = layerAt(hex, 0);
    EXPECT_EQ(hexLayer->tilePosition(0, 0).x, 0.0f);
    // Two rows of 60 pixels put the upper one at (2 - 0 - 1) x 60 = 60.
    EXPECT_EQ(hexLayer->tilePosition(0, 0).y, 60.0f);
    // Hexagonal columns overlap, so each one advances by three quarters of the tile width: 60 x 3
    // / 4 = 45.
    EXPECT_EQ(hexLayer->tilePosition(1, 0).x, 45.0f);
    EXPECT_EQ(hexLayer->tilePosition(1, 0).y, 30.0f);  // odd columns half a tile lower

    // A tile set's tile offset moves every tile (pixels, y down); a layer's pixel offset moves the layer.
    write("offset.tsx", "<tileset name=\"o\" tilewidth=\"16\" tileheight=\"16\"><tileoffset x=\"4\" y=\"6\"/>"
                        "<image source=\"tiles.png\"/></tileset>");
    KTTMXTiledMap* offset = KTTMXTiledMap::createWithFile(
        write("offset.tmx", map(" <tileset firstgid=\"1\" source=\"offset.tsx\"/>\n" +
                                layer(csv({1, 0, 0, 0, 0, 0, 0, 0}), 4, 2, " offsetx=\"10\" offsety=\"5\"")))
            .c_str());
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(layerAt(offset, 0)->tilePosition(0, 0).x, 4.0f);
    // The upper of two 16-pixel rows starts at 16, and an offset of 6 downwards takes it to 10.
    EXPECT_EQ(layerAt(offset, 0)->tilePosition(0, 0).y, 10.0f);
    EXPECT_EQ(layerAt(offset, 0)->getPosition().x, 10.0f);
    // Here y changes sign too, but on the layer's own position; the tile positions above do not
    // contain the 10 and 5.
    EXPECT_EQ(layerAt(offset, 0)->getPosition().y, -5.0f);
}

TEST_F(KTTMXTest, DrawsTheEightFlipsAsTiledDoes) {
    const uint32_t h = kTMXTileHorizontalFlag, v = kTMXTileVerticalFlag, d = kTMXTileDiagonalFlag;
    const std::vector<uint32_t> flags{0, h, v, h | v, d, d | h, d | v, d | h | v};
    std::vector<uint32_t> cells;
    // GID 1 is tile 0, the one with quadrants.
    for (uint32_t f : flags) cells.push_back(1 | f);
    // One row of eight cells, so flip i is drawn at x = 16 x i in a strip 128 pixels wide.
    KTTMXTiledMap* built =
        KTTMXTiledMap::createWithFile(write("flips.tmx", map(tileset() + layer(csv(cells), 8, 1), 8, 1)).c_str());
    ASSERT_NE(built, nullptr);
    // Draws the map at once; the pixels read further down come from this call.
    built->visit();

    // Tiled's order: the diagonal flip (a transpose) first, then horizontal, then vertical.
    auto expected = [](uint32_t f) {
        KTColor4B q[2][2] = {{kTopLeft, kTopRight}, {kBottomLeft, kBottomRight}};  // [row][column], row 0 on top
        // A transpose leaves the top left and bottom right in place and swaps only the other two.
        // Followed by the horizontal flip it makes a clockwise quarter turn: red green / blue
        // yellow becomes red blue / green yellow, then blue red / yellow green. Flipping before
        // transposing would turn the other way.
        if (f & kTMXTileDiagonalFlag) std::swap(q[0][1], q[1][0]);
        if (f & kTMXTileHorizontalFlag) {
            std::swap(q[0][0], q[0][1]);
            std::swap(q[1][0], q[1][1]);
        }
        if (f & kTMXTileVerticalFlag) {
            std::swap(q[0][0], q[1][0]);
            std::swap(q[0][1], q[1][1]);
        }
        return std::vector<KTColor4B>{q[0][0], q[0][1], q[1][0], q[1][1]};
    };
    const std::vector<uint8_t> pixels = GLTestContext::readPixels(0, 0, 8 * kTile, kTile);
    auto at = [&](int x, int yFromTop) {
        // OpenGL returns the bottom row first, so a row counted from the top is turned round: 4
        // from the top is row 11 in the buffer.
        const uint8_t* p = &pixels[(static_cast<size_t>(kTile - 1 - yFromTop) * 8 * kTile + x) * 4];
        return KTColor4B{p[0], p[1], p[2], p[3]};
    };
    for (size_t i = 0; i < flags.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<KTColor4B> want = expected(flags[i]);
        const int x0 = static_cast<int>(i) * kTile;
        // Samples the middle of each 8-pixel quadrant, away from the borders where neighbouring
        // colours meet, in the same order as expected() returns them.
        const std::vector<KTColor4B> got{at(x0 + 4, 4), at(x0 + 12, 4), at(x0 + 4, 12), at(x0 + 12, 12)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(got[k].r, want[k].r) << "quadrant " << k;
            EXPECT_EQ(got[k].g, want[k].g) << "quadrant " << k;
            EXPECT_EQ(got[k].b, want[k].b) << "quadrant " << k;
        }
    }
}

TEST_F(KTTMXTest, AutomaticVertexZFollowsTheRows) {
    const std::string body = tileset() + layer("  <properties><property name=\"kt_vertexz\" value=\"automatic\"/>"
                                               "<property name=\"kt_alpha_func\" value=\"0.5\"/></properties>\n" +
                                                   csv(std::vector<uint32_t>(100, 1)),
                                               10, 10) +
                             layer("  <properties><property name=\"kt_vertexz\" value=\"-7\"/></properties>\n" +
                                       csv(std::vector<uint32_t>(100, 1)),
                                   10, 10);
    KTTMXTiledMap* built = KTTMXTiledMap::createWithFile(write("z.tmx", map(body, 10, 10)).c_str());
    ASSERT_NE(built, nullptr);
    KTTMXLayer* automatic = layerAt(built, 0);
    EXPECT_TRUE(automatic->isAutomaticVertexZ());
    // A tile's Z is its row minus the number of rows, 0 - 10 = -10 at the top and 9 - 10 = -1 at
    // the bottom, so lower rows lie nearer the viewer. The column plays no part.
    EXPECT_EQ(automatic->tileVertexZ(0, 0), -10);
    EXPECT_EQ(automatic->tileVertexZ(5, 9), -1);
    // The quads carry it: the first row's and the last row's.
    const KTQuad3FColor4BTex2F* quads = automatic->getTextureAtlas()->getQuads();
    // With no empty cell, quad number and cell number agree: quad 0 is in row 0 and quad 99 in row
    // 9.
    EXPECT_EQ(quads[0].bl.vertices.z, -10.0f);
    EXPECT_EQ(quads[99].bl.vertices.z, -1.0f);
    // A plain number applies to the whole layer, whatever the row.
    EXPECT_EQ(layerAt(built, 1)->tileVertexZ(3, 3), -7);
}

TEST_F(KTTMXTest, AFullLayerKeepsTheTileLimitAndAConsistentIndexArray) {
    // 130 x 130 is 16,900 cells, a little over the limit of 16,384 tiles.
    std::vector<uint32_t> cells(130 * 130, 2);
    // With first GID 1 this is local tile 39, and the image ends at 7.
    cells[1] = 40;  // not in the set's image: skipped
    // The messages are read from standard output. The capture ends before the first assertion, so
    // a failing one cannot leave it switched on for later tests.
    testing::internal::CaptureStdout();
    KTTMXTiledMap* built = KTTMXTiledMap::createWithFile(
        write("full.tmx", map(tileset() + layer("  <data encoding=\"base64\" compression=\"zlib\">" +
                                                base64Encode(deflateBytes(rawCells(cells), 15)) + "</data>\n",
                                                130, 130),
                              130, 130))
            .c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(built, nullptr);
    KTTMXLayer* full = layerAt(built, 0);
    const std::vector<uint32_t>& indices = full->getAtlasIndexArray();
    ASSERT_EQ(indices.size(), kTMXMaxLayerTiles);
    // The index array and the atlas must stay the same length, since entry i names the cell that
    // quad i draws.
    EXPECT_EQ(full->getTextureAtlas()->getTotalQuads(), kTMXMaxLayerTiles);
    // Cells in row order, the skipped one left out.
    EXPECT_EQ(indices[0], 0u);
    // Entries are cell numbers, row x width + column, so quad 1 stands for cell 2 once cell 1 is
    // skipped.
    EXPECT_EQ(indices[1], 2u);
    // The skipped cell moves everything after it by one: the last quad is number 16,383 and draws
    // cell 16,384, which happens to equal the limit.
    EXPECT_EQ(indices.back(), kTMXMaxLayerTiles);
    // One line for the skipped cell, one for the 16,899 - 16,384 dropped tiles.
    EXPECT_NE(log.find("1 cells hold tiles that are not in"), std::string::npos) << log;
    EXPECT_NE(log.find("515 tiles past"), std::string::npos) << log;
    // The first and last match are the same place, so the message appears once for the layer and
    // not once per dropped tile.
    EXPECT_EQ(log.find("515 tiles past"), log.rfind("515 tiles past"));
}

}  // namespace
