#pragma once
// Remembers the GL state that every draw sets (program, blend function, texture bindings
// and the active unit, vertex array object, enabled vertex attributes) and calls GL only
// when a request differs from what is remembered. Main (GL) thread only.
//
// Everything that changes this state must go through these functions, or the cache
// goes stale; `glStateInvalidateAll` forgets everything after an outside change.

#include <cstdint>

#include "renderer/KTGL.h"

namespace kite {

// Vertex attribute indices shared by every program and drawing class.
enum : GLuint {
    kVertexAttribPosition = 0,
    kVertexAttribColor = 1,
    kVertexAttribTexCoords = 2,
};

// Flags for glStateEnableVertexAttribs.
enum : uint32_t {
    kVertexAttribFlagNone = 0,
    kVertexAttribFlagPosition = 1 << 0,
    kVertexAttribFlagColor = 1 << 1,
    kVertexAttribFlagTexCoords = 1 << 2,
    kVertexAttribFlagPosColorTex = kVertexAttribFlagPosition | kVertexAttribFlagColor | kVertexAttribFlagTexCoords,
};

// Texture units the cache tracks.
constexpr int kMaxCachedTextureUnits = 16;

namespace detail {
// What the cache remembers; -1 (or 0 for the vertex array) means "unknown": the next request
// always reaches GL. The checks below are inline so a draw whose state is already current
// costs a compare each; a change goes to the out-of-line setters.
struct GLStateCacheData {
    long program;
    long blendSource;
    long blendDestination;
    long activeUnit;
    long boundTextures[kMaxCachedTextureUnits];
    GLuint vertexArray;
    bool attribEnabled[3];
    bool purgeRegistered;  // the director's end resets the cache (registered at the first change)
};
extern GLStateCacheData glStateCacheData;

void glStateSetProgram(GLuint program);
void glStateSetBlendFunc(GLenum source, GLenum destination);
void glStateSetVertexArray(GLuint vertexArray);
}  // namespace detail

inline void glStateUseProgram(GLuint program) {
    if (detail::glStateCacheData.program != static_cast<long>(program)) detail::glStateSetProgram(program);
}
// Forgets the program when it is the current one, then deletes it.
void glStateDeleteProgram(GLuint program);

// (GL_ONE, GL_ZERO) turns blending off; any other pair turns it on with that function.
inline void glStateBlendFunc(GLenum source, GLenum destination) {
    const detail::GLStateCacheData& c = detail::glStateCacheData;
    if (c.blendSource != static_cast<long>(source) || c.blendDestination != static_cast<long>(destination)) {
        detail::glStateSetBlendFunc(source, destination);
    }
}
// Uncached: sets the blend state for the pair at once.
void glStateSetBlending(GLenum source, GLenum destination);

// Binds `texture` to GL_TEXTURE_2D on unit 0 / on `unit` (0-15). On return the active
// texture unit is `unit` even when the binding was already cached, so texture calls that
// follow act on this texture.
void glStateBindTexture2DN(GLuint unit, GLuint texture);
inline void glStateBindTexture2D(GLuint texture) {
    const detail::GLStateCacheData& c = detail::glStateCacheData;
    if (c.activeUnit != 0 || c.boundTextures[0] != static_cast<long>(texture)) glStateBindTexture2DN(0, texture);
}
// Makes GL_TEXTURE0 + `unit` the active unit, calling GL only when it changes.
void glStateActiveTexture(GLuint unit);
// Forgets `texture` on every unit it is cached on, then deletes it.
void glStateDeleteTexture(GLuint texture);

// Binds a vertex array object (OES extension); does nothing when the driver lacks it.
inline void glStateBindVertexArray(GLuint vertexArray) {
    if (detail::glStateCacheData.vertexArray != vertexArray) detail::glStateSetVertexArray(vertexArray);
}

// Unbinds any cached vertex array object, then enables exactly the attributes whose
// flags are set (position, colour, texture coordinates) and disables the others.
void glStateEnableVertexAttribs(uint32_t flags);

// Server states such as blending are handled by glStateBlendFunc; kept so drawing code
// can pass its node's server-state value.
inline void glStateEnableServerState(uint32_t) {}

// Called after the projection changes; programs read the matrices at every draw, so
// there is nothing to refresh.
inline void glStateSetProjectionMatrixDirty() {}

// Forgets every cached value and frees the matrix stacks. Makes no GL call.
void glStateInvalidateAll();

}  // namespace kite
