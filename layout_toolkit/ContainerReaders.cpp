// Property readers of the container widgets: panels, scroll views, list views, page views.

#include "armature/TextConversions.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/WidgetReaders.h"
#include "scene/KTDirector.h"

namespace kite::extension {

using ui::Layout;
using ui::ListView;
using ui::PageView;
using ui::ScrollView;
using ui::Widget;

namespace {

using namespace readers;

// The JSON background colours a panel gets when its file names none: they tell the container
// kinds apart in the editor.
struct PanelColours {
    // The flat fill; start and end are the two ends of the gradient fill.
    KTColor3B colour;
    KTColor3B start;
    KTColor3B end;
};

// Where one container class derives from another, the derived one has to be tested first, or it
// would pass its base's test and get the base's colours. A widget that matches none of the three
// gets the plain panel's set.
PanelColours defaultColours(Widget* widget) {
    if (dynamic_cast<PageView*>(widget)) return {{150, 150, 100}, {255, 255, 255}, {255, 150, 100}};
    if (dynamic_cast<ListView*>(widget)) return {{150, 150, 255}, {255, 255, 255}, {150, 150, 255}};
    if (dynamic_cast<ScrollView*>(widget)) return {{255, 150, 100}, {255, 255, 255}, {255, 150, 100}};
    return {{150, 200, 255}, {255, 255, 255}, {150, 200, 255}};
}

KTColor3B jsonColour(const rapidjson::Value& options, const char* r, const char* g, const char* b,
                     const KTColor3B& fallback) {
    JsonDictHelper* d = dict();
    // Each channel falls back by itself: a plain panel whose file holds only bgColorR 10 gets (10,
    // 200, 255).
    return KTColor3B{lowByte(d->getIntValue(options, r, fallback.r)), lowByte(d->getIntValue(options, g, fallback.g)),
                     lowByte(d->getIntValue(options, b, fallback.b))};
}

}  // namespace

KITE_READER_INSTANCE(LayoutReader)
KITE_READER_INSTANCE(ScrollViewReader)
KITE_READER_INSTANCE(ListViewReader)
KITE_READER_INSTANCE(PageViewReader)

// ---- panels ----

void LayoutReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout) return;
    JsonDictHelper* d = dict();
    // With adaptScreen the panel takes the window's size, and this method does not look at width
    // and height.
    if (d->getBoolValue(options, "adaptScreen")) {
        layout->setSize(KTDirector::sharedDirector()->getWinSize());
    } else {
        layout->setSize(KTSize(d->getFloatValue(options, "width"), d->getFloatValue(options, "height")));
    }
    layout->setClippingEnabled(d->getBoolValue(options, "clipAble"));
    // Kept for later, since the background's cap insets are read only when it is scale9.
    const bool scale9 = d->getBoolValue(options, "backGroundScale9Enable");
    layout->setBackGroundImageScale9Enabled(scale9);

    // The scroll, list and page view readers run this method too, so the defaults follow the
    // widget's real class.
    const PanelColours defaults = defaultColours(widget);
    const KTColor3B colour = jsonColour(options, "bgColorR", "bgColorG", "bgColorB", defaults.colour);
    const KTColor3B start = jsonColour(options, "bgStartColorR", "bgStartColorG", "bgStartColorB", defaults.start);
    const KTColor3B end = jsonColour(options, "bgEndColorR", "bgEndColorG", "bgEndColorB", defaults.end);
    layout->setBackGroundColorVector(KTPoint(d->getFloatValue(options, "vectorX"), d->getFloatValue(options, "vectorY", -0.5f)));
    // This opacity belongs to the colour fill and defaults to 100. The background image below has
    // its own, the opacity member, which defaults to 255.
    const int opacity = d->getIntValue(options, "bgColorOpacity", 100);
    layout->setBackGroundColorType(d->getIntValue(options, "colorType", 1));
    layout->setBackGroundGradientColors(start, end);
    layout->setBackGroundColor(colour);
    layout->setBackGroundColorOpacity(lowByte(opacity));

    const Resource image = jsonResource(options, "backGroundImageData");
    if (image.load) layout->setBackGroundImage(image.nameOrNull(), image.type);
    // The image is tinted with colorR, colorG and colorB, not with the bgColor members, and a
    // missing channel counts as white's.
    layout->setBackGroundImageColor(jsonColour(options, "colorR", "colorG", "colorB", ktWHITE));
    layout->setBackGroundImageOpacity(lowByte(d->getIntValue(options, "opacity", 255)));
    if (scale9) {
        layout->setBackGroundImageCapInsets(KTRect(d->getFloatValue(options, "capInsetsX"), d->getFloatValue(options, "capInsetsY"),
                                                   d->getFloatValue(options, "capInsetsWidth", 1.0f),
                                                   d->getFloatValue(options, "capInsetsHeight", 1.0f)));
    }
    layout->setLayoutType(d->getIntValue(options, "layoutType"));
    setColorPropsFromJsonDictionary(widget, options);
}

void LayoutReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    WidgetReader::setPropsFromBinary(widget, reader, options);
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout) return;
    // The numbers start at zero and a missing attribute leaves them there, so the defaults differ
    // from the JSON reader's: without bgColorOpacity the fill has opacity 0 here and 100 there,
    // and without colorType the type is 0 here and 1 there.
    int colour[3] = {}, start[3] = {}, end[3] = {};
    int opacity = 0, colorType = 0, layoutType = 0;
    KTPoint vector;
    KTRect capInsets;
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "clipAble")) {
            // Clipping, the scale9 flag and the image stand on their own and are applied as they
            // are met. The rest collects in the locals above: a colour, for instance, needs three
            // attributes, which may come in whatever order.
            layout->setClippingEnabled(textToBool(value));
        } else if (is(key, "backGroundScale9Enable")) {
            layout->setBackGroundImageScale9Enabled(textToBool(value));
        } else if (is(key, "bgColorR")) {
            colour[0] = textToInt(value);
        } else if (is(key, "bgColorG")) {
            colour[1] = textToInt(value);
        } else if (is(key, "bgColorB")) {
            colour[2] = textToInt(value);
        } else if (is(key, "bgStartColorR")) {
            start[0] = textToInt(value);
        } else if (is(key, "bgStartColorG")) {
            start[1] = textToInt(value);
        } else if (is(key, "bgStartColorB")) {
            start[2] = textToInt(value);
        } else if (is(key, "bgEndColorR")) {
            end[0] = textToInt(value);
        } else if (is(key, "bgEndColorG")) {
            end[1] = textToInt(value);
        } else if (is(key, "bgEndColorB")) {
            end[2] = textToInt(value);
        } else if (is(key, "bgColorOpacity")) {
            opacity = textToInt(value);
        } else if (is(key, "colorType")) {
            colorType = textToInt(value);
        } else if (is(key, "layoutType")) {
            layoutType = textToInt(value);
        } else if (is(key, "vectorX")) {
            vector.x = textToFloat(value);
        } else if (is(key, "vectorY")) {
            vector.y = textToFloat(value);
        } else if (is(key, "backGroundImageData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            layout->setBackGroundImage(resource.name.c_str(), resource.type);
        } else {
            readCapInset(key, value, capInsets);
        }
    });
    // Taking the array by reference keeps its length in the type, so only a three-channel array
    // compiles.
    const auto rgb = [](const int (&c)[3]) { return KTColor3B{lowByte(c[0]), lowByte(c[1]), lowByte(c[2])}; };
    layout->setBackGroundColorVector(vector);
    layout->setBackGroundColorType(colorType);
    layout->setBackGroundGradientColors(rgb(start), rgb(end));
    layout->setBackGroundColor(rgb(colour));
    layout->setBackGroundColorOpacity(lowByte(opacity));
    // Both values come from the reader's own fields, which this method does not set itself; they
    // are taken once the attribute walk is over.
    layout->setBackGroundImageColor(m_color);
    layout->setBackGroundImageOpacity(lowByte(m_opacity));
    // The walk has put the flag on the panel by now, so the insets may come before or after it in
    // the file.
    if (layout->isBackGroundImageScale9Enabled()) layout->setBackGroundImageCapInsets(capInsets);
    endBinaryProperties(widget);
    // The layout type goes in last, after endBinaryProperties has closed the shared properties.
    layout->setLayoutType(layoutType);
}

// ---- scroll views ----

void ScrollViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The panel part, with size, background and layout type, is done first, so the inner container
    // size below is set on a panel that already has its own size.
    LayoutReader::setPropsFromJsonDictionary(widget, options);
    auto* scroll = dynamic_cast<ScrollView*>(widget);
    if (!scroll) return;
    JsonDictHelper* d = dict();
    scroll->setInnerContainerSize(KTSize(d->getFloatValue(options, "innerWidth", 200.0f),
                                         d->getFloatValue(options, "innerHeight", 200.0f)));
    scroll->setDirection(floatToInt(d->getFloatValue(options, "direction", 1.0f)));
    scroll->setBounceEnabled(d->getBoolValue(options, "bounceEnable"));
    setColorPropsFromJsonDictionary(widget, options);
}

void ScrollViewReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    LayoutReader::setPropsFromBinary(widget, reader, options);
    auto* scroll = dynamic_cast<ScrollView*>(widget);
    if (!scroll) return;
    KTSize inner;
    // A second walk over the same options: the panel reader has dealt with the shared and panel
    // keys, so this one picks out the scroll keys and ignores the rest.
    forEachAttribute(reader, options, [&](const KlbNode*, const char* key, const char* value) {
        if (is(key, "innerWidth")) {
            inner.width = textToFloat(value);
        } else if (is(key, "innerHeight")) {
            inner.height = textToFloat(value);
        } else if (is(key, "direction")) {
            scroll->setDirection(textToInt(value));
        } else if (is(key, "bounceEnable")) {
            scroll->setBounceEnabled(textToBool(value));
        }
    });
    // The two sides are joined and set once, after the walk. A missing side keeps the value a new
    // KTSize has, where the JSON reader would take 200.
    scroll->setInnerContainerSize(inner);
}

// ---- list views ----

void ListViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    ScrollViewReader::setPropsFromJsonDictionary(widget, options);
    auto* list = dynamic_cast<ListView*>(widget);
    if (!list) return;
    JsonDictHelper* d = dict();
    // The scroll view reader has set a direction already, 1 if the file names none. This call
    // replaces it, with the list view's own default of 2.
    list->setDirection(d->getIntValue(options, "direction", 2));
    list->setGravity(d->getIntValue(options, "gravity", 3));
    list->setItemsMargin(d->getFloatValue(options, "itemMargin"));
}

void ListViewReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    ScrollViewReader::setPropsFromBinary(widget, reader, options);
    auto* list = dynamic_cast<ListView*>(widget);
    if (!list) return;
    // Keys missing from the file trigger no call, so gravity and margin stay as the list had them,
    // while the JSON reader falls back to gravity 3.
    forEachAttribute(reader, options, [&](const KlbNode*, const char* key, const char* value) {
        if (is(key, "direction")) {
            list->setDirection(textToInt(value));
        } else if (is(key, "gravity")) {
            list->setGravity(textToInt(value));
        } else if (is(key, "itemMargin")) {
            list->setItemsMargin(textToFloat(value));
        }
    });
}

// ---- page views: read as panels ----

void PageViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // No keys are read beyond the panel's. A page view still differs from a plain panel in its
    // default colours, which defaultColours picks by the widget's class.
    LayoutReader::setPropsFromJsonDictionary(widget, options);
}

void PageViewReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    LayoutReader::setPropsFromBinary(widget, reader, options);
}

}  // namespace kite::extension
