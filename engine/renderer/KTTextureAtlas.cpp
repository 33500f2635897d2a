/*
 * Keeps an array of quads and its index pattern in client memory and draws ranges of it from a
 * matching pair of GL buffers. Edits write into m_quads and widen one dirty range through
 * markDirty; drawNumberOfQuads later sends the part of that range it is about to read.
 * Initialisation and resizing give the GL buffers storage for the whole capacity, which those
 * partial uploads rely on. The total stays at or below the capacity throughout. The free functions
 * take buffers and sizes as arguments and touch no atlas state, so they also work for other quad
 * buffers of the same layout.
 */
#include "renderer/KTTextureAtlas.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTTexture2D.h"

namespace kite {

namespace {

constexpr GLsizei kVertexStride = sizeof(KTVertex3FColor4BTex2F);

// Grows or shrinks a malloc'd array, zeroing the added elements. On failure the old array is
// left untouched and null is returned.
template <typename T>
T* resizeZeroed(T* array, uint32_t oldCount, uint32_t newCount) {
    // What realloc does with size zero varies between C libraries, so this case frees explicitly.
    // Null is then a success, and resizeCapacity tells it from a failed allocation by testing
    // newCapacity.
    if (newCount == 0) {
        std::free(array);
        return nullptr;
    }
    auto* grown = static_cast<T*>(std::realloc(array, sizeof(T) * newCount));
    if (!grown) return nullptr;
    // realloc leaves the added tail undefined. Growing from 10 to 16 elements clears elements 10
    // to 15. A null array of count 0 works too, since realloc then acts as malloc.
    if (newCount > oldCount) std::memset(grown + oldCount, 0, sizeof(T) * (newCount - oldCount));
    return grown;
}

}  // namespace

KTTextureAtlas::KTTextureAtlas() = default;

// Also runs for an atlas whose init failed: free accepts null, and buffer or vertex array names
// still at 0 lead to no GL delete call.
KTTextureAtlas::~KTTextureAtlas() {
    std::free(m_quads);
    std::free(m_indices);
    if (m_buffers[0] || m_buffers[1]) KT_GL(DeleteBuffers(2, m_buffers));
    if (m_vertexArray) {
        // Unbind first so the state cache does not keep a deleted name.
        glStateBindVertexArray(0);
        KT_GL(DeleteVertexArraysOES(1, &m_vertexArray));
    }
    KT_SAFE_RELEASE(m_texture);
}

KTTextureAtlas* KTTextureAtlas::create(KTTexture2D* texture, uint32_t capacity) {
    auto* atlas = new KTTextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        // The failed atlas has not been given to the autorelease pool yet, so deleting it directly
        // cannot lead to a second release.
        delete atlas;
        return nullptr;
    }
    atlas->autorelease();
    return atlas;
}

bool KTTextureAtlas::initWithTexture(KTTexture2D* texture, uint32_t capacity) {
    if (capacity > kTextureAtlasMaxQuads) {
        engineLog("KTTextureAtlas: capacity %u is above the %u quads 16-bit indices can address; using %u",
                  capacity, kTextureAtlasMaxQuads, kTextureAtlasMaxQuads);
        capacity = kTextureAtlasMaxQuads;
    }
    m_totalQuads = 0;
    m_capacity = capacity;
    // Retaining before releasing keeps the texture alive when the one passed in is the one already
    // held.
    KT_SAFE_RETAIN(texture);
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;

    if (capacity > 0) {
        m_quads = static_cast<KTQuad3FColor4BTex2F*>(std::calloc(capacity, sizeof(KTQuad3FColor4BTex2F)));
        m_indices = static_cast<GLushort*>(std::calloc(static_cast<size_t>(capacity) * 6, sizeof(GLushort)));
        if (!m_quads || !m_indices) {
            engineLog("KTTextureAtlas: cannot allocate %u quads", capacity);
            // Either allocation may have succeeded, so both are freed. The members go back to null
            // and 0 so that the destructor does not free them again.
            std::free(m_quads);
            std::free(m_indices);
            m_quads = nullptr;
            m_indices = nullptr;
            KT_SAFE_RELEASE_NULL(m_texture);
            m_capacity = 0;
            return false;
        }
    }
    setupIndices();
    setupBuffers();
    // UINT32_MAX means "to the end of the array"; drawNumberOfQuads cuts it to the capacity at the
    // time of the draw.
    markDirty(0, UINT32_MAX);
    return true;
}

void KTTextureAtlas::setTexture(KTTexture2D* texture) {
    KT_SAFE_RETAIN(texture);
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;
}

// The range is marked at the time of the call, not when the caller writes. Writes made through a
// kept pointer after a later draw are not noticed, so fetch the pointer again for each round of
// changes.
KTQuad3FColor4BTex2F* KTTextureAtlas::getQuads() {
    markDirty(0, UINT32_MAX);
    return m_quads;
}

void KTTextureAtlas::setQuads(KTQuad3FColor4BTex2F* quads) {
    // Freeing first would leave m_quads pointing at released memory when the caller hands back the
    // current array. The dirty range is not touched in this case.
    if (quads == m_quads) return;
    std::free(m_quads);
    m_quads = quads;
    markDirty(0, UINT32_MAX);
}

void fillQuadIndices(GLushort* indices, uint32_t quads) {
    for (uint32_t i = 0; i < quads; ++i) {
        GLushort* out = indices + i * 6;
        // Quad 1 gets base 4 and the indices 4 5 6 7 6 5: two triangles sharing the edge 5-6. The
        // last quad allowed, 16383, has base 65532 and top index 65535, which just fits a
        // GLushort.
        const auto base = static_cast<GLushort>(i * 4);
        out[0] = base;
        out[1] = static_cast<GLushort>(base + 1);
        out[2] = static_cast<GLushort>(base + 2);
        out[3] = static_cast<GLushort>(base + 3);
        out[4] = static_cast<GLushort>(base + 2);
        out[5] = static_cast<GLushort>(base + 1);
    }
}

void KTTextureAtlas::setupIndices() { fillQuadIndices(m_indices, m_capacity); }

// Set-up generates and binds, the destructor deletes, so all three entry points must be present.
// Otherwise m_vertexArray stays 0 and drawQuadElements takes the path that binds the buffers
// itself.
bool KTTextureAtlas::hasVertexArrays() const {
    return gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES;
}

// The offsets count from the start of the buffer bound to GL_ARRAY_BUFFER at the time of the call,
// and GL remembers that buffer with each pointer, so bind it first. Colour bytes are normalised:
// 255 reaches the shader as 1.0.
void setQuadVertexAttribPointers(GLint positionSize) {
    KT_GL(VertexAttribPointer(kVertexAttribPosition, positionSize, GL_FLOAT, GL_FALSE, kVertexStride,
                              reinterpret_cast<const void*>(offsetof(KTVertex3FColor4BTex2F, vertices))));
    KT_GL(VertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                              reinterpret_cast<const void*>(offsetof(KTVertex3FColor4BTex2F, colors))));
    KT_GL(VertexAttribPointer(kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                              reinterpret_cast<const void*>(offsetof(KTVertex3FColor4BTex2F, texCoords))));
}

void enableQuadVertexAttribs(GLint positionSize) {
    KT_GL(EnableVertexAttribArray(kVertexAttribPosition));
    KT_GL(EnableVertexAttribArray(kVertexAttribColor));
    KT_GL(EnableVertexAttribArray(kVertexAttribTexCoords));
    setQuadVertexAttribPointers(positionSize);
}

// `firstIndex` is a byte offset into the index buffer, not a client address. `positionSize`
// matters only without a vertex array object, which already holds the size given when it was set
// up.
void drawQuadElements(GLuint vertexArray, const GLuint buffers[2], GLint positionSize, GLsizei indexCount,
                      const void* firstIndex) {
    if (vertexArray) {
        glStateBindVertexArray(vertexArray);
        KT_GL(DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, firstIndex));
        return;
    }
    glStateEnableVertexAttribs(kVertexAttribFlagPosColorTex);
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, buffers[0]));
    setQuadVertexAttribPointers(positionSize);
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]));
    KT_GL(DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, firstIndex));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
}

void KTTextureAtlas::setupBuffers() {
    if (hasVertexArrays()) {
        KT_GL(GenVertexArraysOES(1, &m_vertexArray));
        glStateBindVertexArray(m_vertexArray);
    }
    KT_GL(GenBuffers(2, m_buffers));

    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
    KT_GL(BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F) * m_capacity), m_quads,
                     GL_DYNAMIC_DRAW));
    // The vertex array records the enabled attributes and, through their pointers, the vertex
    // buffer bound just above. Drawing with it later needs no attribute calls.
    if (m_vertexArray) enableQuadVertexAttribs(3);

    // This binding is made while the vertex array is still bound, so the vertex array remembers
    // the index buffer as well.
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]));
    KT_GL(BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * m_capacity), m_indices,
                     GL_STATIC_DRAW));

    // The vertex array must be unbound before the index buffer: unbinding the buffer first would
    // record "no index buffer" in it and break later draws.
    if (m_vertexArray) glStateBindVertexArray(0);
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
}

void KTTextureAtlas::uploadBuffers() {
    // The element binding belongs to the vertex array object: none may be bound here.
    glStateBindVertexArray(0);
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
    // BufferData replaces the storage but keeps the buffer name, so the pointers recorded in the
    // vertex array stay valid after a resize.
    KT_GL(BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F) * m_capacity), m_quads,
                     GL_DYNAMIC_DRAW));
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]));
    KT_GL(BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * m_capacity), m_indices,
                     GL_STATIC_DRAW));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
}

bool KTTextureAtlas::updateQuad(const KTQuad3FColor4BTex2F& quad, uint32_t index) {
    if (index >= m_capacity) {
        engineLog("KTTextureAtlas: quad index %u is past the capacity %u; not updated", index, m_capacity);
        return false;
    }
    // Writing past the total also takes in the slots between. With a total of 2, updating index 5
    // makes it 6, and slots 2 to 4 are drawn with whatever they hold.
    if (index + 1 > m_totalQuads) m_totalQuads = index + 1;
    m_quads[index] = quad;
    markDirty(index, index + 1);
    return true;
}

bool KTTextureAtlas::insertQuad(const KTQuad3FColor4BTex2F& quad, uint32_t index) {
    if (m_totalQuads >= m_capacity) {
        engineLog("KTTextureAtlas: atlas is full (%u quads); quad not inserted at %u", m_capacity, index);
        return false;
    }
    if (index > m_totalQuads) {
        engineLog("KTTextureAtlas: insert index %u is past the %u quads in use; not inserted", index, m_totalQuads);
        return false;
    }
    // With 5 quads and index 2, quads 2 to 4 move to 3 to 5, and the dirty range becomes [2, 6).
    // The check for a full atlas guarantees the extra slot, and memmove is needed because the two
    // ranges overlap.
    const uint32_t moved = m_totalQuads - index;
    if (moved > 0) std::memmove(m_quads + index + 1, m_quads + index, sizeof(KTQuad3FColor4BTex2F) * moved);
    ++m_totalQuads;
    m_quads[index] = quad;
    markDirty(index, m_totalQuads);
    return true;
}

bool KTTextureAtlas::removeQuadAtIndex(uint32_t index) {
    if (index >= m_totalQuads) {
        engineLog("KTTextureAtlas: no quad at index %u (%u in use); nothing removed", index, m_totalQuads);
        return false;
    }
    const uint32_t moved = m_totalQuads - index - 1;
    if (moved > 0) std::memmove(m_quads + index, m_quads + index + 1, sizeof(KTQuad3FColor4BTex2F) * moved);
    --m_totalQuads;
    // Removing quad 1 of 5 shifts three quads and marks [1, 4). Removing the last quad gives an
    // empty range, which markDirty ignores: no remaining quad has changed.
    markDirty(index, m_totalQuads);
    return true;
}

// The array keeps its contents and the capacity, and a pending dirty range is still uploaded by a
// later draw that reads it.
void KTTextureAtlas::removeAllQuads() { m_totalQuads = 0; }

void KTTextureAtlas::addToTotalQuads(uint32_t amount) {
    // Comparing with the room left avoids the overflow that m_totalQuads + amount could have. The
    // subtraction cannot wrap because the total never exceeds the capacity.
    if (amount > m_capacity - m_totalQuads) {
        engineLog("KTTextureAtlas: %u more quads would pass the capacity %u; total capped", amount, m_capacity);
        m_totalQuads = m_capacity;
        return;
    }
    m_totalQuads += amount;
}

bool KTTextureAtlas::resizeCapacity(uint32_t newCapacity) {
    if (newCapacity == m_capacity) return true;
    if (newCapacity > kTextureAtlasMaxQuads) {
        engineLog("KTTextureAtlas: capacity %u is above the %u quads 16-bit indices can address; not resized",
                  newCapacity, kTextureAtlasMaxQuads);
        return false;
    }
    const uint32_t oldCapacity = m_capacity;
    if (m_totalQuads > newCapacity) m_totalQuads = newCapacity;
    m_capacity = newCapacity;

    KTQuad3FColor4BTex2F* quads = resizeZeroed(m_quads, oldCapacity, newCapacity);
    // After a failed realloc the old array is still allocated, so the member keeps it for the free
    // below. A null result is stored only when the new capacity is 0.
    if (quads || newCapacity == 0) m_quads = quads;
    GLushort* indices = resizeZeroed(m_indices, oldCapacity * 6, newCapacity * 6);
    if (indices || newCapacity == 0) m_indices = indices;
    if (newCapacity > 0 && (!quads || !indices)) {
        engineLog("KTTextureAtlas: cannot resize from %u to %u quads; the atlas is now empty", oldCapacity,
                  newCapacity);
        std::free(m_quads);
        std::free(m_indices);
        m_quads = nullptr;
        m_indices = nullptr;
        m_capacity = 0;
        m_totalQuads = 0;
        uploadBuffers();
        return false;
    }
    setupIndices();
    // Later draws write into the existing storage with BufferSubData, so it has to be given its
    // new size here.
    uploadBuffers();
    markDirty(0, UINT32_MAX);
    return true;
}

void KTTextureAtlas::drawQuads() { drawNumberOfQuads(m_totalQuads, 0); }

void KTTextureAtlas::drawNumberOfQuads(uint32_t count, uint32_t start) {
    if (count == 0 || start >= m_capacity) return;
    // The start was checked first, so the subtraction cannot wrap. With capacity 10 and start 8, a
    // count of 5 becomes 2. The limit is the capacity, not the total, so a caller can draw slots
    // beyond the quads in use.
    if (count > m_capacity - start) count = m_capacity - start;
    // The draw reads quads [start, start + count), so the buffer must hold all of those.
    const uint32_t needed = start + count;

    glStateBindTexture2D(m_texture ? m_texture->getName() : 0);

    if (m_dirty) {
        // The changed quads this draw reads go into the buffer's storage, which always holds the
        // whole capacity (fresh storage each time would cost the driver an allocation per draw,
        // which small atlases redrawn every frame, an armature's, pay over and over); changed
        // quads past the draw wait for a draw that reads them.
        const uint32_t end = m_dirtyEnd < m_capacity ? m_dirtyEnd : m_capacity;
        const uint32_t begin = m_dirtyBegin < end ? m_dirtyBegin : end;
        const uint32_t sent = end < needed ? end : needed;
        if (sent > begin) {
            // The array buffer binding is not part of vertex array state, so this is correct
            // whichever vertex array is bound.
            KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
            KT_GL(BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(KTQuad3FColor4BTex2F) * begin),
                                static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F) * (sent - begin)),
                                m_quads + begin));
            KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
        }
        // With [2, 10) dirty and a draw that needs 4 quads, quads 2 and 3 are sent and [4, 10)
        // stays dirty. With [6, 10) dirty nothing is sent and the range stays as it is.
        if (end > needed) {
            m_dirtyBegin = begin > needed ? begin : needed;
            m_dirtyEnd = end;
        } else {
            m_dirty = false;
        }
    }

    const auto indexCount = static_cast<GLsizei>(count * 6);
    // Six two-byte indices per quad: start 2 gives byte offset 24.
    const auto* firstIndex = reinterpret_cast<const void*>(sizeof(GLushort) * 6 * static_cast<size_t>(start));
    drawQuadElements(m_vertexArray, m_buffers, 3, indexCount, firstIndex);
    ++drawCallCount;
}

}  // namespace kite
