/*
 * Checks the growable matrix stack by itself and the per-mode stacks built on it. The first tests
 * push and pop on a local MatrixStack and watch its count, capacity and top pointer. The others
 * work through the current mode, set by matrixMode, and read results back with getMatrix or
 * matrixTop. Those stacks are global and created on demand, so they are freed before and after
 * each test. Matrices are column-major, which puts the translation in elements 12 to 14.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/KTGeometry.h"
#include "renderer/KTMatrixStack.h"

using namespace kite;

namespace {
class KTMatrixStackTest : public ::testing::Test {
protected:
    void SetUp() override { freeAllMatrixStacks(); }
    void TearDown() override { freeAllMatrixStacks(); }
};

// mat4Translation returns a pointer to the local matrix, so the result is copied out before that
// matrix goes away.
Mat4 translation(float x) {
    Mat4 m;
    return *mat4Translation(&m, x, 0, 0);
}

TEST_F(KTMatrixStackTest, GrowsByFiftyAtThePushThatFillsIt) {
    MatrixStack stack;
    matrixStackInitialize(&stack);
    EXPECT_EQ(stack.capacity, 30);
    EXPECT_EQ(stack.top, nullptr);
    // 29 pushes leave exactly one slot free in the initial 30.
    for (int i = 0; i < 29; ++i) {
        Mat4 m = translation(static_cast<float>(i));
        matrixStackPush(&stack, &m);
    }
    EXPECT_EQ(stack.capacity, 30);
    // A copy and not a pointer, because growing may move the items.
    Mat4 before = *stack.top;

    Mat4 last = translation(100);
    matrixStackPush(&stack, &last);
    // The 30th push fills the last slot and grows the stack at once, 30 + 50 = 80, instead of
    // waiting for the 31st.
    EXPECT_EQ(stack.capacity, 80);
    EXPECT_EQ(stack.count, 30);
    // The top pointer has to follow the items to their new storage, or it would point into the old
    // block.
    EXPECT_EQ(stack.top, &stack.items[29]);
    EXPECT_FLOAT_EQ(stack.top->mat[12], 100);

    matrixStackPop(&stack);
    EXPECT_EQ(stack.count, 29);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(stack.top->mat[i], before.mat[i]);
    matrixStackRelease(&stack);
    EXPECT_EQ(stack.items, nullptr);
    EXPECT_EQ(stack.capacity, 0);
}

TEST_F(KTMatrixStackTest, PopOnAnEmptyStackIsRefused) {
    MatrixStack stack;
    matrixStackInitialize(&stack);
#ifdef KITE_DEBUG
    // The death test runs the pop in a child process, so the stack here is untouched and can still
    // be released.
    EXPECT_DEATH(matrixStackPop(&stack), "empty matrix stack");
#else
    matrixStackPop(&stack);
    EXPECT_EQ(stack.count, 0);
    EXPECT_EQ(stack.top, nullptr);
#endif
    matrixStackRelease(&stack);
}

TEST_F(KTMatrixStackTest, CurrentMatrixOperationsMultiplyOnTheRight) {
    matrixMode(kMatrixModeModelView);
    pushMatrix();
    translateMatrix(10, 0, 0);
    Mat4 scale;
    mat4Identity(&scale);
    scale.mat[0] = 2;
    multiplyMatrix(&scale);  // top = T(10) x S(2): x' = 2x + 10

    Mat4 top;
    getMatrix(kMatrixModeModelView, &top);
    EXPECT_FLOAT_EQ(top.mat[0], 2);
    // The order shows in this element: scaling after the translation would double the offset to
    // 20.
    EXPECT_FLOAT_EQ(top.mat[12], 10);

    popMatrix();
    getMatrix(kMatrixModeModelView, &top);
    Mat4 identity;
    mat4Identity(&identity);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(top.mat[i], identity.mat[i]);
}

TEST_F(KTMatrixStackTest, PushingTimesAnAffineTransformIsAPushThenAMultiply) {
    // Over a few levels (past the first growth), the one-step push leaves the same tops as
    // pushMatrix followed by multiplyMatrixByAffine, and each pop goes back a level.
    const KTAffineTransform t{0.8f, -0.6f, 0.6f, 0.8f, 12.5f, -3};
    std::vector<Mat4> expected;
    matrixMode(kMatrixModeModelView);
    translateMatrix(5, 7, 0);
    // 40 levels on top of the base matrix make 41 entries, beyond the initial capacity of 30.
    for (int level = 0; level < 40; ++level) {
        pushMatrix();
        multiplyMatrixByAffine(t, 0.5f);
        expected.push_back(*matrixTop(kMatrixModeModelView));
    }
    for (int level = 0; level < 40; ++level) popMatrix();
    for (int level = 0; level < 40; ++level) {
        pushMatrixTimesAffine(t, 0.5f);
        const Mat4* top = matrixTop(kMatrixModeModelView);
        // Compared exactly and not within a tolerance: both ways must do the same arithmetic to
        // the last bit.
        for (int i = 0; i < 16; ++i) ASSERT_EQ(top->mat[i], expected[static_cast<size_t>(level)].mat[i]) << level;
    }
    // Walks back down and checks each top before popping it, so level 39 comes first and the base
    // matrix is left at the end.
    for (int level = 39; level >= 0; --level) {
        const Mat4* top = matrixTop(kMatrixModeModelView);
        EXPECT_EQ(top->mat[12], expected[static_cast<size_t>(level)].mat[12]) << level;
        popMatrix();
    }
    EXPECT_EQ(matrixTop(kMatrixModeModelView)->mat[12], 5);
    EXPECT_EQ(matrixTop(0x1234), nullptr);

    // On an empty stack the transform itself goes on.
    popMatrix();
    ASSERT_EQ(matrixTop(kMatrixModeModelView), nullptr);
    pushMatrixTimesAffine(t, 2);
    const Mat4* top = matrixTop(kMatrixModeModelView);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->mat[0], 0.8f);
    EXPECT_EQ(top->mat[12], 12.5f);
    EXPECT_EQ(top->mat[14], 2);
}

TEST_F(KTMatrixStackTest, ModesSelectSeparateStacksAndUnknownModesChangeNothing) {
    matrixMode(kMatrixModeProjection);
    translateMatrix(5, 0, 0);
    matrixMode(0x1234);  // keeps projection current
    // Lands on the projection stack, since the unknown mode was ignored: 5 + 1 = 6, with
    // model-view still at 0.
    translateMatrix(1, 0, 0);

    Mat4 projection, modelView;
    getMatrix(kMatrixModeProjection, &projection);
    getMatrix(kMatrixModeModelView, &modelView);
    EXPECT_FLOAT_EQ(projection.mat[12], 6);
    EXPECT_FLOAT_EQ(modelView.mat[12], 0);

    Mat4 out;
    // A value that no stack holds, so it survives only if getMatrix leaves its output alone for an
    // unknown mode.
    mat4Translation(&out, 42, 0, 0);
    getMatrix(0x1234, &out);
    EXPECT_FLOAT_EQ(out.mat[12], 42);

    matrixMode(kMatrixModeProjection);
    loadIdentity();
    getMatrix(kMatrixModeProjection, &projection);
    EXPECT_FLOAT_EQ(projection.mat[12], 0);
}

TEST_F(KTMatrixStackTest, FreedStacksComeBackWithOneIdentityEach) {
    matrixMode(kMatrixModeTexture);
    translateMatrix(3, 0, 0);
    pushMatrix();
    // Drops the moved texture matrix, the extra level and the choice of mode together.
    freeAllMatrixStacks();

    Mat4 texture;
    getMatrix(kMatrixModeTexture, &texture);  // recreates the stacks
    EXPECT_FLOAT_EQ(texture.mat[12], 0);
    translateMatrix(1, 0, 0);  // model-view is current again
    Mat4 modelView;
    getMatrix(kMatrixModeModelView, &modelView);
    // Would be 0 if the texture mode had survived the freeing, because the translation would have
    // gone to that stack.
    EXPECT_FLOAT_EQ(modelView.mat[12], 1);
}

}  // namespace
