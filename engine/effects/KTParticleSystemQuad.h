#pragma once
// KTParticleSystemQuad draws the particles of KTParticleSystem as textured, coloured, rotated
// squares: one quad per pool slot in a vertex buffer, one indexed draw call for all live
// particles. KTParticleSnow is the ready-made falling-snow system the game modes use as
// decoration (700 slots; the game lowers the count in use with setMaxParticles).
//
// Capacity: setMaxParticles grows the pool, the quads and the GL buffers when asked for more
// than the pool holds (at most kMaxParticles), otherwise only the count in use changes; either
// way emission restarts. A negative count is refused.

#include <cstdint>

#include "base/KTTypes.h"
#include "effects/KTParticleSystem.h"
#include "renderer/KTGL.h"

namespace kite {

class KTParticleSystemQuad : public KTParticleSystem {
public:
    // An autoreleased system loaded from the property list, or null.
    static KTParticleSystemQuad* createWithFile(const char* fileName);
    // An autoreleased system with an empty pool of `count` slots, or null.
    static KTParticleSystemQuad* createWithTotalParticles(int count);

    ~KTParticleSystemQuad() override;

    bool initWithMaxParticles(int count) override;
    void setMaxParticles(int count) override;
    void setTexture(KTTexture2D* texture) override;
    void setBatchNode(KTNode*) override {}
    void updateParticleQuad(KTParticle* particle, const KTPoint& position) override;
    void postStep() override;
    void draw() override;

    const KTQuad3FColor4BTex2F* getQuads() const { return m_quads; }
    const GLushort* getIndices() const { return m_indices; }

    // The shared soft white dot: the texture cache's "__firePngData", made on first use.
    static KTTexture2D* defaultParticleTexture();

protected:
    KTParticleSystemQuad() = default;
    void setupIndices();
    void setupBuffers();
    void deleteBuffers();
    void setTextureCoordinates();

    KTQuad3FColor4BTex2F* m_quads = nullptr;
    GLushort* m_indices = nullptr;
    GLuint m_vertexArray = 0;
    GLuint m_buffers[2] = {0, 0};
};

class KTParticleSnow : public KTParticleSystemQuad {
public:
    // An autoreleased snow system with 700 slots, or null.
    static KTParticleSnow* create();
    bool init() override;
    bool initWithMaxParticles(int count) override;
};

}  // namespace kite
