#pragma once
// KTParticleSystem: the emitter behind particle effects. A node that owns a fixed pool of
// particles, emits new ones at a rate, moves every live one each frame under gravity or around
// a centre (radius mode), interpolates colour, size and spin over each life, and hands each
// particle's drawn position to its subclass (KTParticleSystemQuad draws quads). It draws
// nothing itself.
//
// Configured in code or from a property list (initWithFile / initWithDictionary). Loading is
// forgiving about content and strict about size:
// - "maxParticles" is clamped to 1..kMaxParticles (16-bit indices address at most that many quads);
// - a key that is missing, or whose value is not a number, reads as 0 and is logged;
// - a particle life of 0 (or less) gives an emission rate of 0: the system emits nothing;
// - embedded texture data ("textureImageData", base64 of gzip or zlib data) is refused when
//   its text or its inflated bytes are larger than the limits below, before decoding.
// Loading fails only for a pool that cannot be made, an "emitterType" other than 0 or 1, or
// embedded image data that cannot be decoded.
//
// Live particles always occupy the pool's first slots; a dead one is replaced by the last live
// one, so emission and death never allocate. Main thread only.

#include <cstdint>
#include <string>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTNode.h"
#include "scene/KTTextureProtocol.h"

namespace kite {

class KTDictionary;
class KTTexture2D;

// Largest pool: quads are indexed with 16-bit indices, four corners each.
constexpr int kMaxParticles = 16383;
// Largest "textureImageData" text accepted, and the largest inflated image file.
constexpr uint32_t kMaxEmbeddedTextureText = 8u * 1024u * 1024u;
constexpr uint32_t kMaxEmbeddedTextureBytes = 16u * 1024u * 1024u;

struct KTParticle {
    KTPoint pos;
    KTPoint startPos;
    KTColor4F color;
    KTColor4F deltaColor;
    float size;
    float deltaSize;
    float rotation;
    float deltaRotation;
    float timeToLive;
    uint32_t atlasIndex;
    // Gravity mode.
    KTPoint dir;
    float radialAccel;
    float tangentialAccel;
    // Radius mode.
    float angle;
    float degreesPerSecond;  // radians per second, despite the name kept from the data files
    float radius;
    float deltaRadius;
};

enum KTParticlePositionType { kPositionTypeFree = 0, kPositionTypeRelative = 1, kPositionTypeGrouped = 2 };
enum KTParticleEmitterMode { kEmitterModeGravity = 0, kEmitterModeRadius = 1 };
constexpr float kParticleDurationInfinity = -1.0f;
constexpr float kParticleStartSizeEqualToEndSize = -1.0f;
constexpr float kParticleStartRadiusEqualToEndRadius = -1.0f;

class KTParticleSystem : public KTNode, public KTTextureProtocol {
public:
    KTParticleSystem();
    ~KTParticleSystem() override;

    // Reads the property list at the file's full path; the texture is looked up next to it.
    bool initWithFile(const char* fileName);
    // `directory` ends with "/" or is empty; texture names are taken relative to it.
    bool initWithDictionary(KTDictionary* dictionary, const std::string& directory);
    bool init() override;
    // Pool of `count` zeroed slots (clamped to 1..kMaxParticles); false when it cannot be made.
    virtual bool initWithMaxParticles(int count);

    void update(float dt) override;
    virtual void updateWithoutTime() { update(0.0f); }
    // Active again, elapsed 0, every live particle dies at the next update.
    void resetSystem();
    // Stops emitting; live particles finish their lives.
    void stopSystem();
    bool isFull() const { return m_particleCount == m_totalParticles; }

    // Drawing hooks: the position of the live particle handled now, and the end of an update.
    virtual void updateParticleQuad(KTParticle* particle, const KTPoint& position);
    virtual void postStep();
    virtual void updateBlendFunc();

    // Batch hooks: no batch exists, so every system draws itself.
    virtual KTNode* getBatchNode() const { return nullptr; }
    virtual void setBatchNode(KTNode*) {}
    virtual uint32_t getAtlasIndex() const { return m_atlasIndex; }
    virtual void setAtlasIndex(uint32_t index) { m_atlasIndex = index; }

    void setScale(float scale) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setRotation(float degrees) override;

    // KTTextureProtocol
    KTTexture2D* getTexture() const override { return m_texture; }
    void setTexture(KTTexture2D* texture) override;
    void setBlendFunc(const KTBlendFunc& blendFunc) override;
    KTBlendFunc getBlendFunc() const override { return m_blendFunc; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);

    // Capacity in use. This class only keeps it within the pool; the quad system grows the pool.
    virtual uint32_t getMaxParticles() const { return m_totalParticles; }
    virtual void setMaxParticles(int count);
    uint32_t getAllocatedParticles() const { return m_allocatedParticles; }
    virtual uint32_t getParticleCount() const { return m_particleCount; }
    // Live particles handed to the drawing subclass by the last update.
    uint32_t getParticleIndex() const { return m_particleIdx; }
    const KTParticle* getParticles() const { return m_particles; }
    float getElapsed() const { return m_elapsed; }
    const std::string& getPlistFile() const { return m_plistFile; }
    virtual bool isActive() const { return m_active; }

#define KT_PARTICLE_PROPERTY(Type, Name, field)                   \
    virtual Type get##Name() const { return field; }              \
    virtual void set##Name(const Type& value) { field = value; }
    KT_PARTICLE_PROPERTY(float, Duration, m_duration)
    KT_PARTICLE_PROPERTY(KTPoint, SourcePosition, m_sourcePosition)
    KT_PARTICLE_PROPERTY(KTPoint, SourcePositionVariance, m_posVar)
    KT_PARTICLE_PROPERTY(float, ParticleLifespan, m_life)
    KT_PARTICLE_PROPERTY(float, ParticleLifespanVariance, m_lifeVar)
    KT_PARTICLE_PROPERTY(float, Angle, m_angle)
    KT_PARTICLE_PROPERTY(float, AngleVariance, m_angleVar)
    KT_PARTICLE_PROPERTY(KTPoint, Gravity, m_gravity)
    KT_PARTICLE_PROPERTY(float, Speed, m_speed)
    KT_PARTICLE_PROPERTY(float, SpeedVariance, m_speedVar)
    KT_PARTICLE_PROPERTY(float, TangentialAcceleration, m_tangentialAccel)
    KT_PARTICLE_PROPERTY(float, TangentialAccelVariance, m_tangentialAccelVar)
    KT_PARTICLE_PROPERTY(float, RadialAcceleration, m_radialAccel)
    KT_PARTICLE_PROPERTY(float, RadialAccelVariance, m_radialAccelVar)
    KT_PARTICLE_PROPERTY(bool, RotationIsDir, m_rotationIsDir)
    KT_PARTICLE_PROPERTY(float, MaxRadius, m_startRadius)
    KT_PARTICLE_PROPERTY(float, MaxRadiusVariance, m_startRadiusVar)
    KT_PARTICLE_PROPERTY(float, MinRadius, m_endRadius)
    KT_PARTICLE_PROPERTY(float, MinRadiusVariance, m_endRadiusVar)
    KT_PARTICLE_PROPERTY(float, RotatePerSecond, m_rotatePerSecond)
    KT_PARTICLE_PROPERTY(float, RotatePerSecondVariance, m_rotatePerSecondVar)
    KT_PARTICLE_PROPERTY(float, StartParticleSize, m_startSize)
    KT_PARTICLE_PROPERTY(float, StartParticleSizeVariance, m_startSizeVar)
    KT_PARTICLE_PROPERTY(float, FinishParticleSize, m_endSize)
    KT_PARTICLE_PROPERTY(float, FinishParticleSizeVariance, m_endSizeVar)
    KT_PARTICLE_PROPERTY(KTColor4F, StartColor, m_startColor)
    KT_PARTICLE_PROPERTY(KTColor4F, StartColorVariance, m_startColorVar)
    KT_PARTICLE_PROPERTY(KTColor4F, FinishColor, m_endColor)
    KT_PARTICLE_PROPERTY(KTColor4F, FinishColorVariance, m_endColorVar)
    KT_PARTICLE_PROPERTY(float, RotationStart, m_startSpin)
    KT_PARTICLE_PROPERTY(float, RotationStartVariance, m_startSpinVar)
    KT_PARTICLE_PROPERTY(float, RotationEnd, m_endSpin)
    KT_PARTICLE_PROPERTY(float, RotationEndVariance, m_endSpinVar)
    KT_PARTICLE_PROPERTY(float, EmissionRate, m_emissionRate)
    KT_PARTICLE_PROPERTY(bool, OpacityModifyRGB, m_opacityModifyRGB)
    KT_PARTICLE_PROPERTY(int, PositionType, m_positionType)
    KT_PARTICLE_PROPERTY(bool, AutoRemoveOnFinish, m_autoRemoveOnFinish)
    KT_PARTICLE_PROPERTY(int, EmitterType, m_emitterMode)
#undef KT_PARTICLE_PROPERTY
    virtual bool isOpacityModifyRGB() const { return m_opacityModifyRGB; }
    virtual bool isAutoRemoveOnFinish() const { return m_autoRemoveOnFinish; }

protected:
    // Emits one particle into the first free slot; false when the capacity in use is full.
    bool addParticle();
    void initParticle(KTParticle* particle);

    std::string m_plistFile;
    float m_elapsed = 0.0f;
    KTPoint m_gravity;
    float m_speed = 0.0f, m_speedVar = 0.0f;
    float m_tangentialAccel = 0.0f, m_tangentialAccelVar = 0.0f;
    float m_radialAccel = 0.0f, m_radialAccelVar = 0.0f;
    bool m_rotationIsDir = false;
    float m_startRadius = 0.0f, m_startRadiusVar = 0.0f, m_endRadius = 0.0f, m_endRadiusVar = 0.0f;
    float m_rotatePerSecond = 0.0f, m_rotatePerSecondVar = 0.0f;
    KTParticle* m_particles = nullptr;
    float m_emitCounter = 0.0f;
    uint32_t m_particleIdx = 0;
    uint32_t m_atlasIndex = 0;
    uint32_t m_allocatedParticles = 0;
    bool m_active = true;
    uint32_t m_particleCount = 0;
    float m_duration = 0.0f;
    KTPoint m_sourcePosition, m_posVar;
    float m_life = 0.0f, m_lifeVar = 0.0f;
    float m_angle = 0.0f, m_angleVar = 0.0f;
    float m_startSize = 0.0f, m_startSizeVar = 0.0f, m_endSize = 0.0f, m_endSizeVar = 0.0f;
    KTColor4F m_startColor{0, 0, 0, 0}, m_startColorVar{0, 0, 0, 0};
    KTColor4F m_endColor{0, 0, 0, 0}, m_endColorVar{0, 0, 0, 0};
    float m_startSpin = 0.0f, m_startSpinVar = 0.0f, m_endSpin = 0.0f, m_endSpinVar = 0.0f;
    float m_emissionRate = 0.0f;
    uint32_t m_totalParticles = 0;
    KTTexture2D* m_texture = nullptr;
    KTBlendFunc m_blendFunc{1, 0x303};
    bool m_opacityModifyRGB = false;
    int m_positionType = kPositionTypeFree;
    bool m_autoRemoveOnFinish = false;
    int m_emitterMode = kEmitterModeGravity;
    bool m_transformSystemDirty = false;
};

}  // namespace kite
