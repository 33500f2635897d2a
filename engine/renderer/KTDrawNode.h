#pragma once
// KTDrawNode: a node that collects filled polygons with an edge band in one growing vertex
// buffer and draws them all with one draw call a frame ("ShaderPositionLengthTextureColor":
// colours are premultiplied by the shader, the band is drawn solid).
//
//     KTDrawNode* shape = KTDrawNode::create();
//     const KTPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
//     shape->drawPolygon(square, 4, ccc4f(1, 0, 0, 1), 2, ccc4f(1, 1, 1, 1));
//     parent->addChild(shape);
//
// The buffer only grows; `clear` empties it without shrinking.

#include <cstdint>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "renderer/KTGL.h"
#include "scene/KTNode.h"

namespace kite {

class KTDrawNode : public KTNode {
public:
    static constexpr uint32_t kInitialCapacity = 512;

    KTDrawNode();
    ~KTDrawNode() override;

    // Autoreleased node, or null when init fails.
    static KTDrawNode* create();
    bool init() override;

    // Adds a polygon of `count` points (at least 3; fewer or a null array add nothing) filled
    // with `fill` and edged with a band of half-width `borderWidth` in `borderColor` (no
    // outline when the width is not positive or the border is transparent: then a half-unit
    // band in the fill colour). Adds 9 * count - 6 vertices. Colours are clamped to 0..1.
    void drawPolygon(const KTPoint* points, int count, const KTColor4F& fill, float borderWidth,
                     const KTColor4F& borderColor);
    void clear();

    void draw() override;

    const KTBlendFunc& getBlendFunc() const { return m_blendFunc; }
    void setBlendFunc(const KTBlendFunc& blend) { m_blendFunc = blend; }

    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getVertexCount() const { return m_count; }
    const KTVertex2FColor4BTex2F* getVertices() const { return m_buffer; }

protected:
    // Grows the buffer so that `more` vertices fit after those in use: by max(more, capacity).
    // False when memory runs out.
    bool ensureCapacity(uint32_t more);
    void render();

private:
    void setVertexPointers();

    GLuint m_vertexArray = 0;
    GLuint m_vertexBuffer = 0;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    KTVertex2FColor4BTex2F* m_buffer = nullptr;
    KTBlendFunc m_blendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    bool m_dirty = false;
    // Capacity of the GL buffer's storage (0 before the first upload).
    uint32_t m_uploadedCapacity = 0;
};

}  // namespace kite
