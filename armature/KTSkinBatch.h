#pragma once
// KTSkinBatch: where armatures gather their skins' quads while they draw. Every armature drawn
// on its own (not nested) writes the quads of consecutive skins of one texture into one
// contiguous array here and sends them out as one draw call through one vertex buffer shared
// by all armatures, so drawing many armatures costs no buffer or vertex-array switch between
// them and no per-armature vertex storage.
//
// The vertex buffer is written as a stream: each flush goes after the last one; when the rest
// of the buffer is too short the buffer gets fresh storage and writing starts again at its
// start (a draw still reading the old storage is not waited for). A run longer than 16-bit
// indices can address goes out in several draws.
//
// The GL objects go with the shared purge of the shader cache (the GL context is about to
// go); the next flush makes them again. Main (GL) thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/KTTypes.h"

namespace kite {
class KTTexture2D;
}

namespace kite::armature {

class KTSkinBatch {
public:
    static KTSkinBatch& shared();

    // Drops the quads waiting, without drawing them.
    void clear() { m_count = 0; }
    // Room for one more quad of the current run (the pointer holds until the next call).
    KTQuad3FColor4BTex2F* appendQuad() {
        if (m_count == m_quads.size()) m_quads.resize(m_quads.empty() ? 64 : m_quads.size() * 2);
        return &m_quads[m_count++];
    }
    uint32_t getQuadCount() const { return static_cast<uint32_t>(m_count); }
    // Draws the waiting quads with the texture (the program, its uniforms and the blend
    // function are set by the caller) and empties the run; adds one to drawCallCount per draw.
    void flush(KTTexture2D* texture);
    // Frees the GL objects (the shared purge calls it).
    static void purge();

private:
    KTSkinBatch() = default;
    bool makeBuffers(uint32_t capacity);
    void freeBuffers();

    std::vector<KTQuad3FColor4BTex2F> m_quads;
    size_t m_count = 0;
    uint32_t m_capacity = 0;  // quads the GL buffers hold
    uint32_t m_cursor = 0;    // first quad of the vertex buffer not yet written since its storage was made
    uint32_t m_vertexArray = 0;
    uint32_t m_buffers[2] = {0, 0};  // vertices, indices
    bool m_purgeRegistered = false;
};

}  // namespace kite::armature
