/*
 * Checks the matrix, vector and scalar helpers against numbers worked out by hand. Matrices are
 * written row by row for reading, and fromRows turns them into the engine's layout, where row r of
 * column c sits at 4 * c + r; expectMat then compares in that storage order. The helpers write
 * their result through a pointer, and those that can refuse their input return nullptr, so the
 * tests also check that a refused call leaves its output alone.
 */
#include <gtest/gtest.h>

#include "base/KTGeometry.h"
#include "renderer/KTMatrix.h"

#include <cmath>

using namespace kite;

namespace {
// For example rows[0][3], an x translation, lands in mat[12].
Mat4 fromRows(const float rows[4][4]) {
    Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.mat[4 * c + r] = rows[r][c];
    return m;
}

// The expected numbers are in storage order, so each group of four is a column. A tolerance of 0
// demands equal values.
void expectMat(const Mat4& actual, const float expected[16], float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.mat[i], expected[i], tolerance) << "element " << i;
}
}  // namespace

TEST(KTMatrixTest, MultiplyIsColumnMajorAndMayAliasItsInputs) {
    const float aRows[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float bRows[4][4] = {{1, 0, 0, 5}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Mat4 a = fromRows(aRows);
    Mat4 b = fromRows(bRows);
    // Row-major by hand: [[1,6,0,5],[0,3,0,0],[0,0,1,0],[0,0,0,1]].
    const float productRows[4][4] = {{1, 6, 0, 5}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Row 0 of a times column 1 of b gives 1 * 0 + 2 * 3 = 6. With the operands swapped that
    // element would be 2, so this also pins down the order of the product.
    Mat4 expected = fromRows(productRows);

    Mat4 out;
    mat4Multiply(&out, &a, &b);
    expectMat(out, expected.mat);

    mat4Multiply(&a, &a, &b);  // out aliases the left input
    expectMat(a, expected.mat);
}

TEST(KTMatrixTest, TranslationAndOrthographicElements) {
    Mat4 t;
    mat4Translation(&t, 3, 4, 5);
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    expectMat(t, translation);

    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0, 640, 0, 960, -1024, 1024);
    // The width gives 2 / 640 and the offset -(640 + 0) / 640 = -1. Depth runs from -1024 to 1024,
    // so its scale is -2 / 2048 and its offset 0.
    const float expected[16] = {2.0f / 640, 0, 0, 0, 0, 2.0f / 960, 0, 0, 0, 0, -1.0f / 1024, 0, -1, -1, 0, 1};
    // The default tolerance of 1e-5 would be about one percent of 1 / 1024, too coarse for these
    // elements.
    expectMat(ortho, expected, 1e-7f);
}

TEST(KTMatrixTest, PerspectiveElementsAndDegenerateInputs) {
    Mat4 p;
    ASSERT_NE(mat4PerspectiveProjection(&p, 90, 2, 1, 3), nullptr);
    // cot(45 degrees in the engine's radians) is a hair above 1.
    float r = 45 * 0.017453f;
    float cot = std::cos(r) / std::sin(r);
    EXPECT_NEAR(p.mat[0], cot / 2, 1e-6f);
    EXPECT_NEAR(p.mat[5], cot, 1e-6f);
    // With near 1 and far 3 this is -(3 + 1) / (3 - 1) = -2, and element 14 is -2 * 3 * 1 / (3 -
    // 1) = -3.
    EXPECT_FLOAT_EQ(p.mat[10], -2.0f);
    EXPECT_FLOAT_EQ(p.mat[11], -1.0f);
    EXPECT_FLOAT_EQ(p.mat[14], -3.0f);
    EXPECT_FLOAT_EQ(p.mat[15], 0.0f);

    Mat4 untouched;
    // Known values beforehand make a partial write by a refused call visible.
    mat4Translation(&untouched, 7, 8, 9);
    Mat4 before = untouched;
    EXPECT_EQ(mat4PerspectiveProjection(&untouched, 60, 1.5f, 10, 10), nullptr);  // near == far
    EXPECT_EQ(mat4PerspectiveProjection(&untouched, 0, 1.5f, 1, 10), nullptr);    // no field of view
    EXPECT_EQ(mat4PerspectiveProjection(&untouched, 60, 0, 1, 10), nullptr);      // no aspect
    expectMat(untouched, before.mat, 0);
}

TEST(KTMatrixTest, InverseUndoesATransformAndRefusesSingularMatrices) {
    const float rows[4][4] = {{2, 0, 0, 3}, {0, 4, 1, -2}, {0, 0, 1, 5}, {0, 0, 0, 1}};
    Mat4 m = fromRows(rows);
    Mat4 inverse;
    ASSERT_NE(mat4Inverse(&inverse, &m), nullptr);
    Mat4 product;
    mat4Multiply(&product, &m, &inverse);
    Mat4 identity;
    mat4Identity(&identity);
    expectMat(product, identity.mat);

    // The second row is twice the first, so the determinant is 0; the triangular matrix above has
    // 2 * 4 * 1 * 1 = 8.
    const float singularRows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Mat4 singular = fromRows(singularRows);
    Mat4 out = identity;
    EXPECT_EQ(mat4Inverse(&out, &singular), nullptr);
    expectMat(out, identity.mat, 0);
}

TEST(KTMatrixTest, LookAtDownTheZAxisIsATranslation) {
    Vec3 eye{320, 480, 100}, center{320, 480, 0}, up{0, 1, 0};
    Mat4 view;
    mat4LookAt(&view, &eye, &center, &up);
    // Looking along -z with y up leaves the axes as they are, so only the move by minus the eye
    // position remains.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -320, -480, -100, 1};
    expectMat(view, expected);
}

TEST(KTMatrixTest, VectorTransformsDivideByW) {
    Mat4 t;
    mat4Translation(&t, 1, 2, 3);
    t.mat[15] = 2;  // w of the result doubles
    Vec4 v{1, 1, 1, 1}, out;
    vec4Transform(&out, &v, &t);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 3);
    EXPECT_FLOAT_EQ(out.z, 4);
    EXPECT_FLOAT_EQ(out.w, 2);

    Vec3 p{1, 1, 1}, q;
    // The same sums (2, 3, 4) come out divided by w = 2 here, while vec4Transform leaves the
    // division to its caller.
    vec3TransformCoord(&q, &p, &t);
    EXPECT_FLOAT_EQ(q.x, 1);
    EXPECT_FLOAT_EQ(q.y, 1.5f);
    EXPECT_FLOAT_EQ(q.z, 2);

    Vec3 x{1, 0, 0}, y{0, 1, 0}, z;
    vec3Cross(&z, &x, &y);
    EXPECT_FLOAT_EQ(z.z, 1);
    Vec3 n{3, 0, 4};
    EXPECT_FLOAT_EQ(vec3Length(&n), 5);
    vec3Normalize(&n, &n);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
}

TEST(KTMatrixTest, ScalarHelpers) {
    EXPECT_FLOAT_EQ(degreesToRadians(180), 3.14154f);  // the engine's constant, not pi
    const struct {
        // 0 stays 0, exact powers stay themselves, and the last case is the highest power that 32
        // bits can hold.
        uint32_t in, out;
    } powers[] = {{0, 0}, {1, 1}, {3, 4}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}};
    for (const auto& c : powers) EXPECT_EQ(nextPowerOfTwo(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(floatSquare(-3), 9);
}

TEST(KTMatrixTest, AffineTransformBecomesA4x4Matrix) {
    KTAffineTransform t{1, 2, 3, 4, 5, 6};
    float out[16];
    // A filler other than 0 or 1 shows that all sixteen elements are written, zeros included.
    for (float& f : out) f = 99;
    affineTransformToGLMatrix(t, out);
    const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(KTMatrixTest, AffineMultiplyMatchesTheFullProduct) {
    // a x (the affine transform as a 4x4 matrix with z in element 14), for a left side with
    // every element in use and transforms that turn, scale, skew and move.
    Mat4 a;
    for (int i = 0; i < 16; ++i) a.mat[i] = 0.25f * static_cast<float>(i) - 1.5f + (i % 5 == 0 ? 3.0f : 0.0f);
    const struct {
        KTAffineTransform t;
        float z;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, 0},
        {{0.8660254f, -0.5f, 0.5f, 0.8660254f, 120.5f, -33.25f}, 0},
        {{2, 0.3f, -0.7f, 0.5f, -4, 7}, 2.5f},
        {{-1, 0, 0, 1, 640, 1136}, -1},
    };
    for (const auto& c : cases) {
        Mat4 m;
        affineTransformToGLMatrix(c.t, m.mat);
        // The conversion leaves 0 in element 14, so z has to be put in after it.
        m.mat[14] = c.z;
        Mat4 expected, out;
        mat4Multiply(&expected, &a, &m);
        mat4MultiplyAffine(&out, &a, c.t, c.z);
        // Compared exactly, not within a tolerance: the shortcut must give the very same floats as
        // the full product.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out.mat[i], expected.mat[i]) << i;
        Mat4 aliased = a;
        mat4MultiplyAffine(&aliased, &aliased, c.t, c.z);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(aliased.mat[i], expected.mat[i]) << i;
    }
}
