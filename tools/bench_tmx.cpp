// Tile map loading benchmark: a 128 x 128 orthogonal map of four layers (one each in CSV,
// base64, base64 + zlib and base64 + gzip, every cell a tile of the demo tile set), written to
// a scratch folder, then read (KTTMXMapInfo: XML, decoding, inflating) and read and built
// (KTTMXTiledMap: layers, quads) several times on a hidden window's GL context. Prints the
// median and the best wall time of each.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_tmx && ./build-bench/tools/bench_tmx [runs]   (default 20)
//
// The tile set is res/tilemaps/demo_tiles.png (KITE_BENCH_RES_DIR, or KITE_RES_DIR when set).
// Each layer holds 16,384 tiles, the most a layer draws.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "effects/KTTMXTiledMap.h"
#include "effects/KTTMXXMLParser.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "support/EncodedData.h"

using namespace kite;
using kite::test::base64Encode;
using kite::test::deflateBytes;

namespace {

constexpr int kSide = 128;

std::string writeMap(const std::string& dir, const std::string& tiles) {
    std::filesystem::copy_file(tiles, dir + "/demo_tiles.png", std::filesystem::copy_options::overwrite_existing);
    std::vector<uint32_t> cells(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint32_t>(1 + (i * 7) % 24) | ((i % 5 == 0) ? 0x80000000u : 0u);
    std::string raw;
    std::string csv;
    for (size_t i = 0; i < cells.size(); ++i) {
        for (int k = 0; k < 4; ++k) raw += static_cast<char>((cells[i] >> (8 * k)) & 0xFF);
        csv += (i ? "," : "") + std::to_string(cells[i]);
        if (i % kSide == kSide - 1) csv += "\n";
    }
    const std::string side = std::to_string(kSide);
    auto layer = [&](const char* name, const std::string& data) {
        return " <layer name=\"" + std::string(name) + "\" width=\"" + side + "\" height=\"" + side + "\">\n" + data + " </layer>\n";
    };
    std::string text = "<?xml version=\"1.0\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" width=\"" + side + "\" height=\"" +
                       side + "\" tilewidth=\"32\" tileheight=\"32\">\n"
                       " <tileset firstgid=\"1\" name=\"demo\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" margin=\"1\">\n"
                       "  <image source=\"demo_tiles.png\"/>\n </tileset>\n";
    text += layer("csv", "  <data encoding=\"csv\">\n" + csv + "</data>\n");
    text += layer("base64", "  <data encoding=\"base64\">\n" + base64Encode(raw) + "\n  </data>\n");
    text += layer("zlib", "  <data encoding=\"base64\" compression=\"zlib\">\n" + base64Encode(deflateBytes(raw, 15)) + "\n  </data>\n");
    text += layer("gzip", "  <data encoding=\"base64\" compression=\"gzip\">\n" + base64Encode(deflateBytes(raw, 31)) + "\n  </data>\n");
    text += "</map>\n";
    const std::string path = dir + "/bench.tmx";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-28s median %8.2f ms   best %8.2f ms   (%zu runs)\n", what, times[times.size() / 2], times.front(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: bench_tmx [runs > 0]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    // Deleted at the end with what the engine made on it, so the sanitizer build reports no leak.
    std::unique_ptr<KTSDLWindow> window(KTSDLWindow::create("bench_tmx", 16, 16, true, &error));
    if (!window) {
        std::fprintf(stderr, "bench_tmx: no GL window: %s\n", error.c_str());
        return 1;
    }
    KTAutoreleasePoolManager::sharedManager()->push();
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    KTDirector::sharedDirector();
    KTShaderCache::sharedShaderCache();

    const char* resDir = std::getenv("KITE_RES_DIR");
    const std::string tiles = std::string(resDir ? resDir : KITE_BENCH_RES_DIR) + "/tilemaps/demo_tiles.png";
    char pattern[] = "/tmp/kite-bench-tmx-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string path = writeMap(pattern, tiles);
    std::printf("a %d x %d map of 4 layers (CSV, base64, zlib, gzip) of 32-pixel tiles, %zu bytes\n", kSide, kSide,
                static_cast<size_t>(std::filesystem::file_size(path)));

    std::vector<double> load;
    std::vector<double> build;
    // The first build loads the image; the texture cache keeps it for the later runs.
    for (int i = 0; i <= runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        KTTMXMapInfo* info = KTTMXMapInfo::createWithFile(path.c_str());
        const double loaded = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        KTTMXTiledMap* map = KTTMXTiledMap::createWithFile(path.c_str());
        const double built = millisecondsSince(start);
        if (!info || !map || map->getChildrenCount() != 4) {
            std::fprintf(stderr, "bench_tmx: the map did not load\n");
            return 1;
        }
        if (i > 0) {
            load.push_back(loaded);
            build.push_back(built);
        }
        KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    }
    report("read (map info)", load);
    report("read and build (tiled map)", build);
    std::filesystem::remove_all(pattern);
    KTAutoreleasePoolManager::purgeSharedManager();
    return 0;
}
