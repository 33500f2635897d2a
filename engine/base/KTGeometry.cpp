/*
 * Does the arithmetic behind points, rectangles and affine transforms, and parses their braced
 * text forms. The functions keep no state and hand back new values, so they can be called in any
 * order. Rectangle mapping is built on point mapping, and the parsers share one pair reader.
 * Malformed text and singular transforms yield a fixed fallback value, not an error.
 */
#include "base/KTGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kite {

// The tolerance is absolute. Neighbouring floats of magnitude 1 or more are at least FLT_EPSILON
// apart, so up there only identical values match. A NaN component never matches, not even itself.
bool KTPoint::equals(const KTPoint& target) const {
    return std::fabs(x - target.x) < FLT_EPSILON && std::fabs(y - target.y) < FLT_EPSILON;
}

bool KTSize::equals(const KTSize& target) const {
    return std::fabs(width - target.width) < FLT_EPSILON && std::fabs(height - target.height) < FLT_EPSILON;
}

float KTRect::getMidX() const { return static_cast<float>(static_cast<double>(origin.x) + size.width * 0.5); }

float KTRect::getMidY() const { return static_cast<float>(static_cast<double>(origin.y) + size.height * 0.5); }

bool KTRect::equals(const KTRect& rect) const { return origin.equals(rect.origin) && size.equals(rect.size); }

// When a negative width puts getMaxX below getMinX, no x can pass both tests, so nothing is
// inside.
bool KTRect::containsPoint(const KTPoint& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

// Looks for a gap on either axis and negates the result. For x spans 0 to 10 and 10 to 15, the
// test 10 < 10 fails, so no gap is found.
bool KTRect::intersectsRect(const KTRect& rect) const {
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

float pointLength(const KTPoint& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

float pointDistance(const KTPoint& a, const KTPoint& b) { return pointLength(a - b); }

KTPoint pointNormalize(const KTPoint& p) {
    float length = pointLength(p);
    // Keeps the division from producing NaN. Vectors so short that their squares underflow to 0,
    // such as (1e-30, 0), end up here too.
    if (length == 0.0f) return KTPoint(1.0f, 0.0f);
    return p / length;
}

float pointToAngle(const KTPoint& p) { return std::atan2(p.y, p.x); }

KTPoint pointFromSize(const KTSize& s) { return KTPoint(s.width, s.height); }

float clampFloat(float value, float minInclusive, float maxInclusive) {
    if (minInclusive > maxInclusive) {
        float tmp = minInclusive;
        minInclusive = maxInclusive;
        maxInclusive = tmp;
    }
    // A NaN value fails both comparisons and comes out as the upper bound.
    if (value < minInclusive) return minInclusive;
    return value < maxInclusive ? value : maxInclusive;
}

KTAffineTransform affineTransformMakeIdentity() { return affineTransformIdentity; }

KTPoint pointApplyAffineTransform(const KTPoint& point, const KTAffineTransform& t) {
    // Evaluated in double and rounded once, so chained node transforms do not drift.
    double x = point.x, y = point.y;
    double rx = static_cast<double>(t.tx) + (static_cast<double>(t.a) * x + static_cast<double>(t.c) * y);
    double ry = static_cast<double>(t.ty) + (static_cast<double>(t.b) * x + static_cast<double>(t.d) * y);
    return KTPoint(static_cast<float>(rx), static_cast<float>(ry));
}

KTRect rectApplyAffineTransform(const KTRect& rect, const KTAffineTransform& t) {
    const float top = rect.getMinY(), left = rect.getMinX();
    const float right = rect.getMaxX(), bottom = rect.getMaxY();
    const KTPoint corners[4] = {
        pointApplyAffineTransform(KTPoint(left, top), t),
        pointApplyAffineTransform(KTPoint(right, top), t),
        pointApplyAffineTransform(KTPoint(left, bottom), t),
        pointApplyAffineTransform(KTPoint(right, bottom), t),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const KTPoint& p : corners) {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    // Width and height come out non-negative even for a mirrored or negative-sized input. A
    // quarter turn (a=0, b=1, c=-1, d=0) of the rectangle (0, 0, 2, 1) gives x from -1 to 0 and y
    // from 0 to 2, hence (-1, 0, 1, 2).
    return KTRect(minX, minY, maxX - minX, maxY - minY);
}

// The shift acts before t, so it passes through t's linear part: with a scale of 2 and tx 0, a dx
// of 3 gives tx 6.
KTAffineTransform affineTransformTranslate(const KTAffineTransform& t, float dx, float dy) {
    return KTAffineTransform{t.a, t.b, t.c, t.d, t.c * dy + (t.a * dx + t.tx), t.d * dy + (t.b * dx + t.ty)};
}

// The rotation, in radians, also acts before t, which is why tx and ty stay unchanged. Turning the
// identity by a quarter circle sends (1, 0) to about (0, 1).
KTAffineTransform affineTransformRotate(const KTAffineTransform& t, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return KTAffineTransform{t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s,
                             t.d * c - t.b * s, t.tx,              t.ty};
}

// Order matters: scaling by 2 and then moving by 3 gives tx 3, while moving first gives tx 6.
KTAffineTransform affineTransformConcat(const KTAffineTransform& t1, const KTAffineTransform& t2) {
    return KTAffineTransform{t1.a * t2.a + t1.b * t2.c,         t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,         t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

KTAffineTransform affineTransformInvert(const KTAffineTransform& t) {
    const float det = t.a * t.d - t.b * t.c;
    const float k = 1.0f / det;
    // The finiteness test also catches a determinant that is NaN or so small that its reciprocal
    // overflows, such as 1e-40.
    if (det == 0.0f || !std::isfinite(k)) return affineTransformIdentity;
    // The last two terms send (tx, ty) back to the origin. For scale 2 and tx 6, det is 4 and k
    // 0.25, so a becomes 0.5 and tx -3; 8 then maps back to 1.
    return KTAffineTransform{t.d * k, -t.b * k, -t.c * k, t.a * k, k * (t.c * t.ty - t.d * t.tx),
                             k * (t.b * t.tx - t.a * t.ty)};
}

namespace {

// Reads "{a,b}" (anything before the first "{" or after the first "}" is ignored) into its
// two parts. False when the text is not such a pair.
bool splitBracedPair(const std::string& text, std::string& first, std::string& second) {
    if (text.empty()) return false;
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string content = text.substr(open + 1, close - open - 1);
    if (content.empty() || content.find('{') != std::string::npos) return false;

    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = content.find(',', start);
        parts.push_back(content.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The loop keeps empty pieces, so "1,2," counts as three parts and "1," has an empty second
    // one; both are refused.
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
    first = parts[0];
    second = parts[1];
    return true;
}

bool readFloatPair(const char* text, float& a, float& b) {
    // Must come before the call below, because building a std::string from null is undefined.
    if (!text) return false;
    std::string first, second;
    if (!splitBracedPair(text, first, second)) return false;
    // atof gives 0 for text that is no number, so "{a,b}" succeeds as (0, 0).
    a = static_cast<float>(std::atof(first.c_str()));
    b = static_cast<float>(std::atof(second.c_str()));
    return true;
}

}  // namespace

KTPoint pointFromString(const char* text) {
    float x = 0.0f, y = 0.0f;
    if (!readFloatPair(text, x, y)) return pointZero;
    return KTPoint(x, y);
}

KTSize sizeFromString(const char* text) {
    float w = 0.0f, h = 0.0f;
    if (!readFloatPair(text, w, h)) return sizeZero;
    return KTSize(w, h);
}

KTRect rectFromString(const char* text) {
    if (!text) return rectZero;
    const std::string all(text);
    const size_t open = all.find('{');
    if (open == std::string::npos) return rectZero;
    // The outer pair closes at the third "}".
    size_t close = std::string::npos;
    size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        close = all.find('}', from);
        if (close == std::string::npos) return rectZero;
        from = close + 1;
    }
    if (close < open) return rectZero;
    // For "{{1,2},{3,4}}" the third "}" is at index 12, which leaves "{1,2},{3,4}" as the content.
    const std::string content = all.substr(open + 1, close - open - 1);
    const size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos) return rectZero;
    // The search starts after the point's "}" to skip the comma inside the point. In the example
    // pointEnd is 4 and the comma 5, so the halves are "{1,2}" and "{3,4}".
    const size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos) return rectZero;

    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    if (!readFloatPair(content.substr(0, comma).c_str(), x, y)) return rectZero;
    if (!readFloatPair(content.substr(comma + 1).c_str(), w, h)) return rectZero;
    return KTRect(x, y, w, h);
}

}  // namespace kite
