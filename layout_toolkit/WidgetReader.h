#pragma once
// Widget property readers: fill a widget made from a layout file with the properties of its
// "options", a JSON object or an options node of the binary container (.klb).
//
// WidgetReaderProtocol is what the layout-file reader (GUIReader) calls; WidgetReader reads the
// keys every widget has and is the base of one reader per widget class (WidgetReaders.h). Each
// reader is a process-wide instance, created on first use and never freed, registered with the
// object factory under "<class>Reader".
//
// JSON: setPropsFromJsonDictionary applies the common keys (size and position with their kinds
// and percentages, tag, action tags, touch flag, name, position, scale, rotation, visibility, z
// order, layout parameter); a class reader then reads its own keys and ends with
// setColorPropsFromJsonDictionary (opacity, colour, anchor, flips).
//
// Binary: every attribute is a text, converted by textToInt / textToFloat / textToBool (true
// only for an integer 1). setPropsFromBinary is the common pass, applied at once. Class readers
// bracket one loop over the options with beginBinaryProperties / endBinaryProperties: the
// common keys are tried first (readCommonBinaryAttribute), the reader's own after; size,
// percentages, position, opacity, colour, anchor and the adapt-screen flag are collected and
// applied by endBinaryProperties. beginBinaryProperties starts every widget from zero sizes and
// percentages (nothing leaks from the widget read before).
//
// Resource entries: JSON {"resourceType": 0 file next to the layout file | 1 sprite-frame
// name, "path": ...}; binary a node whose child 0 is the path and child 2 the type (a node with
// fewer children names no resource). Main thread only; a reader's binary path is not
// re-entrant (the layout reader never re-enters it: children are read after their parent).

#include <rapidjson/document.h>

#include <string>

#include "armature/KlbReader.h"
#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"

namespace kite::ui {
class Widget;
}

namespace kite::extension {

class WidgetReaderProtocol {
public:
    virtual ~WidgetReaderProtocol() = default;
    virtual void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) = 0;
    virtual void setPropsFromBinary(ui::Widget* widget, const KlbReader* reader, const KlbNode* options) = 0;
};

class WidgetReader : public KTObject, public WidgetReaderProtocol {
public:
    static WidgetReader* getInstance();
    static KTObject* createInstance();

    void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) override;
    virtual void setColorPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options);
    void setPropsFromBinary(ui::Widget* widget, const KlbReader* reader, const KlbNode* options) override;

    void beginBinaryProperties(ui::Widget* widget);
    void endBinaryProperties(ui::Widget* widget);
    // One attribute of a class reader's loop: true when it is a common key (applied or
    // collected).
    bool readCommonBinaryAttribute(ui::Widget* widget, const KlbReader* reader, const KlbNode* attribute,
                                   const char* key, const char* value);

    // Calls visit(attribute, key, value) for each child of the node, in file order (none for a
    // null node).
    template <typename Visit>
    static void forEachAttribute(const KlbReader* reader, const KlbNode* node, Visit visit) {
        const int count = node ? node->getChildCount() : 0;
        for (int i = 0; i < count; ++i) {
            const KlbNode* attribute = childAt(reader, node, i);
            visit(attribute, keyOf(reader, attribute), valueOf(reader, attribute));
        }
    }
    // A class reader's loop: beginBinaryProperties, then each attribute's common keys, the
    // other attributes to own(attribute, key, value). The caller ends with endBinaryProperties.
    template <typename Own>
    void readBinaryAttributes(ui::Widget* widget, const KlbReader* reader, const KlbNode* options, Own own) {
        beginBinaryProperties(widget);
        forEachAttribute(reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
            if (!readCommonBinaryAttribute(widget, reader, attribute, key, value)) own(attribute, key, value);
        });
    }

    // The name to load for a binary resource node: "" for a path shorter than 3 characters or
    // a type other than 0 and 1; the path for type 1; the layout file's directory + the path
    // for type 0.
    static std::string binaryResourcePath(const KlbReader* reader, const KlbNode* resource, int type);
    // The type of a binary resource node (child 2); -1 when the node has fewer than 3 children.
    static int binaryResourceType(const KlbReader* reader, const KlbNode* resource);
    // Both of a binary resource node: the loader call to make is (name, type).
    struct BinaryResource {
        std::string name;
        int type = -1;
    };
    static BinaryResource binaryResource(const KlbReader* reader, const KlbNode* resource);

    // A JSON resource entry (options[key]): the loader call to make, if any.
    struct Resource {
        bool load = false;       // false: type other than 0 and 1, no call
        std::string name;        // what to load
        bool hasName = false;    // false: the loader is called without a name
        int type = 0;
        const char* nameOrNull() const { return hasName ? name.c_str() : nullptr; }
    };
    static Resource jsonResource(const rapidjson::Value& options, const char* key);

    // Binary attribute helpers.
    static const char* keyOf(const KlbReader* reader, const KlbNode* attribute);
    static const char* valueOf(const KlbReader* reader, const KlbNode* attribute);
    // Child i of a node, or null when the node has no such child.
    static const KlbNode* childAt(const KlbReader* reader, const KlbNode* node, int index);

protected:
    WidgetReader() = default;

    // The binary keys both the common pass and the class readers' loop apply at once; false for
    // any other key.
    static bool applyBinaryKey(ui::Widget* widget, const KlbReader* reader, const KlbNode* attribute, const char* key,
                               const char* value);
    // The binary layout parameter of a "layoutParameter" node.
    static void setLayoutParameterFromBinary(ui::Widget* widget, const KlbReader* reader, const KlbNode* node);
    static void setLayoutParameterFromJson(ui::Widget* widget, const rapidjson::Value& parameter);
    // The widget's timeline record: its user object, holding the action tag of the animation
    // section that drives it.
    static void attachTimelineData(ui::Widget* widget, int actionTag);

    // Scratch state of the binary loop (one widget at a time).
    KTPoint m_sizePercent;
    KTPoint m_positionPercent;
    float m_width = 0.0f;
    float m_height = 0.0f;
    KTColor3B m_color{255, 255, 255};
    int m_opacity = 255;
    KTPoint m_position;
    bool m_adaptScreen = false;
    KTPoint m_anchorPoint;
};

// The directory of the layout file being read, ending in "/" (GUIReader::getFilePath).
const std::string& layoutFileDirectory();

}  // namespace kite::extension
