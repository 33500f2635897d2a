/*
 * Keeps one quad per pool slot in ordinary memory, copies the quads to a vertex buffer and draws
 * the live ones with one indexed call. Creating or growing the pool allocates quads and indices,
 * fills the indices, builds the GL buffers and then writes the texture coordinates, in that order.
 * During an update, updateParticleQuad rewrites the corners and colours of the quad at
 * m_particleIdx, postStep uploads the result, and draw uses m_particleIdx as the number of quads
 * to show. The quad and index arrays are sized by m_allocatedParticles, while m_totalParticles is
 * the part in use. The snow system at the end is only a set of values on top of this.
 */
#include "effects/KTParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTImage.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"

namespace kite {

namespace {

constexpr float kQuadDegreesToRadians = 0.017453292f;
constexpr const char* kDefaultParticleTextureKey = "__firePngData";

// Vertex array objects come from an extension, so one is used only when all three entry points
// exist. Otherwise m_vertexArray stays 0, and later code tests that.
bool hasVertexArrays() { return gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES; }

// A colour channel as a byte, clamped to 0..255 (a colour past 1 stays white, not dark).
uint8_t colorByte(float value) {
    const float scaled = value * 255.0f;
    // Written as a negation so that NaN also gives 0 and never reaches the cast. A value of 0.5
    // scales to 127.5 and is stored as 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// Alpha of the default particle at a distance from its centre: 255 at the centre, 0 at 15 pixels.
float dotAlpha(float distance) {
    static const float profile[] = {255, 244, 230, 213, 194, 175, 155, 136, 119, 100, 80, 61, 42, 25, 11, 0};
    // Keeps below at 14 or less, so below + 1 stays inside the 16 entries. For example, a distance
    // of 1.5 lies halfway between 244 and 230 and gives 237.
    if (distance >= 15.0f) return 0.0f;
    const int below = static_cast<int>(distance);
    const float t = distance - static_cast<float>(below);
    return profile[below] + (profile[below + 1] - profile[below]) * t;
}

}  // namespace

KTParticleSystemQuad* KTParticleSystemQuad::createWithFile(const char* fileName) {
    auto* system = new KTParticleSystemQuad();
    if (!system->initWithFile(fileName)) {
        // The system has not been autoreleased yet, so it can be deleted directly.
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

KTParticleSystemQuad* KTParticleSystemQuad::createWithTotalParticles(int count) {
    auto* system = new KTParticleSystemQuad();
    if (!system->initWithMaxParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

KTParticleSystemQuad::~KTParticleSystemQuad() {
    std::free(m_quads);
    std::free(m_indices);
    deleteBuffers();
}

void KTParticleSystemQuad::deleteBuffers() {
    // GL ignores the name 0 when deleting, so a pair with only one buffer made can be passed
    // whole. Zeroing the names afterwards lets setupBuffers and the destructor both call this
    // method.
    if (m_buffers[0] || m_buffers[1]) KT_GL(DeleteBuffers(2, m_buffers));
    m_buffers[0] = m_buffers[1] = 0;
    if (m_vertexArray) {
        // Unbinding through the state cache comes first, so that the cache does not go on naming a
        // deleted vertex array as bound.
        glStateBindVertexArray(0);
        KT_GL(DeleteVertexArraysOES(1, &m_vertexArray));
        m_vertexArray = 0;
    }
}

bool KTParticleSystemQuad::initWithMaxParticles(int count) {
    if (!KTParticleSystem::initWithMaxParticles(count)) return false;
    // The base class clamps the count, so the arrays follow the pool's real size and not the
    // argument.
    const uint32_t n = m_allocatedParticles;
    // Zeroed memory matters: updateParticleQuad writes only x and y of a corner, so z stays 0 from
    // here.
    auto* quads = static_cast<KTQuad3FColor4BTex2F*>(std::calloc(n, sizeof(KTQuad3FColor4BTex2F)));
    auto* indices = static_cast<GLushort*>(std::calloc(static_cast<size_t>(n) * 6, sizeof(GLushort)));
    if (!quads || !indices) {
        engineLog("KTParticleSystemQuad: cannot allocate %u quads", n);
        std::free(quads);
        std::free(indices);
        return false;
    }
    std::free(m_quads);
    std::free(m_indices);
    m_quads = quads;
    m_indices = indices;
    // The indices must be filled before setupBuffers, which uploads them once as static data.
    // Texture coordinates written after that upload reach the vertex buffer with the next
    // postStep.
    setupIndices();
    setupBuffers();
    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    if (m_texture) setTextureCoordinates();
    return true;
}

void KTParticleSystemQuad::setupIndices() { fillQuadIndices(m_indices, m_allocatedParticles); }

void KTParticleSystemQuad::setupBuffers() {
    deleteBuffers();
    // The element buffer binding belongs to the bound vertex array, so one left bound by other
    // code would have its index buffer replaced below.
    glStateBindVertexArray(0);
    if (hasVertexArrays()) {
        KT_GL(GenVertexArraysOES(1, &m_vertexArray));
        glStateBindVertexArray(m_vertexArray);
    }
    KT_GL(GenBuffers(2, m_buffers));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
    KT_GL(BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F) * m_allocatedParticles),
                     m_quads, GL_DYNAMIC_DRAW));
    if (m_vertexArray) enableQuadVertexAttribs(2);
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]));
    KT_GL(BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * m_allocatedParticles),
                     m_indices, GL_STATIC_DRAW));
    // The vertex array is released before the element buffer is unbound. In the other order, the
    // unbinding would be recorded in the vertex array and it would lose its indices.
    if (m_vertexArray) glStateBindVertexArray(0);
    KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
}

void KTParticleSystemQuad::setMaxParticles(int count) {
    if (count < 0) {
        engineLog("KTParticleSystemQuad: a capacity of %d particles is refused; %u stay in use", count,
                  m_totalParticles);
        return;
    }
    if (count > kMaxParticles) {
        engineLog("KTParticleSystemQuad: %d particles is above %d; using %d", count, kMaxParticles, kMaxParticles);
        count = kMaxParticles;
    }
    const auto n = static_cast<uint32_t>(count);
    if (n > m_allocatedParticles) {
        auto* particles = static_cast<KTParticle*>(std::realloc(m_particles, sizeof(KTParticle) * n));
        // Each successful realloc makes the old pointer invalid, so its result is stored at once,
        // even if a later one fails. After a partial failure the arrays are still at least
        // m_allocatedParticles long, and the old capacity remains usable.
        if (particles) m_particles = particles;
        auto* quads = static_cast<KTQuad3FColor4BTex2F*>(std::realloc(m_quads, sizeof(KTQuad3FColor4BTex2F) * n));
        if (quads) m_quads = quads;
        auto* indices = static_cast<GLushort*>(std::realloc(m_indices, sizeof(GLushort) * 6 * n));
        if (indices) m_indices = indices;
        if (!particles || !quads || !indices) {
            engineLog("KTParticleSystemQuad: cannot grow to %u particles; %u stay in use", n, m_totalParticles);
            return;
        }
        // Growing drops all live particles. The quads are cleared as well, which is why their
        // texture coordinates are written again below.
        std::fill_n(m_particles, n, KTParticle{});
        std::memset(m_quads, 0, sizeof(KTQuad3FColor4BTex2F) * n);
        std::memset(m_indices, 0, sizeof(GLushort) * 6 * n);
        m_allocatedParticles = m_totalParticles = n;
        m_particleCount = 0;
        setupIndices();
        setupBuffers();
        if (m_texture) setTextureCoordinates();
    } else {
        // Nothing is freed when the count goes down. A pool of 700 set to 200 keeps its 700 slots,
        // and a later request for 500 needs no allocation.
        m_totalParticles = n;
        if (m_particleCount > n) m_particleCount = n;
    }
    resetSystem();
}

void KTParticleSystemQuad::setTexture(KTTexture2D* texture) {
    if (!texture) {
        KTParticleSystem::setTexture(nullptr);
        return;
    }
    // Textures with the same GL name count as the same one, and the object already held is kept.
    // The coordinates are recomputed either way.
    if (!m_texture || m_texture->getName() != texture->getName()) KTParticleSystem::setTexture(texture);
    setTextureCoordinates();
}

void KTParticleSystemQuad::setTextureCoordinates() {
    if (!m_texture || !m_quads) return;
    const KTSize size = m_texture->getContentSize();
    const float scale = KTDirector::sharedDirector()->getContentScaleFactor();
    const float width = size.width * scale;
    const float height = size.height * scale;
    const float wide = static_cast<float>(m_texture->getPixelsWide());
    const float high = static_cast<float>(m_texture->getPixelsHigh());
    if (wide <= 0.0f || high <= 0.0f) return;
    const float left = 0.0f;
    // The picture may fill only part of its texture. Content 24 points wide at scale 2 is 48
    // pixels, so in a texture 64 pixels wide the right edge is at 0.75.
    const float right = left + width / wide;
    const float top = 0.0f;
    const float bottom = top + height / high;
    // Covers every allocated slot, not just those in use, so raising the count within the pool
    // needs no rewrite.
    for (uint32_t i = 0; i < m_allocatedParticles; ++i) {
        KTQuad3FColor4BTex2F& q = m_quads[i];
        q.tl.texCoords = KTTex2F{left, top};
        q.tr.texCoords = KTTex2F{right, top};
        q.bl.texCoords = KTTex2F{left, bottom};
        q.br.texCoords = KTTex2F{right, bottom};
    }
}

void KTParticleSystemQuad::updateParticleQuad(KTParticle* p, const KTPoint& position) {
    if (m_particleIdx >= m_allocatedParticles) return;
    KTQuad3FColor4BTex2F& quad = m_quads[m_particleIdx];
    // With m_opacityModifyRGB the colour is multiplied by alpha while alpha itself is stored
    // unchanged: red 1 at alpha 0.5 becomes 127.
    const float alpha = m_opacityModifyRGB ? p->color.a : 1.0f;
    const KTColor4B color{colorByte(p->color.r * alpha), colorByte(p->color.g * alpha),
                          colorByte(p->color.b * alpha), colorByte(p->color.a)};
    quad.bl.colors = quad.br.colors = quad.tl.colors = quad.tr.colors = color;

    const float h = p->size / 2.0f;
    const float x = position.x;
    const float y = position.y;
    auto put = [](KTVertex3FColor4BTex2F& v, float vx, float vy) {
        v.vertices.x = vx;
        v.vertices.y = vy;
    };
    if (p->rotation != 0.0f) {
        const float c = std::cos(p->rotation * kQuadDegreesToRadians);
        // The angle is negated so that positive degrees turn clockwise with y up. At 90 degrees
        // the bottom-left corner (-h, -h) moves to (-h, h), the top left.
        const float s = std::sin(-p->rotation * kQuadDegreesToRadians);
        auto turned = [&](KTVertex3FColor4BTex2F& v, float dx, float dy) {
            put(v, x + dx * c - dy * s, y + dx * s + dy * c);
        };
        turned(quad.bl, -h, -h);
        turned(quad.br, h, -h);
        turned(quad.tl, -h, h);
        turned(quad.tr, h, h);
    } else {
        put(quad.bl, x - h, y - h);
        put(quad.br, x + h, y - h);
        put(quad.tl, x - h, y + h);
        put(quad.tr, x + h, y + h);
    }
}

void KTParticleSystemQuad::postStep() {
    if (!m_buffers[0]) return;
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, m_buffers[0]));
    // Uploads all slots in use, live or not. This fits because the buffer was created for
    // m_allocatedParticles quads.
    KT_GL(BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F) * m_totalParticles),
                        m_quads));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
}

void KTParticleSystemQuad::draw() {
    // m_particleIdx counts the quads written by the last update, so a system that has not been
    // updated yet draws nothing.
    if (!m_texture || !m_shaderProgram || m_particleIdx == 0) return;
    glStateEnableServerState(static_cast<uint32_t>(m_glServerState));
    m_shaderProgram->use();
    m_shaderProgram->setUniformsForBuiltins();
    glStateBindTexture2D(m_texture->getName());
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    const auto indexCount = static_cast<GLsizei>(m_particleIdx * 6);
    drawQuadElements(m_vertexArray, m_buffers, 2, indexCount, nullptr);
    if (m_vertexArray) glStateBindVertexArray(0);
    ++drawCallCount;
}

KTTexture2D* KTParticleSystemQuad::defaultParticleTexture() {
    KTTextureCache* cache = KTTextureCache::sharedTextureCache();
    if (KTTexture2D* texture = cache->textureForKey(kDefaultParticleTextureKey)) return texture;
    constexpr int kSide = 32;
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The centre is pixel (15, 15) of a 32-pixel square, so rows and columns 0, 30 and 31
            // lie 15 or more away and are fully transparent.
            const float distance = std::sqrt(static_cast<float>((x - 15) * (x - 15) + (y - 15) * (y - 15)));
            unsigned char* px = &pixels[static_cast<size_t>(y * kSide + x) * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<unsigned char>(std::lround(dotAlpha(distance)));
        }
    }
    auto* image = new KTImage();
    KTTexture2D* texture = nullptr;
    if (image->initWithRawData(pixels.data(), kSide, kSide, 8)) {
        texture = cache->addTextureForImage(image, kDefaultParticleTextureKey);
    }
    // The image only carries the pixels to the cache, so it is released whether or not a texture
    // was made.
    image->release();
    if (!texture) engineLog("KTParticleSystemQuad: the default particle texture cannot be made");
    return texture;
}

KTParticleSnow* KTParticleSnow::create() {
    auto* snow = new KTParticleSnow();
    if (!snow->init()) {
        delete snow;
        return nullptr;
    }
    snow->autorelease();
    return snow;
}

bool KTParticleSnow::init() { return initWithMaxParticles(700); }

// The snow values are set here and not in init, so that any path that creates the pool applies
// them. They are written only after the quad setup succeeds.
bool KTParticleSnow::initWithMaxParticles(int count) {
    if (!KTParticleSystemQuad::initWithMaxParticles(count)) return false;
    m_duration = kParticleDurationInfinity;
    m_emitterMode = kEmitterModeGravity;
    m_gravity = KTPoint(0.0f, -1.0f);
    m_speed = 5.0f;
    m_speedVar = 1.0f;
    m_radialAccel = 0.0f;
    m_radialAccelVar = 1.0f;
    m_tangentialAccel = 0.0f;
    m_tangentialAccelVar = 1.0f;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    // Flakes start 10 points above the top edge. The centre of the window with a variance of half
    // its width spreads them from side to side.
    setPosition(KTPoint(win.width / 2.0f, win.height + 10.0f));
    m_posVar = KTPoint(win.width / 2.0f, 0.0f);
    m_angle = -90.0f;
    m_angleVar = 5.0f;
    m_life = 45.0f;
    m_lifeVar = 15.0f;
    m_startSize = 10.0f;
    m_startSizeVar = 5.0f;
    m_endSize = kParticleStartSizeEqualToEndSize;
    // At 10 flakes a second and a life of 45, about 450 are alive at once. Even if all lived the
    // longest 60 seconds there would be 600, which fits the default 700 slots.
    m_emissionRate = 10.0f;
    m_startColor = KTColor4F{1.0f, 1.0f, 1.0f, 1.0f};
    m_startColorVar = KTColor4F{0.0f, 0.0f, 0.0f, 0.0f};
    m_endColor = KTColor4F{1.0f, 1.0f, 1.0f, 0.0f};
    m_endColorVar = KTColor4F{0.0f, 0.0f, 0.0f, 0.0f};
    // Without a texture the system still initialises, but draw returns early until one is set.
    if (KTTexture2D* texture = defaultParticleTexture()) setTexture(texture);
    setBlendAdditive(false);
    return true;
}

}  // namespace kite
