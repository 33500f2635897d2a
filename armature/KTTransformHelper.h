#pragma once
// Conversions between the record form of a transform (position, skews, scales of a
// KTBaseData) and an affine matrix, and sums and differences of records. skewX = -skewY is a
// plain rotation; other pairs shear.

#include "base/KTGeometry.h"

namespace kite::armature {

class KTBaseData;

namespace TransformHelper {

// a = scaleX cos(skewY), b = scaleX sin(skewY), c = scaleY sin(skewX), d = scaleY cos(skewX),
// (tx, ty) = (x, y).
void recordToMatrix(const KTBaseData* node, KTAffineTransform& matrix);
KTAffineTransform recordToMatrix(const KTBaseData* node);
// The inverse of recordToMatrix (skews in (-pi, pi]); position, skews and scales of the
// record are set, the rest stays.
void matrixToRecord(const KTAffineTransform& matrix, KTBaseData* node);
// Re-expresses node relative to parent: matrix(node) followed by the inverse of
// matrix(parent). A parent without an inverse (a scale of 0) counts as the identity.
void relativeToParent(KTBaseData* node, const KTBaseData* parent);
// Adds (subtracts) source's position, skews and scales to (from) target's.
void addRecord(KTBaseData* target, const KTBaseData* source);
void subtractRecord(KTBaseData* target, const KTBaseData* source);
// Places a bone's world record under its parent bone: the position goes through the parent's
// world matrix (parentMatrix, whose translation is the parent's world position), the scales
// are multiplied by and the skews added to the parent's world record.
void composeWithParent(KTBaseData* node, const KTBaseData* parentRecord, const KTAffineTransform& parentMatrix);

}  // namespace TransformHelper

}  // namespace kite::armature
