/*
 * Turns polygons into plain triangles in a CPU-side array and draws the whole array from one GL
 * buffer. drawPolygon reserves room through ensureCapacity, appends vertices and sets the dirty
 * flag; render uploads when that flag is set, then draws. The CPU capacity and the uploaded
 * capacity are tracked apart, because a grown array needs new GL storage while an unchanged one
 * can be overwritten in place. init has to succeed before the node can draw, as it makes the GL
 * buffer.
 */
#include "renderer/KTDrawNode.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/KTLog.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"

namespace kite {

namespace {

struct Vec {
    double x, y;
};

// Widened to double before subtracting, so close points far from the origin lose no further
// precision.
Vec sub(const KTPoint& a, const KTPoint& b) { return Vec{double(a.x) - b.x, double(a.y) - b.y}; }

// The unit perpendicular (-y, x) of `v`; (0, 0) for a zero vector (two equal points).
Vec unitPerpendicular(const Vec& v) {
    // The negated test below also catches a NaN length, which compares false with everything.
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0.0)) return Vec{0.0, 0.0};
    return Vec{-v.y / length, v.x / length};
}

KTVertex2F moved(const KTPoint& p, const Vec& offset, double by) {
    return KTVertex2F{static_cast<float>(p.x + offset.x * by), static_cast<float>(p.y + offset.y * by)};
}

KTVertex2FColor4BTex2F vertex(const KTVertex2F& position, const KTColor4B& color, float u, float v) {
    return KTVertex2FColor4BTex2F{position, color, KTTex2F{u, v}};
}

// a . b + 1 below this is a spike (the outline turns back on itself): the bisector is undefined.
constexpr double kSpikeLimit = 1e-9;

}  // namespace

KTDrawNode::KTDrawNode() = default;

KTDrawNode::~KTDrawNode() {
    std::free(m_buffer);
    if (m_vertexBuffer) KT_GL(DeleteBuffers(1, &m_vertexBuffer));
    if (m_vertexArray) {
        // GL falls back to array 0 by itself when the bound array is deleted; binding 0 through
        // the state cache first keeps that side informed of the change.
        glStateBindVertexArray(0);
        KT_GL(DeleteVertexArraysOES(1, &m_vertexArray));
    }
}

KTDrawNode* KTDrawNode::create() {
    auto* node = new KTDrawNode();
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool KTDrawNode::init() {
    if (!KTNode::init()) return false;
    m_blendFunc = KTBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionLengthTextureColor));
    // Done before any GL object is made, so a failure here leaves none to delete.
    if (!ensureCapacity(kInitialCapacity)) return false;

    // All three entry points are needed to make, use and delete an array. Without them
    // m_vertexArray stays 0 and render sets the attributes up at each draw.
    if (gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES) {
        KT_GL(GenVertexArraysOES(1, &m_vertexArray));
        glStateBindVertexArray(m_vertexArray);
    }
    KT_GL(GenBuffers(1, &m_vertexBuffer));
    // Must be bound before setVertexPointers: a vertex array records, per attribute, the buffer
    // bound at the time of the pointer call. That is why render can draw from the array without
    // binding the buffer again.
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer));
    KT_GL(BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTVertex2FColor4BTex2F) * m_capacity), m_buffer,
                     GL_STREAM_DRAW));
    m_uploadedCapacity = m_capacity;
    if (m_vertexArray) {
        KT_GL(EnableVertexAttribArray(kVertexAttribPosition));
        KT_GL(EnableVertexAttribArray(kVertexAttribColor));
        KT_GL(EnableVertexAttribArray(kVertexAttribTexCoords));
        setVertexPointers();
        glStateBindVertexArray(0);
    }
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    m_dirty = true;
    return true;
}

// Needs m_vertexBuffer bound, because the last arguments are byte offsets into it and not
// addresses. Colour bytes are normalised, so 255 reaches the shader as 1.0.
void KTDrawNode::setVertexPointers() {
    constexpr GLsizei stride = sizeof(KTVertex2FColor4BTex2F);
    KT_GL(VertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(KTVertex2FColor4BTex2F, vertices))));
    KT_GL(VertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(KTVertex2FColor4BTex2F, colors))));
    KT_GL(VertexAttribPointer(kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(KTVertex2FColor4BTex2F, texCoords))));
}

bool KTDrawNode::ensureCapacity(uint32_t more) {
    // Summed in 64 bits, so that a count near the 32-bit limit cannot wrap and pass the test.
    const uint64_t needed = uint64_t(m_count) + more;
    if (m_capacity >= needed) return true;
    // At least doubles. With capacity 512, 500 vertices in use and 30 more wanted, 530 do not fit
    // and the array grows to 1024; 1000 more would take it to 1512.
    const uint64_t grown = uint64_t(m_capacity) + (more > m_capacity ? more : m_capacity);
    // Keeps the size in bytes, not just the number of vertices, within 32 bits.
    if (grown > std::numeric_limits<uint32_t>::max() / sizeof(KTVertex2FColor4BTex2F)) {
        engineLog("KTDrawNode: %llu vertices do not fit", static_cast<unsigned long long>(grown));
        return false;
    }
    // Kept in a separate pointer: when realloc fails the old block is still valid and m_buffer
    // must go on owning it.
    void* buffer = std::realloc(m_buffer, static_cast<size_t>(grown) * sizeof(KTVertex2FColor4BTex2F));
    if (!buffer) {
        engineLog("KTDrawNode: out of memory for %llu vertices", static_cast<unsigned long long>(grown));
        return false;
    }
    m_buffer = static_cast<KTVertex2FColor4BTex2F*>(buffer);
    // A growth uploads the full capacity, so the unused tail must hold defined bytes.
    std::memset(m_buffer + m_capacity, 0, static_cast<size_t>(grown - m_capacity) * sizeof(KTVertex2FColor4BTex2F));
    m_capacity = static_cast<uint32_t>(grown);
    return true;
}

void KTDrawNode::drawPolygon(const KTPoint* points, int count, const KTColor4F& fill, float borderWidth,
                             const KTColor4F& borderColor) {
    if (!points || count < 3) return;
    const auto n = static_cast<uint32_t>(count);
    // Bounds n so that the product on the next line cannot overflow 32 bits.
    if (n > (std::numeric_limits<uint32_t>::max() - 6) / 9) return;
    // The fill takes n - 2 triangles and the band two per edge: 3(n - 2) + 6n. A square adds 6 +
    // 24 = 30 vertices.
    const uint32_t added = 9 * n - 6;
    if (!ensureCapacity(added)) return;

    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    const KTColor4B fillBytes = ccc4BFromccc4F(fill);
    const KTColor4B borderBytes = ccc4BFromccc4F(borderColor);

    // Per point: the offset along the corner bisector (length 1 / cos of half the turn) and the
    // normal of the edge that leaves it.
    struct Corner {
        Vec offset;
        Vec normal;
    };
    Corner stackCorners[16];
    Corner* corners = n <= 16 ? stackCorners : static_cast<Corner*>(std::malloc(sizeof(Corner) * n));
    // Nothing is lost on this return: the array may have grown, but m_count has not moved.
    if (!corners) return;
    for (uint32_t i = 0; i < n; ++i) {
        const KTPoint& prev = points[(i + n - 1) % n];
        const KTPoint& here = points[i];
        const KTPoint& next = points[(i + 1) % n];
        // The perpendicular lies to the left of the edge (y up), so it points into a
        // counter-clockwise polygon and out of a clockwise one. The band reaches equally far to
        // both sides, so it covers the same area for either winding.
        const Vec a = unitPerpendicular(sub(here, prev));
        const Vec b = unitPerpendicular(sub(next, here));
        // For the square (0,0), (10,0), (10,10), (0,10), the corner (10,0) has a = (0,1) and b =
        // (-1,0), giving a denominator of 1 and the offset (-1,1). A border width of 2 then spans
        // (12,-2) to (8,2). A repeated point makes one normal zero, so the denominator is 1 and
        // the other normal is used alone.
        const double denominator = a.x * b.x + a.y * b.y + 1.0;
        Vec offset;
        if (denominator < kSpikeLimit) {
            // The outline turns back: point along the incoming edge, past the tip.
            offset = Vec{a.y, -a.x};
        } else {
            offset = Vec{(a.x + b.x) / denominator, (a.y + b.y) / denominator};
        }
        corners[i] = Corner{offset, b};
    }

    // Taken after ensureCapacity, which may have moved the array.
    KTVertex2FColor4BTex2F* out = m_buffer + m_count;
    const double inset = outline ? 0.0 : 0.5;
    // A fan around point 0, which fills convex outlines exactly; on a concave one, triangles can
    // reach outside it.
    for (uint32_t i = 2; i < n; ++i) {
        *out++ = vertex(moved(points[0], corners[0].offset, -inset), fillBytes, 0, 0);
        *out++ = vertex(moved(points[i - 1], corners[i - 1].offset, -inset), fillBytes, 0, 0);
        *out++ = vertex(moved(points[i], corners[i].offset, -inset), fillBytes, 0, 0);
    }
    const double width = outline ? borderWidth : 0.5;
    const KTColor4B bandColor = outline ? borderBytes : fillBytes;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = (i + 1) % n;
        const Vec& normal = corners[i].normal;
        const auto nu = static_cast<float>(normal.x);
        const auto nv = static_cast<float>(normal.y);
        // With an outline the texture coordinates run from minus the normal to the normal,
        // crossing zero on the polygon's edge. Without one they start at zero, the value the fill
        // carries.
        const float innerU = outline ? -nu : 0.f;
        const float innerV = outline ? -nv : 0.f;
        const KTVertex2FColor4BTex2F inner0 = vertex(moved(points[i], corners[i].offset, -width), bandColor, innerU,
                                                     innerV);
        const KTVertex2FColor4BTex2F inner1 = vertex(moved(points[j], corners[j].offset, -width), bandColor, innerU,
                                                     innerV);
        const KTVertex2FColor4BTex2F outer0 = vertex(moved(points[i], corners[i].offset, width), bandColor, nu, nv);
        const KTVertex2FColor4BTex2F outer1 = vertex(moved(points[j], corners[j].offset, width), bandColor, nu, nv);
        *out++ = inner0;
        *out++ = inner1;
        *out++ = outer1;
        *out++ = inner0;
        *out++ = outer0;
        *out++ = outer1;
    }
    if (corners != stackCorners) std::free(corners);
    m_count += added;
    m_dirty = true;
}

void KTDrawNode::clear() {
    m_count = 0;
    m_dirty = true;
}

void KTDrawNode::render() {
    if (!m_vertexBuffer) return;
    if (m_dirty) {
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer));
        // A capacity change needs BufferData, which allocates new storage as well as copying.
        if (m_uploadedCapacity != m_capacity) {
            KT_GL(BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTVertex2FColor4BTex2F) * m_capacity),
                             m_buffer, GL_STREAM_DRAW));
            m_uploadedCapacity = m_capacity;
        } else if (m_count > 0) {
            // Only the vertices in use are drawn, so only they need to reach the buffer.
            KT_GL(BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(KTVertex2FColor4BTex2F) * m_count),
                                m_buffer));
        }
        m_dirty = false;
    }
    if (m_count == 0) {
        // The upload above may have left the buffer bound, and later attribute pointers into
        // client memory would then be read as offsets into it.
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
        return;
    }
    if (m_vertexArray) {
        glStateBindVertexArray(m_vertexArray);
    } else {
        glStateEnableVertexAttribs(kVertexAttribFlagPosColorTex);
        KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer));
        setVertexPointers();
    }
    KT_GL(DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_count)));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    ++drawCallCount;
}

void KTDrawNode::draw() {
    KTGLProgram* program = getShaderProgram();
    if (!program) return;
    glStateEnableServerState(static_cast<uint32_t>(getGLServerState()));
    // Must come before the uniforms and the draw, as GL applies both to the program in use.
    program->use();
    program->setUniformsForBuiltins();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    render();
}

}  // namespace kite
