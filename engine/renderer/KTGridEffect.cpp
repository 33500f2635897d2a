/*
 * Renders a node through a grid in two steps: its drawing goes into a texture, then the texture is
 * drawn by the derived class's blit. A successful initWithTexture must come first, because
 * beforeDraw and afterDraw use the texture and grabber unchecked. The two calls come in pairs:
 * beforeDraw saves the director's projection that afterDraw puts back.
 */
#include "renderer/KTGridEffect.h"

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTCamera.h"
#include "renderer/KTFrameGrabber.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"

namespace kite {

KTGridEffect::~KTGridEffect() {
    KT_SAFE_RELEASE(m_grabber);
    KT_SAFE_RELEASE(m_texture);
}

bool KTGridEffect::initWithTexture(KTTexture2D* texture) {
    if (!texture) {
        engineLog("KTGridEffect: a grid needs a texture");
        return false;
    }
    KTFrameGrabber* grabber = KTFrameGrabber::create();
    if (!grabber || !grabber->grab(texture)) return false;
    // The new object is retained before the old one is released, so passing the texture already
    // held can't drop its last reference.
    texture->retain();
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;
    grabber->retain();
    KT_SAFE_RELEASE(m_grabber);
    m_grabber = grabber;
    return true;
}

void KTGridEffect::set2DProjection() {
    KTDirector* director = KTDirector::sharedDirector();
    const KTSize size = director->getWinSize();
    const float scale = director->getContentScaleFactor();
    // Points become pixels: a 480 x 320 window at scale 2 gives a 960 x 640 viewport and
    // projection, so one unit covers one pixel.
    const float width = size.width * scale;
    const float height = size.height * scale;
    KT_GL(Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height)));
    matrixMode(kMatrixModeProjection);
    loadIdentity();
    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0.0f, width, 0.0f, height, -1.0f, 1.0f);
    multiplyMatrix(&ortho);
    matrixMode(kMatrixModeModelView);
    loadIdentity();
    glStateSetProjectionMatrixDirty();
}

void KTGridEffect::beforeDraw() {
    m_directorProjection = KTDirector::sharedDirector()->getProjection();
    set2DProjection();
    m_grabber->beforeRender(m_texture);
}

void KTGridEffect::afterDraw(KTNode* target) {
    m_grabber->afterRender(m_texture);
    KTDirector::sharedDirector()->setProjection(m_directorProjection);
    KTCamera* camera = target->getCamera();
    if (camera->isDirty()) {
        const KTPoint anchor = target->getAnchorPointInPoints();
        // The look-at works about the target's anchor point rather than the origin, hence the
        // opposite shifts around it.
        translateMatrix(anchor.x, anchor.y, 0.0f);
        camera->applyLookAt();
        translateMatrix(-anchor.x, -anchor.y, 0.0f);
    }
    glStateBindTexture2D(m_texture->getName());
    blit();
}

}  // namespace kite
