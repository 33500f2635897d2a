/*
 * Turns component records, JSON or binary, into a render node, audio or a parsed attribute
 * document. Each serialize has readFields bring both record forms into one ComponentFields, checks
 * the resource type and path, and then loads. The render component keeps a reference to its node
 * and only hangs it on the owner in onEnter, taking it off in onExit, so serialize has to run
 * before entering for the node to appear with the owner. Audio goes through the shared engine, and
 * background music starts within serialize itself. The JSON armature lookup and the attribute
 * component share KTComRender::readJson.
 */
#include "layout_toolkit/KTSceneComponents.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "armature/JsonDictHelper.h"
#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KlbReader.h"
#include "audio/SimpleAudioEngine.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "effects/KTParticleSystemQuad.h"
#include "effects/KTTMXTiledMap.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/TouchGroup.h"
#include "platform/KTFileUtils.h"
#include "renderer/KTSpriteFrameCache.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"

namespace kite::extension {

namespace {

// The fields every component record starts with, and its file data.
struct ComponentFields {
    std::string className;
    std::string name;
    // Kept as written in the record; the serialize methods resolve it to a full path. For a sprite
    // frame it is the frame's name instead.
    std::string path;
    std::string plistFile;
    // The default -1 matches neither 0 nor 1, the two types the loaders accept, so a record
    // without a type loads nothing.
    int resourceType = -1;
    int loop = 0;
    std::string actionName;
};

const char* orEmpty(const char* text) { return text ? text : ""; }

// Child `index` of a binary node, or null past its children.
const KlbNode* childAt(const KlbNode* node, const KlbReader* reader, int index) {
    if (!node || index < 0 || index >= node->getChildCount()) return nullptr;
    const KlbNode* children = node->getChildren(reader);
    return children ? children + index : nullptr;
}

// Null means that the child is absent, an empty string that it has no value; readFields relies on
// the difference for its defaults.
const char* valueAt(const KlbNode* node, const KlbReader* reader, int index) {
    const KlbNode* child = childAt(node, reader, index);
    return child ? orEmpty(child->getValue(reader)) : nullptr;
}

// Reads the shared fields. The file data is member "fileData" of a JSON record, child
// fileDataIndex of a binary one. False when the record lacks the class name or the file data.
bool readFields(const SerializeRecord* record, int fileDataIndex, ComponentFields& out) {
    if (!record) return false;
    // The JSON form wins when a record carries both.
    if (record->json) {
        const rapidjson::Value& json = *record->json;
        JsonDictHelper* helper = JsonDictHelper::getInstance();
        const char* className = helper->getStringValue(json, "classname", nullptr);
        if (!className) return false;
        out.className = className;
        out.name = orEmpty(helper->getStringValue(json, "name", nullptr));
        const rapidjson::Value& fileData = helper->getSubDictionary(json, "fileData");
        if (!fileData.IsObject()) return false;
        out.path = orEmpty(helper->getStringValue(fileData, "path", nullptr));
        out.plistFile = orEmpty(helper->getStringValue(fileData, "plistFile", nullptr));
        out.resourceType = helper->getIntValue(fileData, "resourceType", -1);
        out.loop = helper->getIntValue(json, "loop", 0);
        out.actionName = orEmpty(helper->getStringValue(json, "selectedactionname", nullptr));
        return true;
    }
    const KlbNode* node = record->node;
    const KlbReader* reader = record->reader;
    if (!node || !reader) return false;
    const char* className = valueAt(node, reader, 1);
    const KlbNode* fileData = childAt(node, reader, fileDataIndex);
    // An empty class name is refused here as well, while the JSON branch refuses only a missing
    // one.
    if (!className || !*className || !fileData) return false;
    out.className = className;
    out.name = orEmpty(valueAt(node, reader, 2));
    out.path = orEmpty(valueAt(fileData, reader, 0));
    out.plistFile = orEmpty(valueAt(fileData, reader, 1));
    const char* type = valueAt(fileData, reader, 2);
    // An absent child gives -1, but a child without a value reaches atoi as an empty string and
    // becomes type 0.
    out.resourceType = type ? std::atoi(type) : -1;
    const char* loop = valueAt(node, reader, 5);
    out.loop = loop ? std::atoi(loop) : 0;
    out.actionName = orEmpty(valueAt(node, reader, 6));
    return true;
}

std::string fullPath(const std::string& name) {
    return KTFileUtils::sharedFileUtils()->fullPathForFilename(name.c_str());
}

// The extension from the last "." on, in capitals; empty without a ".".
std::string upperExtension(const std::string& path) {
    // Only the last dot counts: "hero.v2.klb" gives ".KLB".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = path.substr(dot);
    // The lambda takes unsigned char because toupper is undefined for negative values, which
    // non-ASCII bytes of a path can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The armature name of a JSON or binary armature file: the "name" of the first element of its
// "armature_data" array; empty when the file has none.
std::string armatureNameOf(const std::string& filePath, const std::string& extension) {
    // The extension is expected in capitals, as upperExtension returns it. Anything but these two
    // is read as binary; makeArmature lets only ".KLB" get that far.
    if (extension == ".JSON" || extension == ".KITEJSON") {
        rapidjson::Document document;
        if (!KTComRender::readJson(filePath.c_str(), document)) {
            engineLog("read json file[%s] error!", filePath.c_str());
            return "";
        }
        JsonDictHelper* helper = JsonDictHelper::getInstance();
        if (helper->getArrayCount(document, "armature_data", 0) < 1) return "";
        const rapidjson::Value& first = helper->getDictionaryFromArray(document, "armature_data", 0);
        return first.IsObject() ? orEmpty(helper->getStringValue(first, "name", nullptr)) : "";
    }
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(
        KTFileUtils::sharedFileUtils()->getFileData(filePath.c_str(), "rb", &size));
    KlbReader reader;
    // The buffer is declared before the reader and so outlives it, and the returned std::string
    // holds its own copy of the name.
    if (!bytes || !reader.loadInPlace(bytes.get(), size)) return "";
    const KlbNode* root = reader.getRoot();
    if (root->getType(&reader) != kKlbObject) return "";
    for (int i = 0; i < root->getChildCount(); ++i) {
        const KlbNode* member = childAt(root, &reader, i);
        if (std::strcmp(orEmpty(member->getName(&reader)), "armature_data") != 0) continue;
        const KlbNode* first = childAt(member, &reader, 0);
        if (!first || first->getType(&reader) != kKlbObject) return "";
        for (int j = 0; j < first->getChildCount(); ++j) {
            const KlbNode* field = childAt(first, &reader, j);
            if (std::strcmp(orEmpty(field->getName(&reader)), "name") == 0) return orEmpty(field->getValue(&reader));
        }
        // The search ends at the first member called "armature_data", even when its first element
        // has no name.
        return "";
    }
    return "";
}

KTNode* makeArmature(const ComponentFields& fields, const std::string& filePath) {
    const std::string extension = upperExtension(fields.path);
    if (extension != ".JSON" && extension != ".KITEJSON" && extension != ".KLB") return nullptr;
    const std::string name = armatureNameOf(filePath, extension);
    if (name.empty()) return nullptr;
    // The file's data is registered first, because the armature is then created by name alone.
    armature::KTArmatureDataManager::getInstance()->addArmatureFileInfo(filePath);
    armature::KTArmature* armature = armature::KTArmature::create(name.c_str());
    // Without an action name the armature is returned with no animation started here.
    if (armature && !fields.actionName.empty() && armature->getAnimation()) {
        armature->getAnimation()->play(fields.actionName, -1, -1, -1, armature::kEasingUnset);
    }
    return armature;
}

// A touch group holding the widget tree of a layout file (JSON or binary); null when the file
// gives no tree.
KTNode* makeWidgetTree(const ComponentFields& fields, const std::string& filePath) {
    const std::string extension = upperExtension(fields.path);
    // The qualifier still finds the namespace although a local string has the same name: lookup of
    // a name before :: ignores variables.
    extension::GUIReader* reader = extension::GUIReader::getInstance();
    ui::Widget* tree = nullptr;
    if (extension == ".JSON" || extension == ".KITEJSON") {
        tree = reader->widgetFromJsonFile(filePath.c_str());
    } else if (extension == ".KLB") {
        tree = reader->widgetFromBinaryFile(filePath.c_str());
    }
    // Tested before the group is created, so a failed layout gives null and not an empty touch
    // group.
    if (!tree) return nullptr;
    ui::TouchGroup* group = ui::TouchGroup::create();
    group->addWidget(tree);
    return group;
}

// The node of a file resource (type 0): the first class whose file test passes makes it.
KTNode* makeFileNode(const ComponentFields& fields, const std::string& filePath) {
    const std::string& className = fields.className;
    // These tests are case-sensitive and match anywhere in the path: "hero.png" passes, "hero.PNG"
    // gives no sprite. The armature and layout branches compare a capitalised extension instead.
    if (className == "KTSprite" && (contains(fields.path, ".png") || contains(fields.path, ".pvr.ktz"))) {
        return KTSprite::createWithFile(filePath.c_str());
    }
    if (className == "KTTMXTiledMap" && contains(fields.path, ".tmx")) {
        return KTTMXTiledMap::createWithFile(filePath.c_str());
    }
    if (className == "KTParticleSystemQuad" && contains(fields.path, ".plist")) {
        KTParticleSystemQuad* system = KTParticleSystemQuad::createWithFile(filePath.c_str());
        if (system) system->setPosition(KTPoint(0.0f, 0.0f));
        return system;
    }
    if (className == "KTArmature") return makeArmature(fields, filePath);
    if (className == "GUIComponent") return makeWidgetTree(fields, filePath);
    return nullptr;
}

}  // namespace

// ---- KTComRender ----

KTComRender::KTComRender() { m_name = "KTComRender"; }

namespace {

// Lets go of a render node. One that hangs nowhere has its timers and actions ended first: a
// particle system schedules itself when it is made, and the scheduler would keep it alive.
void releaseRenderNode(KTNode* node) {
    if (!node) return;
    // Cleanup has to come before release, which may destroy the node. A node that still has a
    // parent stays in use there, so only this component's reference is dropped.
    if (!node->getParent()) node->cleanup();
    node->release();
}

}  // namespace

KTComRender::~KTComRender() { releaseRenderNode(m_render); }

void KTComRender::setNode(KTNode* node) {
    if (node == m_render) return;
    // The new node is retained before the old one is released, since the old one may hold the last
    // reference to it, as a parent does to its child.
    KT_SAFE_RETAIN(node);
    releaseRenderNode(m_render);
    m_render = node;
}

void KTComRender::onEnter() {
    // A node that already has a parent is left where it is, so entering again does not add it
    // twice.
    if (m_owner && m_render && !m_render->getParent()) m_owner->addChild(m_render);
}

void KTComRender::onExit() {
    // The component's own reference keeps the node alive after removal, so a later onEnter can add
    // it again, though the cleanup has ended its actions and timers by then. A node that was moved
    // to another parent is not touched.
    if (m_owner && m_render && m_render->getParent() == m_owner) m_owner->removeChildWithCleanup(m_render, true);
}

bool KTComRender::serialize(void* data) {
    ComponentFields fields;
    if (!readFields(static_cast<SerializeRecord*>(data), 4, fields)) return false;
    if (fields.path.empty() && fields.plistFile.empty()) return false;
    // The name is set before anything is loaded, so it stays changed even when the load below
    // fails and false is returned.
    setName((fields.name.empty() ? fields.className : fields.name).c_str());
    const std::string filePath = fields.path.empty() ? "" : fullPath(fields.path);
    const std::string plistPath = fields.plistFile.empty() ? "" : fullPath(fields.plistFile);

    KTNode* node = nullptr;
    // Type 1 is a sprite frame from a property list: its frames must be in the cache before the
    // sprite can be made by frame name. Only KTSprite records may use it.
    if (fields.resourceType == 1) {
        if (fields.className != "KTSprite") return false;
        const size_t plist = plistPath.find(".plist");
        if (plist == std::string::npos) return false;
        // The texture is taken to lie beside the list under the same base name: "ui/hero.plist"
        // gives "ui/hero.png".
        const std::string texture = plistPath.substr(0, plist) + ".png";
        KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFileAndTextureName(plistPath.c_str(),
                                                                                            texture.c_str());
        // Frame names are the names in the property list, not files: the path as written.
        node = KTSprite::createWithSpriteFrameName(fields.path.c_str());
    } else if (fields.resourceType == 0 && !filePath.empty()) {
        node = makeFileNode(fields, filePath);
    }
    // A load that made nothing leaves the component as it was: nothing reaches the owner.
    if (!node) return false;
    // This only stores the node; it joins the owner in onEnter.
    setNode(node);
    return true;
}

bool KTComRender::readJson(const char* fileName, rapidjson::Document& document) {
    if (!fileName) return false;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(KTFileUtils::sharedFileUtils()->getFileData(fileName, "r", &size));
    // A file whose first byte is 0 counts as empty text and is refused before parsing.
    if (!bytes || size == 0 || bytes[0] == 0) return false;
    // The length is passed, so the buffer needs no terminator. Parse copies the strings into the
    // document, which therefore stays valid once the buffer is freed on return.
    document.Parse(reinterpret_cast<const char*>(bytes.get()), size);
    return !document.HasParseError();
}

// ---- KTComAudio ----

KTComAudio::KTComAudio() { m_name = "KTComAudio"; }

void KTComAudio::onExit() {
    audio::SimpleAudioEngine* engine = audio::SimpleAudioEngine::sharedEngine();
    // The engine is shared, so this also silences music and effects that other components started.
    engine->stopBackgroundMusic(true);
    engine->stopAllEffects();
}

bool KTComAudio::serialize(void* data) {
    const auto* record = static_cast<SerializeRecord*>(data);
    ComponentFields fields;
    // readFields also refuses a null record, so record->json is read below only once the record is
    // known to exist.
    if (!readFields(record, 4, fields)) return false;
    if (fields.resourceType != 0) return false;
    setName((fields.name.empty() ? fields.className : fields.name).c_str());
    // An empty path loads nothing: false for a JSON record, true for a binary one.
    const bool emptyAnswer = record->json == nullptr;
    // By now the component has its new name, although no sound is loaded and m_filePath keeps its
    // earlier value.
    if (fields.path.empty()) return emptyAnswer;
    const std::string filePath = fullPath(fields.path);
    audio::SimpleAudioEngine* engine = audio::SimpleAudioEngine::sharedEngine();
    if (fields.className == "KTBackgroundAudio") {
        engine->preloadBackgroundMusic(filePath.c_str());
        m_filePath = filePath;
        m_loop = fields.loop != 0;
        // Music starts playing while the record is being loaded, without waiting for onEnter; an
        // effect is only preloaded.
        engine->playBackgroundMusic(filePath.c_str(), m_loop);
        return true;
    }
    if (fields.className == "KTComAudio") {
        engine->preloadEffect(filePath.c_str());
        m_filePath = filePath;
        // The record's loop value is not used for effects.
        m_loop = false;
        return true;
    }
    // A class name that is neither of the two gets the same answer as an empty path: false for
    // JSON, true for binary.
    return emptyAnswer;
}

// ---- KTComAttribute ----

KTComAttribute::KTComAttribute() { m_name = "KTComAttribute"; }

KTComAttribute::~KTComAttribute() { KT_SAFE_RELEASE(m_dictionary); }

bool KTComAttribute::init() {
    // Dropping the earlier dictionary first lets init run again without leaking it. The new one
    // starts with a single reference, owned by this component and given up in the destructor.
    KT_SAFE_RELEASE(m_dictionary);
    m_dictionary = new KTDictionary();
    return true;
}

bool KTComAttribute::serialize(void* data) {
    const auto* record = static_cast<SerializeRecord*>(data);
    ComponentFields fields;
    // In a binary record the file data is child 3 here, not child 4 as for render and audio
    // components.
    if (!readFields(record, 3, fields)) return false;
    if (fields.path.empty() || fields.resourceType != 0) return false;
    setName((fields.name.empty() ? fields.className : fields.name).c_str());
    // The parsed content goes into m_document only; the dictionary made in init is not filled from
    // it. A file that cannot be read or parsed gives false, with the name already changed.
    return parse(fullPath(fields.path));
}

bool KTComAttribute::parse(const std::string& filePath) { return KTComRender::readJson(filePath.c_str(), m_document); }

}  // namespace kite::extension
