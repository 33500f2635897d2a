/*
 * Keeps the three process-wide matrix stacks and does the work behind the current-matrix calls.
 * The calls set the stacks up on first use, then act on the current stack or on the one a mode
 * names, either changing its top in place or pushing a new one. Both push paths end in commitPush,
 * which keeps one slot spare so that the next push can write before it checks the capacity.
 * Growing or freeing a stack moves or drops its array, so a pointer to a top must not be held
 * across either.
 */
#include "renderer/KTMatrixStack.h"

#include <cstring>

#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "renderer/KTGLStateCache.h"

namespace kite {

detail::MatrixStacks detail::matrixStacks;

namespace {
constexpr int32_t kInitialCapacity = 30;
constexpr int32_t kGrowBy = 50;

using Stacks = detail::MatrixStacks;

Stacks& stacks() { return detail::matrixStacks; }

MatrixStack* stackForMode(unsigned int mode) {
    Stacks& s = stacks();
    switch (mode) {
        case kMatrixModeModelView: return &s.modelView;
        case kMatrixModeProjection: return &s.projection;
        case kMatrixModeTexture: return &s.texture;
        default: return nullptr;
    }
}

// Not null: set-up points current at model-view, and matrixMode replaces it only with another of
// the three stacks.
MatrixStack* currentStack() {
    initializeMatrixStacks();
    return stacks().current;
}
}  // namespace

// Overwrites items without freeing it, so call this only on a new or released stack.
void matrixStackInitialize(MatrixStack* stack) {
    stack->items = new Mat4[kInitialCapacity];
    stack->capacity = kInitialCapacity;
    stack->count = 0;
    stack->top = nullptr;
}

namespace {
// Makes items[count] (already written) the top.
void commitPush(MatrixStack* stack) {
    stack->top = &stack->items[stack->count];
    ++stack->count;
    // With the first capacity of 30, the push that brings count to 30 grows the array to 80 and
    // copies 30 matrices, which leaves items[30] free for the next push.
    if (stack->count >= stack->capacity) {
        // Grow one push early, so the stack never runs full.
        int32_t capacity = stack->capacity + kGrowBy;
        Mat4* items = new Mat4[capacity];
        std::memcpy(items, stack->items, sizeof(Mat4) * stack->count);
        delete[] stack->items;
        stack->items = items;
        stack->capacity = capacity;
        // The old top pointed into the array just deleted.
        stack->top = &stack->items[stack->count - 1];
    }
}
}  // namespace

void matrixStackPush(MatrixStack* stack, const Mat4* matrix) {
    KT_ASSERT(stack->items, "push on a released matrix stack");
    if (!stack->items) return;
    // The copy comes before any growth, so `matrix` may itself point into this stack's array.
    stack->items[stack->count] = *matrix;
    commitPush(stack);
}

void matrixStackRelease(MatrixStack* stack) {
    delete[] stack->items;
    stack->items = nullptr;
    stack->top = nullptr;
    stack->capacity = 0;
    stack->count = 0;
}

void initializeMatrixStacks() {
    Stacks& s = stacks();
    if (s.initialized) return;
    matrixStackInitialize(&s.modelView);
    matrixStackInitialize(&s.projection);
    matrixStackInitialize(&s.texture);
    s.current = &s.modelView;
    s.initialized = true;
    // The director's end frees the stacks through the state cache's reset.
    registerSharedPurge(KTPurgeStage::GLState, &glStateInvalidateAll);

    Mat4 identity;
    mat4Identity(&identity);
    matrixStackPush(&s.modelView, &identity);
    matrixStackPush(&s.projection, &identity);
    matrixStackPush(&s.texture, &identity);
}

void matrixMode(unsigned int mode) {
    initializeMatrixStacks();
    if (MatrixStack* stack = stackForMode(mode)) stacks().current = stack;
}

void pushMatrix() {
    MatrixStack* stack = currentStack();
    // Copied first: the push may move the array the top points into.
    Mat4 top;
    if (stack->top) {
        top = *stack->top;
    } else {
        mat4Identity(&top);
    }
    matrixStackPush(stack, &top);
}

void detail::pushMatrixTimesAffineSlow(const KTAffineTransform& t, float z) {
    MatrixStack* stack = currentStack();
    KT_ASSERT(stack->items, "push on a released matrix stack");
    if (!stack->items) return;
    // The stack always has room for one more (it grows a push early), so the new top is
    // written straight from the old one.
    Mat4* next = &stack->items[stack->count];
    if (stack->top) {
        mat4MultiplyAffine(next, stack->top, t, z);
    } else {
        mat4Identity(next);
        // Output and left operand are the same matrix here, as in multiplyMatrixByAffine, so
        // mat4MultiplyAffine has to allow that.
        mat4MultiplyAffine(next, next, t, z);
    }
    commitPush(stack);
}

void loadIdentity() {
    MatrixStack* stack = currentStack();
    // An empty stack has no top to overwrite, so this and the multiply calls below do nothing on
    // one.
    if (stack->top) mat4Identity(stack->top);
}

void multiplyMatrix(const Mat4* m) {
    MatrixStack* stack = currentStack();
    if (stack->top) mat4Multiply(stack->top, stack->top, m);
}

void multiplyMatrixByAffine(const KTAffineTransform& t, float z) {
    MatrixStack* stack = currentStack();
    if (stack->top) mat4MultiplyAffine(stack->top, stack->top, t, z);
}

void translateMatrix(float x, float y, float z) {
    Mat4 translation;
    mat4Translation(&translation, x, y, z);
    multiplyMatrix(&translation);
}

void getMatrix(unsigned int mode, Mat4* out) {
    initializeMatrixStacks();
    MatrixStack* stack = stackForMode(mode);
    if (stack && stack->top) *out = *stack->top;
}

void freeAllMatrixStacks() {
    Stacks& s = stacks();
    matrixStackRelease(&s.modelView);
    matrixStackRelease(&s.projection);
    matrixStackRelease(&s.texture);
    // Clearing the flag makes the next use allocate the stacks and register the purge again. The
    // null current sends the inline pushMatrixTimesAffine to its slow path, which does that
    // set-up.
    s.initialized = false;
    s.current = nullptr;
}

}  // namespace kite
