#pragma once
// Plain 2-D geometry records in design units: points (also used as vectors), sizes,
// rectangles and affine transforms, with the small functions the scene graph, touch
// handling and layout use, and the text forms property lists store them in.
//
// These are value records: copied by value, no virtual operations, no reference counting.

namespace kite {

class KTSize;

class KTPoint {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr KTPoint() = default;
    constexpr KTPoint(float px, float py) : x(px), y(py) {}
    constexpr KTPoint(const KTPoint&) = default;
    explicit KTPoint(const KTSize& size);

    KTPoint& operator=(const KTPoint&) = default;
    KTPoint& operator=(const KTSize& size);

    void setPoint(float px, float py) {
        x = px;
        y = py;
    }

    KTPoint operator+(const KTPoint& r) const { return KTPoint(x + r.x, y + r.y); }
    KTPoint operator-(const KTPoint& r) const { return KTPoint(x - r.x, y - r.y); }
    KTPoint operator-() const { return KTPoint(-x, -y); }
    KTPoint operator*(float a) const { return KTPoint(x * a, y * a); }
    KTPoint operator/(float a) const { return KTPoint(x / a, y / a); }

    // True when each component differs by strictly less than FLT_EPSILON.
    bool equals(const KTPoint& target) const;
};

class KTSize {
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr KTSize() = default;
    constexpr KTSize(float w, float h) : width(w), height(h) {}
    constexpr KTSize(const KTSize&) = default;
    explicit KTSize(const KTPoint& point) : width(point.x), height(point.y) {}

    KTSize& operator=(const KTSize&) = default;
    KTSize& operator=(const KTPoint& point) {
        width = point.x;
        height = point.y;
        return *this;
    }

    void setSize(float w, float h) {
        width = w;
        height = h;
    }

    KTSize operator+(const KTSize& r) const { return KTSize(width + r.width, height + r.height); }
    KTSize operator-(const KTSize& r) const { return KTSize(width - r.width, height - r.height); }
    KTSize operator*(float a) const { return KTSize(width * a, height * a); }

    bool equals(const KTSize& target) const;
};

inline KTPoint::KTPoint(const KTSize& size) : x(size.width), y(size.height) {}
inline KTPoint& KTPoint::operator=(const KTSize& size) {
    x = size.width;
    y = size.height;
    return *this;
}

// origin is the lower-left corner; width and height may be negative.
class KTRect {
public:
    KTPoint origin;
    KTSize size;

    constexpr KTRect() = default;
    constexpr KTRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr KTRect(const KTRect&) = default;
    KTRect& operator=(const KTRect&) = default;

    void setRect(float x, float y, float w, float h) {
        origin.setPoint(x, y);
        size.setSize(w, h);
    }

    float getMinX() const { return origin.x; }
    float getMidX() const;
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const;
    float getMaxY() const { return origin.y + size.height; }

    bool equals(const KTRect& rect) const;
    // Edges count as inside.
    bool containsPoint(const KTPoint& point) const;
    // Rectangles that only touch intersect.
    bool intersectsRect(const KTRect& rect) const;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct KTAffineTransform {
    float a, b, c, d;
    float tx, ty;
};

// Constant-initialised, so usable from any other static initialiser.
inline constexpr KTPoint pointZero{0.0f, 0.0f};
inline constexpr KTSize sizeZero{0.0f, 0.0f};
inline constexpr KTRect rectZero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr KTAffineTransform affineTransformIdentity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

float pointLength(const KTPoint& p);
float pointDistance(const KTPoint& a, const KTPoint& b);
// The point scaled to length 1; (1, 0) for the zero vector.
KTPoint pointNormalize(const KTPoint& p);
// Radians, atan2f(y, x).
float pointToAngle(const KTPoint& p);
KTPoint pointFromSize(const KTSize& s);
// Bounds given in either order are accepted.
float clampFloat(float value, float minInclusive, float maxInclusive);

inline KTAffineTransform affineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return KTAffineTransform{a, b, c, d, tx, ty};
}
KTAffineTransform affineTransformMakeIdentity();
KTPoint pointApplyAffineTransform(const KTPoint& point, const KTAffineTransform& t);
// The bounding box of the four transformed corners.
KTRect rectApplyAffineTransform(const KTRect& rect, const KTAffineTransform& t);
KTAffineTransform affineTransformTranslate(const KTAffineTransform& t, float dx, float dy);
KTAffineTransform affineTransformRotate(const KTAffineTransform& t, float angle);
// t1 applied first, then t2.
KTAffineTransform affineTransformConcat(const KTAffineTransform& t1, const KTAffineTransform& t2);
// The inverse transform. A singular transform (zero determinant, e.g. a node scaled to 0)
// has no inverse: the identity is returned, so points stay finite and hit tests against
// the collapsed node simply miss instead of comparing NaNs.
KTAffineTransform affineTransformInvert(const KTAffineTransform& t);

// Text forms: "{x,y}", "{w,h}" and "{{x,y},{w,h}}"; numbers are read with atof.
// Null or malformed text gives the zero value.
KTPoint pointFromString(const char* text);
KTSize sizeFromString(const char* text);
KTRect rectFromString(const char* text);

}  // namespace kite
