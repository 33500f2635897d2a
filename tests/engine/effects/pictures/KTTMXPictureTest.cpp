// Tile maps drawn by the engine beside the same maps drawn by Tiled's own renderer: each map
// goes through tools/tmx_render and through Debian's `tmxrasterizer --no-smoothing` (object
// groups hidden), and the two PNGs are compared in premultiplied colours.
//
// Maps: the examples installed with Debian's `tiled` package (copied to a scratch folder, the
// gzipped ones unpacked there) and the project's own small maps, written here: the eight flips
// of an asymmetric tile, a 6 x 3 isometric map, a faded layer, a colour key and a tile offset,
// and the game's demo map.
//
// Pass: among the pixels drawn (not transparent) in either picture, at least 99.5 % differ by
// at most 2 in every channel, and no map cell has more than 5 % of its pixels outside that. On
// maps with tiles turned by 60 or 120 degrees (which the two renderers resample differently) a
// pixel also matches when one of its 8 neighbours in Tiled's picture does.
//
// Tiled is a required test dependency: when `tmxrasterizer` or the examples are missing the
// tests fail.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "effects/KTTMXObjectGroup.h"
#include "effects/KTTMXXMLParser.h"
#include "platform/KTImage.h"
#include "support/KiteTestEnv.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {

// Runs one picture comparison per entry of cases(), all inside a scratch folder that is filled
// once before the first test and shared through s_dir. Installed maps are copied or unpacked into
// it and small maps are written as text next to their tile image. Each test then starts the two
// renderers as child processes, loads the PNGs they leave behind and counts differing pixels over
// the whole picture and per cell. The engine's parser is used in this process only to learn the
// object group names and the tile size. A case therefore works only if its path matches a file
// that the suite set-up made.
constexpr const char* kExamples = "/usr/share/doc/tiled/examples";
constexpr const char* kDemoTiles = KITE_TEST_RES_DIR "/tilemaps/demo_tiles.png";
constexpr const char* kDemoMapDir = KITE_TEST_RES_DIR "/tilemaps";

// The name becomes part of the PNG file names and of the gtest name, so it must be unique and hold
// only letters, digits and underscores, as gtest demands of parameter names.
struct MapCase {
    const char* name;  // the test's name
    const char* path;  // within the scratch folder
    bool turned;       // holds tiles turned by 60 or 120 degrees
};

// gtest prints a parameter through this operator; without it a failure would show the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const MapCase& c) { return out << c.name; }

const std::vector<MapCase>& cases() {
    // A local static is built on the first call, so the list is ready whenever gtest asks for it,
    // whatever the order in which globals are initialised.
    static const std::vector<MapCase> list{
        {"desert", "examples/desert.tmx", false},
        {"island", "examples/rpg/island.tmx", false},
        {"orthogonal_outside", "examples/orthogonal-outside.tmx", false},
        {"sewers", "examples/sewers.tmx", false},
        {"automap_sewers", "examples/sewer_automap/sewers.tmx", false},
        {"automap_rule_001", "examples/sewer_automap/rule_001.tmx", false},
        {"automap_rule_002", "examples/sewer_automap/rule_002.tmx", false},
        {"automap_rule_003", "examples/sewer_automap/rule_003.tmx", false},
        {"automap_rule_004", "examples/sewer_automap/rule_004.tmx", false},
        {"automap_rule_005", "examples/sewer_automap/rule_005.tmx", false},
        {"automap_rule_006", "examples/sewer_automap/rule_006.tmx", false},
        {"automap_rule_007", "examples/sewer_automap/rule_007.tmx", false},
        {"automap_rule_008", "examples/sewer_automap/rule_008.tmx", false},
        {"automap_rule_009", "examples/sewer_automap/rule_009.tmx", false},
        {"perspective_walls", "examples/perspective_walls.tmx", false},
        {"isometric_grass_and_water", "examples/isometric_grass_and_water.tmx", false},
        {"hexagonal_60x60x30", "examples/test_hexagonal_tile_60x60x30.tmx", true},
        {"own_flips", "own/flips.tmx", false},
        {"own_isometric_6x3", "own/isometric.tmx", false},
        {"own_opacity", "own/opacity.tmx", false},
        {"own_colour_key", "own/colour_key.tmx", false},
        {"own_tile_offset", "own/tile_offset.tmx", false},
        {"own_demo", "own/demo/demo.tmx", false},
    };
    return list;
}

// Single quotes keep spaces and shell characters literal, so a path or group name stays one
// argument of the command line.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The temporary stream closes at the end of the statement, so the file is complete before a
// renderer opens it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Commas go between cells and not after the last: 1, 2, 3 becomes "1,2,3" and a newline. Flip
// flags stay in the number, so 0x80000020 is written as 2147483680.
std::string csv(const std::vector<uint32_t>& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + std::to_string(cells[i]);
    return text + "\n";
}

// With firstgid 1 a cell value is the tile's index plus one, and 0 is an empty cell. Margin 1 and
// spacing 2 put the left edge of tile column n at 1 + 34 * n pixels. The extra text goes in as
// child elements before the image.
std::string demoTileset(const std::string& extra = "", const std::string& image = "demo_tiles.png", const std::string& trans = "") {
    return " <tileset firstgid=\"1\" name=\"demo\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" margin=\"1\">\n" + extra +
           "  <image source=\"" + image + "\"" + (trans.empty() ? "" : " trans=\"" + trans + "\"") + "/>\n </tileset>\n";
}

// Width and height count tiles, tw and th are pixels. Layers are drawn in the order they have in
// the body, the later ones on top.
std::string mapText(const std::string& orientation, int w, int h, int tw, int th, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"" + orientation +
           "\" renderorder=\"right-down\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
           "\" tilewidth=\"" + std::to_string(tw) + "\" tileheight=\"" + std::to_string(th) + "\" infinite=\"0\">\n" + body +
           "</map>\n";
}

// The cells are listed row by row and must number w * h. The extra text lands inside the start
// tag, so it needs its own leading space, as in " opacity=\"0.4\"".
std::string layerText(const std::string& name, int w, int h, const std::vector<uint32_t>& cells, const std::string& extra = "") {
    return " <layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"" + extra +
           ">\n  <data encoding=\"csv\">\n" + csv(cells) + "</data>\n </layer>\n";
}

// The project's own small maps, on the demo tile set (tile 31: the arrow).
void writeOwnMaps(const std::string& dir) {
    fs::create_directories(dir);
    // The maps name their image by a bare file name, which is looked up beside the map, so the
    // picture has to be copied here too.
    fs::copy_file(kDemoTiles, dir + "/demo_tiles.png", fs::copy_options::overwrite_existing);
    const uint32_t arrow = 32;
    std::vector<uint32_t> flips;
    // The top three bits of a cell value are TMX's flips: 0x80000000 horizontal, 0x40000000
    // vertical, 0x20000000 diagonal. Their eight combinations cover the mirrorings and quarter
    // turns; 0xA0000000, for one, is a quarter turn.
    for (uint32_t f : {0u, 0x80000000u, 0x40000000u, 0xC0000000u, 0x20000000u, 0xA0000000u, 0x60000000u, 0xE0000000u}) {
        flips.push_back(arrow | f);
    }
    writeText(dir + "/flips.tmx", mapText("orthogonal", 8, 1, 32, 32, demoTileset() + layerText("arrows", 8, 1, flips)));

    std::vector<uint32_t> iso;
    // Since 5 and 24 share no factor, the 18 cells get 18 different tiles, and a cell drawn in the
    // wrong place shows. For i = 5 the value is 1 + 25 % 24 = 2.
    for (int i = 0; i < 18; ++i) iso.push_back(static_cast<uint32_t>(1 + (i * 5) % 24));
    // Cell 7 is column 1 of row 1 in a map six wide; the flipped arrow there tests a flip within
    // the isometric layout.
    iso[7] = arrow | 0x80000000u;
    writeText(dir + "/isometric.tmx",
              mapText("isometric", 6, 3, 32, 16, demoTileset() + layerText("ground", 6, 3, iso)));

    // The top layer fills every second cell with 9, 11, 13 or 15 and leaves the others 0, so the
    // picture shows both the faded ground alone and two faded layers blended.
    std::vector<uint32_t> ground(30, 1), top(30, 0);
    for (int i = 0; i < 30; i += 2) top[static_cast<size_t>(i)] = static_cast<uint32_t>(9 + i % 8);
    writeText(dir + "/opacity.tmx", mapText("orthogonal", 6, 5, 32, 32,
                                            demoTileset() + layerText("ground", 6, 5, ground, " opacity=\"0.75\"") +
                                                layerText("top", 6, 5, top, " opacity=\"0.4\"")));

    // The demo tiles on magenta, saved without alpha; the key takes the magenta out again.
    auto* image = new KTImage();
    // gtest's ASSERT macros leave the function with a plain return, so this function has to stay
    // void.
    ASSERT_TRUE(image->initWithImageFile(kDemoTiles));
    unsigned char* p = image->getData();
    for (size_t i = 0; i < image->getDataLen(); i += 4) {
        // A colour key knows only shown or hidden, so partial alpha is settled here: 127 turns
        // into opaque magenta, 128 keeps its colour and becomes fully opaque.
        if (p[i + 3] < 128) {
            p[i] = 255;
            p[i + 1] = 0;
            p[i + 2] = 255;
        }
        p[i + 3] = 255;
    }
    ASSERT_TRUE(image->saveToFile((dir + "/keyed.png").c_str(), true));
    image->release();
    std::vector<uint32_t> keyed;
    // The 32 cells show tiles 1 to 32 once each.
    for (int i = 0; i < 32; ++i) keyed.push_back(static_cast<uint32_t>(i + 1));
    writeText(dir + "/colour_key.tmx", mapText("orthogonal", 8, 4, 32, 32,
                                               demoTileset("", "keyed.png", "ff00ff") + layerText("keyed", 8, 4, keyed)));

    std::vector<uint32_t> offset(20, 0);
    // Only every third cell is filled, with 10, 13 and so on up to 28, so the empty cells around
    // them let the shift of 5 pixels right and 3 up be seen.
    for (int i = 0; i < 20; i += 3) offset[static_cast<size_t>(i)] = static_cast<uint32_t>(10 + i);
    writeText(dir + "/tile_offset.tmx",
              mapText("orthogonal", 5, 4, 32, 32, demoTileset("  <tileoffset x=\"5\" y=\"-3\"/>\n") + layerText("moved", 5, 4, offset)));

    fs::create_directories(dir + "/demo");
    // The map, its external tile set and the image refer to one another by relative paths, so the
    // three are copied together.
    for (const char* name : {"demo.tmx", "demo_tiles.tsx", "demo_tiles.png"}) {
        fs::copy_file(std::string(kDemoMapDir) + "/" + name, dir + "/demo/" + name, fs::copy_options::overwrite_existing);
    }
}

class KTTMXPictureTest : public ::testing::TestWithParam<MapCase> {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, and s_dir
        // can be taken from it only afterwards.
        char pattern[] = "/tmp/kite-tmx-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_dir = pattern;
        // Tiled's examples, without the sticker-knight project; the packaging gzips some maps.
        ASSERT_TRUE(fs::is_directory(kExamples)) << "Debian's tiled package is missing (scripts/install-deps.sh installs it)";
        for (const auto& entry : fs::recursive_directory_iterator(kExamples)) {
            const fs::path relative = fs::relative(entry.path(), kExamples);
            // rfind from position 0 matches only at the start, which makes it a prefix test.
            // Folders are skipped because the parents of each copied file are created below.
            if (relative.string().rfind("sticker-knight", 0) == 0 || !entry.is_regular_file()) continue;
            const fs::path target = fs::path(s_dir) / "examples" / relative;
            fs::create_directories(target.parent_path());
            if (entry.path().extension() == ".gz") {
                // stem() drops just the last extension: desert.tmx.gz is unpacked as desert.tmx,
                // the name that cases() uses.
                const fs::path unpacked = target.parent_path() / target.stem();
                ASSERT_EQ(std::system(("gzip -dc " + quoted(entry.path().string()) + " > " + quoted(unpacked.string())).c_str()), 0);
            } else {
                fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
            }
        }
        writeOwnMaps(s_dir + "/own");
        fs::create_directories(s_dir + "/runtime");
        // Qt expects its runtime folder to be closed to other users. The mode is set explicitly
        // because create_directories leaves it to the umask.
        chmod((s_dir + "/runtime").c_str(), 0700);
    }
    // The pictures stay for a look when a comparison failed.
    static void TearDownTestSuite() {
        // The count covers the whole test program so far, so a failure in another suite also keeps
        // this folder.
        if (::testing::UnitTest::GetInstance()->failed_test_count() == 0) fs::remove_all(s_dir);
    }

    // The caller owns the image returned and must release it. An image that fails to load is
    // released here and null comes back.
    static KTImage* load(const std::string& path) {
        auto* image = new KTImage();
        if (!image->initWithImageFile(path.c_str())) {
            image->release();
            return nullptr;
        }
        return image;
    }

    static std::string s_dir;
};

std::string KTTMXPictureTest::s_dir;

TEST_P(KTTMXPictureTest, LooksAsTiledDrawsIt) {
    const MapCase& c = GetParam();
    const std::string map = s_dir + "/" + c.path;
    const std::string ours = s_dir + "/" + c.name + "-kite.png";
    const std::string theirs = s_dir + "/" + c.name + "-tiled.png";

    // The pool holds the objects autoreleased during the test. The map info is not released by
    // hand and is still read for the tile size after both renders, so the pop has to stay at the
    // end.
    KTAutoreleasePoolManager::sharedManager()->push();
    KTTMXMapInfo* info = KTTMXMapInfo::createWithFile(map.c_str());
    ASSERT_NE(info, nullptr);
    // Object groups are not drawn by the engine; Tiled hides them by name.
    std::string hide;
    for (uint32_t i = 0; i < info->getObjectGroups()->count(); ++i) {
        hide += " --hide-layer " + quoted(static_cast<KTTMXObjectGroup*>(info->getObjectGroups()->objectAtIndex(i))->getGroupName());
    }
    const std::string tiled = "env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + quoted(s_dir + "/runtime") +
                              " tmxrasterizer --no-smoothing" + hide + " " + quoted(map) + " " + quoted(theirs) +
                              " > /dev/null 2>&1";
    ASSERT_EQ(std::system(tiled.c_str()), 0) << "tmxrasterizer failed (is Debian's tiled package installed?): " << tiled;
    // Only standard output is dropped here, so error messages of the engine's renderer still reach
    // the test log.
    const std::string kite = std::string("env SDL_VIDEODRIVER=offscreen ") + quoted(KITE_TMX_RENDER) + " " + quoted(map) + " " +
                             quoted(ours) + " > /dev/null";
    ASSERT_EQ(std::system(kite.c_str()), 0) << kite;

    KTImage* a = load(ours);
    KTImage* b = load(theirs);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal sizes are required before any pixel is read, because one index computed from a single
    // width is used for both buffers.
    ASSERT_EQ(a->getWidth(), b->getWidth());
    ASSERT_EQ(a->getHeight(), b->getHeight());
    const int width = a->getWidth();
    const int height = a->getHeight();
    const unsigned char* pa = a->getData();
    const unsigned char* pb = b->getData();

    // At least 1, since both values are divisors below.
    const int cellW = std::max(1, static_cast<int>(info->getTileSize().width));
    const int cellH = std::max(1, static_cast<int>(info->getTileSize().height));
    // Rounded up so that a partial cell at the edge is counted: a width of 100 with cells of 32
    // gives 131 / 32 = 4 columns. On isometric and hexagonal maps these are plain rectangles of
    // the picture, not the tiles' shapes.
    const int columns = (width + cellW - 1) / cellW;
    const int rows = (height + cellH - 1) / cellH;
    std::vector<int> cellPixels(static_cast<size_t>(columns) * rows), cellBad(cellPixels.size());

    // Compares pixel i of the engine's picture with pixel j of Tiled's, alpha included. A
    // difference of 2 passes, 3 fails. Separate indices let the neighbour search below reuse it.
    auto close = [&](size_t i, size_t j) {
        for (int k = 0; k < 4; ++k) {
            if (std::abs(static_cast<int>(pa[i * 4 + k]) - static_cast<int>(pb[j * 4 + k])) > 2) return false;
        }
        return true;
    };
    long drawn = 0;
    long bad = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // Pixels empty in both pictures are left out; counted, a large empty area would hide
            // errors by lowering their share.
            if (pa[i * 4 + 3] == 0 && pb[i * 4 + 3] == 0) continue;
            ++drawn;
            bool ok = close(i, i);
            // Runs only for turned maps whose pixel failed the direct comparison, and both loops
            // stop at the first match. The bounds test leaves a corner pixel with three
            // neighbours.
            for (int dy = -1; !ok && c.turned && dy <= 1; ++dy) {
                for (int dx = -1; !ok && dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height) ok = close(i, static_cast<size_t>(ny) * width + nx);
                }
            }
            // With cells of 32 and 4 columns, the pixel x = 70, y = 40 falls in cell 1 * 4 + 2 =
            // 6.
            const size_t cell = static_cast<size_t>(y / cellH) * columns + x / cellW;
            ++cellPixels[cell];
            if (!ok) {
                ++bad;
                ++cellBad[cell];
            }
        }
    }
    // Two fully transparent pictures would otherwise pass, as 0 bad pixels of 0 is within the
    // limit.
    ASSERT_GT(drawn, 0) << "nothing drawn";
    EXPECT_LE(static_cast<double>(bad), 0.005 * static_cast<double>(drawn))
        << bad << " of " << drawn << " drawn pixels differ; pictures: " << ours << " " << theirs;
    int worst = 0;
    double worstShare = 0.0;
    for (size_t k = 0; k < cellPixels.size(); ++k) {
        // The share is of the cell's full area, not of its drawn pixels, so a few stray pixels in
        // a nearly empty cell do not fail it. For 32 x 32 cells 51 bad pixels pass (4.98 %) and 52
        // do not (5.08 %).
        const double share = cellPixels[k] ? static_cast<double>(cellBad[k]) / (cellW * cellH) : 0.0;
        if (share > worstShare) {
            worstShare = share;
            worst = static_cast<int>(k);
        }
    }
    EXPECT_LE(worstShare, 0.05) << "cell (" << worst % columns << ", " << worst / columns << ") has "
                                << static_cast<int>(worstShare * 100) << " % of its pixels wrong";
    a->release();
    b->release();
    KTAutoreleasePoolManager::sharedManager()->pop();
}

// The function passed last names each test after its map instead of numbering it, so a filter can
// pick one, such as Maps/KTTMXPictureTest.LooksAsTiledDrawsIt/desert.
INSTANTIATE_TEST_SUITE_P(Maps, KTTMXPictureTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

}  // namespace
