/*
 * Moves transforms between separate position, skew and scale values and the six entries of an
 * affine matrix, and combines them in either form. relativeToParent goes through matrices and
 * back, while the sums, differences and composeWithParent work on the record's fields directly.
 * The functions keep no state and write their results in place.
 */
#include "armature/KTTransformHelper.h"

#include <cmath>

#include "armature/KTArmatureRecords.h"

namespace kite::armature::TransformHelper {

void recordToMatrix(const KTBaseData* node, KTAffineTransform& matrix) {
    // With skewY = -skewX, cos(skewY) equals cos(skewX) and sin(skewY) equals -sin(skewX), so both
    // branches agree. A skewX of a quarter turn at scale 1 gives about a = 0, b = -1, c = 1, d =
    // 0.
    if (node->skewX == -node->skewY) {
        // A rotation: one sine and cosine serve all four entries.
        const double sine = std::sin(static_cast<double>(node->skewX));
        const double cosine = std::cos(static_cast<double>(node->skewX));
        matrix.a = static_cast<float>(node->scaleX * cosine);
        matrix.b = static_cast<float>(node->scaleX * -sine);
        matrix.c = static_cast<float>(node->scaleY * sine);
        matrix.d = static_cast<float>(node->scaleY * cosine);
    } else {
        matrix.a = static_cast<float>(node->scaleX * std::cos(static_cast<double>(node->skewY)));
        matrix.b = static_cast<float>(node->scaleX * std::sin(static_cast<double>(node->skewY)));
        matrix.c = static_cast<float>(node->scaleY * std::sin(static_cast<double>(node->skewX)));
        matrix.d = static_cast<float>(node->scaleY * std::cos(static_cast<double>(node->skewX)));
    }
    matrix.tx = node->x;
    matrix.ty = node->y;
}

KTAffineTransform recordToMatrix(const KTBaseData* node) {
    KTAffineTransform matrix = affineTransformIdentity;
    recordToMatrix(node, matrix);
    return matrix;
}

void matrixToRecord(const KTAffineTransform& matrix, KTBaseData* node) {
    // The images of the directions (0, 1) and (1, 0), without the translation.
    const KTPoint up{matrix.c, matrix.d};
    const KTPoint right{matrix.a, matrix.b};
    // For a positive scaleY, atan2(d, c) is a quarter turn minus skewX, so taking off the quarter
    // turn and negating gives skewX back.
    node->skewX = -(std::atan2(up.y, up.x) - 1.5707964f);
    node->skewY = std::atan2(right.y, right.x);
    // The roots are not negative, so a mirrored axis comes back as a positive scale with its skew
    // half a turn away: scaleX -1 returns as 1.
    node->scaleX = std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b);
    node->scaleY = std::sqrt(matrix.c * matrix.c + matrix.d * matrix.d);
    node->x = matrix.tx;
    node->y = matrix.ty;
}

void relativeToParent(KTBaseData* node, const KTBaseData* parent) {
    const KTAffineTransform nodeMatrix = recordToMatrix(node);
    const KTAffineTransform parentInverse = affineTransformInvert(recordToMatrix(parent));
    matrixToRecord(affineTransformConcat(nodeMatrix, parentInverse), node);
}

void addRecord(KTBaseData* target, const KTBaseData* source) {
    target->x += source->x;
    target->y += source->y;
    target->skewX += source->skewX;
    target->skewY += source->skewY;
    target->scaleX += source->scaleX;
    target->scaleY += source->scaleY;
}

void subtractRecord(KTBaseData* target, const KTBaseData* source) {
    target->x -= source->x;
    target->y -= source->y;
    target->skewX -= source->skewX;
    target->skewY -= source->skewY;
    target->scaleX -= source->scaleX;
    target->scaleY -= source->scaleY;
}

void composeWithParent(KTBaseData* node, const KTBaseData* parentRecord, const KTAffineTransform& parentMatrix) {
    // Both coordinates are saved first, because node->x is overwritten before the new y is worked
    // out from the old x.
    const float x = node->x;
    const float y = node->y;
    // Under a parent at (10, 0) with a = 0, b = 1, c = -1, d = 0, a node at (5, 0) lands at (10,
    // 5).
    node->x = x * parentMatrix.a + y * parentMatrix.c + parentRecord->x;
    node->y = x * parentMatrix.b + y * parentMatrix.d + parentRecord->y;
    node->scaleX *= parentRecord->scaleX;
    node->scaleY *= parentRecord->scaleY;
    node->skewX += parentRecord->skewX;
    node->skewY += parentRecord->skewY;
}

}  // namespace kite::armature::TransformHelper
