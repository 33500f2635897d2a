#pragma once
// KTFrameGrabber: a frame buffer with a texture as its colour target, so drawing between
// beforeRender and afterRender lands in that texture instead of on screen. A grid effect
// uses one to catch its node's drawing before it blits it distorted.
//
// The grabber owns its GL frame buffer (deleted with it); it does not retain the texture.

#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "renderer/KTGL.h"

namespace kite {

class KTTexture2D;

class KTFrameGrabber : public KTObject {
public:
    KT_CREATE_FUNC(KTFrameGrabber)
    KTFrameGrabber() = default;
    ~KTFrameGrabber() override;

    // Generates the frame buffer. Needs a current GL context.
    [[nodiscard]] virtual bool init();

    // Attaches `texture` as colour attachment 0. False, logged, for a null texture or when
    // the frame buffer is not complete with it; the previous binding is restored either way.
    [[nodiscard]] bool grab(KTTexture2D* texture);

    // Remembers the bound frame buffer and clear colour, binds this one and clears it to
    // transparent black.
    void beforeRender(KTTexture2D* texture);
    // Rebinds the remembered frame buffer and puts the clear colour back.
    void afterRender(KTTexture2D* texture);

    GLuint getFrameBuffer() const { return m_frameBuffer; }

private:
    GLuint m_frameBuffer = 0;
    GLint m_oldFrameBuffer = 0;
    GLfloat m_oldClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace kite
