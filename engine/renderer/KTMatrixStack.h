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
void popMatrix();
void loadIdentity();
void multiplyMatrix(const Mat4* m);
void translateMatrix(float x, float y, float z);
// Copies the top of the stack for `mode`; an unknown mode leaves `out` untouched.
void getMatrix(unsigned int mode, Mat4* out);
void freeAllMatrixStacks();

}  // namespace kite
