/*
 * Turns a layout file, JSON or binary, into a tree of widgets. GUIReader loads the bytes, checks
 * the version text and hands the data to a WidgetPropertiesReader made for that one load. That
 * reader walks the nodes: it has ObjectFactory create a widget by class name, lets a property
 * reader fill it, then builds and attaches the children. Design sizes and the callbacks of custom
 * classes live in the shared GUIReader, while the path and the nesting depth belong to the single
 * load. Custom classes must be registered before the file that uses them is read.
 */
#include "layout_toolkit/GUIReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "armature/JsonDictHelper.h"
#include "armature/KTData.h"
#include "armature/KlbReader.h"
#include "armature/TextConversions.h"
#include "base/KTLog.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/ObjectFactory.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/WidgetPropertiesReader0250.h"
#include "layout_toolkit/WidgetReaders.h"
#include "platform/KTFileUtils.h"
#include "renderer/KTSpriteFrameCache.h"
#include "scene/KTDirector.h"

namespace kite::extension {

using namespace readers;
using ui::Widget;

namespace {

// The directory of a file name's full path, with its "/"; empty without one.
std::string directoryOf(const char* fileName) {
    // A null name is looked up as an empty one. The slash stays at the end so that a sheet name
    // can be appended directly: a full path of /res/ui/main.json gives /res/ui/.
    const std::string full = KTFileUtils::sharedFileUtils()->fullPathForFilename(fileName ? fileName : "");
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

// The first child of a binary node with that key; null when none.
const KlbNode* memberNamed(const KlbReader* reader, const KlbNode* node, const char* key) {
    const KlbNode* found = nullptr;
    WidgetReader::forEachAttribute(reader, node, [&](const KlbNode* child, const char* name, const char*) {
        if (!found && is(name, key)) found = child;
    });
    return found;
}

// One part of a version text, clamped so that the weighted sum stays far inside int.
int versionPart(const std::string& part) { return std::clamp(textToInt(part.c_str()), -1000000, 1000000); }

// Registers the reader (made now: the readers live as long as the layout reader).
template <typename T>
void registerCreator(ObjectFactory* factory, const char* name) {
    // The name must be what getWidgetReaderClassName builds for a class, such as Button plus
    // Reader, or the lookup by class name misses it.
    factory->registerType(ObjectFactory::FactoryEntry(name, &T::createInstance));
    T::getInstance();
}

template <typename T>
KTObject* createWidgetOf() {
    return T::create();
}

}  // namespace

// ---- the reader ----

GUIReader* GUIReader::getInstance() {
    static GUIReader* instance = new GUIReader();
    return instance;
}

// Fills the factory in which the loaders look names up, so it has to run before a layout is read;
// getInstance sees to that. A widget class without a reader entry can still load: the loader then
// picks a reader by the widget's C++ type.
GUIReader::GUIReader() {
    ObjectFactory* factory = ObjectFactory::getInstance();
    registerCreator<ButtonReader>(factory, "ButtonReader");
    registerCreator<CheckBoxReader>(factory, "CheckBoxReader");
    registerCreator<SliderReader>(factory, "SliderReader");
    registerCreator<ImageViewReader>(factory, "ImageViewReader");
    registerCreator<LoadingBarReader>(factory, "LoadingBarReader");
    registerCreator<LabelAtlasReader>(factory, "LabelAtlasReader");
    registerCreator<LabelReader>(factory, "LabelReader");
    registerCreator<LabelBMFontReader>(factory, "LabelBMFontReader");
    registerCreator<TextFieldReader>(factory, "TextFieldReader");
    registerCreator<LayoutReader>(factory, "LayoutReader");
    registerCreator<PageViewReader>(factory, "PageViewReader");
    registerCreator<ScrollViewReader>(factory, "ScrollViewReader");
    registerCreator<ListViewReader>(factory, "ListViewReader");
    WidgetReader::getInstance();
    factory->registerType({"Button", &createWidgetOf<ui::Button>});
    factory->registerType({"CheckBox", &createWidgetOf<ui::CheckBox>});
    factory->registerType({"ImageView", &createWidgetOf<ui::ImageView>});
    factory->registerType({"Label", &createWidgetOf<ui::Label>});
    factory->registerType({"LabelAtlas", &createWidgetOf<ui::LabelAtlas>});
    factory->registerType({"LabelBMFont", &createWidgetOf<ui::LabelBMFont>});
    factory->registerType({"LoadingBar", &createWidgetOf<ui::LoadingBar>});
    factory->registerType({"Slider", &createWidgetOf<ui::Slider>});
    factory->registerType({"TextField", &createWidgetOf<ui::TextField>});
    factory->registerType({"Layout", &createWidgetOf<ui::Layout>});
    factory->registerType({"ListView", &createWidgetOf<ui::ListView>});
    factory->registerType({"PageView", &createWidgetOf<ui::PageView>});
    factory->registerType({"ScrollView", &createWidgetOf<ui::ScrollView>});
}

int GUIReader::getVersionInteger(const char* version) {
    if (!version) return 0;
    std::string rest = version;
    // Seven characters are the least a full four-part text has, as in 0.0.0.0. A shorter one, like
    // 0.2.5, gives 0, which is below the limit of both loaders.
    if (rest.size() < 7) return 0;
    int parts[4] = {};
    for (int i = 0; i < 3; ++i) {
        const size_t dot = rest.find('.');
        if (dot == std::string::npos) {
            parts[i] = versionPart(rest);
            rest.pop_back();
        } else {
            parts[i] = versionPart(rest.substr(0, dot));
            rest = rest.substr(dot + 1);
        }
    }
    parts[3] = versionPart(rest.substr(0, rest.find('.')));
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
}

void GUIReader::storeFileDesignSize(const char* fileName, const KTSize& size) {
    // The key is the name as the caller wrote it, not the full path, so getFileDesignSize must be
    // asked with the same spelling. A null name shares the entry of the empty one, and reading a
    // file again overwrites its size.
    m_designSizes[fileName ? fileName : ""] = size;
}

KTSize GUIReader::getFileDesignSize(const char* fileName) const {
    // Unlike the index operator, find adds no entry for a name that was never stored; such a name
    // gets a default KTSize.
    const auto found = m_designSizes.find(fileName ? fileName : "");
    return found == m_designSizes.end() ? KTSize() : found->second;
}

void GUIReader::registerCustomClass(const std::string& className, KTObject* target, ParseCustomWidgetCallback callback) {
    // The two maps share one key and must be written together, because parseCustomProperties calls
    // back only when both hold it. Registering a class again replaces its former target and
    // callback.
    m_customTargets[className] = target;
    m_customCallbacks[className] = callback;
}

void GUIReader::parseCustomProperties(const std::string& className, Widget* widget, const rapidjson::Value& properties) {
    const auto target = m_customTargets.find(className);
    const auto callback = m_customCallbacks.find(className);
    // A class without a registration is no error: the loader offers custom properties for any
    // class that has no reader of its own.
    if (target == m_customTargets.end() || callback == m_customCallbacks.end()) return;
    if (target->second && callback->second) (target->second->*callback->second)(className, widget, properties);
}

Widget* GUIReader::widgetFromJsonFile(const char* fileName) {
    const std::string fullPath = KTFileUtils::sharedFileUtils()->fullPathForFilename(fileName ? fileName : "");
    unsigned long size = 0;
    // The array form of unique_ptr frees the buffer with delete[] on return, so the bytes are good
    // only during the call below. A null buffer is passed on with size 0.
    std::unique_ptr<unsigned char[]> bytes(KTFileUtils::sharedFileUtils()->getFileData(fullPath.c_str(), "r", &size));
    // The caller's name goes on rather than the full path, because the design size is stored under
    // it.
    return widgetFromJsonData(reinterpret_cast<const char*>(bytes.get()), bytes ? size : 0, fileName);
}

Widget* GUIReader::widgetFromBinaryFile(const char* fileName) {
    const std::string fullPath = KTFileUtils::sharedFileUtils()->fullPathForFilename(fileName ? fileName : "");
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(KTFileUtils::sharedFileUtils()->getFileData(fullPath.c_str(), "rb", &size));
    return widgetFromBinaryData(bytes.get(), bytes ? size : 0, fileName);
}

Widget* GUIReader::widgetFromJsonData(const char* bytes, size_t size, const char* fileName) {
    if (!fileName) fileName = "";
    m_filePath = directoryOf(fileName);
    if (!bytes || size == 0 || bytes[0] == 0) {
        engineLog("read json file[%s] error!", fileName);
        return nullptr;
    }
    // The text goes through a data copy, as every file read of the readers does.
    KTData* data = new KTData(reinterpret_cast<const unsigned char*>(bytes), size);
    const std::string text(reinterpret_cast<const char*>(data->getBytes()), data->getSize());
    data->release();
    rapidjson::Document document;
    if (!JsonDictHelper::parse(document, text.c_str(), text.size())) {
        // Read as an empty object: no version, no design size, no tree.
        engineLog("layout file \"%s\" is not JSON", fileName);
    }
    JsonDictHelper* d = dict();
    const char* version = d->getStringValue(document, "version");
    WidgetPropertiesReader* reader = nullptr;
    // A missing or too short version gives no number above 249, so such a file goes to the 0250
    // reader and is not refused.
    if (version && getVersionInteger(version) > 249) {
        reader = new WidgetPropertiesReader0300();
    } else {
        reader = new WidgetPropertiesReader0250();
    }
    Widget* widget = reader->createWidget(document, m_filePath, fileName);
    // The reader serves one load, which is why its path and depth count need no reset.
    reader->release();
    return widget;
}

Widget* GUIReader::widgetFromBinaryData(const unsigned char* bytes, size_t size, const char* fileName) {
    if (!fileName) fileName = "";
    m_filePath = directoryOf(fileName);
    if (!bytes || size == 0) return nullptr;
    KlbReader container;
    if (!container.loadInPlace(bytes, size)) return nullptr;
    const KlbNode* root = container.getRoot();
    const int rootType = root->getType(&container);
    if (rootType != kKlbObject && rootType != kKlbArray) {
        engineLog("layout file \"%s\": the root is not an object", fileName);
        return nullptr;
    }
    const KlbNode* version = memberNamed(&container, root, "version");
    // Binary files have no reader of the older generation here, so a version that is missing or at
    // most 249 ends the load, where the JSON path would fall back.
    if (!version || getVersionInteger(WidgetReader::valueOf(&container, version)) <= 249) {
        engineLog("layout file \"%s\": a binary file needs a version of 0.2.5.0 or later", fileName);
        return nullptr;
    }
    auto* reader = new WidgetPropertiesReader0300();
    Widget* widget = reader->createWidgetFromBinary(&container, root, fileName);
    reader->release();
    return widget;
}

// ---- shared by the generations ----

Widget* WidgetPropertiesReader::createGUI(const std::string& className) {
    return dynamic_cast<Widget*>(ObjectFactory::getInstance()->createObject(getGUIClassName(className)));
}

std::string WidgetPropertiesReader::getGUIClassName(const std::string& className) {
    if (className == "Panel") return "Layout";
    if (className == "TextArea") return "Label";
    if (className == "TextButton") return "Button";
    return className;
}

// TextButton becomes ButtonReader, while a class without an alias keeps its name, so Gauge would
// look for GaugeReader. That lets other code register a reader for its own class; without one the
// loaders fall back to the widget's type.
std::string WidgetPropertiesReader::getWidgetReaderClassName(const std::string& className) {
    std::string name = className;
    if (name == "Panel") {
        name = "Layout";
    } else if (name == "LabelArea") {
        name = "Label";
    } else if (name == "TextButton") {
        name = "Button";
    }
    return name + "Reader";
}

std::string WidgetPropertiesReader::getWidgetReaderClassNameFromWidget(Widget* widget) {
    // A class derived from a built-in widget passes its base's test, so a custom button still gets
    // its texture and title properties from ButtonReader.
    if (dynamic_cast<ui::Button*>(widget)) return "ButtonReader";
    if (dynamic_cast<ui::CheckBox*>(widget)) return "CheckBoxReader";
    if (dynamic_cast<ui::ImageView*>(widget)) return "ImageViewReader";
    if (dynamic_cast<ui::LabelAtlas*>(widget)) return "LabelAtlasReader";
    if (dynamic_cast<ui::LabelBMFont*>(widget)) return "LabelBMFontReader";
    if (dynamic_cast<ui::Label*>(widget)) return "LabelReader";
    if (dynamic_cast<ui::LoadingBar*>(widget)) return "LoadingBarReader";
    if (dynamic_cast<ui::Slider*>(widget)) return "SliderReader";
    if (dynamic_cast<ui::TextField*>(widget)) return "TextFieldReader";
    // Scroll, list and page views are panels too: they stop here.
    if (dynamic_cast<ui::Layout*>(widget)) return "LayoutReader";
    return "WidgetReader";
}

WidgetReaderProtocol* WidgetPropertiesReader::createWidgetReaderProtocol(const std::string& readerName) {
    // Null tells the callers that no reader goes by this name, and they then choose one by type.
    return dynamic_cast<WidgetReaderProtocol*>(ObjectFactory::getInstance()->createObject(readerName));
}

void WidgetPropertiesReader::storeDesignSize(const char* fileName, float width, float height, bool complain) {
    KTSize size(width, height);
    // One side at or below zero discards both: 960 by 0 stores the full window size. The JSON path
    // asks for the message, the binary path does not.
    if (width <= 0.0f || height <= 0.0f) {
        if (complain) engineLog("Read design size error!");
        size = KTDirector::sharedDirector()->getWinSize();
    }
    GUIReader::getInstance()->storeFileDesignSize(fileName, size);
}

void WidgetPropertiesReader::attachChild(Widget* parent, Widget* child) {
    // Page and list views take children through methods of their own, so they are tested first;
    // addChild is left for the other parents.
    if (auto* pages = dynamic_cast<ui::PageView*>(parent)) {
        // Only panels can be pages.
        if (auto* page = dynamic_cast<ui::Layout*>(child)) {
            pages->addPage(page);
        } else {
            engineLog("layout file: a page of \"%s\" is not a panel; left out", parent->getName());
        }
    } else if (auto* list = dynamic_cast<ui::ListView*>(parent)) {
        list->pushBackCustomItem(child);
    } else {
        parent->addChild(child);
    }
}

void WidgetPropertiesReader::offerCustomProperties(const std::string& className, Widget* widget, const char* text) {
    rapidjson::Document properties;
    // Missing or not JSON: an empty object.
    if (!text || !JsonDictHelper::parse(properties, text, std::strlen(text))) properties.SetObject();
    // The callback is offered the widget even when the file has no properties for it, and then
    // gets an empty object.
    setPropsForAllCustomWidgetFromJsonDictionary(className, widget, properties);
}

// Bounds the recursion over nested nodes. A refusal leaves the count as it was, so a caller must
// pair leaveNode with a true result only; one call too few would make the limit bite early for the
// widgets that follow.
bool WidgetPropertiesReader::enterNode() {
    if (m_depth >= GUIReader::kMaxWidgetDepth) {
        engineLog("layout file: a widget nested deeper than %d levels is left out with its children",
                  GUIReader::kMaxWidgetDepth);
        return false;
    }
    ++m_depth;
    return true;
}

void WidgetPropertiesReader::readAnimation(const char* fileName, const rapidjson::Value& animation, Widget* root) {
    ActionManager::getInstance()->initWithDictionary(fileName, animation, root);
}

void WidgetPropertiesReader::readAnimation(const char* fileName, Widget* root, const KlbReader* reader,
                                           const KlbNode* animation) {
    ActionManager::getInstance()->initWithBinary(fileName, root, reader, animation);
}

Widget* WidgetPropertiesReader::createWidget(const rapidjson::Value& document, const std::string& filePath,
                                                 const char* fileName) {
    m_filePath = filePath;
    JsonDictHelper* d = dict();
    const int textures = d->getArrayCount(document, "textures");
    // The sheets go in before the tree, because images that name a sprite frame find it in this
    // cache.
    for (int i = 0; i < textures; ++i) {
        if (const char* sheet = d->getStringValueFromArray(document, "textures", i)) {
            KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((m_filePath + sheet).c_str());
        }
    }
    const float width = d->getFloatValue(document, "designWidth");
    const float height = d->getFloatValue(document, "designHeight");
    storeDesignSize(fileName, width, height, true);
    Widget* root = widgetFromJsonDictionary(d->getSubDictionary(document, "widgetTree"));
    if (!root) return nullptr;
    // A root with the default size takes the design size as the file gives it, whatever its class;
    // the binary path does this for panels only.
    if (root->getContentSize().equals(KTSize())) root->setSize(KTSize(width, height));
    // Comes after the tree, since the animation is given the finished root.
    readAnimation(fileName, d->getSubDictionary(document, "animation"), root);
    return root;
}

// ---- the current generation ----

Widget* WidgetPropertiesReader0300::widgetFromJsonDictionary(const rapidjson::Value& node) {
    JsonDictHelper* d = dict();
    const char* className = d->getStringValue(node, "classname");
    // A node without a class name is dropped without a message, before enterNode, so there is no
    // leaveNode to match.
    if (!className) return nullptr;
    if (!enterNode()) return nullptr;
    std::string guiName = className;
    Widget* widget = dynamic_cast<Widget*>(ObjectFactory::getInstance()->createWidget(guiName));
    if (!widget) {
        engineLog("layout file: no widget class \"%s\"; left out with its children", className);
        // This exit lies after enterNode, so it must undo the count itself.
        leaveNode();
        return nullptr;
    }
    const rapidjson::Value& options = d->getSubDictionary(node, "options");
    // First choice is a reader named after the class. If there is none, a reader chosen by the
    // widget's C++ type fills the standard properties, and the callback registered for the class
    // then gets customProperty; it runs after the standard ones and so can override them.
    if (WidgetReaderProtocol* reader = createWidgetReaderProtocol(getWidgetReaderClassName(className))) {
        setPropsForAllWidgetFromJsonDictionary(reader, widget, options);
    } else {
        reader = createWidgetReaderProtocol(getWidgetReaderClassNameFromWidget(widget));
        if (reader) setPropsForAllWidgetFromJsonDictionary(reader, widget, options);
        offerCustomProperties(className, widget, d->getStringValue(options, "customProperty"));
    }
    const int children = d->getArrayCount(node, "children");
    for (int i = 0; i < children; ++i) {
        // A child that could not be built is skipped and its siblings go on. A child is attached
        // with its own subtree already built.
        if (Widget* child = widgetFromJsonDictionary(d->getArrayElement(d->getSubDictionary(node, "children"), i))) {
            attachChild(widget, child);
        }
    }
    // Comes after the children, so that the count is the depth of the chain of open nodes, not the
    // number of widgets read.
    leaveNode();
    return widget;
}

void WidgetPropertiesReader0300::setPropsForAllWidgetFromJsonDictionary(WidgetReaderProtocol* reader, Widget* widget,
                                                                       const rapidjson::Value& options) {
    reader->setPropsFromJsonDictionary(widget, options);
}

void WidgetPropertiesReader0300::setPropsForAllCustomWidgetFromJsonDictionary(const std::string& className,
                                                                             Widget* widget,
                                                                             const rapidjson::Value& customProperties) {
    GUIReader::getInstance()->parseCustomProperties(className, widget, customProperties);
}

Widget* WidgetPropertiesReader0300::createWidgetFromBinary(const KlbReader* reader, const KlbNode* root,
                                                           const char* fileName) {
    m_filePath = directoryOf(fileName);
    float width = 0.0f;
    float height = 0.0f;
    Widget* widget = nullptr;
    bool treeRead = false;
    // Root attributes act in the order the walk yields them, so textures have to precede
    // widgetTree for its sprite frames to be in the cache.
    WidgetReader::forEachAttribute(reader, root, [&](const KlbNode* child, const char* key, const char* value) {
        if (is(key, "textures")) {
            WidgetReader::forEachAttribute(reader, child, [&](const KlbNode*, const char*, const char* sheet) {
                KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile((m_filePath + sheet).c_str());
            });
        } else if (is(key, "designWidth")) {
            width = textToFloat(value);
        } else if (is(key, "designHeight")) {
            height = textToFloat(value);
        } else if (is(key, "widgetTree") && !treeRead) {
            // The design size is what was read so far: one given after the tree is not used.
            treeRead = true;
            storeDesignSize(fileName, width, height, false);
            if (child->getType(reader) == kKlbObject) widget = widgetFromBinary(reader, child);
            if (widget && dynamic_cast<ui::Layout*>(widget) && widget->getContentSize().equals(KTSize())) {
                widget->setSize(KTSize(width, height));
            }
        }
    });
    // Looked up after the walk, so the animation may stand before the tree in the file.
    if (const KlbNode* animation = memberNamed(reader, root, "animation")) readAnimation(fileName, widget, reader, animation);
    return widget;
}

Widget* WidgetPropertiesReader0300::widgetFromBinary(const KlbReader* reader, const KlbNode* node) {
    // Keeps the depth count in one place: buildFromBinary can return from more than one point
    // without a leaveNode of its own.
    if (!enterNode()) return nullptr;
    Widget* widget = buildFromBinary(reader, node);
    leaveNode();
    return widget;
}

Widget* WidgetPropertiesReader0300::buildFromBinary(const KlbReader* reader, const KlbNode* node) {
    std::string className;
    Widget* widget = nullptr;
    const KlbNode* options = nullptr;
    const KlbNode* children = nullptr;
    WidgetReader::forEachAttribute(reader, node, [&](const KlbNode* child, const char* key, const char* value) {
        if (is(key, "classname")) {
            // The first name that yields a widget wins; after a name that yields none, a later
            // classname is still tried.
            if (*value && !widget) {
                className = value;
                widget = createGUI(className);
            }
        } else if (is(key, "options")) {
            // Options and children are only noted here, since they may come before classname, when
            // there is no widget to fill yet.
            options = child;
        } else if (is(key, "children")) {
            children = child;
        }
    });
    if (!widget) {
        engineLog("layout file: no widget class \"%s\"; left out with its children", className.c_str());
        return nullptr;
    }
    if (WidgetReaderProtocol* protocol = createWidgetReaderProtocol(getWidgetReaderClassName(className))) {
        setPropsForAllWidgetFromBinary(protocol, widget, reader, options);
    } else {
        protocol = createWidgetReaderProtocol(getWidgetReaderClassNameFromWidget(widget));
        if (protocol) setPropsForAllWidgetFromBinary(protocol, widget, reader, options);
        const KlbNode* custom = memberNamed(reader, options, "customProperty");
        offerCustomProperties(className, widget, custom ? WidgetReader::valueOf(reader, custom) : nullptr);
    }
    if (children && children->getType(reader) == kKlbArray) {
        WidgetReader::forEachAttribute(reader, children, [&](const KlbNode* element, const char*, const char*) {
            // This leaves the lambda, not the method: the element is skipped and the walk goes on.
            if (element->getType(reader) != kKlbObject) return;
            if (Widget* child = widgetFromBinary(reader, element)) attachChild(widget, child);
        });
    }
    return widget;
}

void WidgetPropertiesReader0300::setPropsForAllWidgetFromBinary(WidgetReaderProtocol* reader, Widget* widget,
                                                               const KlbReader* container, const KlbNode* options) {
    reader->setPropsFromBinary(widget, container, options);
}

}  // namespace kite::extension
