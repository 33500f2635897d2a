#pragma once
// Colour records, the GL blend-function pair and the vertex records the renderer hands to
// GL as they are laid out in memory. All plain values.

#include <cstdint>

namespace kite {

struct KTColor3B {
    uint8_t r, g, b;
};

struct KTColor4B {
    uint8_t r, g, b, a;
};

struct KTColor4F {
    float r, g, b, a;
};

// GL blend factors (source, destination), e.g. GL_SRC_ALPHA = 0x302.
struct KTBlendFunc {
    uint32_t src;
    uint32_t dst;
};

constexpr KTColor3B ccc3(uint8_t r, uint8_t g, uint8_t b) { return KTColor3B{r, g, b}; }
constexpr KTColor4B ccc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return KTColor4B{r, g, b, a}; }
constexpr KTColor4F ccc4f(float r, float g, float b, float a) { return KTColor4F{r, g, b, a}; }

constexpr bool ccc3BEqual(const KTColor3B& l, const KTColor3B& r) { return l.r == r.r && l.g == r.g && l.b == r.b; }
constexpr bool ccc4BEqual(const KTColor4B& l, const KTColor4B& r) {
    return l.r == r.r && l.g == r.g && l.b == r.b && l.a == r.a;
}
constexpr bool ccc4FEqual(const KTColor4F& l, const KTColor4F& r) {
    return l.r == r.r && l.g == r.g && l.b == r.b && l.a == r.a;
}

// Byte channels map to 0..1 by dividing by 255; an opaque alpha is added where missing.
constexpr KTColor4F ccc4FFromccc3B(const KTColor3B& c) { return KTColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f}; }
constexpr KTColor4F ccc4FFromccc4B(const KTColor4B& c) {
    return KTColor4F{c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f};
}
constexpr KTColor4B ccc4BFromccc3B(const KTColor3B& c) { return KTColor4B{c.r, c.g, c.b, 255}; }
// Float channels are clamped to 0..1 before scaling, so out-of-range colours saturate.
KTColor4B ccc4BFromccc4F(const KTColor4F& c);
KTColor3B ccc3BFromccc4F(const KTColor4F& c);

inline constexpr KTColor3B ktWHITE{255, 255, 255};
inline constexpr KTColor3B ktYELLOW{255, 255, 0};
inline constexpr KTColor3B ktBLUE{0, 0, 255};
inline constexpr KTColor3B ktGREEN{0, 255, 0};
inline constexpr KTColor3B ktRED{255, 0, 0};
inline constexpr KTColor3B ktMAGENTA{255, 0, 255};
inline constexpr KTColor3B ktBLACK{0, 0, 0};
inline constexpr KTColor3B ktORANGE{255, 127, 0};
inline constexpr KTColor3B ktGRAY{166, 166, 166};

// (GL_ONE, GL_ZERO): blending off.
inline constexpr KTBlendFunc kBlendFuncDisable{1, 0};
// (GL_ONE, GL_ONE_MINUS_SRC_ALPHA): for textures whose colour is premultiplied by alpha.
inline constexpr KTBlendFunc kBlendFuncAlphaPremultiplied{1, 0x303};
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA): for straight-alpha textures.
inline constexpr KTBlendFunc kBlendFuncAlphaNonPremultiplied{0x302, 0x303};

struct KTVertex2F {
    float x, y;
};

struct KTVertex3F {
    float x, y, z;
};

struct KTTex2F {
    float u, v;
};

// 24 bytes: position, colour, texture coordinates.
struct KTVertex3FColor4BTex2F {
    KTVertex3F vertices;
    KTColor4B colors;
    KTTex2F texCoords;
};

// Corners in the order top-left, bottom-left, top-right, bottom-right; 96 bytes.
struct KTQuad3FColor4BTex2F {
    KTVertex3FColor4BTex2F tl;
    KTVertex3FColor4BTex2F bl;
    KTVertex3FColor4BTex2F tr;
    KTVertex3FColor4BTex2F br;
};

// 20 bytes: position, colour, texture coordinates.
struct KTVertex2FColor4BTex2F {
    KTVertex2F vertices;
    KTColor4B colors;
    KTTex2F texCoords;
};

struct KTTriangle2FColor4BTex2F {
    KTVertex2FColor4BTex2F a;
    KTVertex2FColor4BTex2F b;
    KTVertex2FColor4BTex2F c;
};

// GL reads these with fixed strides and offsets.
static_assert(sizeof(KTVertex3FColor4BTex2F) == 24, "vertex layout");
static_assert(sizeof(KTQuad3FColor4BTex2F) == 96, "quad layout");
static_assert(sizeof(KTVertex2FColor4BTex2F) == 20, "vertex layout");
static_assert(sizeof(KTTriangle2FColor4BTex2F) == 60, "triangle layout");

}  // namespace kite
