// The draw node's vertex tables (fill fan and edge band), its growing buffer, its pixels and
// its single draw call; the immediate drawing primitives.

#include "renderer/KTDrawNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/renderer/RenderNodeTestSupport.h"
#include "renderer/KTDrawingPrimitives.h"

using namespace kite;
using namespace kite::test;

namespace {

constexpr KTColor4F kFillRed{1.f, 0.f, 0.f, 1.f};
constexpr KTColor4F kWhiteF{1.f, 1.f, 1.f, 1.f};
constexpr KTColor4F kNoColour{0.f, 0.f, 0.f, 0.f};

bool closeTo(const KTVertex2F& v, float x, float y) { return std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f; }

// A regular polygon of `n` corners around (cx, cy).
std::vector<KTPoint> regularPolygon(int n, float cx, float cy, float radius) {
    std::vector<KTPoint> points;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * M_PI * i / n;
        points.emplace_back(cx + radius * static_cast<float>(std::cos(angle)),
                            cy + radius * static_cast<float>(std::sin(angle)));
    }
    return points;
}

class KTDrawNodeTest : public RenderNodeTest {};

TEST_F(KTDrawNodeTest, TriangleAndSquareVertexTables) {
    KTDrawNode* node = KTDrawNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getCapacity(), KTDrawNode::kInitialCapacity);

    // A triangle: one fill triangle and two band triangles per edge.
    const KTPoint triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    node->drawPolygon(triangle, 3, kFillRed, 1, kWhiteF);
    ASSERT_EQ(node->getVertexCount(), 21u);
    const KTVertex2FColor4BTex2F* v = node->getVertices();
    EXPECT_TRUE(closeTo(v[0].vertices, 0, 0));
    EXPECT_TRUE(closeTo(v[1].vertices, 10, 0));
    EXPECT_TRUE(closeTo(v[2].vertices, 0, 10));
    EXPECT_EQ(v[0].colors.r, 255);
    EXPECT_EQ(v[0].colors.g, 0);
    EXPECT_EQ(v[3].colors.g, 255);  // the band has the border colour

    // A square of side 10 with a band of 2: its corners move 2 units beyond each side along
    // the bisectors (offset length sqrt 2).
    node->clear();
    EXPECT_EQ(node->getVertexCount(), 0u);
    const KTPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    node->drawPolygon(square, 4, kFillRed, 2, kWhiteF);
    ASSERT_EQ(node->getVertexCount(), 30u);
    v = node->getVertices();
    // Fill: (p0, p1, p2), (p0, p2, p3) with no inset.
    EXPECT_TRUE(closeTo(v[0].vertices, 0, 0));
    EXPECT_TRUE(closeTo(v[4].vertices, 10, 10));
    EXPECT_TRUE(closeTo(v[5].vertices, 0, 10));
    // First edge (0,0)->(10,0): inner0, inner1, outer1, inner0, outer0, outer1. The
    // perpendicular (-y, x) of a counter-clockwise edge points into the square.
    const KTVertex2FColor4BTex2F* band = v + 6;
    EXPECT_TRUE(closeTo(band[0].vertices, -2, -2));
    EXPECT_TRUE(closeTo(band[1].vertices, 12, -2));
    EXPECT_TRUE(closeTo(band[2].vertices, 8, 2));
    EXPECT_TRUE(closeTo(band[4].vertices, 2, 2));
    // Texture coordinates: minus the edge normal inside, plus outside; length 1 (drawn solid).
    EXPECT_FLOAT_EQ(band[0].texCoords.u, 0.f);
    EXPECT_FLOAT_EQ(band[0].texCoords.v, -1.f);
    EXPECT_FLOAT_EQ(band[2].texCoords.v, 1.f);

    // Without an outline: a half-unit band in the fill colour, the fill pulled in by half a unit.
    node->clear();
    node->drawPolygon(square, 4, kFillRed, 0, kWhiteF);
    v = node->getVertices();
    EXPECT_TRUE(closeTo(v[0].vertices, -0.5f, -0.5f));
    EXPECT_EQ(v[6].colors.g, 0);
    EXPECT_FLOAT_EQ(v[6].texCoords.u, 0.f);
    EXPECT_FLOAT_EQ(v[6].texCoords.v, 0.f);
}

TEST_F(KTDrawNodeTest, BufferGrowsByAtLeastDoublingAndClearKeepsIt) {
    KTDrawNode* node = KTDrawNode::create();
    ASSERT_NE(node, nullptr);
    const std::vector<KTPoint> big = regularPolygon(56, 100, 100, 50);  // 9 * 56 - 6 = 498 vertices
    node->drawPolygon(big.data(), 56, kFillRed, 1, kWhiteF);
    EXPECT_EQ(node->getVertexCount(), 498u);
    EXPECT_EQ(node->getCapacity(), 512u);
    const KTPoint triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    node->drawPolygon(triangle, 3, kFillRed, 1, kWhiteF);
    EXPECT_EQ(node->getCapacity(), 1024u);
    node->clear();
    EXPECT_EQ(node->getCapacity(), 1024u);

    KTDrawNode* other = KTDrawNode::create();
    const std::vector<KTPoint> bigger = regularPolygon(74, 100, 100, 50);  // 660 vertices
    other->drawPolygon(bigger.data(), 74, kFillRed, 1, kWhiteF);
    EXPECT_EQ(other->getCapacity(), 1172u);
    other->clear();
    EXPECT_EQ(other->getCapacity(), 1172u);
    // The grown buffer draws (the GL storage follows the capacity).
    const unsigned long before = drawCallCount;
    other->drawPolygon(bigger.data(), 74, kFillRed, 1, kWhiteF);
    other->visit();
    EXPECT_EQ(drawCallCount - before, 1u);
}

TEST_F(KTDrawNodeTest, DegenerateInputAddsNothingOrFiniteVertices) {
    KTDrawNode* node = KTDrawNode::create();
    ASSERT_NE(node, nullptr);
    const KTPoint two[2] = {{0, 0}, {10, 0}};
    node->drawPolygon(two, 2, kFillRed, 1, kWhiteF);
    node->drawPolygon(nullptr, 5, kFillRed, 1, kWhiteF);
    node->drawPolygon(two, -3, kFillRed, 1, kWhiteF);
    EXPECT_EQ(node->getVertexCount(), 0u);

    struct Case {
        const char* name;
        std::vector<KTPoint> points;
    };
    const Case cases[] = {
        {"spike (the outline turns back)", {{0, 0}, {10, 0}, {0, 0}, {0, 10}}},
        {"two equal consecutive points", {{0, 0}, {10, 0}, {10, 0}, {0, 10}}},
        {"all points equal", {{5, 5}, {5, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        node->clear();
        node->drawPolygon(c.points.data(), static_cast<int>(c.points.size()), kFillRed, 2, kWhiteF);
        const uint32_t count = node->getVertexCount();
        EXPECT_EQ(count, 9 * c.points.size() - 6) << c.name;
        for (uint32_t i = 0; i < count; ++i) {
            const KTVertex2FColor4BTex2F& v = node->getVertices()[i];
            ASSERT_TRUE(std::isfinite(v.vertices.x) && std::isfinite(v.vertices.y) && std::isfinite(v.texCoords.u) &&
                        std::isfinite(v.texCoords.v))
                << c.name << " vertex " << i;
        }
    }

    // Colours outside 0..1 clamp instead of wrapping in the byte conversion.
    node->clear();
    const KTPoint triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    node->drawPolygon(triangle, 3, KTColor4F{1.2f, -0.5f, 0.5f, 2.f}, 1, KTColor4F{0.f, 1.5f, 0.f, 1.f});
    const KTVertex2FColor4BTex2F* v = node->getVertices();
    EXPECT_EQ(v[0].colors.r, 255);
    EXPECT_EQ(v[0].colors.g, 0);
    EXPECT_EQ(v[0].colors.b, 127);
    EXPECT_EQ(v[0].colors.a, 255);
    EXPECT_EQ(v[3].colors.g, 255);
}

TEST_F(KTDrawNodeTest, BorderedSquarePixelsAndManyPolygonsInOneCall) {
    clearBoundFrameBuffer(0, 0, 1, 1);
    KTDrawNode* node = KTDrawNode::create();
    ASSERT_NE(node, nullptr);
    const KTPoint square[4] = {{40, 40}, {140, 40}, {140, 140}, {40, 140}};
    node->drawPolygon(square, 4, kFillRed, 4, kWhiteF);
    node->visit();
    EXPECT_EQ(screenPixel(90, 90), kRed);            // fill
    EXPECT_EQ(screenPixel(90, 42), (Rgba{255, 255, 255, 255}));  // band inside the edge
    EXPECT_EQ(screenPixel(90, 37), (Rgba{255, 255, 255, 255}));  // band outside the edge
    EXPECT_EQ(screenPixel(90, 33), kBlue);           // beyond the band
    EXPECT_EQ(screenPixel(37, 37), (Rgba{255, 255, 255, 255}));  // the corner reaches out diagonally

    // A half-transparent fill is premultiplied by the program: (0.5 red) over blue.
    clearBoundFrameBuffer(0, 0, 1, 1);
    node->clear();
    node->drawPolygon(square, 4, KTColor4F{1.f, 0.f, 0.f, 0.5f}, 0, kNoColour);
    node->visit();
    const Rgba half = screenPixel(90, 90);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_NEAR(half[2], 127, 2);

    // 500 polygons of all kinds: one draw call, frame after frame.
    node->clear();
    for (int i = 0; i < 500; ++i) {
        const std::vector<KTPoint> shape = regularPolygon(3 + i % 6, float(i % 25) * 10 + 5, float(i / 25) * 12 + 5, 4);
        node->drawPolygon(shape.data(), static_cast<int>(shape.size()), kFillRed, 1, kWhiteF);
    }
    for (int frame = 0; frame < 2; ++frame) {
        const unsigned long before = drawCallCount;
        node->visit();
        EXPECT_EQ(drawCallCount - before, 1u);
    }
}

TEST_F(KTDrawNodeTest, PrimitivesDrawAtOnceOneCallEach) {
    clearBoundFrameBuffer(0, 0, 0, 1);
    unsigned long before = drawCallCount;
    drawSolidRect(KTPoint(0, 0), KTPoint(10, 20), KTColor4F{0.f, 1.f, 0.f, 1.f});
    EXPECT_EQ(drawCallCount - before, 1u);
    EXPECT_EQ(screenPixel(5, 15), kGreen);
    EXPECT_EQ(screenPixel(5, 25), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(screenPixel(15, 5), (Rgba{0, 0, 0, 255}));

    {
        GLRecorder recorder(true);
        const KTPoint line[3] = {{0, 0}, {50, 0}, {50, 50}};
        before = drawCallCount;
        drawPoly(line, 3, false);
        drawPoly(line, 3, true);
        drawPoly(nullptr, 3, true);
        drawPoly(line, 0, true);
        drawSolidPoly(line, -1, kWhiteF);
        EXPECT_EQ(drawCallCount - before, 2u);
        std::vector<double> modes;
        for (const GLCall& call : recorder.calls()) {
            if (call.name == "DrawArrays") modes.push_back(call.args[0]);
        }
        EXPECT_EQ(modes, (std::vector<double>{GL_LINE_STRIP, GL_LINE_LOOP}));
    }
    freeDrawingPrimitives();
}

}  // namespace
