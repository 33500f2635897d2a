#pragma once
// Growable matrix stacks and the OpenGL-1-style current-matrix interface over the three
// process-wide stacks (model-view, projection, texture). Main thread only.
//
// Every operation that applies a matrix multiplies on the right (top = top x m), so
// transforms listed from the root to a leaf apply in that order.

#include "renderer/KTMatrix.h"

namespace kite {

struct MatrixStack {
    int32_t capacity = 0;
    int32_t count = 0;
    Mat4* top = nullptr;     // null when empty
    Mat4* items = nullptr;   // owned heap array
};

// Room for 30 matrices, empty.
void matrixStackInitialize(MatrixStack* stack);
// Copies `matrix` on top; grows by 50 slots when the stack becomes full.
void matrixStackPush(MatrixStack* stack, const Mat4* matrix);
// Drops the top. Popping an empty stack is a caller error: it asserts in debug builds and
// leaves the stack unchanged otherwise.
void matrixStackPop(MatrixStack* stack);
void matrixStackRelease(MatrixStack* stack);

constexpr unsigned int kMatrixModeModelView = 0x1700;
constexpr unsigned int kMatrixModeProjection = 0x1701;
constexpr unsigned int kMatrixModeTexture = 0x1702;

// Once until freeAllMatrixStacks: sets up the three stacks with one identity each and
// makes model-view current. The functions below call it themselves (except popMatrix).
void initializeMatrixStacks();
// Selects the current stack; an unknown mode keeps the current one.
void matrixMode(unsigned int mode);
void pushMatrix();
// pushMatrix, then multiplyMatrixByAffine(t, z), in one step.
void pushMatrixTimesAffine(const KTAffineTransform& t, float z);
void popMatrix();
void loadIdentity();
void multiplyMatrix(const Mat4* m);
// multiplyMatrix of the 2-D affine transform t with z as its translation's z (see
// mat4MultiplyAffine), without building the 4x4 matrix.
void multiplyMatrixByAffine(const KTAffineTransform& t, float z);
void translateMatrix(float x, float y, float z);
// Copies the top of the stack for `mode`; an unknown mode leaves `out` untouched.
void getMatrix(unsigned int mode, Mat4* out);
// The top of the stack for `mode`, read in place: null for an empty stack or an unknown
// mode. Valid until the next push, pop or release of that stack.
const Mat4* matrixTop(unsigned int mode);
void freeAllMatrixStacks();

}  // namespace kite
