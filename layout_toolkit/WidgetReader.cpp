/*
 * Sets the properties that widgets have in common, from JSON options or from a binary node. The
 * JSON side looks keys up in a fixed order, while the binary side takes attributes in the order
 * they come and first offers each to applyBinaryKey. Values that arrive in halves, such as x and
 * y, are either merged with the widget's current value (setPropsFromBinary) or gathered in members
 * between beginBinaryProperties and endBinaryProperties. Those members belong to the reader, not
 * to the widget, so one widget's begin, read and end must be finished before the next one begins.
 */
#include "layout_toolkit/WidgetReader.h"

#include <cstring>

#include "armature/TextConversions.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/KlbWalk.h"
#include "layout_toolkit/LayoutParameter.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/TimelineActionData.h"
#include "layout_toolkit/Widget.h"
#include "scene/KTDirector.h"

namespace kite::extension {

using ui::Widget;

using namespace readers;

// Asks GUIReader at each call and keeps no copy, so file resources follow the path it holds at
// that moment.
const std::string& layoutFileDirectory() { return GUIReader::getInstance()->getFilePath(); }

// Made on the first call and not deleted here. Callers share it, and with it the members that
// gather binary values.
WidgetReader* WidgetReader::getInstance() {
    static WidgetReader* instance = new WidgetReader();
    return instance;
}

// Creates nothing new: the caller gets the shared instance and its state.
KTObject* WidgetReader::createInstance() { return getInstance(); }

// ---- JSON ----

void WidgetReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // Size type, position type and percentages go in before the absolute size and position, so the
    // widget is in its final mode when those arrive.
    JsonDictHelper* d = dict();
    if (d->hasMember(options, "ignoreSize")) widget->setIgnoreSize(d->getBoolValue(options, "ignoreSize"));
    widget->setSizeType(static_cast<ui::SizeType>(d->getIntValue(options, "sizeType")));
    widget->setPositionType(static_cast<ui::PositionType>(d->getIntValue(options, "positionType")));
    widget->setSizePercent(KTPoint(d->getFloatValue(options, "sizePercentX"), d->getFloatValue(options, "sizePercentY")));
    widget->setPositionPercent(
        KTPoint(d->getFloatValue(options, "positionPercentX"), d->getFloatValue(options, "positionPercentY")));
    widget->setSize(KTSize(d->getFloatValue(options, "width"), d->getFloatValue(options, "height")));
    widget->setTag(d->getIntValue(options, "tag"));
    widget->setActionTag(d->getIntValue(options, "actiontag"));
    // Two keys differ only in the case of one letter: "actiontag" sets the widget's action tag,
    // "actionTag" goes into the timeline data. They must not be merged.
    attachTimelineData(widget, d->getIntValue(options, "actionTag"));
    widget->setTouchEnabled(d->getBoolValue(options, "touchAble"));
    const char* name = d->getStringValue(options, "name");
    widget->setName(name ? name : "default");
    widget->setPosition(KTPoint(d->getFloatValue(options, "x"), d->getFloatValue(options, "y")));
    // The fallback of 1 keeps a widget without the key at its natural size; 0 would collapse it.
    widget->setScaleX(d->getFloatValue(options, "scaleX", 1.0f));
    widget->setScaleY(d->getFloatValue(options, "scaleY", 1.0f));
    widget->setRotation(d->getFloatValue(options, "rotation"));
    if (d->hasMember(options, "visible")) widget->setVisible(d->getBoolValue(options, "visible"));
    widget->setZOrder(d->getIntValue(options, "ZOrder"));
    if (d->hasMember(options, "layoutParameter")) {
        setLayoutParameterFromJson(widget, d->getSubDictionary(options, "layoutParameter"));
    }
}

// Type 1 makes a linear parameter and type 2 a relative one. Any other number returns before
// setLayoutParameter(), so the widget keeps the parameter it had.
void WidgetReader::setLayoutParameterFromJson(Widget* widget, const rapidjson::Value& parameter) {
    JsonDictHelper* d = dict();
    ui::LayoutParameter* made = nullptr;
    switch (d->getIntValue(parameter, "type")) {
        case 2: {
            ui::RelativeLayoutParameter* relative = ui::RelativeLayoutParameter::create();
            // A missing name is the empty one, the parameter's own start.
            relative->setRelativeName(d->getStringValue(parameter, "relativeName", ""));
            relative->setRelativeToWidgetName(d->getStringValue(parameter, "relativeToName", ""));
            relative->setAlign(d->getIntValue(parameter, "align"));
            made = relative;
            break;
        }
        case 1: {
            ui::LinearLayoutParameter* linear = ui::LinearLayoutParameter::create();
            linear->setGravity(d->getIntValue(parameter, "gravity"));
            made = linear;
            break;
        }
        default:
            return;
    }
    // Shared by both kinds, which is why it stands after the switch. The order is left, top,
    // right, bottom, with "marginDown" as the bottom.
    made->setMargin(ui::LayoutMargin(d->getFloatValue(parameter, "marginLeft"), d->getFloatValue(parameter, "marginTop"),
                                     d->getFloatValue(parameter, "marginRight"),
                                     d->getFloatValue(parameter, "marginDown")));
    widget->setLayoutParameter(made);
}

void WidgetReader::setColorPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    JsonDictHelper* d = dict();
    widget->setOpacity(lowByte(d->getIntValue(options, "opacity", 255)));
    const bool hasR = d->hasMember(options, "colorR");
    const bool hasG = d->hasMember(options, "colorG");
    const bool hasB = d->hasMember(options, "colorB");
    const int r = d->getIntValue(options, "colorR");
    const int g = d->getIntValue(options, "colorG");
    const int b = d->getIntValue(options, "colorB");
    // All or nothing: "colorR" and "colorG" without "colorB" leave the widget's colour alone,
    // while a missing opacity above is written as 255.
    if (hasR && hasG && hasB) widget->setColor(KTColor3B{lowByte(r), lowByte(g), lowByte(b)});
    // Only the plain widget type is centred by default; all others start at (0, 0). Each axis
    // falls back separately.
    const float defaultAnchor = widget->getWidgetType() == ui::kWidgetTypeWidget ? 0.5f : 0.0f;
    const float x = d->hasMember(options, "anchorPointX") ? d->getFloatValue(options, "anchorPointX") : defaultAnchor;
    const float y = d->hasMember(options, "anchorPointY") ? d->getFloatValue(options, "anchorPointY") : defaultAnchor;
    widget->setAnchorPoint(KTPoint(x, y));
    const bool flipX = d->getBoolValue(options, "flipX");
    const bool flipY = d->getBoolValue(options, "flipY");
    widget->setFlipX(flipX);
    widget->setFlipY(flipY);
}

// With "ui/" as the layout directory, the path "a.png" becomes "ui/a.png" for type 0 and stays
// "a.png" for type 1. The load flag is set for both types even when no name is found, so a caller
// can tell a known type without a name from an unknown type.
WidgetReader::Resource WidgetReader::jsonResource(const rapidjson::Value& options, const char* key) {
    JsonDictHelper* d = dict();
    const rapidjson::Value& entry = d->getSubDictionary(options, key);
    Resource resource;
    resource.type = d->getIntValue(entry, "resourceType");
    const char* path = d->getStringValue(entry, "path");
    switch (resource.type) {
        case 0:
            resource.load = true;
            if (path && *path) {
                resource.name = layoutFileDirectory() + path;
                resource.hasName = true;
            }
            break;
        case 1:
            resource.load = true;
            // Unlike type 0, an empty path still counts as a name here.
            if (path) {
                resource.name = path;
                resource.hasName = true;
            }
            break;
        default:
            break;
    }
    return resource;
}

void WidgetReader::attachTimelineData(Widget* widget, int actionTag) {
    // This takes the widget's single user object slot, so a later setUserObject() on the same
    // widget replaces the timeline data.
    widget->setUserObject(timeline::TimelineActionData::create(actionTag));
}

// ---- binary ----

const char* WidgetReader::keyOf(const KlbReader* reader, const KlbNode* attribute) {
    // Null becomes an empty string, so a key can be compared without a test.
    const char* key = attribute->getName(reader);
    return key ? key : "";
}

const char* WidgetReader::valueOf(const KlbReader* reader, const KlbNode* attribute) {
    // Null becomes an empty string, which the text conversions and strlen() can take. A missing
    // value therefore looks the same as an empty one.
    const char* value = attribute->getValue(reader);
    return value ? value : "";
}

const KlbNode* WidgetReader::childAt(const KlbReader* reader, const KlbNode* node, int index) {
    return klbChildAt(node, reader, index);
}

// The type is the text of child 2. Without that child the result is -1, for which
// binaryResourcePath() gives an empty path.
int WidgetReader::binaryResourceType(const KlbReader* reader, const KlbNode* resource) {
    const KlbNode* type = childAt(reader, resource, 2);
    return type ? textToInt(valueOf(reader, type)) : -1;
}

std::string WidgetReader::binaryResourcePath(const KlbReader* reader, const KlbNode* resource, int type) {
    // The path is child 0, but a node with fewer than three children has no type at index 2 and
    // counts as incomplete.
    const KlbNode* pathNode = resource && resource->getChildCount() >= 3 ? childAt(reader, resource, 0) : nullptr;
    if (!pathNode) return "";
    const char* path = valueOf(reader, pathNode);
    // Anything under three characters counts as no path: "ab" gives an empty result, "a.b" goes
    // on.
    if (std::strlen(path) < 3) return "";
    if (type == 1) return path;
    if (type == 0) return layoutFileDirectory() + path;
    return "";
}

WidgetReader::BinaryResource WidgetReader::binaryResource(const KlbReader* reader, const KlbNode* resource) {
    BinaryResource out;
    out.type = binaryResourceType(reader, resource);
    // The type has to be read first, since it decides whether the directory is put in front. An
    // empty name covers a missing path, a path that is too short and an unknown type alike.
    out.name = binaryResourcePath(reader, resource, out.type);
    return out;
}

// Handles the keys that can be applied at once, with no second half to wait for, and returns false
// for the rest so the caller can try its own. Both binary ways of reading go through here, so a
// key added here works in both. The value must not be null.
bool WidgetReader::applyBinaryKey(Widget* widget, const KlbReader* reader, const KlbNode* attribute, const char* key,
                                  const char* value) {
    if (is(key, "ignoreSize")) {
        widget->setIgnoreSize(textToBool(value));
    } else if (is(key, "sizeType")) {
        widget->setSizeType(static_cast<ui::SizeType>(textToInt(value)));
    } else if (is(key, "positionType")) {
        widget->setPositionType(static_cast<ui::PositionType>(textToInt(value)));
    } else if (is(key, "tag")) {
        widget->setTag(textToInt(value));
    } else if (is(key, "actiontag")) {
        widget->setActionTag(textToInt(value));
    } else if (is(key, "touchAble")) {
        widget->setTouchEnabled(textToBool(value));
    } else if (is(key, "name")) {
        // An empty value gets the same "default" that the JSON side gives to a missing name.
        widget->setName(*value ? value : "default");
    } else if (is(key, "scaleX")) {
        widget->setScaleX(textToFloat(value));
    } else if (is(key, "scaleY")) {
        widget->setScaleY(textToFloat(value));
    } else if (is(key, "rotation")) {
        widget->setRotation(textToFloat(value));
    } else if (is(key, "visible")) {
        widget->setVisible(textToBool(value));
    } else if (is(key, "ZOrder")) {
        widget->setZOrder(textToInt(value));
    } else if (is(key, "layoutParameter")) {
        // Passes the node and not its text, because the parameter's fields are attributes of that
        // node.
        setLayoutParameterFromBinary(widget, reader, attribute);
    } else {
        return false;
    }
    return true;
}

// Writes each half straight to the widget and reads the other half back from it: from position (5,
// 7), x "12" gives (12, 7) and then y "9" gives (12, 9). It needs no begin or end call. Opacity,
// colour, anchor and flips are not handled here, and unknown keys are ignored.
void WidgetReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    forEachAttribute(reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (applyBinaryKey(widget, reader, attribute, key, value)) return;
        if (is(key, "sizePercentX")) {
            widget->setSizePercent(KTPoint(textToFloat(value), widget->getSizePercent().y));
        } else if (is(key, "sizePercentY")) {
            widget->setSizePercent(KTPoint(widget->getSizePercent().x, textToFloat(value)));
        } else if (is(key, "positionPercentX")) {
            widget->setPositionPercent(KTPoint(textToFloat(value), widget->getPositionPercent().y));
        } else if (is(key, "positionPercentY")) {
            widget->setPositionPercent(KTPoint(widget->getPositionPercent().x, textToFloat(value)));
        } else if (is(key, "width")) {
            widget->setSize(KTSize(textToFloat(value), widget->getSize().height));
        } else if (is(key, "height")) {
            widget->setSize(KTSize(widget->getSize().width, textToFloat(value)));
        } else if (is(key, "x")) {
            widget->setPosition(KTPoint(textToFloat(value), widget->getPosition().y));
        } else if (is(key, "y")) {
            widget->setPosition(KTPoint(widget->getPosition().x, textToFloat(value)));
        }
    });
}

void WidgetReader::setLayoutParameterFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* node) {
    // "type" may come after the other fields, so both kinds are filled during the walk and one is
    // chosen at the end.
    ui::LinearLayoutParameter* linear = ui::LinearLayoutParameter::create();
    ui::RelativeLayoutParameter* relative = ui::RelativeLayoutParameter::create();
    ui::LayoutMargin margin;
    // Matches neither kind, so a node without a "type" leaves the widget's parameter as it was.
    int type = -1;
    forEachAttribute(reader, node, [&](const KlbNode*, const char* key, const char* value) {
        if (is(key, "type")) {
            type = textToInt(value);
        } else if (is(key, "gravity")) {
            linear->setGravity(textToInt(value));
        } else if (is(key, "relativeName")) {
            relative->setRelativeName(value);
        } else if (is(key, "relativeToName")) {
            relative->setRelativeToWidgetName(value);
        } else if (is(key, "align")) {
            relative->setAlign(textToInt(value));
        } else if (is(key, "marginLeft")) {
            margin.left = textToFloat(value);
        } else if (is(key, "marginTop")) {
            margin.top = textToFloat(value);
        } else if (is(key, "marginRight")) {
            margin.right = textToFloat(value);
        } else if (is(key, "marginDown")) {
            margin.bottom = textToFloat(value);
        }
    });
    // The four margins arrive one by one, so they can be set only after the walk.
    linear->setMargin(margin);
    relative->setMargin(margin);
    if (type == 2) {
        widget->setLayoutParameter(relative);
    } else if (type == 1) {
        widget->setLayoutParameter(linear);
    }
}

// Call this before the first readCommonBinaryAttribute() of each widget. Position, opacity and
// anchor start from the widget's current values, so missing keys keep them; the colour starts
// again from white.
void WidgetReader::beginBinaryProperties(Widget* widget) {
    m_position = widget->getPosition();
    m_color = ktWHITE;
    widget->setColor(ktWHITE);
    m_opacity = widget->getOpacity();
    m_anchorPoint = widget->getAnchorPoint();
    // Each widget starts from zero: a widget without "width" is not given the width of the
    // widget read before it.
    m_sizePercent = KTPoint();
    m_positionPercent = KTPoint();
    m_width = 0.0f;
    m_height = 0.0f;
    m_adaptScreen = false;
}

// Gathers halves in members and leaves the widget to endBinaryProperties(), except for flips and
// the keys of applyBinaryKey(), which act at once. False means the key is not a common one, so the
// caller can treat it as its own.
bool WidgetReader::readCommonBinaryAttribute(Widget* widget, const KlbReader* reader, const KlbNode* attribute,
                                             const char* key, const char* value) {
    if (applyBinaryKey(widget, reader, attribute, key, value)) return true;
    if (is(key, "sizePercentX")) {
        m_sizePercent.x = textToFloat(value);
    } else if (is(key, "sizePercentY")) {
        m_sizePercent.y = textToFloat(value);
    } else if (is(key, "positionPercentX")) {
        m_positionPercent.x = textToFloat(value);
    } else if (is(key, "positionPercentY")) {
        m_positionPercent.y = textToFloat(value);
    } else if (is(key, "adaptScreen")) {
        m_adaptScreen = textToBool(value);
    } else if (is(key, "width")) {
        m_width = textToFloat(value);
    } else if (is(key, "height")) {
        m_height = textToFloat(value);
    } else if (is(key, "x")) {
        m_position.x = textToFloat(value);
    } else if (is(key, "y")) {
        m_position.y = textToFloat(value);
    } else if (is(key, "opacity")) {
        // Kept as a whole number here and narrowed to a byte only in endBinaryProperties().
        m_opacity = textToInt(value);
    } else if (is(key, "colorR")) {
        m_color.r = lowByte(textToInt(value));
    } else if (is(key, "colorG")) {
        m_color.g = lowByte(textToInt(value));
    } else if (is(key, "colorB")) {
        m_color.b = lowByte(textToInt(value));
    } else if (is(key, "flipX")) {
        widget->setFlipX(textToBool(value));
    } else if (is(key, "flipY")) {
        widget->setFlipY(textToBool(value));
    } else if (is(key, "anchorPointX")) {
        m_anchorPoint.x = textToFloat(value);
    } else if (is(key, "anchorPointY")) {
        m_anchorPoint.y = textToFloat(value);
    } else {
        return false;
    }
    return true;
}

// Writes all gathered values, whether or not their keys came up: a widget with neither "width" nor
// "height" gets a size of 0 by 0.
void WidgetReader::endBinaryProperties(Widget* widget) {
    widget->setPositionPercent(m_positionPercent);
    widget->setSizePercent(m_sizePercent);
    // The window size wins over the stored one and must be in place before setSize() below: 960 by
    // 640 in the file becomes 1280 by 720 in a window of that size.
    if (m_adaptScreen) {
        const KTSize window = KTDirector::sharedDirector()->getWinSize();
        m_width = window.width;
        m_height = window.height;
    }
    widget->setOpacity(lowByte(m_opacity));
    widget->setColor(m_color);
    widget->setSize(KTSize(m_width, m_height));
    widget->setAnchorPoint(m_anchorPoint);
    widget->setPosition(m_position);
}

}  // namespace kite::extension
