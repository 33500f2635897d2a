/*
 * Builds, multiplies and inverts column-major 4x4 matrices and does the vector arithmetic they
 * need. Results are worked out in locals or passed by value before the output is written, which is
 * what lets an output alias an input. The view matrix is put together from the vector functions,
 * and the inverse comes from Gauss-Jordan elimination run on copies. Perspective and inverse
 * report failure with null; the other builders don't check their divisors, so callers must pass
 * usable ranges and directions.
 */
#include "renderer/KTMatrix.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/KTGeometry.h"

namespace kite {

namespace {
const Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Mat4* mat4Identity(Mat4* out) {
    *out = kIdentity;
    return out;
}

Mat4* mat4Assign(Mat4* out, const Mat4* in) {
    // memcpy must not be given overlapping ranges, so assigning a matrix to itself is skipped.
    if (out != in) std::memcpy(out->mat, in->mat, sizeof(out->mat));
    return out;
}

Mat4* mat4MultiplyAffine(Mat4* out, const Mat4* a, const KTAffineTransform& t, float z) {
    // The right side's columns are (t.a, t.b, 0, 0), (t.c, t.d, 0, 0), (0, 0, 1, 0) and
    // (t.tx, t.ty, z, 1): only their non-zero terms are summed.
    const float* m = a->mat;
    Mat4 result;
    for (int r = 0; r < 4; ++r) {
        result.mat[r] = m[r] * t.a + m[4 + r] * t.b;
        result.mat[4 + r] = m[r] * t.c + m[4 + r] * t.d;
        result.mat[8 + r] = m[8 + r];
        // With a translating by (3, 0, 0) and t.tx = 10, element 12 is 1 * 10 + 3 = 13: t's offset
        // passes through a's axes, then a's own translation is added.
        result.mat[12 + r] = m[r] * t.tx + m[4 + r] * t.ty + m[8 + r] * z + m[12 + r];
    }
    *out = result;
    return out;
}

Mat4* mat4Translation(Mat4* out, float x, float y, float z) {
    *out = kIdentity;
    out->mat[12] = x;
    out->mat[13] = y;
    out->mat[14] = z;
    return out;
}

// Maps each range onto -1 to 1. For left 0 and right 480, x = 480 gives 480 * 2 / 480 - 1 = 1 and
// x = 0 gives -1. The bounds of each pair must differ, since their difference is a divisor.
Mat4* mat4OrthographicProjection(Mat4* out, float left, float right, float bottom, float top, float nearVal,
                                 float farVal) {
    Mat4 m = {};
    m.mat[0] = 2.0f / (right - left);
    m.mat[5] = 2.0f / (top - bottom);
    m.mat[10] = -2.0f / (farVal - nearVal);
    m.mat[12] = -((left + right) / (right - left));
    m.mat[13] = -((bottom + top) / (top - bottom));
    m.mat[14] = -((nearVal + farVal) / (farVal - nearVal));
    m.mat[15] = 1.0f;
    *out = m;
    return out;
}

// fovY is the full vertical angle in degrees; half of it sets the cotangent scale.
Mat4* mat4PerspectiveProjection(Mat4* out, float fovY, float aspect, float zNear, float zFar) {
    float r = degreesToRadians(fovY / 2.0f);
    float deltaZ = zFar - zNear;
    float s = std::sin(r);
    if (deltaZ == 0.0f || s == 0.0f || aspect == 0.0f) return nullptr;
    float cotangent = std::cos(r) / s;
    Mat4 m = {};
    m.mat[0] = cotangent / aspect;
    m.mat[5] = cotangent;
    m.mat[10] = -(zFar + zNear) / deltaZ;
    // Puts -z into w, so the later divide by w shrinks distant points. With zNear 1 and zFar 3,
    // elements 10 and 14 are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    m.mat[11] = -1.0f;
    m.mat[14] = -2.0f * zNear * zFar / deltaZ;
    m.mat[15] = 0.0f;
    *out = m;
    return out;
}

// Builds side, up and forward axes from the view direction, recomputing up so that all three are
// perpendicular. The eye must differ from the center and up must not be parallel to the view
// direction, or a zero-length vector gets normalized.
Mat4* mat4LookAt(Mat4* out, const Vec3* eye, const Vec3* center, const Vec3* up) {
    Vec3 f, up0, s, u;
    vec3Subtract(&f, center, eye);
    vec3Normalize(&f, &f);
    vec3Assign(&up0, up);
    vec3Normalize(&up0, &up0);
    vec3Cross(&s, &f, &up0);
    vec3Normalize(&s, &s);
    vec3Cross(&u, &s, &f);

    Mat4 rotation = {};
    rotation.mat[0] = s.x;
    rotation.mat[4] = s.y;
    rotation.mat[8] = s.z;
    rotation.mat[1] = u.x;
    rotation.mat[5] = u.y;
    rotation.mat[9] = u.z;
    // Forward is negated because the camera looks down the negative z axis.
    rotation.mat[2] = -f.x;
    rotation.mat[6] = -f.y;
    rotation.mat[10] = -f.z;
    rotation.mat[15] = 1.0f;

    Mat4 translation;
    mat4Translation(&translation, -eye->x, -eye->y, -eye->z);
    // The translation is on the right, so it acts first: the eye moves to the origin before the
    // axes are rotated.
    return mat4Multiply(out, &rotation, &translation);
}

// Inverts a in place, one pivot per pass, applying the same row operations to b. On false, both
// may already be partly reduced.
bool mat4GaussJordan(Mat4* a, Mat4* b) {
    // Row r, column c of a matrix is element 4c + r.
    auto at = [](Mat4* m, int row, int col) -> float& { return m->mat[4 * col + row]; };
    int indexColumn[4] = {0, 0, 0, 0};
    int indexRow[4] = {0, 0, 0, 0};
    int pivotUsed[4] = {0, 0, 0, 0};
    const int n = 4;
    const int m = 4;

    for (int i = 0; i < n; ++i) {
        float biggest = 0.0f;
        int pivotRow = 0;
        int pivotCol = 0;
        // Picks the largest remaining element as the pivot, which limits rounding error. Because
        // the test is >=, a pivot is still chosen when only zeros remain, and the zero check below
        // then rejects it.
        for (int j = 0; j < n; ++j) {
            if (pivotUsed[j] == 1) continue;
            for (int k = 0; k < n; ++k) {
                if (pivotUsed[k] == 0 && std::fabs(at(a, j, k)) >= biggest) {
                    biggest = std::fabs(at(a, j, k));
                    pivotRow = j;
                    pivotCol = k;
                }
            }
        }
        ++pivotUsed[pivotCol];
        // Swapping rows brings the pivot onto the diagonal; b's rows must follow to stay matched.
        if (pivotRow != pivotCol) {
            for (int l = 0; l < n; ++l) std::swap(at(a, pivotRow, l), at(a, pivotCol, l));
            for (int l = 0; l < m; ++l) std::swap(at(b, pivotRow, l), at(b, pivotCol, l));
        }
        indexRow[i] = pivotRow;
        indexColumn[i] = pivotCol;
        if (at(a, pivotCol, pivotCol) == 0.0f) return false;

        float inverse = 1.0f / at(a, pivotCol, pivotCol);
        // The 1 stands for the identity's element, so the inverse grows in the space a frees. A
        // pivot of 4 ends up as 1 * 0.25 = 0.25.
        at(a, pivotCol, pivotCol) = 1.0f;
        for (int l = 0; l < n; ++l) at(a, pivotCol, l) *= inverse;
        for (int l = 0; l < m; ++l) at(b, pivotCol, l) *= inverse;

        for (int ll = 0; ll < n; ++ll) {
            if (ll == pivotCol) continue;
            float factor = at(a, ll, pivotCol);
            // Zeroed for the same reason before the subtraction: with factor 2 and a pivot of 4,
            // this element becomes 0 - 0.25 * 2 = -0.5.
            at(a, ll, pivotCol) = 0.0f;
            for (int l = 0; l < n; ++l) at(a, ll, l) -= at(a, pivotCol, l) * factor;
            for (int l = 0; l < m; ++l) at(b, ll, l) -= at(b, pivotCol, l) * factor;
        }
    }
    // Undo the column interchanges in reverse order.
    for (int l = n - 1; l >= 0; --l) {
        // Row swaps made on the way in appear as column swaps in the inverse. Only a needs this; b
        // already holds its solution in order.
        if (indexRow[l] != indexColumn[l]) {
            for (int k = 0; k < n; ++k) std::swap(at(a, k, indexRow[l]), at(a, k, indexColumn[l]));
        }
    }
    return true;
}

Mat4* mat4Inverse(Mat4* out, const Mat4* in) {
    Mat4 work;
    Mat4 rightHand;
    mat4Assign(&work, in);
    // The elimination needs some right-hand side, but the result is taken from work, and out is
    // written only after success.
    mat4Identity(&rightHand);
    if (!mat4GaussJordan(&work, &rightHand)) return nullptr;
    *out = work;
    return out;
}

float degreesToRadians(float degrees) { return degrees * 0.017453f; }

float floatSquare(float x) { return x * x; }

uint32_t nextPowerOfTwo(uint32_t x) {
    // Subtracting 1 first keeps exact powers unchanged. The shifts then copy the top set bit into
    // every lower one: 5 becomes 4 (binary 100), then 7 (111), and returns 8. Zero wraps around
    // and back to 0, and values above 2^31 overflow to 0.
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

Vec3* vec3Fill(Vec3* out, float x, float y, float z) {
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

Vec3* vec3Assign(Vec3* out, const Vec3* in) {
    if (out != in) *out = *in;
    return out;
}

Vec3* vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b) {
    return vec3Fill(out, a->x - b->x, a->y - b->y, a->z - b->z);
}

Vec3* vec3Cross(Vec3* out, const Vec3* a, const Vec3* b) {
    return vec3Fill(out, a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

float vec3Length(const Vec3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

Vec3* vec3Normalize(Vec3* out, const Vec3* in) {
    float l = 1.0f / vec3Length(in);
    return vec3Fill(out, in->x * l, in->y * l, in->z * l);
}

Vec3* vec3TransformCoord(Vec3* out, const Vec3* v, const Mat4* m) {
    Vec4 in = {v->x, v->y, v->z, 1.0f};
    Vec4 result;
    vec4Transform(&result, &in, m);
    // Under an affine matrix w stays 1 and the divide changes nothing; it matters for projections,
    // where w must not be 0.
    return vec3Fill(out, result.x / result.w, result.y / result.w, result.z / result.w);
}

Vec4* vec4Fill(Vec4* out, float x, float y, float z, float w) {
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    return out;
}

Vec4* vec4Transform(Vec4* out, const Vec4* v, const Mat4* m) {
    const float* a = m->mat;
    Vec4 in = *v;
    return vec4Fill(out, in.x * a[0] + in.y * a[4] + in.z * a[8] + in.w * a[12],
                    in.x * a[1] + in.y * a[5] + in.z * a[9] + in.w * a[13],
                    in.x * a[2] + in.y * a[6] + in.z * a[10] + in.w * a[14],
                    in.x * a[3] + in.y * a[7] + in.z * a[11] + in.w * a[15]);
}

// a and b fill the first column and c and d the second, so a point's new x is a * x + c * y + tx.
void affineTransformToGLMatrix(const KTAffineTransform& t, float* out16) {
    for (int i = 0; i < 16; ++i) out16[i] = 0.0f;
    out16[0] = t.a;
    out16[1] = t.b;
    out16[4] = t.c;
    out16[5] = t.d;
    out16[10] = 1.0f;
    out16[12] = t.tx;
    out16[13] = t.ty;
    out16[15] = 1.0f;
}

}  // namespace kite
