#include "renderer/KTGLStateCache.h"

#include "base/KTSharedPurge.h"
#include "renderer/KTMatrixStack.h"

namespace kite {

namespace detail {

GLStateCacheData glStateCacheData = {-1, -1, -1, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                     0, {false, false, false}, false};

}  // namespace detail

namespace {

using detail::GLStateCacheData;

static_assert(kMaxCachedTextureUnits == 16, "the initial value above lists every unit");

// Every change comes through here first: the director's end resets the cache.
GLStateCacheData& cache() {
    GLStateCacheData& c = detail::glStateCacheData;
    if (!c.purgeRegistered) {
        c.purgeRegistered = true;
        registerSharedPurge(KTPurgeStage::GLState, &glStateInvalidateAll);
    }
    return c;
}

void forgetTextures(GLStateCacheData& c) {
    for (long& t : c.boundTextures) t = -1;
    c.activeUnit = -1;
}

}  // namespace

void detail::glStateSetProgram(GLuint program) {
    cache().program = program;
    KT_GL(UseProgram(program));
}

void glStateDeleteProgram(GLuint program) {
    GLStateCacheData& c = cache();
    if (c.program == static_cast<long>(program)) c.program = -1;
    KT_GL(DeleteProgram(program));
}

void detail::glStateSetBlendFunc(GLenum source, GLenum destination) {
    GLStateCacheData& c = cache();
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

void glStateActiveTexture(GLuint unit) {
    GLStateCacheData& c = cache();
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
    GLStateCacheData& c = cache();
    // The active unit is set even when the binding is cached: callers follow a bind with
    // texture parameter or upload calls that act on the active unit.
    glStateActiveTexture(unit);
    if (c.boundTextures[unit] == static_cast<long>(texture)) return;
    c.boundTextures[unit] = texture;
    KT_GL(BindTexture(GL_TEXTURE_2D, texture));
}

void glStateDeleteTexture(GLuint texture) {
    // GL unbinds a deleted texture from every unit, and the name may be handed out again.
    GLStateCacheData& c = cache();
    for (long& bound : c.boundTextures) {
        if (bound == static_cast<long>(texture)) bound = -1;
    }
    KT_GL(DeleteTextures(1, &texture));
}

void detail::glStateSetVertexArray(GLuint vertexArray) {
    GLStateCacheData& c = cache();
    if (!gl().BindVertexArrayOES) return;
    c.vertexArray = vertexArray;
    KT_GL(BindVertexArrayOES(vertexArray));
}

void glStateEnableVertexAttribs(uint32_t flags) {
    GLStateCacheData& c = cache();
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

void glStateInvalidateAll() {
    freeAllMatrixStacks();
    // The purge forgets its hooks when it runs: the next change registers this one again.
    GLStateCacheData& c = detail::glStateCacheData;
    c.purgeRegistered = false;
    c.program = -1;
    c.blendSource = -1;
    c.blendDestination = -1;
    forgetTextures(c);
    c.vertexArray = 0;
    for (bool& enabled : c.attribEnabled) enabled = false;
}

}  // namespace kite
