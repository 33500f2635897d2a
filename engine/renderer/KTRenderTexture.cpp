/*
 * Renders nodes into a texture through a frame buffer, shows that texture with a flipped sprite
 * and reads its pixels back into an image. initWithWidthAndHeight builds the GL objects and the
 * sprite, and on failure leaves what it made to the destructor. begin saves the matrices and the
 * bound frame buffer and redirects drawing; end puts them back, so the two must run in pairs. draw
 * and readPixelsToImage go through the same pair, and saveToFile builds on readPixelsToImage.
 */
#include "renderer/KTRenderTexture.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/KTArray.h"
#include "base/KTConfiguration.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTGridEffect.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTSprite.h"

namespace kite {

namespace {

// Adreno drivers lose the texture's content unless a second texture is attached and cleared
// first at every begin.
bool needsTextureCopy() { return KTConfiguration::sharedConfiguration()->checkForGLExtension("GL_QCOM"); }

GLint boundFrameBuffer() {
    GLint name = 0;
    KT_GL(GetIntegerv(GL_FRAMEBUFFER_BINDING, &name));
    return name;
}

}  // namespace

KTRenderTexture::KTRenderTexture() = default;

// Also cleans up after a failed init, so each member may still be null or 0 here.
KTRenderTexture::~KTRenderTexture() {
    KT_SAFE_RELEASE(m_sprite);
    KT_SAFE_RELEASE(m_textureCopy);
    KT_SAFE_RELEASE(m_texture);
    if (m_frameBuffer) KT_GL(DeleteFramebuffers(1, &m_frameBuffer));
    if (m_depthRenderBuffer) KT_GL(DeleteRenderbuffers(1, &m_depthRenderBuffer));
}

KTRenderTexture* KTRenderTexture::create(int width, int height) {
    return create(width, height, KTTexturePixelFormat::RGBA8888, 0);
}

KTRenderTexture* KTRenderTexture::create(int width, int height, KTTexturePixelFormat format,
                                         GLuint depthStencilFormat) {
    auto* renderTexture = new KTRenderTexture();
    // Nothing else holds the object yet, so a failed one is deleted directly instead of being
    // autoreleased.
    if (!renderTexture->initWithWidthAndHeight(width, height, format, depthStencilFormat)) {
        delete renderTexture;
        return nullptr;
    }
    renderTexture->autorelease();
    return renderTexture;
}

bool KTRenderTexture::initWithWidthAndHeight(int width, int height, KTTexturePixelFormat format,
                                             GLuint depthStencilFormat) {
    KTDirector* director = KTDirector::sharedDirector();
    // Read from GL here when nothing has asked yet (or the configuration was purged since).
    KTConfiguration* configuration = KTConfiguration::withGLCapabilities();
    const float scale = director->getContentScaleFactor();
    const float contentWide = static_cast<float>(width) * scale;
    const float contentHigh = static_cast<float>(height) * scale;
    const int maxSize = configuration->getMaxTextureSize();
    if (maxSize <= 0) {
        engineLog("KTRenderTexture: cannot make %d x %d: the GL maximum texture size is not known yet", width,
                  height);
        return false;
    }
    // Checked as floats so an absurd size never reaches an int conversion.
    if (!(contentWide >= 1.0f && contentHigh >= 1.0f && contentWide <= static_cast<float>(maxSize) &&
          contentHigh <= static_cast<float>(maxSize))) {
        engineLog("KTRenderTexture: size %d x %d points (%g x %g pixels) is outside 1..%d pixels", width, height,
                  static_cast<double>(contentWide), static_cast<double>(contentHigh), maxSize);
        return false;
    }
    const auto contentPixelsWide = static_cast<unsigned>(contentWide);
    const auto contentPixelsHigh = static_cast<unsigned>(contentHigh);
    unsigned pixelsWide = contentPixelsWide;
    unsigned pixelsHigh = contentPixelsHigh;
    // Only the storage is rounded up; the content size stays exact. 100 points at scale 2 are 200
    // content pixels in a 256-pixel-wide texture.
    if (!configuration->supportsNPOT()) {
        pixelsWide = nextPowerOfTwo(pixelsWide);
        pixelsHigh = nextPowerOfTwo(pixelsHigh);
        // The earlier check covered the unrounded size only: with a maximum of 3000, a width of
        // 2500 passes it but rounds up to 4096.
        if (pixelsWide > static_cast<unsigned>(maxSize) || pixelsHigh > static_cast<unsigned>(maxSize)) {
            engineLog("KTRenderTexture: %u x %u pixels rounded to powers of two exceed the maximum %d", contentPixelsWide,
                      contentPixelsHigh, maxSize);
            return false;
        }
    }

    // Saved so that the binding can be restored once the new frame buffer has been set up and
    // checked.
    const GLint oldFrameBuffer = boundFrameBuffer();
    const size_t byteCount = static_cast<size_t>(pixelsWide) * pixelsHigh * 4;
    // The trailing () zeroes the block, so the texture starts out with defined content. The same
    // block fills the texture copy, which is why it is freed only after both are made.
    auto* zeros = new (std::nothrow) unsigned char[byteCount]();
    if (!zeros) {
        engineLog("KTRenderTexture: out of memory for %zu bytes of a %u x %u texture", byteCount, pixelsWide,
                  pixelsHigh);
        return false;
    }
    m_pixelFormat = format;
    const KTSize contentSizeInPixels(static_cast<float>(contentPixelsWide), static_cast<float>(contentPixelsHigh));
    m_texture = new KTTexture2D();
    if (!m_texture->initWithData(zeros, format, pixelsWide, pixelsHigh, contentSizeInPixels)) {
        engineLog("KTRenderTexture: cannot make its %u x %u texture", pixelsWide, pixelsHigh);
        delete[] zeros;
        return false;
    }

    GLint oldRenderBuffer = 0;
    KT_GL(GetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderBuffer));
    if (needsTextureCopy()) {
        m_textureCopy = new KTTexture2D();
        if (!m_textureCopy->initWithData(zeros, format, pixelsWide, pixelsHigh, contentSizeInPixels)) {
            engineLog("KTRenderTexture: cannot make its %u x %u texture copy", pixelsWide, pixelsHigh);
            delete[] zeros;
            return false;
        }
    }
    delete[] zeros;

    KT_GL(GenFramebuffers(1, &m_frameBuffer));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer));
    KT_GL(FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getName(), 0));
    if (depthStencilFormat != 0) {
        KT_GL(GenRenderbuffers(1, &m_depthRenderBuffer));
        KT_GL(BindRenderbuffer(GL_RENDERBUFFER, m_depthRenderBuffer));
        KT_GL(RenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, static_cast<GLsizei>(pixelsWide),
                                  static_cast<GLsizei>(pixelsHigh)));
        KT_GL(FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderBuffer));
        // The packed format holds both depth and stencil, so the one renderbuffer is attached at
        // both points. Other formats are attached as depth only.
        if (depthStencilFormat == GL_DEPTH24_STENCIL8_OES) {
            KT_GL(FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          m_depthRenderBuffer));
        }
    }
    // The status is read while the new frame buffer is still bound. The old bindings come back
    // before it is judged, so the failure return leaves them restored too.
    const GLenum status = KT_GL(CheckFramebufferStatus(GL_FRAMEBUFFER));
    KT_GL(BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderBuffer)));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFrameBuffer)));
    // An incomplete frame buffer silently swallows every draw, so refuse it here rather than
    // hand out a render texture that stays empty. The destructor frees what was made.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        engineLog("KTRenderTexture: frame buffer incomplete (status 0x%x) for %u x %u pixels, format %d, "
                  "depth-stencil format 0x%x",
                  status, pixelsWide, pixelsHigh, static_cast<int>(format), depthStencilFormat);
        return false;
    }
    m_texture->setNearestFiltering();

    KTSprite* sprite = KTSprite::createWithTexture(m_texture);
    if (!sprite) {
        engineLog("KTRenderTexture: cannot make the sprite that shows its texture");
        return false;
    }
    // Takes a reference of its own, separate from the one the child list holds through addChild.
    setSprite(sprite);
    // Frame buffers keep their rows bottom-up; the flip shows them the right way round.
    m_sprite->setScaleY(-1.0f);
    // The source colour is added unscaled, which suits content whose colour is already multiplied
    // by its alpha.
    m_sprite->setBlendFunc(KTBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    m_autoDraw = false;
    addChild(m_sprite);
    return true;
}

void KTRenderTexture::setSprite(KTSprite* sprite) {
    // Retained before the old one is released, so that setting the sprite already held cannot free
    // it.
    KT_SAFE_RETAIN(sprite);
    KT_SAFE_RELEASE(m_sprite);
    m_sprite = sprite;
}

// There is a single field for the previous frame buffer, so begin must not be nested on the same
// render texture: the second call would overwrite the name that end has to restore.
void KTRenderTexture::begin() {
    KTDirector* director = KTDirector::sharedDirector();
    matrixMode(kMatrixModeProjection);
    // Both stacks are pushed before setProjection, so whatever it and the scaling below change is
    // undone by the two pops in end.
    pushMatrix();
    matrixMode(kMatrixModeModelView);
    pushMatrix();
    director->setProjection(director->getProjection());

    const KTSize texturePixels = m_texture->getContentSizeInPixels();
    const KTSize windowPixels = director->getWinSizeInPixels();
    KT_GL(Viewport(0, 0, static_cast<GLsizei>(texturePixels.width), static_cast<GLsizei>(texturePixels.height)));
    // The viewport now covers the texture, so scale the window's projection back up: window
    // pixel (x, y) lands on texel (x, y) instead of the whole window being squeezed in.
    if (windowPixels.width > 0.0f && windowPixels.height > 0.0f) {
        // For a 960-pixel window and a 480-pixel texture halfWide is 0.5, which gives an x scale
        // of 2 / (0.5 + 0.5) = 2. A point at x = 100 becomes 200, and 200/960 of the 480-pixel
        // viewport is texel 100.
        const float halfWide = texturePixels.width / windowPixels.width;
        const float halfHigh = texturePixels.height / windowPixels.height;
        Mat4 ortho;
        mat4OrthographicProjection(&ortho, -halfWide, halfWide, -halfHigh, halfHigh, -1.0f, 1.0f);
        // Multiplied on the right, so the scale acts on coordinates before the matrix already
        // there. It goes to whichever stack is current after setProjection.
        multiplyMatrix(&ortho);
    }

    // Asked from GL rather than assumed to be 0, because the caller may already be drawing into
    // another frame buffer.
    m_oldFrameBuffer = boundFrameBuffer();
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer));
    if (m_textureCopy) {
        // The colour clear hits the copy, so what the real texture holds is kept. A depth buffer,
        // if there is one, stays attached and is cleared as well.
        KT_GL(FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textureCopy->getName(), 0));
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
        KT_GL(FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getName(), 0));
    }
}

void KTRenderTexture::end() {
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFrameBuffer)));
    KTDirector::sharedDirector()->setViewport();
    // Each pop needs its own stack selected first, because popMatrix acts on the current one. The
    // order leaves model-view current, as the visiting code expects to push there.
    matrixMode(kMatrixModeProjection);
    popMatrix();
    matrixMode(kMatrixModeModelView);
    popMatrix();
}

void KTRenderTexture::visit() {
    // Returns before the push, so the matrix stack stays balanced; auto draw is skipped too while
    // the node is hidden.
    if (!m_visible) return;
    pushMatrix();
    KTGridEffect* grid = beginGridVisit(true);
    transform();
    // The sprite is visited directly, because the children are otherwise visited only inside draw,
    // which leaves the sprite out.
    if (m_sprite) m_sprite->visit();
    draw();
    endGridVisit(grid);
    popMatrix();
    m_arrivalOrder = 0;
}

void KTRenderTexture::draw() {
    if (!m_autoDraw) return;
    begin();
    // With no flags set nothing is cleared, and the children are drawn over what the texture
    // already holds.
    if (m_clearFlags) {
        GLfloat oldClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GLfloat oldDepthClearValue = 0.0f;
        GLint oldStencilClearValue = 0;
        // Clear values are global GL state, so each one that is changed is read first and put back
        // after the clear. Values whose flag is not set are neither read nor touched.
        if (m_clearFlags & GL_COLOR_BUFFER_BIT) {
            KT_GL(GetFloatv(GL_COLOR_CLEAR_VALUE, oldClearColor));
            KT_GL(ClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a));
        }
        if (m_clearFlags & GL_DEPTH_BUFFER_BIT) {
            KT_GL(GetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepthClearValue));
            KT_GL(ClearDepthf(m_clearDepth));
        }
        if (m_clearFlags & GL_STENCIL_BUFFER_BIT) {
            KT_GL(GetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencilClearValue));
            KT_GL(ClearStencil(m_clearStencil));
        }
        KT_GL(Clear(m_clearFlags));
        if (m_clearFlags & GL_COLOR_BUFFER_BIT) {
            KT_GL(ClearColor(oldClearColor[0], oldClearColor[1], oldClearColor[2], oldClearColor[3]));
        }
        if (m_clearFlags & GL_DEPTH_BUFFER_BIT) KT_GL(ClearDepthf(oldDepthClearValue));
        if (m_clearFlags & GL_STENCIL_BUFFER_BIT) KT_GL(ClearStencil(oldStencilClearValue));
    }
    sortChildren();
    if (m_children) {
        for (uint32_t i = 0; i < m_children->count(); ++i) {
            auto* child = static_cast<KTNode*>(m_children->objectAtIndex(i));
            // The sprite shows the very texture being drawn into, and GL leaves the result
            // undefined when a texture is sampled while it is the render target.
            if (child != m_sprite) child->visit();
        }
    }
    end();
}

KTImage* KTRenderTexture::readPixelsToImage(bool flip) {
    if (!m_texture) return nullptr;
    // The content size, not the storage size, so padding from rounding up to powers of two stays
    // out of the image.
    const KTSize size = m_texture->getContentSizeInPixels();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t byteCount = rowBytes * static_cast<size_t>(height);
    auto* pixels = new (std::nothrow) unsigned char[byteCount];
    auto* flipped = flip ? new (std::nothrow) unsigned char[byteCount] : nullptr;
    if (!pixels || (flip && !flipped)) {
        engineLog("KTRenderTexture: out of memory reading %d x %d pixels", width, height);
        // Either pointer may be null here, and delete[] accepts null.
        delete[] pixels;
        delete[] flipped;
        return nullptr;
    }

    // begin is used for its frame buffer binding, since ReadPixels reads from the bound one. The
    // matrices it pushes play no part in the read, but end must still pop them.
    begin();
    // Packs rows without padding, so that each one takes exactly rowBytes, as the flip below
    // assumes.
    KT_GL(PixelStorei(GL_PACK_ALIGNMENT, 1));
    // OpenGL ES accepts RGBA with unsigned bytes for reading normalized colour buffers, so four
    // bytes per pixel hold whatever the texture's own format is.
    KT_GL(ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels));
    end();

    const unsigned char* result = pixels;
    if (flip) {
        for (int row = 0; row < height; ++row) {
            // With a height of 3, rows 0, 1 and 2 are copied from rows 2, 1 and 0.
            std::copy_n(pixels + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes,
                        flipped + static_cast<size_t>(row) * rowBytes);
        }
        result = flipped;
    }
    auto* image = new KTImage();
    if (!image->initWithRawData(result, width, height, 8)) {
        image->release();
        image = nullptr;
    }
    delete[] pixels;
    delete[] flipped;
    return image;
}

bool KTRenderTexture::saveToFile(const char* fileName) {
    if (!fileName || fileName[0] == '\0') {
        engineLog("KTRenderTexture: saveToFile needs a file name");
        return false;
    }
    // Flipped, since image files store the top row first. The image arrives with one reference,
    // which each path below has to release.
    KTImage* image = readPixelsToImage(true);
    if (!image) {
        engineLog("KTRenderTexture: nothing to save to '%s'", fileName);
        return false;
    }
    // The folder object stays in scope until after the save, which uses its descriptor.
    const KTHeldFolder folder = KTFileUtils::sharedFileUtils()->openWritableFolder();
    if (folder.path().empty()) {
        image->release();
        engineLog("KTRenderTexture: no folder to save '%s' in", fileName);
        return false;
    }
    // The joined path serves only the log message; the save itself gets the bare file name and the
    // folder's descriptor.
    const std::string path = folder.path() + fileName;
    const bool saved = folder && image->saveToFile(fileName, true, folder.fd());
    image->release();
    if (!saved) engineLog("KTRenderTexture: could not save '%s'", path.c_str());
    return saved;
}

}  // namespace kite
