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

void glStateUseProgram(GLuint program);
// Forgets the program when it is the current one, then deletes it.
void glStateDeleteProgram(GLuint program);

// (GL_ONE, GL_ZERO) turns blending off; any other pair turns it on with that function.
void glStateBlendFunc(GLenum source, GLenum destination);
// Uncached: sets the blend state for the pair at once.
void glStateSetBlending(GLenum source, GLenum destination);

// Binds `texture` to GL_TEXTURE_2D on unit 0 / on `unit` (0-15). On return the active
// texture unit is `unit` even when the binding was already cached, so texture calls that
// follow act on this texture.
void glStateBindTexture2D(GLuint texture);
void glStateBindTexture2DN(GLuint unit, GLuint texture);
// Makes GL_TEXTURE0 + `unit` the active unit, calling GL only when it changes.
void glStateActiveTexture(GLuint unit);
// Forgets `texture` on every unit it is cached on, then deletes it.
void glStateDeleteTexture(GLuint texture);

// Binds a vertex array object (OES extension); does nothing when the driver lacks it.
void glStateBindVertexArray(GLuint vertexArray);

// Unbinds any cached vertex array object, then enables exactly the attributes whose
// flags are set (position, colour, texture coordinates) and disables the others.
void glStateEnableVertexAttribs(uint32_t flags);

// Server states such as blending are handled by glStateBlendFunc; kept so drawing code
// can pass its node's server-state value.
void glStateEnableServerState(uint32_t flags);

// Called after the projection changes; programs read the matrices at every draw, so
// there is nothing to refresh.
void glStateSetProjectionMatrixDirty();

// Forgets every cached value and frees the matrix stacks. Makes no GL call.
void glStateInvalidateAll();

}  // namespace kite
