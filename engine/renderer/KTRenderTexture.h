#pragma once
// KTRenderTexture: a node that renders other nodes into its own texture through a frame
// buffer, shows that texture with a sprite child, and can read the pixels back or save them
// as an image file (the result screen's screenshot is taken this way).
//
//     KTRenderTexture* shot = KTRenderTexture::create(width, height);
//     shot->begin();
//     scene->visit();          // lands in the texture, window pixel (x, y) at texel (x, y)
//     shot->end();
//     shot->saveToFile("shot.png");
//
// Ownership: the render texture retains its sprite (also its child) and its texture, and the
// texture copy where the GPU needs one; it owns its frame buffer and depth renderbuffer.

#include <cstdint>

#include "base/KTTypes.h"
#include "renderer/KTGL.h"
#include "renderer/KTTexturePixelFormat.h"
#include "scene/KTNode.h"

namespace kite {

class KTImage;
class KTSprite;
class KTTexture2D;

class KTRenderTexture : public KTNode {
public:
    KTRenderTexture();
    ~KTRenderTexture() override;

    // Autoreleased RGBA8888 render texture without depth buffer; null when it cannot be made.
    static KTRenderTexture* create(int width, int height);
    static KTRenderTexture* create(int width, int height, KTTexturePixelFormat format,
                                   GLuint depthStencilFormat = 0);

    // Width and height in points. `depthStencilFormat` is a renderbuffer format
    // (GL_DEPTH_COMPONENT16, GL_DEPTH24_STENCIL8_OES, ...) or 0 for none. False, logged, when
    // the pixel size is below 1 or above the GL maximum texture size, when memory runs out,
    // or when the frame buffer is not complete (then nothing would ever be drawn into it).
    [[nodiscard]] bool initWithWidthAndHeight(int width, int height, KTTexturePixelFormat format,
                                              GLuint depthStencilFormat = 0);

    virtual KTSprite* getSprite() const { return m_sprite; }
    // Retains the new sprite and releases the old one (it does not change the children).
    virtual void setSprite(KTSprite* sprite);

    // Everything drawn between begin and end lands in the texture. They must pair: between
    // them the frame buffer is bound and the projection and model-view stacks carry an extra
    // entry, which end pops again.
    void begin();
    void end();

    // Shows the texture through the sprite; other children are only drawn by auto draw.
    void visit() override;
    // With auto draw: clears with the stored clear values and draws the other children into
    // the texture. The render texture's auto draw is off, so this normally does nothing.
    void draw() override;

    // A new image of the texture's content (one reference, the caller releases it), or null.
    // With `flip` the rows run top to bottom as image files expect; without, bottom-up as GL
    // keeps them.
    KTImage* readPixelsToImage(bool flip);
    // Writes the texture into the writable folder under `fileName`: a PNG when the name
    // contains ".png", a JPEG otherwise, in both cases opaque. True only when the file was
    // written.
    [[nodiscard]] bool saveToFile(const char* fileName);

    KTTexture2D* getTexture() const { return m_texture; }
    GLuint getFrameBuffer() const { return m_frameBuffer; }
    KTTexturePixelFormat getPixelFormat() const { return m_pixelFormat; }
    GLbitfield getClearFlags() const { return m_clearFlags; }
    bool isAutoDraw() const { return m_autoDraw; }

protected:
    KTSprite* m_sprite = nullptr;
    GLuint m_frameBuffer = 0;
    GLuint m_depthRenderBuffer = 0;
    GLint m_oldFrameBuffer = 0;
    KTTexture2D* m_texture = nullptr;
    KTTexture2D* m_textureCopy = nullptr;
    KTTexturePixelFormat m_pixelFormat = KTTexturePixelFormat::RGBA8888;
    GLbitfield m_clearFlags = 0;
    KTColor4F m_clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_clearDepth = 0.0f;
    int m_clearStencil = 0;
    bool m_autoDraw = false;
};

}  // namespace kite
