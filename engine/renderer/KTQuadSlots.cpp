/*
 * Hands out places for single quads in shared vertex buffers and draws them from there. The inline
 * drawQuadFromSlot handles a steady quad; a new, stale or changed one, or one without a vertex
 * array, comes to drawQuadFromSlotSlow, which takes a free slot, adds a page if none is left,
 * uploads if needed and draws. The generation counter ties slots to the pages alive now: a purge
 * raises it, which makes the slots still held by owners stale without having to find them.
 */
#include "renderer/KTQuadSlots.h"

#include <vector>

#include "base/KTSharedPurge.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTTextureAtlas.h"

namespace kite {

uint32_t detail::quadSlotGeneration = 1;

namespace {

constexpr GLsizeiptr kQuadBytes = sizeof(KTQuad3FColor4BTex2F);

struct Page {
    GLuint buffer = 0;
    GLuint vertexArray = 0;  // 0 when the driver has no vertex array objects
};

struct Slots {
    std::vector<Page> pages;
    std::vector<uint32_t> free;  // free slots, the lowest last
    bool purgeRegistered = false;
};

Slots& slots() {
    static Slots state;
    return state;
}

bool hasVertexArrays() { return gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES; }

// Adds a page of free slots; false when GL gives no buffer.
bool addPage(Slots& s) {
    Page page;
    KT_GL(GenBuffers(1, &page.buffer));
    if (!page.buffer) return false;
    if (!s.purgeRegistered) {
        registerSharedPurge(KTPurgeStage::ShaderCache, &purgeQuadSlots);
        s.purgeRegistered = true;
    }
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, page.buffer));
    KT_GL(BufferData(GL_ARRAY_BUFFER, kQuadSlotsPerPage * kQuadBytes, nullptr, GL_DYNAMIC_DRAW));
    if (hasVertexArrays()) {
        KT_GL(GenVertexArraysOES(1, &page.vertexArray));
    }
    if (page.vertexArray) {
        // The vertex array must be bound before the enables and pointers below, since it records
        // them together with the buffer bound at that time. Unbinding the array buffer afterwards
        // does not change what it recorded.
        glStateBindVertexArray(page.vertexArray);
        KT_GL(EnableVertexAttribArray(kVertexAttribPosition));
        KT_GL(EnableVertexAttribArray(kVertexAttribColor));
        KT_GL(EnableVertexAttribArray(kVertexAttribTexCoords));
        setQuadVertexAttribPointers(3);
    }
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    const auto first = static_cast<uint32_t>(s.pages.size()) * kQuadSlotsPerPage;
    s.pages.push_back(std::move(page));
    // Pushed from high to low so that pop_back gives the lowest first: page 1 pushes 2047 down to
    // 1024, and 1024 is taken next.
    for (uint32_t i = kQuadSlotsPerPage; i > 0; --i) s.free.push_back(first + i - 1);
    return true;
}

void upload(const Page& page, uint32_t place, const KTQuad3FColor4BTex2F& quad) {
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, page.buffer));
    KT_GL(BufferSubData(GL_ARRAY_BUFFER, place * kQuadBytes, kQuadBytes, &quad));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
}

}  // namespace

bool detail::drawQuadFromSlotSlow(KTQuadSlot* slot, const KTQuad3FColor4BTex2F& quad) {
    Slots& s = slots();
    const bool fresh = slot->slot == UINT32_MAX || slot->generation != quadSlotGeneration;
    if (fresh) {
        // On failure the slot is left as it was, so a later draw tries again.
        if (s.free.empty() && !addPage(s)) return false;
        slot->slot = s.free.back();
        slot->generation = quadSlotGeneration;
        s.free.pop_back();
    }
    // Slot 1500 is page 1, place 476, and its four vertices start at vertex 1904 of that buffer.
    const Page& page = s.pages[slot->slot / kQuadSlotsPerPage];
    // Cached for the inline draw. A 0 here sends each later draw of this slot through this
    // function.
    slot->vertexArray = page.vertexArray;
    const uint32_t place = slot->slot % kQuadSlotsPerPage;
    // A fresh slot may still hold a former owner's quad, so it is uploaded even when not marked
    // changed.
    if (fresh || slot->changed) {
        upload(page, place, quad);
        slot->changed = false;
    }
    // The quad's corner order (top-left, bottom-left, top-right, bottom-right) is a strip.
    const auto first = static_cast<GLint>(place * 4);
    if (page.vertexArray) {
        glStateBindVertexArray(page.vertexArray);
        KT_GL(DrawArrays(GL_TRIANGLE_STRIP, first, 4));
    } else {
        glStateEnableVertexAttribs(kVertexAttribFlagPosColorTex);
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, page.buffer));
        setQuadVertexAttribPointers(3);
        KT_GL(DrawArrays(GL_TRIANGLE_STRIP, first, 4));
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    }
    return true;
}

void releaseQuadSlot(KTQuadSlot* slot) {
    Slots& s = slots();
    // A stale index is not put back: its page is gone, and the same number may already belong to
    // another owner.
    if (slot->slot != UINT32_MAX && slot->generation == detail::quadSlotGeneration) s.free.push_back(slot->slot);
    *slot = KTQuadSlot{};
}

void purgeQuadSlots() {
    Slots& s = slots();
    // Unbound through the state cache first, so the cache does not go on naming a vertex array
    // that is deleted below.
    if (!s.pages.empty()) glStateBindVertexArray(0);
    for (Page& page : s.pages) {
        if (page.vertexArray) KT_GL(DeleteVertexArraysOES(1, &page.vertexArray));
        KT_GL(DeleteBuffers(1, &page.buffer));
    }
    s.pages.clear();
    s.free.clear();
    ++detail::quadSlotGeneration;
    // The shared purges forget their hooks when they run: the next page registers this one again,
    // so an engine started again after a shutdown frees its buffers too.
    s.purgeRegistered = false;
}

}  // namespace kite
