/*
 * Exercises the value types for points, sizes, rectangles, affine transforms and colours, along
 * with the parsers that read them from text. These are plain values, so the tests need no object
 * fixture and share no state. Much of the weight lies on the edges: touching rectangles,
 * zero-length vectors, singular matrices, malformed text and colour components out of range. In
 * these cases the functions return a defined value instead of reporting an error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"

using namespace kite;

namespace {
// Compares each component on its own, so a failure names the one that is off. EXPECT_NEAR accepts
// a difference equal to the tolerance, which lets a tolerance of 0 ask for exact equality.
void expectRect(const KTRect& r, float x, float y, float w, float h, float tol = 1e-5f) {
    EXPECT_NEAR(r.origin.x, x, tol);
    EXPECT_NEAR(r.origin.y, y, tol);
    EXPECT_NEAR(r.size.width, w, tol);
    EXPECT_NEAR(r.size.height, h, tol);
}
}  // namespace

TEST(GeometryTest, EqualityUsesStrictEpsilon) {
    // The float epsilon is about 1.19e-7: a difference of 1e-8 lies below it, and 1.2e-7 lies just
    // above.
    EXPECT_TRUE(KTPoint(0, 0).equals(KTPoint(1e-8f, 0)));
    EXPECT_FALSE(KTPoint(0, 0).equals(KTPoint(1.2e-7f, 0)));
    EXPECT_TRUE(KTSize(1, 2).equals(KTSize(1, 2)));
    EXPECT_FALSE(KTSize(1, 2).equals(KTSize(1, 2.001f)));
    EXPECT_TRUE(KTRect(1, 2, 3, 4).equals(KTRect(1, 2, 3, 4)));
    EXPECT_FALSE(KTRect(1, 2, 3, 4).equals(KTRect(1, 2, 3, 5)));
}

TEST(GeometryTest, ContainmentAndIntersectionIncludeEdges) {
    KTRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.containsPoint(KTPoint(10, 10)));
    EXPECT_TRUE(r.containsPoint(KTPoint(0, 0)));
    EXPECT_FALSE(r.containsPoint(KTPoint(10.01f, 5)));
    EXPECT_FALSE(r.containsPoint(KTPoint(5, -0.01f)));
    // Sharing only the edge x = 10 counts as intersecting. The rectangle at y = -6 with height 5
    // ends at -1 and leaves a gap.
    EXPECT_TRUE(r.intersectsRect(KTRect(10, 0, 5, 5)));
    EXPECT_TRUE(r.intersectsRect(KTRect(2, 2, 1, 1)));
    EXPECT_FALSE(r.intersectsRect(KTRect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(r.intersectsRect(KTRect(0, -6, 5, 5)));
    EXPECT_FLOAT_EQ(r.getMidY(), 5.0f);
    EXPECT_FLOAT_EQ(r.getMaxX(), 10.0f);
}

TEST(GeometryTest, PointHelpers) {
    // A zero vector has no direction; it yields (1, 0), which avoids a division by its length.
    EXPECT_TRUE(pointNormalize(KTPoint(0, 0)).equals(KTPoint(1, 0)));
    KTPoint n = pointNormalize(KTPoint(3, 4));
    EXPECT_NEAR(n.x, 0.6f, 1e-6f);
    EXPECT_NEAR(n.y, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(pointDistance(KTPoint(1, 1), KTPoint(4, 5)), 5.0f);
    EXPECT_FLOAT_EQ(pointToAngle(KTPoint(0, 1)), static_cast<float>(M_PI / 2));
    EXPECT_TRUE((-KTPoint(1, -2)).equals(KTPoint(-1, 2)));
    EXPECT_TRUE((KTPoint(2, 4) / 2).equals(KTPoint(1, 2)));
    EXPECT_TRUE(KTPoint(KTSize(3, 4)).equals(KTPoint(3, 4)));

    // The bounds may come in either order: 10, 0 means the same range as 0, 10.
    EXPECT_FLOAT_EQ(clampFloat(5, 10, 0), 5);
    EXPECT_FLOAT_EQ(clampFloat(-1, 10, 0), 0);
    EXPECT_FLOAT_EQ(clampFloat(11, 0, 10), 10);
    EXPECT_FLOAT_EQ(clampFloat(10, 0, 10), 10);
}

TEST(GeometryTest, TransformsRotateTranslateConcat) {
    const float half = static_cast<float>(M_PI / 2);
    // A quarter turn has cosine 0 and sine 1, laid out as a = cos, b = sin, c = -sin, d = cos.
    KTAffineTransform r = affineTransformRotate(affineTransformMakeIdentity(), half);
    EXPECT_NEAR(r.a, 0, 1e-6f);
    EXPECT_NEAR(r.b, 1, 1e-6f);
    EXPECT_NEAR(r.c, -1, 1e-6f);
    EXPECT_NEAR(r.d, 0, 1e-6f);

    // The turn maps (x, y) to (-y, x). The corners (0,0), (2,0), (2,1), (0,1) become (0,0), (0,2),
    // (-1,2), (-1,0), and the result is the box around them, with width and height exchanged.
    expectRect(rectApplyAffineTransform(KTRect(0, 0, 2, 1), r), -1, 0, 1, 2);

    // Translating a scaled transform moves in the scaled space.
    KTAffineTransform t = affineTransformTranslate(affineTransformMake(2, 0, 0, 3, 1, 1), 1, 1);
    // The offset passes through the scale first: 1 + 2 * 1 = 3 for x and 1 + 3 * 1 = 4 for y.
    EXPECT_FLOAT_EQ(t.tx, 3);
    EXPECT_FLOAT_EQ(t.ty, 4);

    // Concat applies the first transform, then the second.
    KTAffineTransform scale = affineTransformMake(2, 0, 0, 2, 0, 0);
    KTAffineTransform move = affineTransformMake(1, 0, 0, 1, 10, 0);
    // Scale, then move: x goes 1, 2, 12. The other order below gives 1, 11, 22, so swapping the
    // arguments changes the result.
    KTPoint p = pointApplyAffineTransform(KTPoint(1, 1), affineTransformConcat(scale, move));
    EXPECT_TRUE(p.equals(KTPoint(12, 2)));
    p = pointApplyAffineTransform(KTPoint(1, 1), affineTransformConcat(move, scale));
    EXPECT_TRUE(p.equals(KTPoint(22, 2)));
}

TEST(GeometryTest, InvertRoundTripsAndSingularGivesIdentity) {
    // The determinant is 2 * 0.5 = 1 and a rotation does not change it, so this transform can be
    // inverted. The round trip gets a wider tolerance because float rounding adds up over two
    // mappings.
    KTAffineTransform t = affineTransformRotate(affineTransformMake(2, 0, 0, 0.5f, 30, -7), 0.3f);
    KTAffineTransform inv = affineTransformInvert(t);
    KTPoint back = pointApplyAffineTransform(pointApplyAffineTransform(KTPoint(5, 9), t), inv);
    EXPECT_NEAR(back.x, 5, 1e-4f);
    EXPECT_NEAR(back.y, 9, 1e-4f);

    // A node scaled to zero: no NaNs leak into hit tests.
    KTAffineTransform singular = affineTransformMake(0, 0, 0, 0, 100, 100);
    KTAffineTransform s = affineTransformInvert(singular);
    EXPECT_EQ(s.a, 1);
    EXPECT_EQ(s.b, 0);
    EXPECT_EQ(s.c, 0);
    EXPECT_EQ(s.d, 1);
    EXPECT_EQ(s.tx, 0);
    EXPECT_EQ(s.ty, 0);
    // Under the identity the point stays at (500, 500), outside the small rectangle, so a
    // collapsed node is not hit by this touch.
    KTPoint q = pointApplyAffineTransform(KTPoint(500, 500), s);
    EXPECT_FALSE(KTRect(0, 0, 10, 10).containsPoint(q));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST(GeometryTest, PointAndSizeFromString) {
    struct Case {
        const char* text;
        float x, y;
    };
    // Text around the braces is ignored, but inside them there must be exactly two numbers.
    // Anything else gives zero for both parts, not just for the bad one: "{3,}" does not keep its
    // 3.
    const Case cases[] = {
        {"{3,4}", 3, 4},
        {"{ 3 , 4 }", 3, 4},
        {"{-1.5,2e2}", -1.5f, 200},
        {"junk{3,4}junk", 3, 4},
        {"{3}", 0, 0},
        {"3,4", 0, 0},
        {"{3,4,5}", 0, 0},
        {"{,4}", 0, 0},
        {"{3,}", 0, 0},
        {"{}", 0, 0},
        {"}3,4{", 0, 0},
        {"{{3,4}", 0, 0},
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // The trace text must not be a null pointer, so the null case is shown by a placeholder.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        KTPoint p = pointFromString(c.text);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
        KTSize s = sizeFromString(c.text);
        EXPECT_FLOAT_EQ(s.width, c.x);
        EXPECT_FLOAT_EQ(s.height, c.y);
    }
}

TEST(GeometryTest, RectFromString) {
    struct Case {
        const char* text;
        float x, y, w, h;
    };
    // The outer braces and the comma between the two pairs are required. One bad half voids the
    // whole rectangle: "{{1,2},{3}}" does not keep the origin 1, 2.
    const Case cases[] = {
        {"{{1,2},{3,4}}", 1, 2, 3, 4},
        {"{ {1, 2}, {3, 4} }", 1, 2, 3, 4},
        {"{{-1.5,0},{640,960}}", -1.5f, 0, 640, 960},
        {"{{1,2},{3,4}", 0, 0, 0, 0},
        {"{{1,2}{3,4}}", 0, 0, 0, 0},
        {"{{1,2},{3}}", 0, 0, 0, 0},
        {"{{1},{3,4}}", 0, 0, 0, 0},
        {"{1,2,3,4}", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        expectRect(rectFromString(c.text), c.x, c.y, c.w, c.h, 0);
    }
}

TEST(GeometryTest, ColourConversions) {
    // Bytes are divided by 255, so 51 gives 0.2; the missing alpha is filled in as opaque.
    KTColor4F f = ccc4FFromccc3B(ccc3(255, 0, 51));
    EXPECT_FLOAT_EQ(f.r, 1.0f);
    EXPECT_FLOAT_EQ(f.g, 0.0f);
    EXPECT_FLOAT_EQ(f.b, 0.2f);
    EXPECT_FLOAT_EQ(f.a, 1.0f);
    // Out-of-range floats saturate instead of wrapping around.
    KTColor4B b = ccc4BFromccc4F(ccc4f(1.5f, -0.5f, 1.0f, NAN));
    // 1.5 is held at 255 and -0.5 at 0; a NaN component also ends as 0.
    EXPECT_TRUE(ccc4BEqual(b, ccc4(255, 0, 255, 0)));
    // A byte turned into a float and back must be the same byte, or colours would drift with
    // repeated conversion.
    EXPECT_TRUE(ccc3BEqual(ccc3BFromccc4F(ccc4FFromccc3B(ktORANGE)), ktORANGE));
}
