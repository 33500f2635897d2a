#pragma once
// The armature data records: what the armature file readers decode and what armatures, bones
// and tweens play back. Plain data with public fields; the only arithmetic is the transform
// difference (KTBaseData::subtract) the tween uses between two key frames.
//
// Units: positions in design units with y up; skews in radians; durations and frame indices
// in animation frames (1/60 s at speed 1); colour channels nominally 0 to 255.
//
// Ownership: every record is a KTObject. A record owns its child containers (created by the
// constructor, so they always exist) and the containers retain what is added to them; the
// readers release their own reference after adding, so the container is the only owner.
// `create` functions return autoreleased records; `new` gives the caller one reference.

#include <cstdint>
#include <string>
#include <vector>

#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"

namespace kite {
class KTArray;
class KTDictionary;
}  // namespace kite

namespace kite::armature {

// Display types of KTDisplayData::displayType.
enum KTDisplayType : int32_t {
    kDisplaySprite = 0,    // a textured skin
    kDisplayArmature = 1,  // a nested armature
    kDisplayParticle = 2,  // a particle system from a property-list file
    kDisplayNone = 3,      // a bare KTDisplayData
};

// The transform of a bone or of a key frame, with an optional colour.
class KTBaseData : public KTObject {
public:
    static KTBaseData* create();

    float x = 0.0f;
    float y = 0.0f;
    int32_t zOrder = 0;
    float skewX = 0.0f;  // radians
    float skewY = 0.0f;  // radians
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float tweenRotate = 0.0f;  // extra whole turns added while tweening towards this frame
    bool useColor = false;     // whether the four channels below mean anything
    int32_t a = 255;
    int32_t r = 255;
    int32_t g = 255;
    int32_t b = 255;

    // Copies every field above.
    virtual void copy(const KTBaseData* from);
    // Makes this record the change that leads from `from` to `to`. With `limit` each skew
    // difference is folded once towards the shorter turn; the turns of `to->tweenRotate` are
    // added to skewX and taken from skewY after that. zOrder and tweenRotate stay.
    virtual void subtract(const KTBaseData* from, const KTBaseData* to, bool limit);
    // Sets the four channels (useColor is left alone).
    virtual void setColor(const KTColor4B& color);
    // The low eight bits of each channel.
    virtual KTColor4B getColor() const;
};

// One display of a bone.
class KTDisplayData : public KTObject {
public:
    static KTDisplayData* create();

    int32_t displayType = kDisplayNone;
    // Sprite: a texture or frame name; armature: another armature's name; particle: the path
    // of a particle property list.
    std::string displayName;

    // Copies displayName and displayType.
    virtual void copy(const KTDisplayData* from);
};

class KTSpriteDisplayData : public KTDisplayData {
public:
    static KTSpriteDisplayData* create();
    KTSpriteDisplayData();
    ~KTSpriteDisplayData() override;

    // The skin's own offset, skew and scale relative to its bone; owned.
    KTBaseData* skinData;

    // Also copies the skin transform when `from` is a sprite display.
    void copy(const KTDisplayData* from) override;
};

class KTArmatureDisplayData : public KTDisplayData {
public:
    static KTArmatureDisplayData* create();
    KTArmatureDisplayData() { displayType = kDisplayArmature; }
};

class KTParticleDisplayData : public KTDisplayData {
public:
    static KTParticleDisplayData* create();
    KTParticleDisplayData() { displayType = kDisplayParticle; }
};

// The set-up pose of one bone.
class KTBoneData : public KTBaseData {
public:
    static KTBoneData* create();
    KTBoneData();
    ~KTBoneData() override;
    // The list exists from construction; kept for the two-phase protocol.
    virtual bool init() { return true; }

    std::string name;
    std::string parentName;  // empty when the bone hangs from the armature itself
    // KTDisplayData in file order: display index i of the bone is element i. Owned.
    KTArray* displayDataList;

    void addDisplayData(KTDisplayData* display);
    // The display at the index, or null outside the list.
    KTDisplayData* getDisplayData(int index) const;
};

// The bone tree of one armature.
class KTArmatureData : public KTObject {
public:
    static KTArmatureData* create();
    KTArmatureData();
    ~KTArmatureData() override;
    bool init() { return true; }

    std::string name;
    KTDictionary* boneDatas;  // KTBoneData by bone name, owned
    float dataVersion = 0.1f;  // the export version the armature was read with

    // Stores the bone under its name, replacing (and releasing) an earlier bone of that name.
    void addBoneData(KTBoneData* bone);
    KTBoneData* getBoneData(const std::string& boneName) const;
};

// One key frame of one bone in one movement.
class KTFrameData : public KTBaseData {
public:
    static KTFrameData* create();

    int32_t frameIndex = 0;  // frame at which this key frame starts
    int32_t duration = 1;    // frames until the next key frame (older files only)
    int32_t tweenEasing = 0;
    // How many easing parameters were read; easingParams holds exactly that many.
    int32_t easingParamCount = 0;
    std::vector<float> easingParams;
    bool isTween = true;      // false: jump to the next key frame instead of tweening
    int32_t displayIndex = 0;  // -1 hides the bone's display
    KTBlendFunc blendFunc = {1, 0x303};
    std::string eventName;
    std::string movementName;
    std::string soundName;
    std::string soundEffectName;

    // The KTBaseData fields; from another frame also duration, displayIndex, tweenEasing, the
    // easing parameters, blendFunc and isTween. frameIndex and the texts stay.
    void copy(const KTBaseData* from) override;
};

// The key-frame track of one bone in one movement.
class KTMovementBoneData : public KTObject {
public:
    static KTMovementBoneData* create();
    KTMovementBoneData();
    ~KTMovementBoneData() override;
    virtual bool init() { return true; }

    float delay = 0.0f;     // a fraction of the track's length
    float scale = 1.0f;     // factor on the length of one pass
    float duration = 0.0f;  // frame count of the track
    std::string name;       // the bone name
    KTArray* frameList;     // KTFrameData in time order, owned

    void addFrameData(KTFrameData* frame);
    // The frame at the index, or null outside the list.
    KTFrameData* getFrameData(int index) const;
    int getFrameCount() const;
};

// One named animation of an armature.
class KTMovementData : public KTObject {
public:
    static KTMovementData* create();
    KTMovementData();
    ~KTMovementData() override;

    std::string name;
    int32_t duration = 0;
    float scale = 1.0f;
    int32_t durationTo = 0;     // frames to blend in from the previous pose
    int32_t durationTween = 0;  // frames of one pass once blended in; 0: duration
    bool loop = true;
    int32_t tweenEasing = 0;  // used for key frames whose own easing is linear
    KTDictionary* tracks;     // KTMovementBoneData by bone name, owned

    void addTrack(KTMovementBoneData* track);
    KTMovementBoneData* getTrack(const std::string& boneName) const;
};

// Every movement of one armature.
class KTAnimationData : public KTObject {
public:
    static KTAnimationData* create();
    KTAnimationData();
    ~KTAnimationData() override;

    std::string name;              // the armature's name
    KTDictionary* movementDatas;   // KTMovementData by movement name, owned
    // Names in the order they were added, once per add (a replaced name stands twice).
    std::vector<std::string> movementNames;

    void addMovement(KTMovementData* movement);
    KTMovementData* getMovement(const std::string& movementName) const;
    int getMovementCount() const;
};

// One corner of a collision contour, in the texture's local space.
class KTContourVertex2 : public KTObject {
public:
    KTContourVertex2(float vx, float vy) : x(vx), y(vy) {}
    float x;
    float y;
};

class KTContourData : public KTObject {
public:
    static KTContourData* create();
    KTContourData();
    ~KTContourData() override;
    virtual bool init() { return true; }

    KTArray* vertexList;  // KTContourVertex2 in polygon order, owned

    virtual void addVertex(const KTPoint& point);
};

// One image of the armature's sprite sheet.
class KTTextureData : public KTObject {
public:
    static KTTextureData* create();
    KTTextureData();
    ~KTTextureData() override;
    virtual bool init() { return true; }

    float height = 0.0f;
    float width = 0.0f;
    float pivotX = 0.5f;  // anchor point as a fraction of the image size
    float pivotY = 0.5f;
    std::string name;          // the image name without extension
    KTArray* contourDataList;  // KTContourData, owned

    void addContourData(KTContourData* contour);
};

}  // namespace kite::armature
