#pragma once
// What the armature runtime tests share: figures built from records in code (registered with
// the data manager under a test file name), sprite frames cut from small textures made in
// memory, and a GL test fixture that empties the manager and the caches before the leak check.

#include <initializer_list>
#include <string>
#include <vector>

#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "engine/scene/SpriteTestSupport.h"
#include "support/GLTestContext.h"

namespace kite::test {

inline constexpr const char* kFigureFile = "figures/test.json";

// One key frame: index, position, display index, easing, event name.
struct Key {
    int frameIndex = 0;
    float x = 0.0f;
    float y = 0.0f;
    int displayIndex = 0;
    int easing = 0;
    const char* event = "";
};

// A display of a bone: its type and name.
struct Show {
    int type;
    const char* name;
};

class Figure {
public:
    explicit Figure(const char* name, float version = 0.5f) {
        m_armature = armature::KTArmatureData::create();
        m_armature->name = name;
        m_armature->dataVersion = version;
        m_animation = armature::KTAnimationData::create();
        m_animation->name = name;
        m_armature->retain();
        m_animation->retain();
    }
    ~Figure() {
        m_armature->release();
        m_animation->release();
    }
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    armature::KTBoneData* bone(const char* name, const char* parent, float x, float y, std::initializer_list<Show> shows,
                               int z = 0) {
        auto* bone = armature::KTBoneData::create();
        bone->name = name;
        bone->parentName = parent;
        bone->x = x;
        bone->y = y;
        bone->zOrder = z;
        for (const Show& show : shows) {
            armature::KTDisplayData* display = nullptr;
            if (show.type == armature::kDisplaySprite) {
                display = armature::KTSpriteDisplayData::create();
            } else if (show.type == armature::kDisplayArmature) {
                display = armature::KTArmatureDisplayData::create();
            } else {
                display = armature::KTParticleDisplayData::create();
            }
            display->displayName = show.name;
            bone->addDisplayData(display);
        }
        m_armature->addBoneData(bone);
        return bone;
    }

    armature::KTMovementData* movement(const char* name, int duration, bool loop, int durationTo = 0,
                                       int durationTween = 0) {
        auto* movement = armature::KTMovementData::create();
        movement->name = name;
        movement->duration = duration;
        movement->loop = loop;
        movement->durationTo = durationTo;
        movement->durationTween = durationTween;
        m_animation->addMovement(movement);
        return movement;
    }

    static armature::KTMovementBoneData* track(armature::KTMovementData* movement, const char* bone,
                                               std::initializer_list<Key> keys) {
        auto* track = armature::KTMovementBoneData::create();
        track->name = bone;
        track->duration = static_cast<float>(movement->duration);
        for (const Key& key : keys) {
            auto* frame = armature::KTFrameData::create();
            frame->frameIndex = key.frameIndex;
            frame->x = key.x;
            frame->y = key.y;
            frame->displayIndex = key.displayIndex;
            frame->tweenEasing = key.easing;
            frame->eventName = key.event;
            track->addFrameData(frame);
        }
        movement->addTrack(track);
        return track;
    }

    // Registers both records with the manager under kFigureFile.
    void install() const {
        auto* manager = armature::KTArmatureDataManager::getInstance();
        manager->addArmatureData(m_armature->name, m_armature, kFigureFile);
        manager->addAnimationData(m_animation->name, m_animation, kFigureFile);
    }

    armature::KTArmatureData* data() const { return m_armature; }
    armature::KTAnimationData* animation() const { return m_animation; }

private:
    armature::KTArmatureData* m_armature;
    armature::KTAnimationData* m_animation;
};

// A texture of solid colour cells, one per colour, side by side (each cell size x size texels).
inline KTTexture2D* makeCellTexture(const std::vector<KTColor4B>& colours, unsigned size) {
    const unsigned width = size * static_cast<unsigned>(colours.size());
    std::vector<unsigned char> texels(width * size * 4);
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const KTColor4B& c = colours[x / size];
            unsigned char* t = &texels[(y * width + x) * 4];
            t[0] = c.r;
            t[1] = c.g;
            t[2] = c.b;
            t[3] = c.a;
        }
    }
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(texels.data(), KTTexturePixelFormat::RGBA8888, width, size,
                               KTSize(static_cast<float>(width), static_cast<float>(size)))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// Adds one frame per name to the sprite-frame cache: cell i of the texture.
inline void addCellFrames(KTTexture2D* texture, unsigned size, std::initializer_list<const char*> names) {
    auto* frames = KTDictionary::create();
    unsigned cell = 0;
    for (const char* name : names) {
        auto* frame = KTDictionary::create();
        auto put = [frame](const char* key, float value) {
            frame->setObject(KTString::create(std::to_string(value)), std::string(key));
        };
        put("x", static_cast<float>(cell * size));
        put("y", 0.0f);
        put("width", static_cast<float>(size));
        put("height", static_cast<float>(size));
        put("offsetX", 0.0f);
        put("offsetY", 0.0f);
        put("originalWidth", static_cast<float>(size));
        put("originalHeight", static_cast<float>(size));
        frames->setObject(frame, std::string(name));
        ++cell;
    }
    auto* atlas = KTDictionary::create();
    atlas->setObject(frames, std::string("frames"));
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithDictionary(atlas, texture);
}

// A 2-D projection over the test framebuffer (see SpriteGLTest); the data manager and the
// caches are emptied before the leak check.
class FigureTest : public SpriteGLTest {
protected:
    void TearDown() override {
        drainPool();
        armature::KTArmatureDataManager::purgeSharedManager();
        // The caches go with the frames and textures of the test, and come back as SetUp had them.
        KTSpriteFrameCache::purgeSharedSpriteFrameCache();
        KTTextureCache::purgeSharedTextureCache();
        KTTextureCache::sharedTextureCache();
        KTSpriteFrameCache::sharedSpriteFrameCache();
        auto* pools = KTAutoreleasePoolManager::sharedManager();
        pools->push();
        KTSprite::create();
        pools->pop();
        SpriteGLTest::TearDown();
    }
};

}  // namespace kite::test
