// Renders a tile map headless to a PNG, the way the game draws it, on the canvas the Tiled
// editor gives the map, so that the picture can be set beside Tiled's own.
//
//   tmx_render MAP.tmx OUT.png
//
// Canvas (pixels): orthogonal W tw x H th; isometric (W + H) tw/2 x (W + H) th/2; hexagonal
// W 3tw/4 + tw/4 x H th + th/2 (W x H tiles of tw x th), as KTTMXTiledMap::canvasRect gives it,
// so that cell (0, 0) lands where Tiled puts it. The background is transparent, or the map's background colour.
// The PNG has straight alpha. Exit status: 0 written, 1 the map or the picture failed, 2 usage.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "effects/KTTMXTiledMap.h"
#include "platform/KTImage.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTRenderTexture.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"

using namespace kite;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tmx_render MAP.tmx OUT.png\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    KTSDLWindow* window = KTSDLWindow::create("tmx_render", 16, 16, true, &error);
    if (!window) {
        std::fprintf(stderr, "tmx_render: no GL context: %s\n", error.c_str());
        return 1;
    }
    KTAutoreleasePoolManager::sharedManager()->push();
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    KTDirector::sharedDirector();
    KTShaderCache::sharedShaderCache();

    char* resolved = realpath(argv[1], nullptr);
    const std::string mapPath = resolved ? resolved : argv[1];
    std::free(resolved);
    KTTMXTiledMap* map = KTTMXTiledMap::createWithFile(mapPath.c_str());
    if (!map) {
        std::fprintf(stderr, "tmx_render: cannot load the map %s\n", argv[1]);
        return 1;
    }
    const KTRect canvas = map->canvasRect();
    const int width = static_cast<int>(canvas.size.width);
    const int height = static_cast<int>(canvas.size.height);
    KTRenderTexture* target = KTRenderTexture::create(width, height, KTTexturePixelFormat::RGBA8888);
    if (!target) {
        std::fprintf(stderr, "tmx_render: cannot make a %d x %d picture\n", width, height);
        return 1;
    }
    KTColor4B background{0, 0, 0, 0};
    map->getBackgroundColor(&background);

    target->begin();
    // Canvas pixels one to one, y up, whatever the window's projection.
    matrixMode(kMatrixModeProjection);
    loadIdentity();
    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height),
                               -1024.0f, 1024.0f);
    multiplyMatrix(&ortho);
    matrixMode(kMatrixModeModelView);
    loadIdentity();
    const float alpha = background.a / 255.0f;
    KT_GL(ClearColor(background.r / 255.0f * alpha, background.g / 255.0f * alpha, background.b / 255.0f * alpha, alpha));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    map->setPosition(KTPoint(-canvas.origin.x, -canvas.origin.y));
    map->visit();
    target->end();

    KTImage* image = target->readPixelsToImage(true);
    if (!image) {
        std::fprintf(stderr, "tmx_render: cannot read the picture back\n");
        return 1;
    }
    // Premultiplied as drawn; the file holds straight alpha.
    unsigned char* pixels = image->getData();
    for (size_t i = 0, n = image->getDataLen(); i + 3 < n; i += 4) {
        const unsigned a = pixels[i + 3];
        if (a == 0 || a == 255) continue;
        for (size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<unsigned char>(std::min(255u, (pixels[i + c] * 255u + a / 2) / a));
    }
    const bool saved = image->saveToFile(argv[2], false);
    image->release();
    if (!saved) {
        std::fprintf(stderr, "tmx_render: cannot write %s\n", argv[2]);
        return 1;
    }
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    delete window;
    return 0;
}
