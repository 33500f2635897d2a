// The JSON and binary forms of armature data files, the newer exports. Both carry the same
// tree: a content scale, lists of armatures, animations and textures, and the sprite sheets to
// load. Bones carry their set-up transform, skews are radians, y points up, and frames are not
// re-expressed relative to a parent. By the export version of the armature read last: before
// 0.3 frames give durations (their start frames are summed up here and a closing frame holds
// the last pose), before 1.0 a track's rotations are unwrapped to the short way, and from 1.1 on
// a colour is the "color" member.
//
// The binary form is the .klb container: every value is text, objects and arrays are nodes
// whose children are the members or elements in file order. Armatures and displays are read
// partly by position; the other objects by key.

#include <cstring>
#include <string>

#include "armature/JsonDictHelper.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureReadSteps.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTDataReaderHelper.h"
#include "armature/KlbReader.h"
#include "armature/TextConversions.h"
#include "base/KTLog.h"

namespace kite::armature {

using extension::floatToInt;
using extension::JsonDictHelper;
using extension::KlbNode;
using extension::KlbReader;
using extension::textToFloat;
using extension::textToInt;

namespace {

// Steps both forms share.

// Before 0.3 a frame starts where the frames before it end.
void addFrame(KTMovementBoneData* track, KTFrameData* frame, const ReadContext& context) {
    // The start has to be taken before the duration grows. On a track whose duration begins at 0,
    // frames lasting 5, 3 and 4 get the indices 0, 5 and 8, and leave the track's duration at 12.
    // From 0.3 on, the frame keeps the index readFrame gave it and the track's duration is not
    // touched here.
    if (context.armatureVersion < 0.3f) {
        frame->frameIndex = floatToInt(track->duration);
        track->duration += static_cast<float>(frame->duration);
    }
    track->addFrameData(frame);
}

// Runs once per track, after its last frame has been added, because both steps work on the
// finished frame list. Version 0.2 gets both steps, 0.5 only the unwrapping, 1.0 neither.
// Unwrapping comes first, so that the closing frame is made from a last pose whose rotation is
// already settled.
void finishTrack(KTMovementBoneData* track, const ReadContext& context) {
    if (context.armatureVersion < 1.0f) ReadSteps::unwrapRotation(track);
    if (context.armatureVersion < 0.3f) ReadSteps::appendClosingFrame(track);
}

// Adds the track unless it has no frame to play (logged).
void addTrack(KTMovementData* movement, KTMovementBoneData* track, const ReadContext& context) {
    // The track has already been through finishTrack when it arrives here. A rejected track needs
    // no clean-up in this branch: adopt drops the reader's reference right after this call, and no
    // movement holds another.
    if (track->getFrameCount() == 0) {
        KTLOG("armature file %s: movement \"%s\" has no key frame for \"%s\"; skipped", context.fileName.c_str(),
              movement->name.c_str(), track->name.c_str());
    } else {
        movement->addTrack(track);
    }
}

// Hands a record just read (null: nothing) to `add`, whose container retains it, and drops the
// reader's own reference.
template <typename Record, typename Add>
void adopt(Record* record, Add add) {
    // The binary readArmature and readDisplay return null for an entry they skip, so their callers
    // need no check of their own. The release must come after `add`: several callers use the
    // record's name inside `add`, and until the container has retained the record this reference
    // is the one that keeps it alive.
    if (!record) return;
    add(record);
    record->release();
}

// A sprite-sheet entry names the sheet's image; its property list has the same stem. An entry
// without "." is its own stem.
void loadSheet(const std::string& entry, const ReadContext& context) {
    // Only the text after the last "." is cut off, so "hero.v2.png" gives the stem "hero.v2". With
    // the base path "anim/" that asks for "anim/hero.v2.plist" and "anim/hero.v2.png". Whatever
    // extension the entry carries, the image is requested as ".png".
    const size_t dot = entry.rfind('.');
    const std::string stem = dot == std::string::npos ? entry : entry.substr(0, dot);
    KTArmatureDataManager::getInstance()->loadSpriteSheet(context.baseFilePath + stem + ".plist",
                                                          context.baseFilePath + stem + ".png", context.fileName);
}

// Building a std::string from a null pointer is undefined, and both decoders use null for a
// missing text. Here it becomes an empty string, so a record without a name is still created, with
// an empty name.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// ---------------------------------------------------------------------------------------------
// JSON

using JsonValue = rapidjson::Value;

// Walks a parsed document from the root down, one method per kind of record. The methods talk to
// each other through the context: decode sets the content scale and readArmature the version, and
// the readers of bones, frames and displays below them apply these at once. The order of reading
// is therefore part of the result.
class JsonDecoder {
public:
    explicit JsonDecoder(ReadContext& context) : m_context(context), m_json(*JsonDictHelper::getInstance()) {}

    void decode(const JsonValue& root);

private:
    // Each of these readers that returns a pointer returns a new record carrying one reference,
    // which the caller must give up. readEach does so through adopt.
    KTArmatureData* readArmature(const JsonValue& json);
    KTBoneData* readBone(const JsonValue& json);
    // Fills the part that bones and frames have in common, so a change here affects both.
    void readTransform(const JsonValue& json, KTBaseData* node);
    KTDisplayData* readDisplay(const JsonValue& json);
    KTAnimationData* readAnimation(const JsonValue& json);
    KTMovementData* readMovement(const JsonValue& json);
    KTMovementBoneData* readTrack(const JsonValue& json);
    KTFrameData* readFrame(const JsonValue& json);
    KTTextureData* readTexture(const JsonValue& json);
    KTContourData* readContour(const JsonValue& json);

    // Reads each element of the array member `key` with `read` and hands the record to `add`.
    template <typename Record, typename Add>
    void readEach(const JsonValue& json, const char* key, Record* (JsonDecoder::*read)(const JsonValue&), Add add) {
        // A missing array counts as 0 elements, so optional lists need no test by the caller.
        // Elements are read and added one at a time in file order, which lets a later element
        // depend on what an earlier one put in the context or the container.
        const int count = m_json.getArrayCount(json, key, 0);
        for (int i = 0; i < count; ++i) adopt((this->*read)(m_json.getSubDictionaryFromArray(json, key, i)), add);
    }

    // Written as well as read: decode and readArmature store the scale and the version here for
    // the readers that follow.
    ReadContext& m_context;
    JsonDictHelper& m_json;
};

void JsonDecoder::decode(const JsonValue& root) {
    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();
    // Must be set before the lists are read, because positions are multiplied as they are read and
    // not corrected afterwards.
    m_context.contentScale = m_json.getFloatValue(root, "content_scale", 1.0f);

    // Armatures first: the animations and textures are read with the last armature's version.
    const std::string& file = m_context.fileName;
    // Suppose the list holds an armature of version 0.2 and then one of 1.0: all animations of the
    // file are then read by the 1.0 rules, even those meant for the first. In a file without
    // armatures the version stays what the context came with, by default 0.1, so frames are read
    // as durations.
    readEach(root, "armature_data", &JsonDecoder::readArmature,
             [&](KTArmatureData* armature) { manager->addArmatureData(armature->name, armature, file); });
    readEach(root, "animation_data", &JsonDecoder::readAnimation,
             [&](KTAnimationData* animation) { manager->addAnimationData(animation->name, animation, file); });
    readEach(root, "texture_data", &JsonDecoder::readTexture,
             [&](KTTextureData* texture) { manager->addTextureData(texture->name, texture, file); });

    // Sheets come last, so turning automatic loading off skips nothing but them; all records are
    // already with the manager.
    if (!manager->isAutoLoadSheets()) return;
    const int sheetCount = m_json.getArrayCount(root, "config_file_path", 0);
    for (int i = 0; i < sheetCount; ++i) {
        const char* entry = m_json.getStringValueFromArray(root, "config_file_path", i, nullptr);
        // An entry without text ends the list: the sheets before it have been requested, those
        // after it are not.
        if (!entry) break;
        loadSheet(entry, m_context);
    }
}

KTArmatureData* JsonDecoder::readArmature(const JsonValue& json) {
    auto* armature = new KTArmatureData();
    armature->name = textOf(m_json.getStringValue(json, "name", nullptr));
    armature->dataVersion = m_json.getFloatValue(json, "version", 0.1f);
    // Has to be in the context before the bones are read, since readTransform chooses where to
    // look for the colour by it. It also stays there afterwards for the animations.
    m_context.armatureVersion = armature->dataVersion;
    readEach(json, "bone_data", &JsonDecoder::readBone, [&](KTBoneData* bone) { armature->addBoneData(bone); });
    // Needs the complete set of bones: they refer to their parents by name, and a parent may stand
    // later in the file than its child.
    ReadSteps::breakBoneCycles(armature, m_context.fileName.c_str());
    return armature;
}

KTBoneData* JsonDecoder::readBone(const JsonValue& json) {
    auto* bone = new KTBoneData();
    readTransform(json, bone);
    bone->name = textOf(m_json.getStringValue(json, "name", nullptr));
    // Only the name is stored, as the parent may not have been read yet. A bone without "parent"
    // gets an empty parent name.
    bone->parentName = textOf(m_json.getStringValue(json, "parent", nullptr));
    readEach(json, "display_data", &JsonDecoder::readDisplay,
             [&](KTDisplayData* display) { bone->addDisplayData(display); });
    return bone;
}

// Only the position is scaled: with a content scale of 0.5 an x of 10 becomes 5, while skews and
// scale factors are taken as written. Absent members get the neutral values given here, 0 for
// offsets and skews and 1 for scales.
void JsonDecoder::readTransform(const JsonValue& json, KTBaseData* node) {
    node->x = m_json.getFloatValue(json, "x", 0.0f) * m_context.contentScale;
    node->y = m_json.getFloatValue(json, "y", 0.0f) * m_context.contentScale;
    node->zOrder = m_json.getIntValue(json, "z", 0);
    node->skewX = m_json.getFloatValue(json, "kX", 0.0f);
    node->skewY = m_json.getFloatValue(json, "kY", 0.0f);
    node->scaleX = m_json.getFloatValue(json, "cX", 1.0f);
    node->scaleY = m_json.getFloatValue(json, "cY", 1.0f);

    // From 1.1 on the colour is the "color" member; before, an array node's first element.
    const JsonValue* color = nullptr;
    // The two layouts exclude each other: a "color" member in a 1.0 armature is ignored, and a 1.1
    // node is not searched for a first element.
    if (m_context.armatureVersion >= 1.1f) {
        if (m_json.hasMember(json, "color")) color = &m_json.getSubDictionary(json, "color");
    } else if (m_json.isArrayIndexValid(json, 0)) {
        color = &m_json.getArrayElement(json, 0);
    }
    // Without a colour the record keeps its own colour values and useColor is left alone, so a
    // user of the record can tell "no colour given" from "white given". A channel missing from a
    // given colour counts as 255.
    if (color) {
        node->a = m_json.getIntValue(*color, "a", 255);
        node->r = m_json.getIntValue(*color, "r", 255);
        node->g = m_json.getIntValue(*color, "g", 255);
        node->b = m_json.getIntValue(*color, "b", 255);
        node->useColor = true;
    }
}

KTDisplayData* JsonDecoder::readDisplay(const JsonValue& json) {
    // A display that names no type is read as a sprite.
    const int type = m_json.getIntValue(json, "displayType", kDisplaySprite);
    KTDisplayData* display = nullptr;
    switch (type) {
        case kDisplaySprite: {
            auto* sprite = new KTSpriteDisplayData();
            sprite->displayName = textOf(m_json.getStringValue(json, "name", nullptr));
            const JsonValue& skins = m_json.getSubDictionary(json, "skin_data");
            // Only the first skin is used; further elements are ignored.
            const JsonValue& skin = m_json.getArrayElement(skins, 0);
            // The list or its first element may be absent. The skin record then keeps the values
            // it was constructed with, and nothing is scaled.
            if (m_json.exists(skin)) {
                // The skin record comes with the sprite and is filled in place; it is not
                // allocated or released here.
                KTBaseData* data = sprite->skinData;
                data->x = m_json.getFloatValue(skin, "x", 0.0f);
                data->y = m_json.getFloatValue(skin, "y", 0.0f);
                data->scaleX = m_json.getFloatValue(skin, "cX", 1.0f);
                data->scaleY = m_json.getFloatValue(skin, "cY", 1.0f);
                data->skewX = m_json.getFloatValue(skin, "kX", 0.0f);
                data->skewY = m_json.getFloatValue(skin, "kY", 0.0f);
                // As for bones, only the position takes the content scale.
                data->x *= m_context.contentScale;
                data->y *= m_context.contentScale;
            }
            display = sprite;
            break;
        }
        case kDisplayArmature:
            display = new KTArmatureDisplayData();
            display->displayName = textOf(m_json.getStringValue(json, "name", nullptr));
            break;
        case kDisplayParticle:
            display = new KTParticleDisplayData();
            // The plist path in the file is relative to the data file's directory, so the stored
            // name is already a complete path, unlike the bare names of sprites and armatures.
            display->displayName = m_context.baseFilePath + textOf(m_json.getStringValue(json, "plist", nullptr));
            break;
        // An unknown type still yields a record, so the display indices that frames use do not
        // shift. It has no display name.
        default:
            display = new KTSpriteDisplayData();
            break;
    }
    // Stores the number from the file, also for an unknown type. Code that decides by displayType
    // therefore sees that number and not kDisplaySprite, although the record is a sprite record.
    display->displayType = type;
    return display;
}

KTAnimationData* JsonDecoder::readAnimation(const JsonValue& json) {
    auto* animation = new KTAnimationData();
    animation->name = textOf(m_json.getStringValue(json, "name", nullptr));
    readEach(json, "mov_data", &JsonDecoder::readMovement,
             [&](KTMovementData* movement) { animation->addMovement(movement); });
    return animation;
}

KTMovementData* JsonDecoder::readMovement(const JsonValue& json) {
    auto* movement = new KTMovementData();
    movement->loop = m_json.getBoolValue(json, "lp", true);
    movement->durationTween = m_json.getIntValue(json, "drTW", 0);
    movement->durationTo = m_json.getIntValue(json, "to", 0);
    movement->duration = m_json.getIntValue(json, "dr", 0);
    // The scale counts only together with a duration: {"sc": 0.5} alone gives 1, {"dr": 10, "sc":
    // 0.5} gives 0.5. BinaryDecoder::readMovement keeps the same rule.
    movement->scale = m_json.hasMember(json, "dr") ? m_json.getFloatValue(json, "sc", 1.0f) : 1.0f;
    movement->tweenEasing = m_json.getIntValue(json, "twE", 0);
    movement->name = textOf(m_json.getStringValue(json, "name", nullptr));
    // Tracks pass through addTrack and not straight into the movement, so one without frames is
    // dropped here. The name is read first because addTrack puts it in its log line.
    readEach(json, "mov_bone_data", &JsonDecoder::readTrack,
             [&](KTMovementBoneData* track) { addTrack(movement, track, m_context); });
    return movement;
}

KTMovementBoneData* JsonDecoder::readTrack(const JsonValue& json) {
    auto* track = new KTMovementBoneData();
    track->delay = m_json.getFloatValue(json, "dl", 0.0f);
    track->name = textOf(m_json.getStringValue(json, "name", nullptr));
    // addFrame may set the frame's start from the track's running duration, so frames must be
    // added in file order, each before the next is read.
    readEach(json, "frame_data", &JsonDecoder::readFrame,
             [&](KTFrameData* frame) { addFrame(track, frame, m_context); });
    finishTrack(track, m_context);
    return track;
}

KTFrameData* JsonDecoder::readFrame(const JsonValue& json) {
    auto* frame = new KTFrameData();
    // Frames take the content scale and the version's colour rule in the same way as bones do.
    readTransform(json, frame);
    frame->tweenEasing = m_json.getIntValue(json, "twE", 0);
    frame->displayIndex = m_json.getIntValue(json, "dI", 0);
    frame->blendFunc.src = static_cast<uint32_t>(m_json.getIntValue(json, "bd_src", 1));
    frame->blendFunc.dst = static_cast<uint32_t>(m_json.getIntValue(json, "bd_dst", 0x303));
    frame->isTween = m_json.getBoolValue(json, "tweenFrame", true);
    frame->eventName = textOf(m_json.getStringValue(json, "evt", nullptr));
    // Just one of the two timings is read. Below 0.3 the index is worked out later by addFrame
    // from the durations, and an "fi" in the file is ignored; from 0.3 on "fi" is the index itself
    // and "dr" is ignored.
    if (m_context.armatureVersion < 0.3f) {
        frame->duration = m_json.getIntValue(json, "dr", 1);
    } else {
        frame->frameIndex = m_json.getIntValue(json, "fi", 0);
    }
    const int count = m_json.getArrayCount(json, "twEP", 0);
    // The vector's size and easingParamCount must agree, so both are set in this branch. Without
    // parameters both keep what the record was constructed with.
    if (count > 0) {
        frame->easingParams.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) frame->easingParams[i] = m_json.getFloatValueFromArray(json, "twEP", i, 0.0f);
        frame->easingParamCount = count;
    }
    return frame;
}

// Neither the content scale nor the version plays a part here: sizes, pivots and contour corners
// are stored as written in the file.
KTTextureData* JsonDecoder::readTexture(const JsonValue& json) {
    auto* texture = new KTTextureData();
    texture->name = textOf(m_json.getStringValue(json, "name", nullptr));
    texture->width = m_json.getFloatValue(json, "width", 0.0f);
    texture->height = m_json.getFloatValue(json, "height", 0.0f);
    texture->pivotX = m_json.getFloatValue(json, "pX", 0.0f);
    texture->pivotY = m_json.getFloatValue(json, "pY", 0.0f);
    readEach(json, "contour_data", &JsonDecoder::readContour,
             [&](KTContourData* contour) { texture->addContourData(contour); });
    return texture;
}

KTContourData* JsonDecoder::readContour(const JsonValue& json) {
    auto* contour = new KTContourData();
    // The file lists the corners the other way round.
    for (int i = m_json.getArrayCount(json, "vertex", 0) - 1; i >= 0; --i) {
        // Counting down reverses the winding: corners listed as A, B, C, D are stored as D, C, B,
        // A. An empty or missing list starts the loop at -1 and gives a contour without corners.
        const JsonValue& vertex = m_json.getSubDictionaryFromArray(json, "vertex", i);
        contour->addVertex(KTPoint{m_json.getFloatValue(vertex, "x", 0.0f), m_json.getFloatValue(vertex, "y", 0.0f)});
    }
    return contour;
}

// ---------------------------------------------------------------------------------------------
// Binary

class BinaryDecoder {
public:
    // Keeps the address of the reader, which must outlive the decoder, as nodes give up their
    // type, name, value and children only through it.
    BinaryDecoder(ReadContext& context, const KlbReader& reader) : m_context(context), m_reader(&reader) {}

    void decode(const KlbNode* root);

private:
    // The children of an object or array node (none for anything else).
    int childCount(const KlbNode* node) const;
    // There is no bounds check: the index must be below childCount(node). The children lie side by
    // side, so the address is the first child plus the index.
    const KlbNode* child(const KlbNode* node, int index) const { return node->getChildren(m_reader) + index; }
    const char* key(const KlbNode* node) const { return node->getName(m_reader); }
    bool isKey(const KlbNode* node, const char* name) const { return std::strcmp(key(node), name) == 0; }
    // The node's value text, or null when it has none (a value written as null has none).
    const char* text(const KlbNode* node) const;
    // These two return the fallback only when the node has no text. A written "0" is a value and
    // gives 0, whatever the fallback.
    int intOr(const KlbNode* node, int fallback) const;
    float floatOr(const KlbNode* node, float fallback) const;
    // "lp" and "tweenFrame": true without text or for "1".
    bool flag(const KlbNode* node) const;

    // As in JsonDecoder, a returned record carries one reference for the caller to drop.
    // readArmature and readDisplay may return null, which adopt ignores.
    KTArmatureData* readArmature(const KlbNode* node);
    KTBoneData* readBone(const KlbNode* node);
    void readTransform(const KlbNode* node, KTBaseData* target);
    bool readColor(const KlbNode* node, KTBaseData* target);
    KTDisplayData* readDisplay(const KlbNode* node);
    KTAnimationData* readAnimation(const KlbNode* node);
    KTMovementData* readMovement(const KlbNode* node);
    KTMovementBoneData* readTrack(const KlbNode* node);
    KTFrameData* readFrame(const KlbNode* node);
    KTTextureData* readTexture(const KlbNode* node);
    KTContourData* readContour(const KlbNode* node);

    // Reads each child of the array node with `read` and hands the record to `add`.
    template <typename Record, typename Add>
    void readEach(const KlbNode* array, Record* (BinaryDecoder::*read)(const KlbNode*), Add add) {
        // An argument that is not an object or array has a child count of 0, so a member of the
        // wrong kind reads as an empty list.
        for (int i = 0, n = childCount(array); i < n; ++i) adopt((this->*read)(child(array, i)), add);
    }

    ReadContext& m_context;
    const KlbReader* m_reader;
};

int BinaryDecoder::childCount(const KlbNode* node) const {
    // The type is tested first so that a plain value is not treated as having children. A null
    // child pointer also counts as 0, which is what makes the pointer arithmetic in child valid
    // for indices below this count.
    const int type = node->getType(m_reader);
    if (type != extension::kKlbObject && type != extension::kKlbArray) return 0;
    return node->getChildren(m_reader) ? node->getChildCount() : 0;
}

const char* BinaryDecoder::text(const KlbNode* node) const {
    const char* value = node->getValue(m_reader);
    // An empty text counts as none. A member written with an empty value thus gets the caller's
    // fallback, exactly like one written as null.
    return value && *value ? value : nullptr;
}

int BinaryDecoder::intOr(const KlbNode* node, int fallback) const {
    const char* value = text(node);
    return value ? textToInt(value) : fallback;
}

float BinaryDecoder::floatOr(const KlbNode* node, float fallback) const {
    const char* value = text(node);
    return value ? textToFloat(value) : fallback;
}

bool BinaryDecoder::flag(const KlbNode* node) const {
    const char* value = text(node);
    // Any other text, "0" for example, means false. A member that is absent altogether does not
    // get here; the record then keeps its constructed value.
    return !value || std::strcmp(value, "1") == 0;
}

void BinaryDecoder::decode(const KlbNode* root) {
    if (!root || root->getType(m_reader) != extension::kKlbObject) {
        KTLOG("armature file %s: the container's root is not an object; nothing read", m_context.fileName.c_str());
        return;
    }
    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();
    const std::string& file = m_context.fileName;
    const int count = childCount(root);
    // One pass in file order: a content scale after a list does not reach that list.
    for (int i = 0; i < count; ++i) {
        const KlbNode* member = child(root, i);
        if (isKey(member, "content_scale")) {
            // Armatures likewise affect only what follows them: animations standing before the
            // armature list are read with the version the context came with. JsonDecoder::decode
            // looks members up by key and so does not depend on their order.
            m_context.contentScale = floatOr(member, 1.0f);
        } else if (isKey(member, "armature_data")) {
            readEach(member, &BinaryDecoder::readArmature,
                     [&](KTArmatureData* armature) { manager->addArmatureData(armature->name, armature, file); });
        } else if (isKey(member, "animation_data")) {
            readEach(member, &BinaryDecoder::readAnimation,
                     [&](KTAnimationData* animation) { manager->addAnimationData(animation->name, animation, file); });
        } else if (isKey(member, "texture_data")) {
            readEach(member, &BinaryDecoder::readTexture,
                     [&](KTTextureData* texture) { manager->addTextureData(texture->name, texture, file); });
        }
    }

    // A separate pass, so sheets are requested after all records are in, wherever
    // "config_file_path" stands in the file.
    if (!manager->isAutoLoadSheets()) return;
    for (int i = 0; i < count; ++i) {
        const KlbNode* member = child(root, i);
        if (!isKey(member, "config_file_path")) continue;
        for (int k = 0, n = childCount(member); k < n; ++k) {
            const char* entry = text(child(member, k));
            if (!entry) return;  // an entry without text ends the file
            loadSheet(entry, m_context);
        }
    }
}

KTArmatureData* BinaryDecoder::readArmature(const KlbNode* node) {
    // By position: child 0 is not read, 1 the version, 2 the name, 3 the bones.
    if (childCount(node) < 4) {
        KTLOG("armature file %s: an armature lacks its version, name or bones; skipped", m_context.fileName.c_str());
        return nullptr;
    }
    auto* armature = new KTArmatureData();
    armature->dataVersion = floatOr(child(node, 1), 0.1f);
    // Set before the bones for the same reason as in the JSON form: their colours depend on it.
    m_context.armatureVersion = armature->dataVersion;
    armature->name = textOf(text(child(node, 2)));
    readEach(child(node, 3), &BinaryDecoder::readBone, [&](KTBoneData* bone) { armature->addBoneData(bone); });
    ReadSteps::breakBoneCycles(armature, m_context.fileName.c_str());
    return armature;
}

KTBoneData* BinaryDecoder::readBone(const KlbNode* node) {
    auto* bone = new KTBoneData();
    // Goes over the same children as the loop below. Each of the two passes ignores the keys it
    // does not know, so "name" and "x" may stand in any order.
    readTransform(node, bone);
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* member = child(node, i);
        if (isKey(member, "name")) {
            bone->name = textOf(text(member));
        } else if (isKey(member, "parent")) {
            bone->parentName = textOf(text(member));
        } else if (isKey(member, "display_data")) {
            readEach(member, &BinaryDecoder::readDisplay,
                     [&](KTDisplayData* display) { bone->addDisplayData(display); });
        }
    }
    return bone;
}

void BinaryDecoder::readTransform(const KlbNode* node, KTBaseData* target) {
    const int count = childCount(node);
    // Only members that are present are assigned; for an absent one the record keeps its
    // constructed value. A member without text does get the fallback given here, such as 1 for
    // "cX".
    for (int i = 0; i < count; ++i) {
        const KlbNode* member = child(node, i);
        const char* name = key(member);
        if (std::strcmp(name, "x") == 0) {
            target->x = floatOr(member, 0.0f) * m_context.contentScale;
        } else if (std::strcmp(name, "y") == 0) {
            target->y = floatOr(member, 0.0f) * m_context.contentScale;
        } else if (std::strcmp(name, "z") == 0) {
            target->zOrder = intOr(member, 0);
        } else if (std::strcmp(name, "kX") == 0) {
            target->skewX = floatOr(member, 0.0f);
        } else if (std::strcmp(name, "kY") == 0) {
            target->skewY = floatOr(member, 0.0f);
        } else if (std::strcmp(name, "cX") == 0) {
            target->scaleX = floatOr(member, 1.0f);
        } else if (std::strcmp(name, "cY") == 0) {
            target->scaleY = floatOr(member, 1.0f);
        } else if (std::strcmp(name, "color") == 0 && m_context.armatureVersion >= 1.1f) {
            readColor(member, target);
            target->useColor = true;
        }
    }
    // Before 1.1 a colour is the node's first child, when that has children.
    if (m_context.armatureVersion < 1.1f && count > 0 && childCount(child(node, 0)) > 0) {
        // The count test keeps child(node, 0) in range, and the test for children tells a colour
        // from a plain first member such as "x", which has none.
        readColor(child(node, 0), target);
        target->useColor = true;
    }
}

// An object of exactly four children gives a, r, g and b in that order.
bool BinaryDecoder::readColor(const KlbNode* node, KTBaseData* target) {
    // An array of four is refused too, and a refusal leaves the target's channels untouched. The
    // children's keys are not looked at, so only their order decides which channel is which.
    if (node->getType(m_reader) != extension::kKlbObject || childCount(node) != 4) return false;
    target->a = intOr(child(node, 0), 255);
    target->r = intOr(child(node, 1), 255);
    target->g = intOr(child(node, 2), 255);
    target->b = intOr(child(node, 3), 255);
    return true;
}

KTDisplayData* BinaryDecoder::readDisplay(const KlbNode* node) {
    // By position: child 0 the name, child 1 the type (keyed "displayType"), child 2 the skin.
    const int count = childCount(node);
    // The count is tested first, so that child 1 exists when its key is compared. The key check
    // catches a display whose members stand in another order, which reading by position would mix
    // up.
    if (count < 2 || !isKey(child(node, 1), "displayType")) {
        KTLOG("armature file %s: a display without its name and \"displayType\"; skipped", m_context.fileName.c_str());
        return nullptr;
    }
    const int type = intOr(child(node, 1), kDisplaySprite);
    KTDisplayData* display = nullptr;
    switch (type) {
        case kDisplaySprite: {
            auto* sprite = new KTSpriteDisplayData();
            sprite->displayName = textOf(text(child(node, 0)));
            // The skin list is optional; a display of only two children is complete without it.
            const KlbNode* skins = count > 2 ? child(node, 2) : nullptr;
            if (skins && childCount(skins) > 0) {
                // The first skin is the only one read, as in the JSON form. Its own members are
                // found by key and may stand in any order.
                const KlbNode* skin = child(skins, 0);
                KTBaseData* data = sprite->skinData;
                for (int i = 0, n = childCount(skin); i < n; ++i) {
                    const KlbNode* member = child(skin, i);
                    const char* name = key(member);
                    if (std::strcmp(name, "x") == 0) data->x = floatOr(member, 0.0f);
                    else if (std::strcmp(name, "y") == 0) data->y = floatOr(member, 0.0f);
                    else if (std::strcmp(name, "cX") == 0) data->scaleX = floatOr(member, 1.0f);
                    else if (std::strcmp(name, "cY") == 0) data->scaleY = floatOr(member, 1.0f);
                    else if (std::strcmp(name, "kX") == 0) data->skewX = floatOr(member, 0.0f);
                    else if (std::strcmp(name, "kY") == 0) data->skewY = floatOr(member, 0.0f);
                }
                // Done after the loop, so a position is scaled exactly once however the members
                // are ordered. A 20 with a content scale of 0.5 ends as 10.
                data->x *= m_context.contentScale;
                data->y *= m_context.contentScale;
            }
            display = sprite;
            break;
        }
        case kDisplayArmature:
            display = new KTArmatureDisplayData();
            display->displayName = textOf(text(child(node, 0)));
            break;
        case kDisplayParticle:
            display = new KTParticleDisplayData();
            // The plist has no fixed position, so it is searched by key among all children, and
            // the first match wins.
            for (int i = 0; i < count; ++i) {
                if (isKey(child(node, i), "plist")) {
                    display->displayName = m_context.baseFilePath + textOf(text(child(node, i)));
                    break;
                }
            }
            break;
        default:
            display = new KTSpriteDisplayData();
            break;
    }
    // Keeps the file's number even when it is unknown and the record is a plain sprite record.
    display->displayType = type;
    return display;
}

KTAnimationData* BinaryDecoder::readAnimation(const KlbNode* node) {
    auto* animation = new KTAnimationData();
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* member = child(node, i);
        // Name and movements may come in either order, since the animation reaches the manager
        // only after this method has returned.
        if (isKey(member, "name")) {
            animation->name = textOf(text(member));
        } else if (isKey(member, "mov_data")) {
            readEach(member, &BinaryDecoder::readMovement,
                     [&](KTMovementData* movement) { animation->addMovement(movement); });
        }
    }
    return animation;
}

KTMovementData* BinaryDecoder::readMovement(const KlbNode* node) {
    auto* movement = new KTMovementData();
    const int count = childCount(node);
    bool hasDuration = false;
    // Looks for "dr" ahead of the main loop, because "sc" counts only beside a duration and may
    // stand before it. With a single pass, the order "sc", "dr" would lose the scale.
    for (int i = 0; i < count; ++i) hasDuration = hasDuration || isKey(child(node, i), "dr");
    for (int i = 0; i < count; ++i) {
        const KlbNode* member = child(node, i);
        const char* name = key(member);
        if (std::strcmp(name, "name") == 0) {
            movement->name = textOf(text(member));
        } else if (std::strcmp(name, "dr") == 0) {
            movement->duration = intOr(member, 0);
        } else if (std::strcmp(name, "to") == 0) {
            movement->durationTo = intOr(member, 0);
        } else if (std::strcmp(name, "drTW") == 0) {
            movement->durationTween = intOr(member, 0);
        } else if (std::strcmp(name, "lp") == 0) {
            movement->loop = flag(member);
        } else if (std::strcmp(name, "sc") == 0 && hasDuration) {
            movement->scale = floatOr(member, 1.0f);
        } else if (std::strcmp(name, "twE") == 0) {
            movement->tweenEasing = intOr(member, 0);
        } else if (std::strcmp(name, "mov_bone_data") == 0) {
            // The log line of addTrack shows the movement's name only if "name" stands before this
            // list in the file.
            readEach(member, &BinaryDecoder::readTrack,
                     [&](KTMovementBoneData* track) { addTrack(movement, track, m_context); });
        }
    }
    return movement;
}

KTMovementBoneData* BinaryDecoder::readTrack(const KlbNode* node) {
    auto* track = new KTMovementBoneData();
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* member = child(node, i);
        if (isKey(member, "name")) {
            track->name = textOf(text(member));
        } else if (isKey(member, "dl")) {
            track->delay = floatOr(member, 0.0f);
        } else if (isKey(member, "frame_data")) {
            // The frames' start indices build up in the track's duration as they are added, so
            // their order in the file matters here too.
            readEach(member, &BinaryDecoder::readFrame, [&](KTFrameData* frame) { addFrame(track, frame, m_context); });
        }
    }
    // Placed after the loop so that it runs once, when the whole frame list is in.
    finishTrack(track, m_context);
    return track;
}

KTFrameData* BinaryDecoder::readFrame(const KlbNode* node) {
    auto* frame = new KTFrameData();
    readTransform(node, frame);
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* member = child(node, i);
        const char* name = key(member);
        if (std::strcmp(name, "twE") == 0) {
            frame->tweenEasing = intOr(member, 0);
        } else if (std::strcmp(name, "dI") == 0) {
            // Falls back to the value already in the frame, so a "dI" without text behaves like an
            // absent one. The blend functions and "fi" do the same.
            frame->displayIndex = intOr(member, frame->displayIndex);
        } else if (std::strcmp(name, "bd_src") == 0) {
            frame->blendFunc.src = static_cast<uint32_t>(intOr(member, static_cast<int>(frame->blendFunc.src)));
        } else if (std::strcmp(name, "bd_dst") == 0) {
            frame->blendFunc.dst = static_cast<uint32_t>(intOr(member, static_cast<int>(frame->blendFunc.dst)));
        } else if (std::strcmp(name, "tweenFrame") == 0) {
            frame->isTween = flag(member);
        } else if (std::strcmp(name, "evt") == 0) {
            frame->eventName = textOf(text(member));
        } else if (std::strcmp(name, "dr") == 0 && m_context.armatureVersion < 0.3f) {
            // The version belongs to the condition: a "dr" in a newer file matches no branch and
            // is ignored, and so is an "fi" below 0.3.
            frame->duration = intOr(member, 1);
        } else if (std::strcmp(name, "fi") == 0 && m_context.armatureVersion >= 0.3f) {
            frame->frameIndex = intOr(member, frame->frameIndex);
        } else if (std::strcmp(name, "twEP") == 0) {
            const int count = childCount(member);
            // Gives the vector its final size before the elements are written by index. An empty
            // list leaves it empty with a count of 0.
            frame->easingParams.assign(static_cast<size_t>(count), 0.0f);
            for (int k = 0; k < count; ++k) frame->easingParams[k] = floatOr(child(member, k), 0.0f);
            frame->easingParamCount = count;
        }
    }
    return frame;
}

KTTextureData* BinaryDecoder::readTexture(const KlbNode* node) {
    auto* texture = new KTTextureData();
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* member = child(node, i);
        const char* name = key(member);
        if (std::strcmp(name, "name") == 0) {
            texture->name = textOf(text(member));
        } else if (std::strcmp(name, "width") == 0) {
            texture->width = floatOr(member, 0.0f);
        } else if (std::strcmp(name, "height") == 0) {
            texture->height = floatOr(member, 0.0f);
        } else if (std::strcmp(name, "pX") == 0) {
            // A pivot without text keeps the texture's constructed pivot, while width and height
            // become 0.
            texture->pivotX = floatOr(member, texture->pivotX);
        } else if (std::strcmp(name, "pY") == 0) {
            texture->pivotY = floatOr(member, texture->pivotY);
        } else if (std::strcmp(name, "contour_data") == 0) {
            readEach(member, &BinaryDecoder::readContour,
                     [&](KTContourData* contour) { texture->addContourData(contour); });
        }
    }
    return texture;
}

KTContourData* BinaryDecoder::readContour(const KlbNode* node) {
    auto* contour = new KTContourData();
    for (int i = 0, n = childCount(node); i < n; ++i) {
        const KlbNode* vertices = child(node, i);
        // Other members of the contour are passed over until the list of corners is found.
        if (!isKey(vertices, "vertex")) continue;
        // Last to first; each corner holds x and y by position.
        for (int k = childCount(vertices) - 1; k >= 0; --k) {
            const KlbNode* vertex = child(vertices, k);
            // Both children are read by position below, so a shorter corner has to be dropped. The
            // remaining corners keep their order, and the contour has one fewer.
            if (childCount(vertex) < 2) {
                KTLOG("armature file %s: a contour corner without x and y; skipped", m_context.fileName.c_str());
                continue;
            }
            contour->addVertex(KTPoint{floatOr(child(vertex, 0), 0.0f), floatOr(child(vertex, 1), 0.0f)});
        }
        // Only the first "vertex" list counts.
        break;
    }
    return contour;
}

}  // namespace

void KTDataReaderHelper::readJsonText(const char* text, size_t size, ReadContext& context) {
    // Must live until decode returns, since the decoder works on its values. The records hold
    // names as copied strings, so they do not depend on it afterwards.
    rapidjson::Document document;
    if (!JsonDictHelper::parse(document, text, size)) {
        KTLOG("armature file %s: not JSON; nothing read", context.fileName.c_str());
        return;
    }
    JsonDecoder(context).decode(document);
}

void KTDataReaderHelper::readBinary(const char* bytes, size_t size, ReadContext& context) {
    // Lives on the stack for the whole decode, because the decoder holds its address. If loading
    // fails, the method returns before any record is made, and the manager is left as it was.
    KlbReader reader;
    if (!reader.loadInPlace(reinterpret_cast<const unsigned char*>(bytes), size)) {
        KTLOG("armature file %s: not a readable container; nothing read", context.fileName.c_str());
        return;
    }
    BinaryDecoder(context, reader).decode(reader.getRoot());
}

}  // namespace kite::armature
