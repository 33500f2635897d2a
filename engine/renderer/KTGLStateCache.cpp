#include "renderer/KTGLStateCache.h"

#include "base/KTSharedPurge.h"
#include "renderer/KTMatrixStack.h"

namespace kite {

namespace {

// -1 (or 0 for the vertex array) means "unknown": the next request always reaches GL.
struct StateCache {
    long program = -1;
    long blendSource = -1;
    long blendDestination = -1;
    long boundTextures[kMaxCachedTextureUnits];
    long activeUnit = -1;
    GLuint vertexArray = 0;
    bool attribEnabled[3] = {false, false, false};

    StateCache() {
        forgetTextures();
        registerSharedPurge(KTPurgeStage::GLState, &glStateInvalidateAll);
    }
    void forgetTextures() {
        for (long& t : boundTextures) t = -1;
        activeUnit = -1;
    }
};

StateCache& cache() {
    static StateCache state;
    return state;
}

}  // namespace

void glStateUseProgram(GLuint program) {
    StateCache& c = cache();
    if (c.program == static_cast<long>(program)) return;
    c.program = program;
    KT_GL(UseProgram(program));
}

void glStateDeleteProgram(GLuint program) {
    StateCache& c = cache();
    if (c.program == static_cast<long>(program)) c.program = -1;
    KT_GL(DeleteProgram(program));
}

void glStateBlendFunc(GLenum source, GLenum destination) {
    StateCache& c = cache();
    if (c.blendSource == static_cast<long>(source) && c.blendDestination == static_cast<long>(destination)) return;
    c.blendSource = source;
    c.blendDestination = destination;
    glStateSetBlending(source, destination);
}

void glStateSetBlending(GLenum source, GLenum destination) {
    if (source == GL_ONE && destination == GL_ZERO) {
        KT_GL(Disable(GL_BLEND));
    } else {
        KT_GL(Enable(GL_BLEND));
        KT_GL(BlendFunc(source, destination));
    }
}

void glStateBindTexture2D(GLuint texture) { glStateBindTexture2DN(0, texture); }

void glStateActiveTexture(GLuint unit) {
    StateCache& c = cache();
    if (c.activeUnit == static_cast<long>(unit)) return;
    c.activeUnit = unit;
    KT_GL(ActiveTexture(GL_TEXTURE0 + unit));
}

void glStateBindTexture2DN(GLuint unit, GLuint texture) {
    if (unit >= static_cast<GLuint>(kMaxCachedTextureUnits)) {
        // Not cached: bind directly so the request is still honoured.
        cache().activeUnit = -1;
        KT_GL(ActiveTexture(GL_TEXTURE0 + unit));
        KT_GL(BindTexture(GL_TEXTURE_2D, texture));
        return;
    }
    StateCache& c = cache();
    // The active unit is set even when the binding is cached: callers follow a bind with
    // texture parameter or upload calls that act on the active unit.
    glStateActiveTexture(unit);
    if (c.boundTextures[unit] == static_cast<long>(texture)) return;
    c.boundTextures[unit] = texture;
    KT_GL(BindTexture(GL_TEXTURE_2D, texture));
}

void glStateDeleteTexture(GLuint texture) {
    // GL unbinds a deleted texture from every unit, and the name may be handed out again.
    StateCache& c = cache();
    for (long& bound : c.boundTextures) {
        if (bound == static_cast<long>(texture)) bound = -1;
    }
    KT_GL(DeleteTextures(1, &texture));
}

void glStateBindVertexArray(GLuint vertexArray) {
    StateCache& c = cache();
    if (c.vertexArray == vertexArray) return;
    if (!gl().BindVertexArrayOES) return;
    c.vertexArray = vertexArray;
    KT_GL(BindVertexArrayOES(vertexArray));
}

void glStateEnableVertexAttribs(uint32_t flags) {
    StateCache& c = cache();
    if (c.vertexArray != 0) {
        c.vertexArray = 0;
        if (gl().BindVertexArrayOES) KT_GL(BindVertexArrayOES(0));
    }
    for (GLuint index = 0; index < 3; ++index) {
        bool wanted = (flags & (1u << index)) != 0;
        if (c.attribEnabled[index] == wanted) continue;
        c.attribEnabled[index] = wanted;
        if (wanted) {
            KT_GL(EnableVertexAttribArray(index));
        } else {
            KT_GL(DisableVertexAttribArray(index));
        }
    }
}

void glStateEnableServerState(uint32_t) {}

void glStateSetProjectionMatrixDirty() {}

void glStateInvalidateAll() {
    freeAllMatrixStacks();
    StateCache& c = cache();
    c.program = -1;
    c.blendSource = -1;
    c.blendDestination = -1;
    c.forgetTextures();
    c.vertexArray = 0;
    for (bool& enabled : c.attribEnabled) enabled = false;
}

}  // namespace kite
