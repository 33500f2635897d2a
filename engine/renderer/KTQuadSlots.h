#pragma once
// Single quads kept on the GPU between frames: each owner (a sprite drawn on its own) holds a
// slot in one of a few shared vertex buffers of kQuadSlotsPerPage quads. Drawing a quad
// uploads it only when the owner marked it changed since its last draw, so a quad that did
// not change costs one draw call and no upload; the owner's transform goes in the program's
// uniforms, not in the quad. Each buffer has a vertex array object (when the driver
// offers them) that stays bound across the draws of quads in the same buffer.
//
// Slots are taken on first draw and given back by `releaseQuadSlot`. The buffers are freed
// by the shared purge with the shader cache (the GL context is about to go); slots held then
// become stale and are taken anew at their next draw. Main (GL) thread only.

#include <cstdint>

#include "base/KTTypes.h"
#include "renderer/KTGLStateCache.h"

namespace kite {

inline constexpr uint32_t kQuadSlotsPerPage = 1024;

// An owner's place for its quad; the default value holds none.
struct KTQuadSlot {
    uint32_t slot = UINT32_MAX;  // page * kQuadSlotsPerPage + place in the page
    uint32_t generation = 0;     // slots of an earlier generation were purged
    bool changed = true;         // the owner set a new quad since its last draw
    GLuint vertexArray = 0;      // the slot's page's vertex array object; 0 without one
};

namespace detail {
// Slots taken in an earlier generation were purged (starts at 1, so a slot that holds none
// never matches).
extern uint32_t quadSlotGeneration;
bool drawQuadFromSlotSlow(KTQuadSlot* slot, const KTQuad3FColor4BTex2F& quad);
}  // namespace detail

// Draws `quad` (corners top-left, bottom-left, top-right, bottom-right) as one triangle strip
// with the program, texture and blending already in use, taking a slot first when `slot` has
// none, and uploading it when the slot is new or marked changed (then clearing the mark).
// Leaves no array buffer bound; may leave its vertex array object bound (through the GL state
// cache). False, drawing nothing, when no vertex buffer can be made. A steady quad (the common
// case) is drawn inline: its vertex array object, then one draw call.
inline bool drawQuadFromSlot(KTQuadSlot* slot, const KTQuad3FColor4BTex2F& quad) {
    if (slot->generation != detail::quadSlotGeneration || slot->changed || !slot->vertexArray) {
        return detail::drawQuadFromSlotSlow(slot, quad);
    }
    glStateBindVertexArray(slot->vertexArray);
    // The quad's corner order (top-left, bottom-left, top-right, bottom-right) is a strip.
    KT_GL(DrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(slot->slot % kQuadSlotsPerPage * 4), 4));
    return true;
}

// Gives the slot back for another owner; `slot` then holds none (and counts as changed). No
// GL call.
void releaseQuadSlot(KTQuadSlot* slot);

// Frees every buffer and makes every slot stale (the shared purge runs it).
void purgeQuadSlots();

}  // namespace kite
