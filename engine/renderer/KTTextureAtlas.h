#pragma once
// KTTextureAtlas: an array of textured quads that share one texture, drawn (any prefix of
// them) with one indexed draw call. The quads live in client memory; a vertex buffer, an
// index buffer and (when the driver offers them) a vertex array object mirror them on the
// GPU. The vertex buffer is rewritten only when the quads changed since the last draw.
//
// Indices are 16-bit, so an atlas holds at most kTextureAtlasMaxQuads quads.
//
// Ownership: the atlas retains its texture and owns its arrays and GL objects. Main (GL)
// thread only; init, resize, draw and destruction need a current GL context.

#include <cstdint>

#include "base/KTObject.h"
#include "base/KTTypes.h"
#include "renderer/KTGL.h"

namespace kite {

// Writes the index pattern of `quads` quads (0 1 2 3 2 1, each quad four vertices on from the
// last) into `indices`, which holds 6 x quads entries.
void fillQuadIndices(GLushort* indices, uint32_t quads);

// Points the position, colour and texture-coordinate attributes at the bound array buffer of
// KTVertex3FColor4BTex2F vertices, with `positionSize` (2 or 3) position components.
void setQuadVertexAttribPointers(GLint positionSize);

// Enables the three quad attributes and points them as setQuadVertexAttribPointers does: the
// set-up of a vertex array object over the bound array buffer.
void enableQuadVertexAttribs(GLint positionSize);

// Draws `indexCount` indices from `firstIndex` of a quad buffer pair (vertices, indices):
// through the vertex array object when there is one (left bound), else by binding the buffers,
// pointing the attributes and unbinding the buffers afterwards.
void drawQuadElements(GLuint vertexArray, const GLuint buffers[2], GLint positionSize, GLsizei indexCount,
                      const void* firstIndex);

class KTTexture2D;

// Four vertices per quad must stay addressable by an unsigned short index.
inline constexpr uint32_t kTextureAtlasMaxQuads = 65536u / 4u;

class KTTextureAtlas : public KTObject {
public:
    KTTextureAtlas();
    ~KTTextureAtlas() override;

    // Autoreleased atlas, or null when init fails.
    static KTTextureAtlas* create(KTTexture2D* texture, uint32_t capacity);
    // Retains the texture and allocates `capacity` zeroed quads (a capacity above
    // kTextureAtlasMaxQuads is cut to it, logged). False when the arrays cannot be had.
    [[nodiscard]] bool initWithTexture(KTTexture2D* texture, uint32_t capacity);

    virtual uint32_t getTotalQuads() const { return m_totalQuads; }
    virtual uint32_t getCapacity() const { return m_capacity; }
    virtual KTTexture2D* getTexture() const { return m_texture; }
    // Retains the new texture and releases the old one.
    virtual void setTexture(KTTexture2D* texture);
    // The quad array, which the caller may change: the atlas counts as dirty afterwards.
    virtual KTQuad3FColor4BTex2F* getQuads();
    // Replaces the array pointer (the atlas then owns `quads`, which must hold `capacity`
    // quads allocated with malloc).
    virtual void setQuads(KTQuad3FColor4BTex2F* quads);

    // Copies `quad` into slot `index` (below the capacity); the total grows to cover it.
    // False (logged, nothing changed) for an index at or past the capacity.
    bool updateQuad(const KTQuad3FColor4BTex2F& quad, uint32_t index);
    // Inserts `quad` at `index` (at most the total), moving later quads up one slot. False
    // (logged, nothing changed) when the atlas is full or the index is past the total.
    bool insertQuad(const KTQuad3FColor4BTex2F& quad, uint32_t index);
    // Removes the quad at `index`, moving later quads down. False (logged) past the total.
    bool removeQuadAtIndex(uint32_t index);
    // Total = 0; the dirty flag is left as it is.
    void removeAllQuads();
    // Counts `amount` more quads as in use (up to the capacity); the dirty flag is left as is.
    void addToTotalQuads(uint32_t amount);
    // Grows or shrinks the arrays (new quads zeroed, total clamped) and re-uploads. False
    // when the capacity is above kTextureAtlasMaxQuads (nothing changes) or memory runs out
    // (the atlas is then empty with capacity 0).
    [[nodiscard]] bool resizeCapacity(uint32_t newCapacity);

    // Draws every quad in use. The caller has set program, uniforms and blend function.
    void drawQuads();
    // Draws `count` quads from quad `start` (clamped to the capacity).
    void drawNumberOfQuads(uint32_t count, uint32_t start);

    // The quad at `index`; null when the index is not below the total.
    const KTQuad3FColor4BTex2F* quadAt(uint32_t index) const { return index < m_totalQuads ? m_quads + index : nullptr; }
    // The quad at `index` for the caller to rewrite in place (it is uploaded with the next
    // draw); null when the index is not below the total.
    KTQuad3FColor4BTex2F* quadToRewrite(uint32_t index) {
        if (index >= m_totalQuads) return nullptr;
        markDirty(index, index + 1);
        return m_quads + index;
    }

    bool isDirty() const { return m_dirty; }
    // The index array (6 per quad of the capacity).
    const GLushort* getIndices() const { return m_indices; }

private:
    void setupIndices();
    void setupBuffers();
    void uploadBuffers();
    // Points the three attributes at the bound vertex buffer.
    bool hasVertexArrays() const;
    // Widens the range of quads changed since the last upload to take in [begin, end).
    void markDirty(uint32_t begin, uint32_t end) {
        if (begin >= end) return;
        if (!m_dirty) {
            m_dirtyBegin = begin;
            m_dirtyEnd = end;
            m_dirty = true;
            return;
        }
        if (begin < m_dirtyBegin) m_dirtyBegin = begin;
        if (end > m_dirtyEnd) m_dirtyEnd = end;
    }

    GLushort* m_indices = nullptr;
    GLuint m_vertexArray = 0;
    GLuint m_buffers[2] = {0, 0};  // vertices, indices
    bool m_dirty = false;
    // Quads [m_dirtyBegin, m_dirtyEnd) changed since the last upload (meaningful while dirty).
    uint32_t m_dirtyBegin = 0;
    uint32_t m_dirtyEnd = 0;
    uint32_t m_totalQuads = 0;
    uint32_t m_capacity = 0;
    KTTexture2D* m_texture = nullptr;  // retained
    KTQuad3FColor4BTex2F* m_quads = nullptr;
};

}  // namespace kite
