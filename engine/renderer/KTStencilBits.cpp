#include "renderer/KTStencilBits.h"

#include "renderer/KTGL.h"

namespace kite {

namespace {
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
        for (int i = 0; i < 16 && real.GetError() != GL_NO_ERROR; ++i) {
        }
    }
    g_bits = bits > 0 ? bits : 0;
    return g_bits;
}

int& stencilCurrentLayer() { return g_layer; }

void resetStencilBitCount() { g_bits = -1; }

void setStencilBitCountForTesting(int bits) { g_override = bits; }

}  // namespace kite
