// The reader's entry (file loading, the once-per-path rule, the dispatch by extension) and
// the XML form. XML files are the oldest export: bones carry no set-up transform, key frames
// carry absolute transforms in degrees with y pointing down, and a bone's frames are
// re-expressed relative to its parent bone's frame here.

#include "armature/KTDataReaderHelper.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureReadSteps.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTTransformHelper.h"
#include "armature/TextConversions.h"
#include "base/KTLog.h"
#include "platform/KTFileUtils.h"

namespace kite::armature {

using tinyxml2::XMLElement;

namespace {

// Null until the first getInstance call and again after purgeSharedReader.
KTDataReaderHelper* g_reader = nullptr;

constexpr float kDegreesToRadians = 0.017453292f;

// Attribute readers. Like tinyxml2's queries they leave the target alone when the attribute
// is missing or does not parse; integers are held at the int range.
void queryInt(const XMLElement* element, const char* name, int32_t& target) {
    // Read at 64 bits so that a number beyond the int range still parses and can be clamped:
    // 3000000000 becomes 2147483647 instead of wrapping. The target is written only after the
    // query succeeds, which lets callers preset it with their default.
    int64_t value = 0;
    if (element->QueryInt64Attribute(name, &value) != tinyxml2::XML_SUCCESS) return;
    target = static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void queryFloat(const XMLElement* element, const char* name, float& target) {
    element->QueryFloatAttribute(name, &target);
}

std::string stringAttribute(const XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    // A std::string must not be built from a null pointer, so a missing attribute gives an empty
    // string, just as an attribute that is present but empty does.
    return text ? std::string(text) : std::string();
}

// "twE": "NaN" is linear, an integer is taken (2 becomes 3), anything else keeps the default.
void queryEasing(const XMLElement* element, int32_t& easing) {
    const char* text = element->Attribute("twE");
    if (!text) return;
    // "NaN" does not parse as an integer, so without this branch it would keep the default instead
    // of giving 0.
    if (std::strcmp(text, "NaN") == 0) {
        easing = 0;
        return;
    }
    int32_t value = easing;
    queryInt(element, "twE", value);
    easing = value == 2 ? 3 : value;
}

KTBlendFunc blendForMode(int32_t mode) {
    // Mode 0, which readFrame passes when its attribute does not parse, ends in the default branch
    // like every mode not listed.
    switch (mode) {
        case 3: return KTBlendFunc{0x306, 0x303};  // multiply: GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA
        case 5: return KTBlendFunc{1, 0x301};      // screen: GL_ONE, GL_ONE_MINUS_SRC_COLOR
        case 8: return KTBlendFunc{0x302, 1};      // add: GL_SRC_ALPHA, GL_ONE
        default: return KTBlendFunc{1, 0x303};     // normal
    }
}

// trunc(2.55 * multiplied + plain), held at the int range.
int32_t colorChannel(int32_t multiplied, int32_t plain) {
    // The sum is made in double and cut once at the end: multiplied 50 and plain 10 give 127.5 +
    // 10 = 137.5, hence 137.
    return extension::floatToInt(2.55 * multiplied + static_cast<double>(plain));
}

// The name every one of these elements must carry; logs and answers false without it.
bool requiredName(const XMLElement* element, const ReadContext& context, std::string& name) {
    const char* text = element->Attribute("name");
    // Only a missing attribute fails; an empty name is accepted. On failure the caller's string is
    // left as it was.
    if (!text) {
        KTLOG("armature file %s: a <%s> element (line %d) has no name; skipped", context.fileName.c_str(),
              element->Name(), element->GetLineNum());
        return false;
    }
    name = text;
    return true;
}

// Walks one XML document from the top down: decode registers the finished armatures, animations
// and textures with the data manager, and the read methods build the records below them. It holds
// only a reference to the context, which must outlive it.
class XmlDecoder {
public:
    explicit XmlDecoder(ReadContext& context) : m_context(context) {}

    void decode(const char* text, size_t size);

private:
    // From version 2 on the position is read from other attributes. A frame and its parent frame
    // both go through these two methods, so they cannot end up reading different pairs.
    const char* positionX() const { return m_context.xmlVersion >= 2.0f ? "kite_x" : "x"; }
    const char* positionY() const { return m_context.xmlVersion >= 2.0f ? "kite_y" : "y"; }

    // Each read method returns a record that carries the reference from new; the caller hands it
    // on and then releases it. readArmature, readBone and readMovement return null when the
    // element has no name, so their results are tested first.
    KTArmatureData* readArmature(const XMLElement* element);
    KTBoneData* readBone(const XMLElement* element);
    KTAnimationData* readAnimation(const XMLElement* element, const KTArmatureData* armature);
    KTMovementData* readMovement(const XMLElement* element, const KTArmatureData* armature);
    KTMovementBoneData* readTrack(const XMLElement* element, const XMLElement* parentElement);
    KTFrameData* readFrame(const XMLElement* element, const XMLElement* parentFrame);
    KTTextureData* readTexture(const XMLElement* element);
    KTContourData* readContour(const XMLElement* element);

    ReadContext& m_context;
};

void XmlDecoder::decode(const char* text, size_t size) {
    // The document owns every element, so the XMLElement pointers passed around below are good
    // only until decode returns. The records copy the strings they need.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
        KTLOG("armature file %s: not XML (%s)", m_context.fileName.c_str(), document.ErrorStr());
        return;
    }
    const XMLElement* root = document.FirstChildElement();
    if (!root) return;
    // Set before any element is read, because the attribute names for positions and pivots depend
    // on it. A root without a readable version counts as 0 and so uses the older names.
    m_context.xmlVersion = 0.0f;
    queryFloat(root, "version", m_context.xmlVersion);

    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();
    // Armatures go first: the animation loop below looks them up through the manager and skips an
    // animation whose armature it does not find.
    if (const XMLElement* armatures = root->FirstChildElement("armatures")) {
        for (const XMLElement* element = armatures->FirstChildElement("armature"); element;
             element = element->NextSiblingElement("armature")) {
            if (KTArmatureData* armature = readArmature(element)) {
                manager->addArmatureData(armature->name, armature, m_context.fileName);
                armature->release();
            }
        }
    }
    if (const XMLElement* animations = root->FirstChildElement("animations")) {
        for (const XMLElement* element = animations->FirstChildElement("animation"); element;
             element = element->NextSiblingElement("animation")) {
            std::string name;
            if (!requiredName(element, m_context, name)) continue;
            // The animation's bones, and so each track's parent, come from the armature of
            // the same name.
            const KTArmatureData* armature = manager->getArmatureData(name);
            if (!armature) {
                KTLOG("armature file %s: animation \"%s\" names no known armature; skipped",
                      m_context.fileName.c_str(), name.c_str());
                continue;
            }
            KTAnimationData* animation = readAnimation(element, armature);
            manager->addAnimationData(animation->name, animation, m_context.fileName);
            animation->release();
        }
    }
    if (const XMLElement* atlas = root->FirstChildElement("TextureAtlas")) {
        for (const XMLElement* element = atlas->FirstChildElement("SubTexture"); element;
             element = element->NextSiblingElement("SubTexture")) {
            KTTextureData* texture = readTexture(element);
            manager->addTextureData(texture->name, texture, m_context.fileName);
            texture->release();
        }
    }
}

KTArmatureData* XmlDecoder::readArmature(const XMLElement* element) {
    std::string name;
    // Checked before the record is allocated, so the early return has nothing to release.
    if (!requiredName(element, m_context, name)) return nullptr;
    auto* armature = new KTArmatureData();
    armature->name = name;
    for (const XMLElement* boneElement = element->FirstChildElement("b"); boneElement;
         boneElement = boneElement->NextSiblingElement("b")) {
        if (KTBoneData* bone = readBone(boneElement)) {
            armature->addBoneData(bone);
            bone->release();
        }
    }
    // Bones refer to their parents by name and may stand before them in the file, so the parent
    // links can be examined only once all bones have been added.
    ReadSteps::breakBoneCycles(armature, m_context.fileName.c_str());
    return armature;
}

KTBoneData* XmlDecoder::readBone(const XMLElement* element) {
    std::string name;
    if (!requiredName(element, m_context, name)) return nullptr;
    auto* bone = new KTBoneData();
    bone->name = name;
    bone->parentName = stringAttribute(element, "parent");
    queryInt(element, "z", bone->zOrder);
    for (const XMLElement* displayElement = element->FirstChildElement("d"); displayElement;
         displayElement = displayElement->NextSiblingElement("d")) {
        // Without the attribute this stays 0 and the display becomes a sprite; any other number
        // makes it an armature display.
        int32_t isArmature = 0;
        queryInt(displayElement, "isArmature", isArmature);
        KTDisplayData* display = isArmature != 0 ? static_cast<KTDisplayData*>(new KTArmatureDisplayData())
                                                 : static_cast<KTDisplayData*>(new KTSpriteDisplayData());
        display->displayName = stringAttribute(displayElement, "name");
        bone->addDisplayData(display);
        display->release();
    }
    return bone;
}

KTAnimationData* XmlDecoder::readAnimation(const XMLElement* element, const KTArmatureData* armature) {
    auto* animation = new KTAnimationData();
    // The element's name was already checked in decode and used to find this armature, so it is
    // not read again here.
    animation->name = armature->name;
    for (const XMLElement* movementElement = element->FirstChildElement("mov"); movementElement;
         movementElement = movementElement->NextSiblingElement("mov")) {
        if (KTMovementData* movement = readMovement(movementElement, armature)) {
            animation->addMovement(movement);
            movement->release();
        }
    }
    return animation;
}

KTMovementData* XmlDecoder::readMovement(const XMLElement* element, const KTArmatureData* armature) {
    std::string name;
    if (!requiredName(element, m_context, name)) return nullptr;
    auto* movement = new KTMovementData();
    movement->name = name;
    queryInt(element, "dr", movement->duration);
    queryInt(element, "to", movement->durationTo);
    queryInt(element, "drTW", movement->durationTween);
    // Preset to 1 so that a movement without the attribute loops; only an explicit 0 turns looping
    // off.
    int32_t loop = 1;
    queryInt(element, "lp", loop);
    movement->loop = loop != 0;
    queryEasing(element, movement->tweenEasing);

    for (const XMLElement* trackElement = element->FirstChildElement("b"); trackElement;
         trackElement = trackElement->NextSiblingElement("b")) {
        std::string boneName;
        if (!requiredName(trackElement, m_context, boneName)) continue;
        // A track without key frames is never added to the movement, so it does not count as the
        // first one: a later element for the same bone can still supply the track.
        if (movement->getTrack(boneName)) continue;  // the first track of a bone counts
        const KTBoneData* bone = armature->getBoneData(boneName);
        if (!bone) {
            KTLOG("armature file %s: movement \"%s\" animates \"%s\", which armature \"%s\" lacks; skipped",
                  m_context.fileName.c_str(), name.c_str(), boneName.c_str(), armature->name.c_str());
            continue;
        }
        // The parent's raw element is searched for, not its finished track: a finished track has
        // already been made relative to its own parent, while the subtraction here needs the
        // absolute values of the file. Searching the elements also finds a parent that stands
        // later in the movement. If the parent has no element here, this stays null and the frames
        // keep their absolute transforms.
        const XMLElement* parentElement = nullptr;
        if (!bone->parentName.empty()) {
            for (const XMLElement* candidate = element->FirstChildElement("b"); candidate;
                 candidate = candidate->NextSiblingElement("b")) {
                const char* candidateName = candidate->Attribute("name");
                // A candidate without a name is passed over silently here; the outer loop logs it
                // when its turn comes.
                if (candidateName && bone->parentName == candidateName) {
                    parentElement = candidate;
                    break;
                }
            }
        }
        KTMovementBoneData* track = readTrack(trackElement, parentElement);
        if (track->getFrameCount() == 0) {
            KTLOG("armature file %s: movement \"%s\" has no key frame for \"%s\"; skipped", m_context.fileName.c_str(),
                  name.c_str(), boneName.c_str());
        } else {
            movement->addTrack(track);
        }
        track->release();
    }
    return movement;
}

KTMovementBoneData* XmlDecoder::readTrack(const XMLElement* element, const XMLElement* parentElement) {
    auto* track = new KTMovementBoneData();
    queryFloat(element, "sc", track->scale);
    float delay = track->delay;
    queryFloat(element, "dl", delay);
    // Only a positive delay is shifted down by one: 1 becomes 0 and 0.25 becomes -0.75, while 0
    // and negative values stay as they are.
    track->delay = delay > 0.0f ? delay - 1.0f : delay;
    track->name = stringAttribute(element, "name");

    // Collected once so that the loop below can step through the parent's frames by index. The
    // list stays empty without a parent element, or when that element has no frames, and no frame
    // is then made relative.
    std::vector<const XMLElement*> parentFrames;
    if (parentElement) {
        for (const XMLElement* frame = parentElement->FirstChildElement("f"); frame;
             frame = frame->NextSiblingElement("f")) {
            parentFrames.push_back(frame);
        }
    }

    // Each frame is paired with the parent frame whose span [start, start + length) holds
    // the frame's start, or with the last parent frame once they run out.
    size_t parentIndex = 0;
    // Held at 64 bits because it adds up lengths that may each reach the int limit.
    int64_t parentStart = 0;
    int32_t parentLength = 0;
    const XMLElement* parentFrame = nullptr;
    int32_t total = 0;
    for (const XMLElement* frameElement = element->FirstChildElement("f"); frameElement;
         frameElement = frameElement->NextSiblingElement("f")) {
        if (parentElement) {
            // The position in the parent's frames carries over from one child frame to the next
            // and only moves forward. With parent lengths 5, 5 and 10, child frames starting at 0
            // and 4 both get the first parent frame, and one starting at 12 skips the second, [5,
            // 10), and gets the third, [10, 20). A child frame starting at 25 keeps the third, as
            // none is left.
            while (parentIndex < parentFrames.size() &&
                   (!parentFrame || total < parentStart || total >= parentStart + parentLength)) {
                parentFrame = parentFrames[parentIndex];
                // Adds the length of the frame being left, so it must run before the query below
                // overwrites that length with the new frame's.
                parentStart += parentLength;
                queryInt(parentFrame, "dr", parentLength);
                ++parentIndex;
            }
        }
        KTFrameData* frame = readFrame(frameElement, parentFrame);
        track->addFrameData(frame);
        // The index is the frame's start, so it is taken before the frame's own duration is added:
        // durations 4 and 8 give indices 0 and 4 and a track duration of 12.
        frame->frameIndex = total;
        total = ReadSteps::saturatingAdd(total, frame->duration);
        track->duration = static_cast<float>(total);
        frame->release();
    }

    // Both steps take the whole track, so they wait until every frame has been added and made
    // relative to its parent.
    ReadSteps::unwrapRotation(track);
    ReadSteps::appendClosingFrame(track);
    return track;
}

KTFrameData* XmlDecoder::readFrame(const XMLElement* element, const XMLElement* parentFrame) {
    auto* frame = new KTFrameData();
    frame->movementName = stringAttribute(element, "mov");
    frame->eventName = stringAttribute(element, "evt");
    frame->soundName = stringAttribute(element, "sd");
    frame->soundEffectName = stringAttribute(element, "sdE");
    // The result is ignored on purpose: a missing or unreadable attribute leaves the record's own
    // default, as with the queries below.
    element->QueryBoolAttribute("tweenFrame", &frame->isTween);

    queryFloat(element, positionX(), frame->x);
    queryFloat(element, positionY(), frame->y);
    frame->y = -frame->y;  // the files count y downwards
    queryFloat(element, "cX", frame->scaleX);
    queryFloat(element, "cY", frame->scaleY);
    queryFloat(element, "kX", frame->skewX);
    // Turning y upwards also reverses one of the two skew angles, so skewX keeps its sign and
    // skewY changes it: 90 in both attributes gives about 1.5708 and -1.5708.
    frame->skewX *= kDegreesToRadians;
    queryFloat(element, "kY", frame->skewY);
    frame->skewY *= -kDegreesToRadians;
    queryInt(element, "dr", frame->duration);
    queryInt(element, "dI", frame->displayIndex);
    queryInt(element, "z", frame->zOrder);
    queryFloat(element, "twR", frame->tweenRotate);
    // Without the attribute the record keeps its default blend; with it the blend is set, even if
    // the number does not parse.
    if (element->Attribute("bd")) {
        int32_t mode = 0;
        queryInt(element, "bd", mode);
        frame->blendFunc = blendForMode(mode);
    }
    queryEasing(element, frame->tweenEasing);

    if (const XMLElement* color = element->FirstChildElement("colorTransform")) {
        // These presets apply per channel: one with neither attribute comes out as 2.55 * 0 + 100
        // = 100. Entry i of all four arrays belongs to the same channel, in the order a, r, g, b.
        int32_t plain[4] = {100, 100, 100, 100};
        int32_t multiplied[4] = {0, 0, 0, 0};
        const char* plainNames[4] = {"a", "r", "g", "b"};
        const char* multipliedNames[4] = {"aM", "rM", "gM", "bM"};
        for (int i = 0; i < 4; ++i) {
            queryInt(color, plainNames[i], plain[i]);
            queryInt(color, multipliedNames[i], multiplied[i]);
        }
        frame->a = colorChannel(multiplied[0], plain[0]);
        frame->r = colorChannel(multiplied[1], plain[1]);
        frame->g = colorChannel(multiplied[2], plain[2]);
        frame->b = colorChannel(multiplied[3], plain[3]);
        // Set only when the child element exists, so a frame without one can be told apart from a
        // frame whose colours happen to equal the defaults.
        frame->useColor = true;
    }

    // The parent's values come straight from its element and are absolute, so one step is enough
    // and grandparents play no part. Only position and skew are read; the parent's scale stays at
    // the record's default. This comes last because the frame's own values must already be in
    // radians with y upwards.
    if (parentFrame) {
        // The parent's pose in the same form as the frame's, then the frame relative to it.
        KTBaseData parent;
        queryFloat(parentFrame, positionX(), parent.x);
        queryFloat(parentFrame, positionY(), parent.y);
        parent.y = -parent.y;
        queryFloat(parentFrame, "kX", parent.skewX);
        parent.skewX *= kDegreesToRadians;
        queryFloat(parentFrame, "kY", parent.skewY);
        parent.skewY *= -kDegreesToRadians;
        TransformHelper::relativeToParent(frame, &parent);
    }
    return frame;
}

KTTextureData* XmlDecoder::readTexture(const XMLElement* element) {
    auto* texture = new KTTextureData();
    texture->name = stringAttribute(element, "name");
    const bool kitePivot = m_context.xmlVersion >= 2.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    queryFloat(element, kitePivot ? "kite_pX" : "pX", pivotX);
    queryFloat(element, kitePivot ? "kite_pY" : "pY", pivotY);
    float width = 0.0f;
    float height = 0.0f;
    queryFloat(element, "width", width);
    queryFloat(element, "height", height);
    // A zero size has no fraction to give: the pivot stays at the centre on that axis.
    if (width != 0.0f) texture->pivotX = pivotX / width;
    // The file measures the pivot from the top and the record from the bottom, so the fraction is
    // turned round: height 40 and pivot 10 give 30 / 40 = 0.75. The horizontal fraction is direct:
    // width 20 and pivot 5 give 0.25.
    if (height != 0.0f) texture->pivotY = (height - pivotY) / height;

    for (const XMLElement* contourElement = element->FirstChildElement("con"); contourElement;
         contourElement = contourElement->NextSiblingElement("con")) {
        KTContourData* contour = readContour(contourElement);
        texture->addContourData(contour);
        contour->release();
    }
    return texture;
}

KTContourData* XmlDecoder::readContour(const XMLElement* element) {
    auto* contour = new KTContourData();
    for (const XMLElement* vertex = element->FirstChildElement("con_vt"); vertex;
         vertex = vertex->NextSiblingElement("con_vt")) {
        float x = 0.0f;
        float y = 0.0f;
        queryFloat(vertex, "x", x);
        queryFloat(vertex, "y", y);
        // Flipped like the frame positions, so that contours and poses share the same upward y.
        // Vertices are added in file order, and a missing coordinate counts as 0.
        contour->addVertex(KTPoint{x, -y});
    }
    return contour;
}

}  // namespace

KTDataReaderHelper* KTDataReaderHelper::getInstance() {
    // Made on first use. The caller gets no reference of its own and must retain the reader to
    // keep it beyond purgeSharedReader.
    if (!g_reader) g_reader = new KTDataReaderHelper();
    return g_reader;
}

void KTDataReaderHelper::purgeSharedReader() {
    // A pointer kept from getInstance may be dead after this. Clearing the global makes the next
    // getInstance call build a new reader.
    if (g_reader) g_reader->release();
    g_reader = nullptr;
}

void KTDataReaderHelper::loadFile(const std::string& filePath) {
    // The path is compared exactly as the caller wrote it, not as the resolved full path, so two
    // spellings of one file count as two files.
    if (isFileLoaded(filePath)) return;
    // Noted before the file is read, so a path that cannot be read or decoded also counts as
    // loaded and is not tried again until forgetFile removes it.
    m_loadedFiles.push_back(filePath);

    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::string fullPath = files->fullPathForFilename(filePath.c_str());
    // The length test guards the subtraction: for a path shorter than four characters it would
    // wrap round, and compare would throw for a position past the end.
    const bool binary = filePath.size() >= 4 && filePath.compare(filePath.size() - 4, 4, ".klb") == 0;
    unsigned long size = 0;
    // The unique_ptr owns the buffer and frees it with delete[] on each way out; loadData works on
    // its own copy.
    const std::unique_ptr<unsigned char[]> bytes(files->getFileData(fullPath.c_str(), binary ? "rb" : "r", &size));
    if (!bytes) {
        KTLOG("armature file %s cannot be read", filePath.c_str());
        return;
    }
    loadData(filePath, reinterpret_cast<const char*>(bytes.get()), size);
}

void KTDataReaderHelper::loadData(const std::string& filePath, const char* bytes, size_t size) {
    // Lives on the stack for one load; the readers get it by reference. This function neither
    // consults nor changes the list of loaded files, so calling it directly decodes the data each
    // time.
    ReadContext context;
    context.fileName = filePath;
    const size_t slash = filePath.rfind('/');
    // Keeps the trailing slash so that a file name can be appended directly: "a/b/hero.xml" gives
    // "a/b/". A path without a slash gives an empty base.
    context.baseFilePath = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);

    const size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        KTLOG("armature file %s has no extension; nothing decoded", filePath.c_str());
        return;
    }
    // The parsers want terminated text of exactly the file's length.
    const std::string text(bytes ? bytes : "", bytes ? size : 0);
    // Taken from the last dot and compared with case: "hero.v2.json" is read as JSON, while
    // "hero.XML" matches nothing and is only logged.
    const std::string extension = filePath.substr(dot);
    if (extension == ".xml") {
        readXmlText(text.c_str(), text.size(), context);
    } else if (extension == ".json" || extension == ".KiteJson") {
        readJsonText(text.c_str(), text.size(), context);
    } else if (extension == ".klb") {
        readBinary(text.data(), text.size(), context);
    } else {
        KTLOG("armature file %s: unknown extension \"%s\"; nothing decoded", filePath.c_str(), extension.c_str());
    }
}

void KTDataReaderHelper::forgetFile(const std::string& filePath) {
    // Searches from the back, and a reverse iterator's base() points one past its element, so the
    // step with std::next is needed to erase the right one. In a list A, B, C, forgetting B finds
    // it with base() at C; one step further, base() is at B. An unknown path changes nothing.
    const auto found = std::find(m_loadedFiles.rbegin(), m_loadedFiles.rend(), filePath);
    if (found != m_loadedFiles.rend()) m_loadedFiles.erase(std::next(found).base());
}

bool KTDataReaderHelper::isFileLoaded(const std::string& filePath) const {
    // True means that a load was begun, not that it succeeded, since loadFile notes the path
    // first.
    return std::find(m_loadedFiles.begin(), m_loadedFiles.end(), filePath) != m_loadedFiles.end();
}

void KTDataReaderHelper::readXmlText(const char* text, size_t size, ReadContext& context) {
    // The decoder lasts only for this statement, so its reference to the context cannot outlive
    // it. The version it reads stays behind in the caller's context.
    XmlDecoder(context).decode(text, size);
}

}  // namespace kite::armature
