/*
 * Redirects drawing into a texture through a frame buffer object of its own. init has to generate
 * the buffer and grab has to attach a texture before beforeRender and afterRender bracket the
 * drawing. That pair shares one saved binding and one saved clear colour, so the brackets of one
 * grabber cannot nest.
 */
#include "renderer/KTFrameGrabber.h"

#include "base/KTLog.h"
#include "renderer/KTTexture2D.h"

namespace kite {

KTFrameGrabber::~KTFrameGrabber() {
    if (m_frameBuffer) KT_GL(DeleteFramebuffers(1, &m_frameBuffer));
}

bool KTFrameGrabber::init() {
    KT_GL(GenFramebuffers(1, &m_frameBuffer));
    if (m_frameBuffer == 0) {
        engineLog("KTFrameGrabber: glGenFramebuffers gave no name");
        return false;
    }
    return true;
}

bool KTFrameGrabber::grab(KTTexture2D* texture) {
    if (!texture) {
        engineLog("KTFrameGrabber: no texture to grab into");
        return false;
    }
    GLint oldFrameBuffer = 0;
    KT_GL(GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFrameBuffer));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer));
    KT_GL(FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0));
    // The check looks at the bound frame buffer, so it comes before the rebind; the rebind comes
    // before the status is judged, so a failure restores the old binding too.
    const GLenum status = KT_GL(CheckFramebufferStatus(GL_FRAMEBUFFER));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFrameBuffer)));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        engineLog("KTFrameGrabber: frame buffer incomplete (status 0x%x) with texture %u of %u x %u pixels", status,
                  texture->getName(), texture->getPixelsWide(), texture->getPixelsHigh());
        return false;
    }
    return true;
}

void KTFrameGrabber::beforeRender(KTTexture2D* /*texture*/) {
    KT_GL(GetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFrameBuffer));
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer));
    // Saved before ClearColor replaces it. The viewport is neither saved nor set here.
    KT_GL(GetFloatv(GL_COLOR_CLEAR_VALUE, m_oldClearColor));
    KT_GL(ClearColor(0.0f, 0.0f, 0.0f, 0.0f));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

void KTFrameGrabber::afterRender(KTTexture2D* /*texture*/) {
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFrameBuffer)));
    KT_GL(ClearColor(m_oldClearColor[0], m_oldClearColor[1], m_oldClearColor[2], m_oldClearColor[3]));
}

}  // namespace kite
