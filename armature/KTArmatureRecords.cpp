/*
 * Builds, copies and looks up the records of a decoded armature, and computes the difference
 * between two poses. Adders ignore null, and lookups by index return null outside the list.
 * Containers are made in the constructors and released in the destructors, and what a lookup
 * returns stays owned by its container. Bones, tracks and movements are filed under their names,
 * so the name must be set before the record is added.
 */
#include "armature/KTArmatureRecords.h"

#include <algorithm>
#include <limits>

#include "base/KTArray.h"
#include "base/KTDictionary.h"

namespace kite::armature {

namespace {

template <typename T>
T* createAutoreleased() {
    auto* record = new T();
    record->autorelease();
    return record;
}

// Colour channels come from files, so their difference must not overflow.
int32_t channelDifference(int32_t to, int32_t from) {
    // Widened to 64 bits before subtracting: 2147483647 minus -1 is 2147483648, which the clamp
    // turns into 2147483647 where a 32-bit subtraction would overflow.
    const int64_t difference = static_cast<int64_t>(to) - from;
    return static_cast<int32_t>(std::clamp<int64_t>(difference, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831855f;

// Folds an angle difference once towards the shorter turn.
float foldOnce(float angle) {
    // 4.0 becomes about -2.28, while 10.0 becomes about 3.72 and stays above pi, because at most
    // one turn is taken off.
    if (angle > kPi) angle -= kTwoPi;
    if (angle < -kPi) angle += kTwoPi;
    return angle;
}

}  // namespace

// KTBaseData

KTBaseData* KTBaseData::create() { return createAutoreleased<KTBaseData>(); }

void KTBaseData::copy(const KTBaseData* from) {
    if (!from) return;
    x = from->x;
    y = from->y;
    zOrder = from->zOrder;
    skewX = from->skewX;
    skewY = from->skewY;
    scaleX = from->scaleX;
    scaleY = from->scaleY;
    tweenRotate = from->tweenRotate;
    useColor = from->useColor;
    a = from->a;
    r = from->r;
    g = from->g;
    b = from->b;
}

void KTBaseData::subtract(const KTBaseData* from, const KTBaseData* to, bool limit) {
    // Each field of the sources is read before it is written and not needed again, so this record
    // may itself be from or to. With either one missing the old contents stay.
    if (!from || !to) return;
    x = to->x - from->x;
    y = to->y - from->y;
    skewX = to->skewX - from->skewX;
    skewY = to->skewY - from->skewY;
    scaleX = to->scaleX - from->scaleX;
    scaleY = to->scaleY - from->scaleY;

    // This record's own flag counts too: a difference record that is used again after carrying
    // colour goes on computing the channels until something else clears the flag.
    if (useColor || from->useColor || to->useColor) {
        a = channelDifference(to->a, from->a);
        r = channelDifference(to->r, from->r);
        g = channelDifference(to->g, from->g);
        b = channelDifference(to->b, from->b);
        useColor = true;
    } else {
        a = r = g = b = 0;
        useColor = false;
    }

    if (limit) {
        skewX = foldOnce(skewX);
        skewY = foldOnce(skewY);
    }

    // Has to follow the fold, which would take the extra turn away again. With tweenRotate 1 and
    // both skew differences 0.5, skewX becomes about 6.78 and skewY about -5.78; folding 6.78
    // afterwards would give back 0.5.
    if (to->tweenRotate != 0.0f) {
        const double turns = static_cast<double>(to->tweenRotate) * kPi * 2.0;
        skewX = static_cast<float>(skewX + turns);
        skewY = static_cast<float>(skewY - turns);
    }
}

void KTBaseData::setColor(const KTColor4B& color) {
    r = color.r;
    g = color.g;
    b = color.b;
    a = color.a;
}

KTColor4B KTBaseData::getColor() const {
    // Masking wraps instead of clamping: 256 comes out as 0 and -1 as 255.
    return KTColor4B{static_cast<uint8_t>(r & 0xff), static_cast<uint8_t>(g & 0xff),
                     static_cast<uint8_t>(b & 0xff), static_cast<uint8_t>(a & 0xff)};
}

// Displays

KTDisplayData* KTDisplayData::create() { return createAutoreleased<KTDisplayData>(); }

void KTDisplayData::copy(const KTDisplayData* from) {
    if (!from) return;
    displayName = from->displayName;
    displayType = from->displayType;
}

KTSpriteDisplayData* KTSpriteDisplayData::create() { return createAutoreleased<KTSpriteDisplayData>(); }

KTSpriteDisplayData::KTSpriteDisplayData() : skinData(new KTBaseData()) { displayType = kDisplaySprite; }

KTSpriteDisplayData::~KTSpriteDisplayData() { skinData->release(); }

void KTSpriteDisplayData::copy(const KTDisplayData* from) {
    // The base copy also takes the source's displayType, so copying from a display that is no
    // sprite changes the type here while the skin transform stays as it was.
    KTDisplayData::copy(from);
    if (auto* sprite = dynamic_cast<const KTSpriteDisplayData*>(from)) skinData->copy(sprite->skinData);
}

KTArmatureDisplayData* KTArmatureDisplayData::create() { return createAutoreleased<KTArmatureDisplayData>(); }

KTParticleDisplayData* KTParticleDisplayData::create() { return createAutoreleased<KTParticleDisplayData>(); }

// KTBoneData

KTBoneData* KTBoneData::create() { return createAutoreleased<KTBoneData>(); }

KTBoneData::KTBoneData() : displayDataList(new KTArray()) {}

KTBoneData::~KTBoneData() { displayDataList->release(); }

void KTBoneData::addDisplayData(KTDisplayData* display) {
    if (display) displayDataList->addObject(display);
}

KTDisplayData* KTBoneData::getDisplayData(int index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= displayDataList->count()) return nullptr;
    return static_cast<KTDisplayData*>(displayDataList->objectAtIndex(static_cast<uint32_t>(index)));
}

// KTArmatureData

KTArmatureData* KTArmatureData::create() { return createAutoreleased<KTArmatureData>(); }

KTArmatureData::KTArmatureData() : boneDatas(new KTDictionary()) {}

KTArmatureData::~KTArmatureData() { boneDatas->release(); }

void KTArmatureData::addBoneData(KTBoneData* bone) {
    if (bone) boneDatas->setObject(bone, bone->name);
}

KTBoneData* KTArmatureData::getBoneData(const std::string& boneName) const {
    return static_cast<KTBoneData*>(boneDatas->objectForKey(boneName));
}

// KTFrameData

KTFrameData* KTFrameData::create() { return createAutoreleased<KTFrameData>(); }

void KTFrameData::copy(const KTBaseData* from) {
    KTBaseData::copy(from);
    const auto* frame = dynamic_cast<const KTFrameData*>(from);
    // Copying a frame onto itself has to stop here: the assign below would overwrite the easing
    // parameters with zeros before they are read. A source that is no key frame has nothing more
    // to give.
    if (!frame || frame == this) return;
    duration = frame->duration;
    displayIndex = frame->displayIndex;
    tweenEasing = frame->tweenEasing;
    // A negative count would turn into a huge size in the cast below.
    easingParamCount = std::max(frame->easingParamCount, 0);
    // Exactly easingParamCount values, whatever the source held beyond or short of it.
    easingParams.assign(static_cast<size_t>(easingParamCount), 0.0f);
    // A count of 4 with two stored values gives those two followed by 0, 0; a count of 2 with four
    // stored keeps the first two.
    std::copy_n(frame->easingParams.begin(),
                std::min(frame->easingParams.size(), static_cast<size_t>(easingParamCount)), easingParams.begin());
    blendFunc = frame->blendFunc;
    isTween = frame->isTween;
}

// KTMovementBoneData

KTMovementBoneData* KTMovementBoneData::create() { return createAutoreleased<KTMovementBoneData>(); }

KTMovementBoneData::KTMovementBoneData() : frameList(new KTArray()) {}

KTMovementBoneData::~KTMovementBoneData() { frameList->release(); }

// Frames are kept in the order of the calls and not sorted, so the caller has to add them in time
// order.
void KTMovementBoneData::addFrameData(KTFrameData* frame) {
    if (frame) frameList->addObject(frame);
}

KTFrameData* KTMovementBoneData::getFrameData(int index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= frameList->count()) return nullptr;
    return static_cast<KTFrameData*>(frameList->objectAtIndex(static_cast<uint32_t>(index)));
}

int KTMovementBoneData::getFrameCount() const { return static_cast<int>(frameList->count()); }

// KTMovementData

KTMovementData* KTMovementData::create() { return createAutoreleased<KTMovementData>(); }

KTMovementData::KTMovementData() : tracks(new KTDictionary()) {}

KTMovementData::~KTMovementData() { tracks->release(); }

void KTMovementData::addTrack(KTMovementBoneData* track) {
    if (track) tracks->setObject(track, track->name);
}

KTMovementBoneData* KTMovementData::getTrack(const std::string& boneName) const {
    return static_cast<KTMovementBoneData*>(tracks->objectForKey(boneName));
}

// KTAnimationData

KTAnimationData* KTAnimationData::create() { return createAutoreleased<KTAnimationData>(); }

KTAnimationData::KTAnimationData() : movementDatas(new KTDictionary()) {}

KTAnimationData::~KTAnimationData() { movementDatas->release(); }

void KTAnimationData::addMovement(KTMovementData* movement) {
    if (!movement) return;
    movementDatas->setObject(movement, movement->name);
    // After adding two movements named run, getMovementCount() is 1 while movementNames holds run
    // twice, so the count is no bound for walking the names.
    movementNames.push_back(movement->name);
}

KTMovementData* KTAnimationData::getMovement(const std::string& movementName) const {
    return static_cast<KTMovementData*>(movementDatas->objectForKey(movementName));
}

int KTAnimationData::getMovementCount() const { return static_cast<int>(movementDatas->count()); }

// Contours and textures

KTContourData* KTContourData::create() { return createAutoreleased<KTContourData>(); }

KTContourData::KTContourData() : vertexList(new KTArray()) {}

KTContourData::~KTContourData() { vertexList->release(); }

void KTContourData::addVertex(const KTPoint& point) {
    // The new vertex starts with one reference and the list takes a second; releasing the first
    // leaves the list as the owner, so the vertex is not leaked.
    auto* vertex = new KTContourVertex2(point.x, point.y);
    vertexList->addObject(vertex);
    vertex->release();
}

KTTextureData* KTTextureData::create() { return createAutoreleased<KTTextureData>(); }

KTTextureData::KTTextureData() : contourDataList(new KTArray()) {}

KTTextureData::~KTTextureData() { contourDataList->release(); }

void KTTextureData::addContourData(KTContourData* contour) {
    if (contour) contourDataList->addObject(contour);
}

}  // namespace kite::armature
