/*
 * Builds a widget tree from parsed JSON layout data. widgetFromJsonDictionary picks a widget class
 * by name, creates it, hands its "options" to the matching setter and then recurses into
 * "children". The class setters share one frame: common properties first, then those of the class,
 * then colour, opacity, anchor and flips. Image names go through image(), which gives either a
 * sprite-frame name or a path that starts with m_filePath, and textureType() must be given the
 * same flag. enterNode() and leaveNode() bracket each node, so a new way out between them has to
 * call leaveNode() too.
 */
#include "layout_toolkit/WidgetPropertiesReader0250.h"

#include "armature/TextConversions.h"
#include "base/KTLog.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "scene/KTDirector.h"

namespace kite::extension {

using namespace readers;
using ui::Widget;

namespace {

bool has(const rapidjson::Value& options, const char* key) { return dict()->hasMember(options, key); }
// Without an explicit fallback a missing number reads as 0, so a caller that must tell "absent"
// from 0 asks has() first.
int intOf(const rapidjson::Value& options, const char* key, int fallback = 0) {
    return dict()->getIntValue(options, key, fallback);
}
float floatOf(const rapidjson::Value& options, const char* key, float fallback = 0.0f) {
    return dict()->getFloatValue(options, key, fallback);
}
bool boolOf(const rapidjson::Value& options, const char* key) { return dict()->getBoolValue(options, key); }
// Can give null, so a caller that builds a std::string from the result has to test it first.
const char* textOf(const rapidjson::Value& options, const char* key) { return dict()->getStringValue(options, key); }

// Each missing key counts as 0; with none of the four present the result is an empty rectangle at
// the origin.
KTRect capInsetsOf(const rapidjson::Value& options) {
    return KTRect(floatOf(options, "capInsetsX"), floatOf(options, "capInsetsY"), floatOf(options, "capInsetsWidth"),
                  floatOf(options, "capInsetsHeight"));
}

// Call this with the same flag that went to image(): the loading side learns only from this type
// whether the name is a sprite frame or a file.
int textureType(bool merged) { return merged ? ui::kTextureResPlist : ui::kTextureResLocal; }

}  // namespace

// The same text gives different names by mode: with m_filePath "ui/", "ok.png" becomes "ui/ok.png"
// unmerged and stays "ok.png" merged. The caller has to keep the returned Image alive while it
// uses nameOrNull(), which points into it.
WidgetPropertiesReader0250::Image WidgetPropertiesReader0250::image(const rapidjson::Value& options, const char* key,
                                                                    bool merged) const {
    Image out;
    const char* name = textOf(options, key);
    if (merged) {
        // Here an empty string still counts as a name, so nameOrNull() gives "" and not null. The
        // file branch below treats an empty string as no name.
        out.hasName = name != nullptr;
        if (name) out.name = name;
    } else if (name && *name) {
        out.hasName = true;
        // Plain concatenation, so m_filePath has to end with its own separator.
        out.name = m_filePath + name;
    }
    return out;
}

// Gives null for a node without a "classname", for one that enterNode() refuses and for an unknown
// class. A null result only makes the parent skip that child; it does not stop the rest of the
// tree.
Widget* WidgetPropertiesReader0250::widgetFromJsonDictionary(const rapidjson::Value& node) {
    JsonDictHelper* d = dict();
    const char* className = textOf(node, "classname");
    if (!className) return nullptr;
    const std::string name = className;
    const rapidjson::Value& options = d->getSubDictionary(node, "options");
    // A refused node returns without leaveNode(), since the two calls pair up only once
    // enterNode() has succeeded.
    if (!enterNode()) return nullptr;
    Widget* widget = nullptr;
    // Names are matched exactly, case included. Some classes have two names: "TextButton" ends up
    // as the same Button with the same setter, and likewise "TextArea" as a Label and "DragPanel"
    // as a ScrollView.
    if (name == "Button" || name == "TextButton") {
        auto* button = ui::Button::create();
        setPropsForButtonFromJsonDictionary(button, options);
        widget = button;
    } else if (name == "CheckBox") {
        auto* box = ui::CheckBox::create();
        setPropsForCheckBoxFromJsonDictionary(box, options);
        widget = box;
    } else if (name == "Label" || name == "TextArea") {
        auto* label = ui::Label::create();
        setPropsForLabelFromJsonDictionary(label, options);
        widget = label;
    } else if (name == "LabelAtlas") {
        auto* label = ui::LabelAtlas::create();
        setPropsForLabelAtlasFromJsonDictionary(label, options);
        widget = label;
    } else if (name == "LabelBMFont") {
        auto* label = ui::LabelBMFont::create();
        setPropsForLabelBMFontFromJsonDictionary(label, options);
        widget = label;
    } else if (name == "LoadingBar") {
        auto* bar = ui::LoadingBar::create();
        setPropsForLoadingBarFromJsonDictionary(bar, options);
        widget = bar;
    } else if (name == "ImageView") {
        auto* view = ui::ImageView::create();
        setPropsForImageViewFromJsonDictionary(view, options);
        widget = view;
    } else if (name == "Slider") {
        auto* slider = ui::Slider::create();
        setPropsForSliderFromJsonDictionary(slider, options);
        widget = slider;
    } else if (name == "TextField") {
        auto* field = ui::TextField::create();
        setPropsForTextFieldFromJsonDictionary(field, options);
        widget = field;
    } else if (name == "Panel") {
        auto* panel = ui::Layout::create();
        setPropsForLayoutFromJsonDictionary(panel, options);
        widget = panel;
    } else if (name == "ScrollView" || name == "DragPanel") {
        auto* scroll = ui::ScrollView::create();
        setPropsForScrollViewFromJsonDictionary(scroll, options);
        widget = scroll;
    } else {
        engineLog("layout file: no widget class \"%s\" in this generation; left out with its children", className);
        // Balances the successful enterNode() above, because this return bypasses the call at the
        // end of the method.
        leaveNode();
        return nullptr;
    }
    // Children are read only after the parent's own properties, so the parent already has its size
    // and settings when addChild() runs.
    const rapidjson::Value& children = d->getSubDictionary(node, "children");
    const int count = d->getArrayCount(node, "children");
    for (int i = 0; i < count; ++i) {
        // A child that comes back null is skipped, so an unknown class costs its own subtree while
        // its siblings still load, in array order.
        if (Widget* child = widgetFromJsonDictionary(d->getArrayElement(children, i))) widget->addChild(child);
    }
    leaveNode();
    return widget;
}

// The common step, run first by the class setters. Size, tags, touch, position and z order are
// written even when their keys are missing, which gives 0 or false. Scale, rotation and visibility
// are written only when the key exists, so the widget keeps its own value otherwise.
void WidgetPropertiesReader0250::setPropsForWidgetFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // Set before the size, so that setSize() already runs under the final value of this flag.
    if (has(options, "ignoreSize")) widget->setIgnoreSize(boolOf(options, "ignoreSize"));
    widget->setSize(KTSize(floatOf(options, "width"), floatOf(options, "height")));
    widget->setTag(intOf(options, "tag"));
    widget->setActionTag(intOf(options, "actiontag"));
    widget->setTouchEnabled(boolOf(options, "touchAble"));
    const char* name = textOf(options, "name");
    widget->setName(name ? name : "default");
    widget->setPosition(KTPoint(floatOf(options, "x"), floatOf(options, "y")));
    // The has() test matters here: floatOf() would give 0 for a missing key, and a scale of 0
    // collapses the widget to nothing.
    if (has(options, "scaleX")) widget->setScaleX(floatOf(options, "scaleX"));
    if (has(options, "scaleY")) widget->setScaleY(floatOf(options, "scaleY"));
    if (has(options, "rotation")) widget->setRotation(floatOf(options, "rotation"));
    if (has(options, "visible")) widget->setVisible(boolOf(options, "visible"));
    widget->setZOrder(intOf(options, "ZOrder"));
}

// The closing step of the class setters. Opacity changes only when its key exists, but the colour
// is written each time, and each channel falls back to 255 on its own: "colorR" 128 alone gives
// (128, 255, 255).
void WidgetPropertiesReader0250::setColorPropsForWidgetFromJsonDictionary(Widget* widget,
                                                                          const rapidjson::Value& options) {
    if (has(options, "opacity")) widget->setOpacity(lowByte(intOf(options, "opacity")));
    widget->setColor(KTColor3B{lowByte(intOf(options, "colorR", 255)), lowByte(intOf(options, "colorG", 255)),
                               lowByte(intOf(options, "colorB", 255))});
    // Containers are anchored at (0, 0), other widgets at their centre. Each axis falls back
    // separately, so "anchorPointX" 1 alone on a widget that is no container gives (1, 0.5).
    const float defaultAnchor = widget->getWidgetType() == ui::kWidgetTypeContainer ? 0.0f : 0.5f;
    widget->setAnchorPoint(KTPoint(has(options, "anchorPointX") ? floatOf(options, "anchorPointX") : defaultAnchor,
                                   has(options, "anchorPointY") ? floatOf(options, "anchorPointY") : defaultAnchor));
    const bool flipX = boolOf(options, "flipX");
    const bool flipY = boolOf(options, "flipY");
    widget->setFlipX(flipX);
    widget->setFlipY(flipY);
}

void WidgetPropertiesReader0250::setPropsForButtonFromJsonDictionary(ui::Button* button, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(button, options);
    const bool scale9 = boolOf(options, "scale9Enable");
    // Set before the images load, because the kind of renderer an image goes into depends on this
    // mode.
    button->setScale9Enabled(scale9);
    const bool merged = boolOf(options, "useMergedTexture");
    // The three results are held in locals because nameOrNull() returns a pointer into them, which
    // loadTextures() then reads.
    const Image normal = image(options, "normal", merged);
    const Image pressed = image(options, "pressed", merged);
    const Image disabled = image(options, "disabled", merged);
    button->loadTextures(normal.nameOrNull(), pressed.nameOrNull(), disabled.nameOrNull(), textureType(merged));
    if (scale9) {
        button->setCapInsets(capInsetsOf(options));
        // Replaces the size that the common step took from "width" and "height". Both keys are
        // needed: 100 by 40 with "scale9Width" 200 and "scale9Height" 60 ends as 200 by 60, but
        // with "scale9Width" alone it stays 100 by 40.
        if (has(options, "scale9Width") && has(options, "scale9Height")) {
            button->setSize(KTSize(floatOf(options, "scale9Width"), floatOf(options, "scale9Height")));
        }
    }
    // A missing text leaves the title as it is, whereas the label and text field setters write an
    // empty string.
    if (const char* text = textOf(options, "text")) button->setTitleText(text);
    // The title colour has its own keys and is separate from the widget colour that the closing
    // step sets.
    button->setTitleColor(KTColor3B{lowByte(intOf(options, "textColorR", 255)),
                                    lowByte(intOf(options, "textColorG", 255)),
                                    lowByte(intOf(options, "textColorB", 255))});
    if (has(options, "fontSize")) button->setTitleFontSize(static_cast<float>(intOf(options, "fontSize")));
    if (has(options, "fontName")) button->setTitleFontName(textOf(options, "fontName"));
    setColorPropsForWidgetFromJsonDictionary(button, options);
}

void WidgetPropertiesReader0250::setPropsForCheckBoxFromJsonDictionary(ui::CheckBox* box, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(box, options);
    const bool merged = boolOf(options, "useMergedTexture");
    // The Image temporaries live until the end of this whole statement, so the pointers are valid
    // during the call and no longer. One flag covers all five images, so a check box cannot mix
    // files with sprite frames.
    box->loadTextures(image(options, "backGroundBox", merged).nameOrNull(),
                      image(options, "backGroundBoxSelected", merged).nameOrNull(),
                      image(options, "frontCross", merged).nameOrNull(),
                      image(options, "backGroundBoxDisabled", merged).nameOrNull(),
                      image(options, "frontCrossDisabled", merged).nameOrNull(), textureType(merged));
    setColorPropsForWidgetFromJsonDictionary(box, options);
}

void WidgetPropertiesReader0250::setPropsForImageViewFromJsonDictionary(ui::ImageView* view,
                                                                        const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(view, options);
    const bool scale9 = has(options, "scale9Enable") && boolOf(options, "scale9Enable");
    // As with the button, the mode is settled before the image is loaded.
    view->setScale9Enabled(scale9);
    const bool merged = boolOf(options, "useMergedTexture");
    view->loadTexture(image(options, "fileName", merged).nameOrNull(), textureType(merged));
    if (scale9) {
        // Only a scale9 image takes its size from these keys, and only when both are present;
        // otherwise the size from the common step stays.
        if (has(options, "scale9Width") && has(options, "scale9Height")) {
            view->setSize(KTSize(floatOf(options, "scale9Width"), floatOf(options, "scale9Height")));
        }
        view->setCapInsets(capInsetsOf(options));
    }
    setColorPropsForWidgetFromJsonDictionary(view, options);
}

void WidgetPropertiesReader0250::setPropsForLabelFromJsonDictionary(ui::Label* label, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(label, options);
    label->setTouchScaleEnabled(boolOf(options, "touchScaleEnable"));
    const char* text = textOf(options, "text");
    // A missing text clears the label, so the result does not depend on what the new label started
    // with. Font, area and alignment keep the label's own values when their keys are absent.
    label->setText(text ? text : "");
    if (has(options, "fontSize")) label->setFontSize(intOf(options, "fontSize"));
    if (has(options, "fontName")) label->setFontName(textOf(options, "fontName"));
    // One dimension alone is ignored, since the area is set as a pair.
    if (has(options, "areaWidth") && has(options, "areaHeight")) {
        label->setTextAreaSize(KTSize(floatOf(options, "areaWidth"), floatOf(options, "areaHeight")));
    }
    if (has(options, "hAlignment")) label->setTextHorizontalAlignment(intOf(options, "hAlignment"));
    if (has(options, "vAlignment")) label->setTextVerticalAlignment(intOf(options, "vAlignment"));
    setColorPropsForWidgetFromJsonDictionary(label, options);
}

void WidgetPropertiesReader0250::setPropsForLabelAtlasFromJsonDictionary(ui::LabelAtlas* label,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(label, options);
    const char* value = textOf(options, "stringValue");
    const char* map = textOf(options, "charMapFile");
    const char* start = textOf(options, "startCharMap");
    // All five keys or nothing: the label takes them in a single call, so one missing key leaves
    // it without any of them. The map name must also be non-empty, while the value and the start
    // character may be empty strings.
    if (value && map && *map && start && has(options, "itemWidth") && has(options, "itemHeight")) {
        // Item sizes are in pixels of the map; the widget counts in points. A tiny or broken
        // scale factor gives huge or zero cells, which the label refuses.
        const float scale = KTDirector::sharedDirector()->getContentScaleFactor();
        // With a scale factor of 2, an "itemWidth" of 32 pixels becomes a cell 16 points wide. The
        // map is taken as a file that starts with m_filePath; "useMergedTexture" is not read for
        // this class.
        label->setProperties(value, (m_filePath + map).c_str(), floatToInt(floatOf(options, "itemWidth") / scale),
                             floatToInt(floatOf(options, "itemHeight") / scale), start);
    }
    setColorPropsForWidgetFromJsonDictionary(label, options);
}

void WidgetPropertiesReader0250::setPropsForLabelBMFontFromJsonDictionary(ui::LabelBMFont* label,
                                                                          const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(label, options);
    // The font file is set before the text, so that the text arrives when its font is already
    // known.
    if (const char* file = textOf(options, "fileName")) label->setFntFile((m_filePath + file).c_str());
    label->setText(textOf(options, "text"));
    setColorPropsForWidgetFromJsonDictionary(label, options);
}

void WidgetPropertiesReader0250::setPropsForLoadingBarFromJsonDictionary(ui::LoadingBar* bar,
                                                                         const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(bar, options);
    const bool merged = boolOf(options, "useMergedTexture");
    // Texture, direction and percent go in this order, so the percentage is applied to a bar that
    // already has its image and its final direction.
    bar->loadTexture(image(options, "texture", merged).nameOrNull(), textureType(merged));
    bar->setDirection(intOf(options, "direction"));
    bar->setPercent(intOf(options, "percent"));
    setColorPropsForWidgetFromJsonDictionary(bar, options);
}

void WidgetPropertiesReader0250::setPropsForSliderFromJsonDictionary(ui::Slider* slider, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(slider, options);
    const bool scale9 = boolOf(options, "barTextureScale9Enable");
    // Needed before the bar texture is loaded and before the stretched size is set below.
    slider->setScale9Enabled(scale9);
    const float length = floatOf(options, "length");
    const bool merged = boolOf(options, "useMergedTexture");
    // Without "barFileName" the bar is not loaded and "length" has no effect, so the size from the
    // common step stays. The ball and progress images have no such test; their loaders get null
    // when a name is missing.
    if (has(options, "barFileName")) {
        slider->loadBarTexture(image(options, "barFileName", merged).nameOrNull(), textureType(merged));
        // Has to follow loadBarTexture(), since it takes the height from the slider's content size
        // at that moment. Only the width is stretched: "length" 300 with a content height of 20
        // gives 300 by 20.
        if (scale9) slider->setSize(KTSize(length, slider->getContentSize().height));
    }
    slider->loadBallTextures(image(options, "ballNormal", merged).nameOrNull(),
                             image(options, "ballPressed", merged).nameOrNull(),
                             image(options, "ballDisabled", merged).nameOrNull(), textureType(merged));
    slider->setPercent(intOf(options, "percent"));
    slider->loadProgressBarTexture(image(options, "progressBarFileName", merged).nameOrNull(), textureType(merged));
    setColorPropsForWidgetFromJsonDictionary(slider, options);
}

void WidgetPropertiesReader0250::setPropsForTextFieldFromJsonDictionary(ui::TextField* field,
                                                                        const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(field, options);
    if (has(options, "placeHolder")) field->setPlaceHolder(textOf(options, "placeHolder"));
    const char* text = textOf(options, "text");
    field->setText(text ? text : "");
    if (has(options, "fontSize")) field->setFontSize(intOf(options, "fontSize"));
    if (has(options, "fontName")) field->setFontName(textOf(options, "fontName"));
    // The touch size is set only as a pair; with one key missing the field keeps its own.
    if (has(options, "touchSizeWidth") && has(options, "touchSizeHeight")) {
        field->setTouchSize(KTSize(floatOf(options, "touchSizeWidth"), floatOf(options, "touchSizeHeight")));
    }
    const bool maxLength = boolOf(options, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLength);
    // The limit is passed on only when the switch is on, so a "maxLength" beside a false
    // "maxLengthEnable" has no effect.
    if (maxLength) field->setMaxLength(intOf(options, "maxLength"));
    const bool password = boolOf(options, "passwordEnable");
    field->setPasswordEnabled(password);
    if (password) {
        // Read only in password mode; without the key the field keeps its own style text.
        if (const char* style = textOf(options, "passwordStyleText")) field->setPasswordStyleText(style);
    }
    setColorPropsForWidgetFromJsonDictionary(field, options);
}

void WidgetPropertiesReader0250::setPropsForLayoutFromJsonDictionary(ui::Layout* panel, const rapidjson::Value& options) {
    setPropsForWidgetFromJsonDictionary(panel, options);
    // Scroll views also come through this setter as panels. They and list views are left out here,
    // so a missing or false "clipAble" cannot change their own clipping setting.
    if (!dynamic_cast<ui::ScrollView*>(panel) && !dynamic_cast<ui::ListView*>(panel)) {
        panel->setClippingEnabled(boolOf(options, "clipAble"));
    }
    const bool scale9 = boolOf(options, "backGroundScale9Enable");
    panel->setBackGroundImageScale9Enabled(scale9);
    // A missing channel counts as 0 here, not as 255 as in the widget colour, so a background
    // without its keys is black.
    const auto colour = [&](const char* r, const char* g, const char* b) {
        return KTColor3B{lowByte(intOf(options, r)), lowByte(intOf(options, g)), lowByte(intOf(options, b))};
    };
    const KTColor3B background = colour("bgColorR", "bgColorG", "bgColorB");
    const KTColor3B start = colour("bgStartColorR", "bgStartColorG", "bgStartColorB");
    const KTColor3B end = colour("bgEndColorR", "bgEndColorG", "bgEndColorB");
    panel->setBackGroundColorVector(KTPoint(floatOf(options, "vectorX"), floatOf(options, "vectorY")));
    const int opacity = intOf(options, "bgColorOpacity");
    // The type goes in before the colours and the opacity, so they reach a panel that is already
    // in its final mode. Gradient and plain colour are both written whatever the type is.
    panel->setBackGroundColorType(intOf(options, "colorType"));
    panel->setBackGroundGradientColors(start, end);
    panel->setBackGroundColor(background);
    // A missing "bgColorOpacity" reads as 0, which makes the background colour fully transparent.
    panel->setBackGroundColorOpacity(lowByte(opacity));
    const bool merged = boolOf(options, "useMergedTexture");
    panel->setBackGroundImage(image(options, "backGroundImage", merged).nameOrNull(), textureType(merged));
    // Insets are read only in scale9 mode, which was switched on above, before the image was
    // loaded.
    if (scale9) panel->setBackGroundImageCapInsets(capInsetsOf(options));
    setColorPropsForWidgetFromJsonDictionary(panel, options);
}

void WidgetPropertiesReader0250::setPropsForScrollViewFromJsonDictionary(ui::ScrollView* scroll,
                                                                         const rapidjson::Value& options) {
    // This already runs the common step and the colour step, so the outer size is in place before
    // the inner container gets its own.
    setPropsForLayoutFromJsonDictionary(scroll, options);
    scroll->setInnerContainerSize(KTSize(floatOf(options, "innerWidth"), floatOf(options, "innerHeight")));
    scroll->setDirection(floatToInt(floatOf(options, "direction")));
    scroll->setBounceEnabled(boolOf(options, "bounceEnable"));
    // A second run with the same options. It writes absolute values and adds nothing up, so the
    // repeat leaves the same result.
    setColorPropsForWidgetFromJsonDictionary(scroll, options);
}

}  // namespace kite::extension
