/*
 * Simulates a particle emitter set up from a property list or by its setters. An init call has to
 * succeed first, because it allocates the pool that emission writes into. Each update adds new
 * particles after the live ones, then ages and moves them, passes each survivor to
 * updateParticleQuad and ends with postStep; both are empty at this level. Live particles stay
 * packed at the front of the pool, since a dead one is overwritten by the last, so their order
 * changes over time. Texture and blend function are fitted to each other, as premultiplied and
 * straight alpha need different source factors.
 */
#include "effects/KTParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTString.h"
#include "base/KTTextUtils.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "platform/KTZipUtils.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"

namespace kite {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Uniform in -1..1, one fresh draw per use.
float randomMinus1To1() { return static_cast<float>(std::rand()) / 2147483648.0f * 2.0f - 1.0f; }

float clamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// Reads the values of a property list as text, with 0 for what is missing or not a number, and
// gathers the names of such keys for one log line.
class PlistReader {
public:
    explicit PlistReader(KTDictionary* dict) : m_dict(dict) {}

    // The whole text has to be one finite number. Trailing blanks are accepted, but "12px" or
    // "inf" is recorded as wrong and read as 0.
    float number(const char* key) {
        const std::string text = textOf(key, true);
        // Empty means either a key that textOf has already recorded or a string that is present
        // but empty; the latter reads as 0 without being recorded.
        if (text.empty()) return 0.0f;
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
        if (!end || end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
            m_wrong.push_back(key);
            return 0.0f;
        }
        return value;
    }
    // Goes through float, so whole numbers above 16777216 can lose their low digits, and fractions
    // are cut: 2.9 gives 2.
    int integer(const char* key) {
        const float value = number(key);
        // Both limits are tested before the cast, because converting an out-of-range float to int
        // is undefined. As a float, 2147483647 rounds up to 2147483648, so whatever stays below it
        // fits an int.
        if (value >= 2147483647.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    // Besides the three words, a text counts as true when it starts with a number other than 0.
    // "1" is true, while "0" and "no" are false, and "no" is not recorded as wrong.
    bool boolean(const char* key) {
        const std::string text = textOf(key, true);
        if (text.empty()) return false;
        if (text == "true" || text == "YES" || text == "yes") return true;
        return std::strtof(text.c_str(), nullptr) != 0.0f;
    }
    // Texts are optional: a missing one is not logged.
    std::string text(const char* key) { return textOf(key, false); }

    // Logs at most two lines, however many keys failed. It has to run after the last read on each
    // way out of the caller, or later failures go unreported.
    void logProblems(const std::string& file) const {
        auto join = [](const std::vector<std::string>& keys) {
            std::string all;
            for (const auto& key : keys) all += (all.empty() ? "" : ", ") + key;
            return all;
        };
        if (!m_missing.empty()) {
            engineLog("KTParticleSystem: %s: missing keys read as 0: %s", file.c_str(), join(m_missing).c_str());
        }
        if (!m_wrong.empty()) {
            engineLog("KTParticleSystem: %s: keys of the wrong type read as 0: %s", file.c_str(),
                      join(m_wrong).c_str());
        }
    }

private:
    // A missing key is recorded when it is required, whereas an object that is not a string is
    // recorded even for optional texts. The caller gets an empty string in both cases.
    std::string textOf(const char* key, bool required) {
        KTObject* object = m_dict->objectForKey(key);
        if (!object) {
            if (required) m_missing.push_back(key);
            return std::string();
        }
        auto* string = dynamic_cast<KTString*>(object);
        if (!string) {
            m_wrong.push_back(key);
            return std::string();
        }
        return string->getString();
    }

    // Borrowed: the reader neither retains nor releases it, so the dictionary has to outlive the
    // reader.
    KTDictionary* m_dict;
    std::vector<std::string> m_missing;
    std::vector<std::string> m_wrong;
};

}  // namespace

KTParticleSystem::KTParticleSystem() = default;

// The pool comes from calloc, hence std::free. The release gives back the reference taken in
// setTexture.
KTParticleSystem::~KTParticleSystem() {
    std::free(m_particles);
    KT_SAFE_RELEASE(m_texture);
}

bool KTParticleSystem::init() { return initWithMaxParticles(150); }

bool KTParticleSystem::initWithFile(const char* fileName) {
    if (!fileName) return false;
    // Kept in the member because initWithDictionary uses it to name the source in its log lines.
    m_plistFile = KTFileUtils::sharedFileUtils()->fullPathForFilename(fileName);
    KTDictionary* dict = KTDictionary::createWithContentsOfFileRetained(m_plistFile.c_str());
    if (!dict) {
        engineLog("KTParticleSystem: cannot read the particle file \"%s\"", fileName);
        return false;
    }
    // The directory comes from the name as passed, not from the resolved path, and keeps its
    // slash: "fx/fire.plist" gives "fx/", a bare file name gives an empty string.
    const std::string name(fileName);
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const bool ok = initWithDictionary(dict, directory);
    dict->release();
    return ok;
}

// Reads the settings, then looks for a texture, first by file name and then in the embedded image
// data. Having neither still counts as success and leaves the texture as it was. After a false
// result some settings may already have changed, because they are stored as they are read.
bool KTParticleSystem::initWithDictionary(KTDictionary* dict, const std::string& directory) {
    if (!dict) return false;
    PlistReader in(dict);
    const std::string source = m_plistFile.empty() ? std::string("particle dictionary") : m_plistFile;

    // Has to come before the other reads, since it resets the blend function and the emitter mode
    // that they fill in. A missing maxParticles reads as 0 and is raised to 1.
    if (!initWithMaxParticles(in.integer("maxParticles"))) {
        in.logProblems(source);
        return false;
    }
    m_angle = in.number("angle");
    m_angleVar = in.number("angleVariance");
    m_duration = in.number("duration");
    m_blendFunc.src = static_cast<uint32_t>(in.integer("blendFuncSource"));
    m_blendFunc.dst = static_cast<uint32_t>(in.integer("blendFuncDestination"));
    auto color = [&in](const char* prefix) {
        const std::string p(prefix);
        return KTColor4F{in.number((p + "Red").c_str()), in.number((p + "Green").c_str()),
                         in.number((p + "Blue").c_str()), in.number((p + "Alpha").c_str())};
    };
    m_startColor = color("startColor");
    m_startColorVar = color("startColorVariance");
    m_endColor = color("finishColor");
    m_endColorVar = color("finishColorVariance");
    m_startSize = in.number("startParticleSize");
    m_startSizeVar = in.number("startParticleSizeVariance");
    m_endSize = in.number("finishParticleSize");
    m_endSizeVar = in.number("finishParticleSizeVariance");
    // The source position moves the node itself. The offset m_sourcePosition, which initParticle
    // adds to each particle, is not touched here.
    const float x = in.number("sourcePositionx");
    const float y = in.number("sourcePositiony");
    setPosition(KTPoint(x, y));
    m_posVar.x = in.number("sourcePositionVariancex");
    m_posVar.y = in.number("sourcePositionVariancey");
    m_startSpin = in.number("rotationStart");
    m_startSpinVar = in.number("rotationStartVariance");
    m_endSpin = in.number("rotationEnd");
    m_endSpinVar = in.number("rotationEndVariance");

    m_emitterMode = in.integer("emitterType");
    if (m_emitterMode == kEmitterModeGravity) {
        m_gravity.x = in.number("gravityx");
        m_gravity.y = in.number("gravityy");
        m_speed = in.number("speed");
        m_speedVar = in.number("speedVariance");
        m_radialAccel = in.number("radialAcceleration");
        m_radialAccelVar = in.number("radialAccelVariance");
        m_tangentialAccel = in.number("tangentialAcceleration");
        m_tangentialAccelVar = in.number("tangentialAccelVariance");
        m_rotationIsDir = in.boolean("rotationIsDir");
    } else if (m_emitterMode == kEmitterModeRadius) {
        // Particles start at maxRadius and end at minRadius, so 100 and 0 make them spiral
        // inwards.
        m_startRadius = in.number("maxRadius");
        m_startRadiusVar = in.number("maxRadiusVariance");
        m_endRadius = in.number("minRadius");
        m_endRadiusVar = 0.0f;
        m_rotatePerSecond = in.number("rotatePerSecond");
        m_rotatePerSecondVar = in.number("rotatePerSecondVariance");
    } else {
        in.logProblems(source);
        engineLog("KTParticleSystem: %s: emitter type %d is neither 0 (gravity) nor 1 (radius)", source.c_str(),
                  m_emitterMode);
        return false;
    }
    m_life = in.number("particleLifespan");
    m_lifeVar = in.number("particleLifespanVariance");
    // A life of 0 would make the rate infinite: such a system emits nothing.
    if (m_life > 0.0f) {
        // Spreads a full pool over one average lifetime, so that births and deaths balance: 200
        // particles living 2 s give 100 per second.
        m_emissionRate = static_cast<float>(m_totalParticles) / m_life;
    } else {
        m_emissionRate = 0.0f;
        engineLog("KTParticleSystem: %s: particle life %g; the system emits nothing", source.c_str(),
                  static_cast<double>(m_life));
    }

    m_opacityModifyRGB = false;
    // The texture is looked up beside the property list, whatever folder its name carries. With
    // the directory "fx/", both "fire.png" and "art/fire.png" become "fx/fire.png".
    std::string textureName = in.text("textureFileName");
    const size_t slash = textureName.rfind('/');
    if (slash != std::string::npos) {
        if (textureName.substr(0, slash + 1) != directory) textureName = directory + textureName.substr(slash + 1);
    } else {
        textureName = directory + textureName;
    }
    const std::string imageData = in.text("textureImageData");
    in.logProblems(source);

    // A missing name has become the bare directory by now, hence the second test.
    if (!textureName.empty() && textureName != directory) {
        KTFileUtils* files = KTFileUtils::sharedFileUtils();
        // An absent image file is no error yet, because embedded data may replace it. Notices are
        // therefore off for this one call, and the previous setting is put back.
        const bool notify = files->isNotifyOnError();
        files->setNotifyOnError(false);
        KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(textureName.c_str());
        files->setNotifyOnError(notify);
        if (texture) {
            setTexture(texture);
            return true;
        }
    }
    if (imageData.empty()) return true;

    // Refused before decoding, which bounds the decode buffer at about three quarters of the
    // accepted text length.
    if (imageData.size() > kMaxEmbeddedTextureText) {
        engineLog("KTParticleSystem: %s: embedded image text of %zu bytes is above the %u accepted",
                  source.c_str(), imageData.size(), kMaxEmbeddedTextureText);
        return false;
    }
    unsigned char* decoded = nullptr;
    const uint32_t decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(imageData.data()),
                                                static_cast<uint32_t>(imageData.size()), &decoded);
    std::vector<unsigned char> bytes;
    // A failed decode leaves a null pointer and length 0, so both are tested before inflating.
    const bool inflated = decoded && decodedLength > 0 &&
                          inflateMemoryBounded(decoded, decodedLength, kMaxEmbeddedTextureBytes, &bytes);
    // Runs on success and failure alike; std::free accepts null.
    std::free(decoded);
    if (!inflated) {
        engineLog("KTParticleSystem: %s: embedded image data is not base64 of gzip or zlib data of at most %u bytes",
                  source.c_str(), kMaxEmbeddedTextureBytes);
        return false;
    }
    auto* image = new KTImage();
    bool ok = image->initWithImageData(bytes.data(), static_cast<long>(bytes.size()));
    if (ok) {
        const bool keyed = !textureName.empty() && textureName != directory;
        KTTexture2D* texture =
            KTTextureCache::sharedTextureCache()->addTextureForImage(image, keyed ? textureName.c_str() : nullptr);
        ok = texture != nullptr;
        if (texture) {
            setTexture(texture);
            // Without a name the texture was added under a null key and this method holds a
            // reference of its own. setTexture has taken another by now, so this one is given
            // back; releasing it earlier could destroy the texture.
            if (!keyed) texture->release();
        }
    }
    image->release();
    if (!ok) engineLog("KTParticleSystem: %s: embedded image data is not a readable image", source.c_str());
    return ok;
}

// Allocates a zeroed pool and resets the state that goes with it. A count outside the range is
// clamped, not refused, so failure here means that memory ran out. Emission rate, life and the
// other particle settings keep their values.
bool KTParticleSystem::initWithMaxParticles(int count) {
    if (count < 1 || count > kMaxParticles) {
        const int clamped = std::min(std::max(count, 1), kMaxParticles);
        engineLog("KTParticleSystem: %d particles is outside 1..%d; using %d", count, kMaxParticles, clamped);
        count = clamped;
    }
    // Allocated before the old pool is freed, so a failure leaves a system that was already set up
    // unchanged.
    auto* pool = static_cast<KTParticle*>(std::calloc(static_cast<size_t>(count), sizeof(KTParticle)));
    if (!pool) {
        engineLog("KTParticleSystem: cannot allocate %d particles", count);
        return false;
    }
    std::free(m_particles);
    m_particles = pool;
    // m_allocatedParticles is the real size of the pool, m_totalParticles the limit in use.
    // setMaxParticles moves the second within the first.
    m_totalParticles = m_allocatedParticles = static_cast<uint32_t>(count);
    m_particleCount = 0;
    m_active = true;
    // The pair for premultiplied alpha; updateBlendFunc replaces it when a straight-alpha texture
    // is set.
    m_blendFunc = KTBlendFunc{1, 0x303};
    m_positionType = kPositionTypeFree;
    m_emitterMode = kEmitterModeGravity;
    m_autoRemoveOnFinish = false;
    scheduleUpdateWithPriority(1);
    return true;
}

// Changes the limit without reallocating: a pool of 100 asked for 250 uses 100. The emission rate
// is not recalculated.
void KTParticleSystem::setMaxParticles(int count) {
    if (count < 0) {
        engineLog("KTParticleSystem: a capacity of %d particles is refused; %u stay in use", count, m_totalParticles);
        return;
    }
    if (static_cast<uint32_t>(count) > m_allocatedParticles) {
        engineLog("KTParticleSystem: %d particles is above the pool of %u; using %u", count, m_allocatedParticles,
                  m_allocatedParticles);
        count = static_cast<int>(m_allocatedParticles);
    }
    m_totalParticles = static_cast<uint32_t>(count);
    // Particles past the new limit vanish at once instead of living out their time.
    if (m_particleCount > m_totalParticles) m_particleCount = m_totalParticles;
}

bool KTParticleSystem::addParticle() {
    // The second test compares with the real pool size, so the slot written below lies inside the
    // allocation.
    if (isFull() || m_particleCount >= m_allocatedParticles) return false;
    initParticle(&m_particles[m_particleCount]);
    ++m_particleCount;
    return true;
}

// Draws each property as its base plus its variance times a random factor, then stores the change
// per second that leads from start to end value over the lifetime. A size going from 10 to 30 in 2
// s gets a deltaSize of 10. Slots are reused, so fields of the emitter mode not in use can hold
// old values; update reads those of the current mode.
void KTParticleSystem::initParticle(KTParticle* p) {
    p->timeToLive = std::max(0.0f, m_life + m_lifeVar * randomMinus1To1());
    // A particle that lives 0 s dies at the next update; it gets no rates of change.
    const float ttl = p->timeToLive;
    auto perSecond = [ttl](float change) { return ttl > 0.0f ? change / ttl : 0.0f; };

    p->pos.x = m_sourcePosition.x + m_posVar.x * randomMinus1To1();
    p->pos.y = m_sourcePosition.y + m_posVar.y * randomMinus1To1();

    // Both colours are clamped before their difference is taken, so the fade runs between valid
    // channel values.
    KTColor4F start{clamp01(m_startColor.r + m_startColorVar.r * randomMinus1To1()),
                    clamp01(m_startColor.g + m_startColorVar.g * randomMinus1To1()),
                    clamp01(m_startColor.b + m_startColorVar.b * randomMinus1To1()),
                    clamp01(m_startColor.a + m_startColorVar.a * randomMinus1To1())};
    KTColor4F end{clamp01(m_endColor.r + m_endColorVar.r * randomMinus1To1()),
                  clamp01(m_endColor.g + m_endColorVar.g * randomMinus1To1()),
                  clamp01(m_endColor.b + m_endColorVar.b * randomMinus1To1()),
                  clamp01(m_endColor.a + m_endColorVar.a * randomMinus1To1())};
    p->color = start;
    p->deltaColor = KTColor4F{perSecond(end.r - start.r), perSecond(end.g - start.g), perSecond(end.b - start.b),
                              perSecond(end.a - start.a)};

    p->size = std::max(0.0f, m_startSize + m_startSizeVar * randomMinus1To1());
    // This special value makes the particle keep the start size it has just drawn, variance
    // included, and the end variance is ignored.
    if (m_endSize == kParticleStartSizeEqualToEndSize) {
        p->deltaSize = 0.0f;
    } else {
        const float endSize = std::max(0.0f, m_endSize + m_endSizeVar * randomMinus1To1());
        p->deltaSize = perSecond(endSize - p->size);
    }

    p->rotation = m_startSpin + m_startSpinVar * randomMinus1To1();
    const float endSpin = m_endSpin + m_endSpinVar * randomMinus1To1();
    p->deltaRotation = perSecond(endSpin - p->rotation);

    // Remembers where the emitter stood at birth, so that update can subtract its later movement.
    // Grouped particles move with the emitter, and update does not read startPos for them.
    if (m_positionType == kPositionTypeFree) {
        p->startPos = convertToWorldSpace(KTPoint(0.0f, 0.0f));
    } else if (m_positionType == kPositionTypeRelative) {
        p->startPos = m_position;
    }

    const float a = (m_angle + m_angleVar * randomMinus1To1()) * kDegreesToRadians;
    if (m_emitterMode == kEmitterModeGravity) {
        const float speed = m_speed + m_speedVar * randomMinus1To1();
        p->dir = KTPoint(std::cos(a), std::sin(a)) * speed;
        p->radialAccel = m_radialAccel + m_radialAccelVar * randomMinus1To1();
        p->tangentialAccel = m_tangentialAccel + m_tangentialAccelVar * randomMinus1To1();
        // The heading replaces the start spin, in degrees and negated: moving along (0, 1) gives
        // -90. deltaRotation stays in force and turns the particle on from there.
        if (m_rotationIsDir) p->rotation = -std::atan2(p->dir.y, p->dir.x) * kRadiansToDegrees;
    } else {
        p->radius = m_startRadius + m_startRadiusVar * randomMinus1To1();
        if (m_endRadius == kParticleStartRadiusEqualToEndRadius) {
            p->deltaRadius = 0.0f;
        } else {
            p->deltaRadius = perSecond(m_endRadius + m_endRadiusVar * randomMinus1To1() - p->radius);
        }
        p->angle = a;
        // Despite its name, the field holds radians per second, because update adds it straight to
        // an angle in radians.
        p->degreesPerSecond = (m_rotatePerSecond + m_rotatePerSecondVar * randomMinus1To1()) * kDegreesToRadians;
    }
}

// Ends emission only; live particles carry on until their time runs out. Clearing the counter here
// keeps leftover time from being emitted after a restart, as resetSystem does not clear it.
void KTParticleSystem::stopSystem() {
    m_active = false;
    m_elapsed = m_duration;
    m_emitCounter = 0.0f;
}

// Live particles are only marked as expired. They leave the pool in the next update made while the
// node is visible, and until then they still take up slots.
void KTParticleSystem::resetSystem() {
    m_active = true;
    m_elapsed = 0.0f;
    for (uint32_t i = 0; i < m_particleCount; ++i) m_particles[i].timeToLive = 0.0f;
}

// While the node is invisible, emission and elapsed time go on but particles neither age nor die,
// so the pool can fill up.
void KTParticleSystem::update(float dt) {
    if (m_active && m_emissionRate != 0.0f) {
        // Seconds per particle. At 100 per second this is 0.01, so a frame of 0.025 s emits two
        // particles and carries 0.005 s over to the next one.
        const float rate = 1.0f / m_emissionRate;
        // Time spent with a full pool is not saved up; otherwise freed slots would be refilled in
        // a burst.
        if (m_particleCount < m_totalParticles) m_emitCounter += dt;
        while (m_particleCount < m_totalParticles && m_emitCounter > rate) {
            addParticle();
            m_emitCounter -= rate;
        }
        m_elapsed += dt;
        // Tested after emission, so the frame that passes the duration still emits its share.
        if (m_duration != kParticleDurationInfinity && m_duration < m_elapsed) stopSystem();
    }

    m_particleIdx = 0;
    // Has to be measured in the same space as startPos in initParticle, because the two are
    // subtracted below.
    KTPoint currentPosition;
    if (m_positionType == kPositionTypeFree) {
        currentPosition = convertToWorldSpace(KTPoint(0.0f, 0.0f));
    } else if (m_positionType == kPositionTypeRelative) {
        currentPosition = m_position;
    }

    if (m_visible) {
        uint32_t i = 0;
        while (i < m_particleCount) {
            KTParticle* p = &m_particles[i];
            // Particles emitted earlier in this same call lose the full dt as well.
            p->timeToLive -= dt;
            if (p->timeToLive > 0.0f) {
                if (m_emitterMode == kEmitterModeRadius) {
                    p->angle += p->degreesPerSecond * dt;
                    p->radius += p->deltaRadius * dt;
                    // The minus signs put angle 0 to the left of the centre: a radius of 50 gives
                    // (-50, 0). The position is rebuilt from angle and radius, so the random
                    // offset from initParticle is gone after the first step.
                    p->pos.x = -std::cos(p->angle) * p->radius;
                    p->pos.y = -std::sin(p->angle) * p->radius;
                } else {
                    KTPoint radial;
                    // A particle exactly at the origin has no outward direction, and dividing by
                    // its length would divide by zero.
                    if (p->pos.x != 0.0f || p->pos.y != 0.0f) {
                        const float length = std::sqrt(p->pos.x * p->pos.x + p->pos.y * p->pos.y);
                        radial = p->pos / length;
                    }
                    // The outward direction turned by 90 degrees: (1, 0) becomes (0, 1). It has to
                    // be taken before radial is scaled, or the sideways pull would depend on the
                    // radial acceleration.
                    KTPoint tangential(-radial.y, radial.x);
                    radial = radial * p->radialAccel;
                    tangential = tangential * p->tangentialAccel;
                    const KTPoint acceleration = radial + tangential + m_gravity;
                    // Velocity changes first, so this step already moves the particle with the new
                    // velocity.
                    p->dir = p->dir + acceleration * dt;
                    p->pos = p->pos + p->dir * dt;
                }
                p->color.r += p->deltaColor.r * dt;
                p->color.g += p->deltaColor.g * dt;
                p->color.b += p->deltaColor.b * dt;
                p->color.a += p->deltaColor.a * dt;
                p->size = std::max(0.0f, p->size + p->deltaSize * dt);
                p->rotation += p->deltaRotation * dt;

                KTPoint drawn = p->pos;
                // Takes back the emitter's movement since birth, leaving p->pos itself alone for
                // the simulation. Born with the emitter at 100 and now seeing it at 130, a
                // particle at 5 is drawn at -25, which without scaling or rotation is still 105
                // outside.
                if (m_positionType != kPositionTypeGrouped) drawn = p->pos - (currentPosition - p->startPos);
                updateParticleQuad(p, drawn);
                // Raised after the call, so during updateParticleQuad it is the particle's index
                // among this frame's survivors.
                ++m_particleIdx;
                ++i;
            } else {
                // The last particle fills the gap and i stays put, so the moved one is handled in
                // the next pass instead of missing a frame. With 5 alive and slot 1 expiring, slot
                // 4 is copied to slot 1 and 4 remain.
                if (i != m_particleCount - 1) m_particles[i] = m_particles[m_particleCount - 1];
                --m_particleCount;
                // Sits in the branch for expired particles, so a system that has not had a live
                // particle is not removed.
                if (m_particleCount == 0 && m_autoRemoveOnFinish && m_parent) {
                    // Removing may free this system: nothing of it is touched afterwards.
                    unscheduleUpdate();
                    m_parent->removeChildWithCleanup(this, true);
                    return;
                }
            }
        }
    }
    postStep();
}

void KTParticleSystem::updateParticleQuad(KTParticle*, const KTPoint&) {}
void KTParticleSystem::postStep() {}

void KTParticleSystem::setTexture(KTTexture2D* texture) {
    // Setting the same texture again also leaves the blend function alone.
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released, so a texture kept alive only
    // through the old one survives the exchange.
    KT_SAFE_RETAIN(texture);
    KT_SAFE_RELEASE(m_texture);
    m_texture = texture;
    updateBlendFunc();
}

// Adjusts the pair (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and leaves other pairs as chosen. With a
// premultiplied texture the pair stays and m_opacityModifyRGB is set; with straight alpha the
// source factor becomes GL_SRC_ALPHA, so that blending does the multiplication.
void KTParticleSystem::updateBlendFunc() {
    if (!m_texture) return;
    m_opacityModifyRGB = false;
    if (m_blendFunc.src == 1 && m_blendFunc.dst == 0x303) {
        if (m_texture->hasPremultipliedAlpha()) {
            m_opacityModifyRGB = true;
        } else {
            m_blendFunc = KTBlendFunc{0x302, 0x303};
        }
    }
}

// The pair kept can differ from the one passed, because updateBlendFunc may swap the premultiplied
// pair for the straight-alpha one.
void KTParticleSystem::setBlendFunc(const KTBlendFunc& blendFunc) {
    if (blendFunc.src == m_blendFunc.src && blendFunc.dst == m_blendFunc.dst) return;
    m_blendFunc = blendFunc;
    updateBlendFunc();
}

// Additive means (GL_SRC_ALPHA, GL_ONE): the particle's colour, weighted by alpha, is added to
// what is already drawn.
bool KTParticleSystem::isBlendAdditive() const { return m_blendFunc.src == 0x302 && m_blendFunc.dst == 1; }

// Switching additive off picks the normal pair that suits the texture. Without a texture it is the
// premultiplied pair, which updateBlendFunc can still correct when one is set.
void KTParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        m_blendFunc = KTBlendFunc{0x302, 1};
    } else if (!m_texture || m_texture->hasPremultipliedAlpha()) {
        m_blendFunc = KTBlendFunc{1, 0x303};
    } else {
        m_blendFunc = KTBlendFunc{0x302, 0x303};
    }
}

// The flag is raised on each call, even when the value stays the same; the setters below do
// likewise.
void KTParticleSystem::setScale(float scale) {
    m_transformSystemDirty = true;
    KTNode::setScale(scale);
}
void KTParticleSystem::setScaleX(float scaleX) {
    m_transformSystemDirty = true;
    KTNode::setScaleX(scaleX);
}
void KTParticleSystem::setScaleY(float scaleY) {
    m_transformSystemDirty = true;
    KTNode::setScaleY(scaleY);
}
void KTParticleSystem::setRotation(float degrees) {
    m_transformSystemDirty = true;
    KTNode::setRotation(degrees);
}

}  // namespace kite
