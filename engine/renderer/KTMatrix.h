#pragma once
// 4x4 matrix and 3/4-component vector math for the renderer.
//
// Matrices are column-major: the element in row r, column c is at index 4c + r and the
// translation sits at 12, 13, 14. Functions write their output first and return it; the
// output may alias an input.

#include <cstdint>

namespace kite {

struct KTAffineTransform;

struct Mat4 {
    float mat[16];
};

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

Mat4* mat4Identity(Mat4* out);
Mat4* mat4Assign(Mat4* out, const Mat4* in);
// out = a x b. Inline: every sprite drawn on its own makes one.
inline Mat4* mat4Multiply(Mat4* out, const Mat4* a, const Mat4* b) {
    // Computed into a temporary so `out` may be `a` or `b`. Each element sums its four
    // products in order from 0; the loops run over a whole column at a time, so the
    // compiler can work on four rows at once.
    Mat4 result;
    for (int c = 0; c < 4; ++c) {
        float column[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            const float factor = b->mat[4 * c + k];
            for (int r = 0; r < 4; ++r) column[r] += a->mat[4 * k + r] * factor;
        }
        for (int r = 0; r < 4; ++r) result.mat[4 * c + r] = column[r];
    }
    *out = result;
    return out;
}
// out = a x the 2-D affine transform t as a 4x4 matrix with z as its translation's z (what
// affineTransformToGLMatrix writes, with element 14 set to z), skipping the zero terms.
Mat4* mat4MultiplyAffine(Mat4* out, const Mat4* a, const KTAffineTransform& t, float z);
Mat4* mat4Translation(Mat4* out, float x, float y, float z);
Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float nearVal,
                                 float farVal);
// Null, with `out` untouched, when near equals far, the field of view is 0 or aspect is 0.
Mat4* mat4PerspectiveProjection(Mat4* out, float fovY, float aspect, float zNear, float zFar);
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up);
// Null, with `out` untouched, for a singular matrix.
Mat4* mat4Inverse(Mat4* out, const Mat4* in);
// Gauss-Jordan elimination with full pivoting: on success `a` holds its inverse and `b`
// the solution for the right-hand sides it held. False for a singular `a`.
bool mat4GaussJordan(Mat4* a, Mat4* b);

// x times 0.017453 (the engine's constant, slightly below pi / 180).
float degreesToRadians(float degrees);
float floatSquare(float x);
// The smallest power of two >= x for x >= 1; 0 gives 0.
uint32_t nextPowerOfTwo(uint32_t x);

Vec3* vec3Fill(Vec3* out, float x, float y, float z);
Vec3* vec3Assign(Vec3* out, const Vec3* in);
Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b);
Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b);
float vec3Length(const Vec3* v);
// A zero vector is not guarded (its components become NaN).
Vec3* vec3Normalize(Vec3* out, const Vec3* in);
// (x, y, z, 1) through m, then divided by the resulting w.
Vec3* vec3TransformCoord(Vec3* out, const Vec3* v, const Mat4* m);

Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w);
// out = m x v.
Vec4* vec4Transform(Vec4* out, const Vec4* v, const Mat4* m);

// Writes the 2-D affine transform as a 4x4 matrix (z untouched, z scale 1).
void affineTransformToGLMatrix(const KTAffineTransform& t, float* out16);

}  // namespace kite
