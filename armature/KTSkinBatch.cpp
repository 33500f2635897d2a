/*
 * Sends the gathered quads to GL in pieces: flush cuts the run into lengths of at most
 * kTextureAtlasMaxQuads, has makeBuffers replace the buffers when a piece exceeds their capacity,
 * uploads it at m_cursor and draws it. makeBuffers starts with freeBuffers, so the buffer names,
 * the capacity and the cursor are reset together. A capacity of 0 stands for no buffers and makes
 * the next non-empty flush build them.
 */
#include "armature/KTSkinBatch.h"

#include <algorithm>

#include "base/KTSharedPurge.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"

namespace kite::armature {

namespace {

constexpr uint32_t kFirstCapacity = 4096;
constexpr GLsizeiptr kQuadBytes = sizeof(KTQuad3FColor4BTex2F);

bool hasVertexArrays() { return gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES; }

}  // namespace

KTSkinBatch& KTSkinBatch::shared() {
    static KTSkinBatch batch;
    return batch;
}

void KTSkinBatch::purge() { shared().freeBuffers(); }

void KTSkinBatch::freeBuffers() {
    if (m_vertexArray) {
        glStateBindVertexArray(0);
        KT_GL(DeleteVertexArraysOES(1, &m_vertexArray));
    }
    // Testing the first name is enough, because makeBuffers leaves either both names set or both
    // at 0.
    if (m_buffers[0]) KT_GL(DeleteBuffers(2, m_buffers));
    m_vertexArray = 0;
    m_buffers[0] = m_buffers[1] = 0;
    m_capacity = 0;
    m_cursor = 0;
    // The shared purges forget their hooks when they run: the next buffers register it again.
    m_purgeRegistered = false;
}

bool KTSkinBatch::makeBuffers(uint32_t capacity) {
    freeBuffers();
    KT_GL(GenBuffers(2, m_buffers));
    if (!m_buffers[0] || !m_buffers[1]) {
        if (m_buffers[0] || m_buffers[1]) KT_GL(DeleteBuffers(2, m_buffers));
        m_buffers[0] = m_buffers[1] = 0;
        return false;
    }
    if (!m_purgeRegistered) {
        registerSharedPurge(KTPurgeStage::ShaderCache, &KTSkinBatch::purge);
        m_purgeRegistered = true;
    }
    std::vector<GLushort> indices(static_cast<size_t>(capacity) * 6);
    fillQuadIndices(indices.data(), capacity);
    // The element binding belongs to the vertex array object: the batch's own is bound (or none).
    if (hasVertexArrays()) KT_GL(GenVertexArraysOES(1, &m_vertexArray));
    glStateBindVertexArray(m_vertexArray);
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
    KT_GL(BufferData(GL_ARRAY_BUFFER, kQuadBytes * capacity, nullptr, GL_STREAM_DRAW));
    if (m_vertexArray) enableQuadVertexAttribs(3);
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]));
    KT_GL(BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * indices.size()),
                     indices.data(), GL_STATIC_DRAW));
    // The vertex array is unbound before the element buffer is: binding 0 while it is still bound
    // would be recorded in it and lose its indices.
    if (m_vertexArray) glStateBindVertexArray(0);
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    m_capacity = capacity;
    m_cursor = 0;
    return true;
}

void KTSkinBatch::flush(KTTexture2D* texture) {
    const KTQuad3FColor4BTex2F* quads = m_quads.data();
    uint32_t left = static_cast<uint32_t>(m_count);
    // The count is cleared up front, so a failed makeBuffers drops these quads. The vector keeps
    // its storage, so the quads pointer holds through the loop.
    m_count = 0;
    if (left == 0) return;
    glStateBindTexture2D(texture ? texture->getName() : 0);
    while (left > 0) {
        const uint32_t run = std::min(left, kTextureAtlasMaxQuads);
        if (run > m_capacity) {
            // A first piece of 5000 quads starts at 4096 and doubles once to 8192, before the
            // upper limit is applied.
            uint32_t capacity = std::max(m_capacity, kFirstCapacity);
            while (capacity < run) capacity *= 2;
            if (!makeBuffers(std::min(capacity, kTextureAtlasMaxQuads))) return;
        }
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
        // With a capacity of 4096 and the cursor at 4000, a piece of 200 would end at 4200, so it
        // goes to the start of new storage.
        if (m_cursor + run > m_capacity) {
            // Fresh storage rather than writing under a draw that may still read the old one.
            KT_GL(BufferData(GL_ARRAY_BUFFER, kQuadBytes * m_capacity, nullptr, GL_STREAM_DRAW));
            m_cursor = 0;
        }
        KT_GL(BufferSubData(GL_ARRAY_BUFFER, kQuadBytes * m_cursor, kQuadBytes * run, quads));
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
        // Each quad takes six two-byte indices, so a cursor of 100 starts reading at byte 1200.
        const auto* firstIndex = reinterpret_cast<const void*>(sizeof(GLushort) * 6 * static_cast<size_t>(m_cursor));
        drawQuadElements(m_vertexArray, m_buffers, 3, static_cast<GLsizei>(run * 6), firstIndex);
        ++drawCallCount;
        m_cursor += run;
        quads += run;
        left -= run;
    }
}

}  // namespace kite::armature
