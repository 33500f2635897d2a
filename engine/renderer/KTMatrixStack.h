#pragma once
// Growable matrix stacks and the OpenGL-1-style current-matrix interface over the three
// process-wide stacks (model-view, projection, texture). Main thread only.
//
// Every operation that applies a matrix multiplies on the right (top = top x m), so
// transforms listed from the root to a leaf apply in that order.

#include "base/KTMacros.h"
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
inline void matrixStackPop(MatrixStack* stack) {
    KT_ASSERT(stack->count > 0, "pop on an empty matrix stack");
    if (stack->count <= 0) return;
    --stack->count;
    stack->top = stack->count > 0 ? &stack->items[stack->count - 1] : nullptr;
}
void matrixStackRelease(MatrixStack* stack);

namespace detail {
struct MatrixStacks {
    MatrixStack modelView;
    MatrixStack projection;
    MatrixStack texture;
    MatrixStack* current = nullptr;
    bool initialized = false;
};
// The three process-wide stacks; the per-draw reads and the push and pop of a visit are
// inline below.
extern MatrixStacks matrixStacks;
// pushMatrixTimesAffine when the inline step does not apply (no stacks yet, an empty stack,
// or the push that grows the array).
void pushMatrixTimesAffineSlow(const KTAffineTransform& t, float z);
}  // namespace detail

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
inline void pushMatrixTimesAffine(const KTAffineTransform& t, float z) {
    MatrixStack* stack = detail::matrixStacks.current;
    // The stack always has room for one more (it grows a push early), so the new top is
    // written straight from the old one.
    if (stack && stack->top && stack->count + 1 < stack->capacity) {
        Mat4* next = stack->top + 1;
        mat4MultiplyAffine(next, stack->top, t, z);
        stack->top = next;
        ++stack->count;
    } else {
        detail::pushMatrixTimesAffineSlow(t, z);
    }
}
inline void popMatrix() {
    MatrixStack* stack = detail::matrixStacks.current;
    KT_ASSERT(stack, "popMatrix before any matrix stack exists");
    if (!stack) return;
    matrixStackPop(stack);
}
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
inline const Mat4* matrixTop(unsigned int mode) {
    detail::MatrixStacks& s = detail::matrixStacks;
    if (!s.initialized) initializeMatrixStacks();
    switch (mode) {
        case kMatrixModeModelView: return s.modelView.top;
        case kMatrixModeProjection: return s.projection.top;
        case kMatrixModeTexture: return s.texture.top;
        default: return nullptr;
    }
}
void freeAllMatrixStacks();

}  // namespace kite
