/*
 * Sets up the GL state that lets nested clips share one stencil buffer, with one bit per layer. A
 * clip first calls read on a KTSavedStencilState, then stencilBeginShape, draws its shape, calls
 * stencilBeginContent, draws its content and ends with restore. The read must come first, because
 * stencilBeginShape turns depth writes off and stencilBeginContent brings them back from the saved
 * value.
 */
#include "renderer/KTStencilBits.h"

#include "renderer/KTDrawingPrimitives.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrixStack.h"

namespace kite {

namespace {
// -1 means not read yet, since 0 is a valid count.
int g_bits = -1;
int g_override = -1;
int g_layer = -1;
}  // namespace

int stencilBitCount() {
    if (g_override >= 0) return g_override;
    if (g_bits >= 0) return g_bits;
    if (!glFunctionsLoaded()) return 0;
    GLFunctions& real = loadedGLFunctions();
    if (!real.GetIntegerv) return 0;
    GLint bits = 0;
    real.GetIntegerv(GL_STENCIL_BITS, &bits);
    if (real.GetError) {
        // Drains pending GL errors so that one raised by the query isn't blamed on a later call;
        // the cap ends the loop even if errors never stop.
        for (int i = 0; i < 16 && real.GetError() != GL_NO_ERROR; ++i) {
        }
    }
    g_bits = bits > 0 ? bits : 0;
    return g_bits;
}

int& stencilCurrentLayer() { return g_layer; }

void resetStencilBitCount() { g_bits = -1; }

void setStencilBitCountForTesting(int bits) { g_override = bits; }

void KTSavedStencilState::read() {
    testEnabled = KT_GL(IsEnabled(GL_STENCIL_TEST));
    KT_GL(GetIntegerv(GL_STENCIL_WRITEMASK, &writeMask));
    KT_GL(GetIntegerv(GL_STENCIL_FUNC, &func));
    KT_GL(GetIntegerv(GL_STENCIL_REF, &ref));
    KT_GL(GetIntegerv(GL_STENCIL_VALUE_MASK, &valueMask));
    KT_GL(GetIntegerv(GL_STENCIL_FAIL, &fail));
    KT_GL(GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &passDepthFail));
    KT_GL(GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &passDepthPass));
    GLboolean depth = GL_TRUE;
    KT_GL(GetBooleanv(GL_DEPTH_WRITEMASK, &depth));
    depthWriteMask = depth;
}

void KTSavedStencilState::restore() const {
    KT_GL(StencilFunc(static_cast<GLenum>(func), ref, static_cast<GLuint>(valueMask)));
    KT_GL(StencilOp(static_cast<GLenum>(fail), static_cast<GLenum>(passDepthFail), static_cast<GLenum>(passDepthPass)));
    KT_GL(StencilMask(static_cast<GLuint>(writeMask)));
    if (!testEnabled) KT_GL(Disable(GL_STENCIL_TEST));
}

void stencilFillViewport() {
    matrixMode(kMatrixModeProjection);
    pushMatrix();
    loadIdentity();
    matrixMode(kMatrixModeModelView);
    pushMatrix();
    loadIdentity();
    drawSolidRect(KTPoint(-1.f, -1.f), KTPoint(1.f, 1.f), KTColor4F{1.f, 1.f, 1.f, 1.f});
    matrixMode(kMatrixModeProjection);
    popMatrix();
    matrixMode(kMatrixModeModelView);
    popMatrix();
}

void stencilBeginShape(int layer, bool inverted) {
    // The layer must be 0 to 31; the -1 used outside clips is no valid shift.
    const GLuint mask = 1u << layer;
    KT_GL(Enable(GL_STENCIL_TEST));
    KT_GL(StencilMask(mask));
    KT_GL(DepthMask(GL_FALSE));
    // GL_NEVER fails every fragment, so no colour is drawn and the fail operation alone writes the
    // bit.
    KT_GL(StencilFunc(GL_NEVER, static_cast<GLint>(mask), mask));
    KT_GL(StencilOp(inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP));
    stencilFillViewport();
    KT_GL(StencilFunc(GL_NEVER, static_cast<GLint>(mask), mask));
    KT_GL(StencilOp(inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP));
}

void stencilBeginContent(int layer, const KTSavedStencilState& saved) {
    const GLuint mask = 1u << layer;
    // Layer 2 gives mask 4 and 4 | 3 = 7, so content shows only where bits 0, 1 and 2 are all set.
    const GLuint maskOrLower = mask | (mask - 1);
    KT_GL(DepthMask(saved.depthWriteMask));
    KT_GL(StencilFunc(GL_EQUAL, static_cast<GLint>(maskOrLower), maskOrLower));
    KT_GL(StencilOp(GL_KEEP, GL_KEEP, GL_KEEP));
}

}  // namespace kite
