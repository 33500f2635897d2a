#pragma once
// GUIReader: builds a widget tree from a layout file of the UI editor, in JSON text or in the
// binary container (.klb, plain or zlib).
//
// A load reads the file, picks the property-reader generation by the file's "version"
// (getVersionInteger above 249: WidgetPropertiesReader0300; a JSON file without a version or
// with an older one: WidgetPropertiesReader0250; a binary file must be current), loads the
// sprite sheets named under "textures", records the design size under the file name, builds the
// widgets depth first (each by class name through the object factory, its properties by the
// reader "<class>Reader", see WidgetReader.h), attaches children (pages of a page view, items of
// a list view) and hands the "animation" section to the action timelines.
//
// Damaged or hostile files never crash or hang: they give null or a partial tree and a log line.
// Nodes nested deeper than kMaxWidgetDepth are dropped with their subtree (logged once per
// dropped node); nodes without a known class are dropped with their subtree.
//
// The file entries read the file and hand its bytes to the entries from bytes (which tests and
// fuzzers call). The tree returned is autoreleased. The file's action timelines (ActionManager,
// under the file name) point at the tree's widgets without keeping them: remove them
// (ActionManager::removeActions) before the tree goes. Main thread only; the reader is one instance
// for the life of the program.

#include <rapidjson/document.h>

#include <cstddef>
#include <map>
#include <string>

#include "base/KTGeometry.h"
#include "base/KTObject.h"

namespace kite::ui {
class Widget;
}

namespace kite::extension {

class KlbNode;
class KlbReader;
class WidgetReaderProtocol;

// What a program registers to receive a custom widget's "customProperty" (parsed JSON).
typedef void (KTObject::*ParseCustomWidgetCallback)(const std::string& className, ui::Widget* widget,
                                                    const rapidjson::Value& customProperties);

class GUIReader : public KTObject {
public:
    static constexpr int kMaxWidgetDepth = 128;

    static GUIReader* getInstance();

    // The tree of a layout file found through the search paths; null when it cannot be built.
    ui::Widget* widgetFromJsonFile(const char* fileName);
    ui::Widget* widgetFromBinaryFile(const char* fileName);
    // The same from a file's bytes; fileName is the name the file is known by (its directory
    // locates the files it names; its design size is recorded under it).
    ui::Widget* widgetFromJsonData(const char* bytes, size_t size, const char* fileName);
    ui::Widget* widgetFromBinaryData(const unsigned char* bytes, size_t size, const char* fileName);

    // "a.b.c.d" as a*1000 + b*100 + c*10 + d (each part clamped to +-1,000,000); 0 for a text
    // shorter than 7 characters.
    static int getVersionInteger(const char* version);

    void storeFileDesignSize(const char* fileName, const KTSize& size);
    // The design size recorded for the file name; (0, 0) when none was.
    KTSize getFileDesignSize(const char* fileName) const;

    // The directory of the file being read (or last read), ending in "/"; empty when its full
    // path has no "/".
    const std::string& getFilePath() const { return m_filePath; }
    void setFilePath(const std::string& path) { m_filePath = path; }

    // A custom widget class: after its widget is read, `callback` is called on `target` (not
    // retained) with the class name, the widget and the parsed "customProperty" of its options.
    // Registering a name again replaces its target and callback.
    void registerCustomClass(const std::string& className, KTObject* target, ParseCustomWidgetCallback callback);
    // Calls the registered callback of the class, if any.
    void parseCustomProperties(const std::string& className, ui::Widget* widget, const rapidjson::Value& properties);

private:
    GUIReader();

    std::string m_filePath;
    std::map<std::string, KTSize> m_designSizes;  // by file name as loaded
    std::map<std::string, ParseCustomWidgetCallback> m_customCallbacks;
    std::map<std::string, KTObject*> m_customTargets;  // not retained
};

// One generation of property reading; made for one load.
class WidgetPropertiesReader : public KTObject {
public:
    // Both generations: sprite sheets, design size, the tree from "widgetTree" (sized to the
    // design size when it has no size), then the animation section.
    virtual ui::Widget* createWidget(const rapidjson::Value& document, const std::string& filePath,
                                     const char* fileName);
    virtual ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) = 0;
    virtual void setPropsForAllWidgetFromJsonDictionary(WidgetReaderProtocol* reader, ui::Widget* widget,
                                                        const rapidjson::Value& options) = 0;
    virtual void setPropsForAllCustomWidgetFromJsonDictionary(const std::string& className, ui::Widget* widget,
                                                              const rapidjson::Value& customProperties) = 0;
    virtual ui::Widget* createWidgetFromBinary(const KlbReader* reader, const KlbNode* root, const char* fileName) = 0;
    virtual ui::Widget* widgetFromBinary(const KlbReader* reader, const KlbNode* node) = 0;
    virtual void setPropsForAllWidgetFromBinary(WidgetReaderProtocol* reader, ui::Widget* widget,
                                                const KlbReader* container, const KlbNode* options) = 0;

    // A widget of the class (legacy names renamed), or null.
    static ui::Widget* createGUI(const std::string& className);
    // "Panel" -> "Layout", "TextArea" -> "Label", "TextButton" -> "Button"; others unchanged.
    static std::string getGUIClassName(const std::string& className);
    // The reader name of a class name as it stands in the file.
    static std::string getWidgetReaderClassName(const std::string& className);
    // The reader name of a widget by its class ("WidgetReader" for any other widget).
    static std::string getWidgetReaderClassNameFromWidget(ui::Widget* widget);
    static WidgetReaderProtocol* createWidgetReaderProtocol(const std::string& readerName);

protected:
    // Records the design size of the file (the window size, with a message when asked, for a
    // size that is not positive).
    static void storeDesignSize(const char* fileName, float width, float height, bool complain);
    // Adds a built child to its parent: a page, an item or a child widget.
    static void attachChild(ui::Widget* parent, ui::Widget* child);
    // Hands a file's animation section to the action timelines.
    static void readAnimation(const char* fileName, const rapidjson::Value& animation, ui::Widget* root);
    static void readAnimation(const char* fileName, ui::Widget* root, const KlbReader* reader, const KlbNode* animation);
    // Parses a custom widget's "customProperty" text (missing or not JSON: an empty object) and
    // offers it to the custom classes.
    void offerCustomProperties(const std::string& className, ui::Widget* widget, const char* text);
    // Depth guard of the tree walk: false (logged) when the node lies too deep.
    bool enterNode();
    void leaveNode() { --m_depth; }

    std::string m_filePath;
    int m_depth = 0;
};

class WidgetPropertiesReader0300 : public WidgetPropertiesReader {
public:
    ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) override;
    void setPropsForAllWidgetFromJsonDictionary(WidgetReaderProtocol* reader, ui::Widget* widget,
                                                const rapidjson::Value& options) override;
    void setPropsForAllCustomWidgetFromJsonDictionary(const std::string& className, ui::Widget* widget,
                                                      const rapidjson::Value& customProperties) override;
    ui::Widget* createWidgetFromBinary(const KlbReader* reader, const KlbNode* root, const char* fileName) override;
    ui::Widget* widgetFromBinary(const KlbReader* reader, const KlbNode* node) override;
    void setPropsForAllWidgetFromBinary(WidgetReaderProtocol* reader, ui::Widget* widget, const KlbReader* container,
                                        const KlbNode* options) override;

private:
    ui::Widget* buildFromBinary(const KlbReader* reader, const KlbNode* node);
};

// The first generation of layout files (see WidgetPropertiesReader0250.h).
class WidgetPropertiesReader0250;

}  // namespace kite::extension
