// Tile maps (TMX), loaded and built as the game builds them, with a real headless GL context.
// The input is saved as a map in a scratch folder that also holds a small tile set file
// ("tiles.tsx", 2 x 2 tiles of 16 pixels in "tiles.png"), the image itself and a tile set
// file that names itself ("loop.tsx"), so that the references of a map resolve. What must hold
// for any input:
// - every layer built has a size of at most kTMXMaxCells cells, one cell per quad in its atlas
//   index array, each naming a cell of the layer, and at most kTMXMaxLayerTiles quads;
// - no quad reads outside its image (texture coordinates within 0..1);
// - the map info's layers that have cells have a usable size (allocations bounded by it).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "effects/KTTMXLayer.h"
#include "effects/KTTMXTiledMap.h"
#include "effects/KTTMXXMLParser.h"
#include "platform/KTImage.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "support/GLTestContext.h"

using namespace kite;

namespace {

std::string g_folder;

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool writeText(const std::string& path, const std::string& text) { return writeFile(path, text.data(), text.size()); }

bool prepare() {
    static const bool ok = [] {
        if (!test::GLTestContext::ensure()) return false;
        KTAutoreleasePoolManager::sharedManager()->push();
        char pattern[] = "/tmp/kite-fuzz-tmx-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        g_folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
        std::vector<unsigned char> pixels(32 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<unsigned char>(i % 251);
            pixels[i + 1] = 128;
            pixels[i + 2] = 255;
            pixels[i + 3] = 255;
        }
        auto* image = new KTImage();
        const bool saved = image->initWithRawData(pixels.data(), 32, 32, 8) &&
                           image->saveToFile((g_folder + "/tiles.png").c_str(), false);
        image->release();
        return saved &&
               writeText(g_folder + "/tiles.tsx",
                         "<tileset name=\"t\" tilewidth=\"16\" tileheight=\"16\"><image source=\"tiles.png\" "
                         "trans=\"ff80ff\"/><tile id=\"1\"><properties><property name=\"k\" value=\"v\"/></properties>"
                         "</tile></tileset>") &&
               writeText(g_folder + "/loop.tsx",
                         "<tileset name=\"loop\" tilewidth=\"16\" tileheight=\"16\"><tileset firstgid=\"9\" "
                         "source=\"loop.tsx\"/><image source=\"tiles.png\"/></tileset>");
    }();
    return ok;
}

void checkLayer(KTTMXLayer* layer) {
    const KTSize size = layer->getLayerSize();
    FUZZ_CHECK(size.width >= 1.0f && size.height >= 1.0f);
    const auto cells = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    FUZZ_CHECK(cells <= kTMXMaxCells);
    const std::vector<uint32_t>& indices = layer->getAtlasIndexArray();
    KTTextureAtlas* atlas = layer->getTextureAtlas();
    FUZZ_CHECK(indices.size() <= kTMXMaxLayerTiles);
    FUZZ_CHECK(atlas->getTotalQuads() == indices.size());
    for (uint32_t cell : indices) FUZZ_CHECK(cell < cells && layer->getTiles()[cell] != 0);
    const KTQuad3FColor4BTex2F* quads = atlas->getQuads();
    for (size_t i = 0; i < indices.size(); ++i) {
        for (const KTVertex3FColor4BTex2F* v : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br}) {
            FUZZ_CHECK(v->texCoords.u >= 0.0f && v->texCoords.u <= 1.0f);
            FUZZ_CHECK(v->texCoords.v >= 0.0f && v->texCoords.v <= 1.0f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(prepare());
    test::GLTestContext::makeCurrent();
    const std::string path = g_folder + "/map.tmx";
    FUZZ_CHECK(writeFile(path, data, size));

    if (KTTMXMapInfo* info = KTTMXMapInfo::createWithFile(path.c_str())) {
        KTArray* layers = info->getLayers();
        for (uint32_t i = 0; i < layers->count(); ++i) {
            auto* layerInfo = static_cast<KTTMXLayerInfo*>(layers->objectAtIndex(i));
            if (!layerInfo->getTiles()) continue;
            const KTSize layerSize = layerInfo->m_layerSize;
            FUZZ_CHECK(layerSize.width >= 1.0f && layerSize.height >= 1.0f);
            FUZZ_CHECK(static_cast<uint64_t>(layerSize.width) * static_cast<uint64_t>(layerSize.height) <= kTMXMaxCells);
        }
    }
    if (KTTMXTiledMap* map = KTTMXTiledMap::createWithFile(path.c_str())) {
        KTArray* children = map->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            auto* layer = dynamic_cast<KTTMXLayer*>(children->objectAtIndex(i));
            FUZZ_CHECK(layer != nullptr);
            checkLayer(layer);
        }
        map->visit();
    }
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    KTTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
