#pragma once
// The property reader of each widget class (see WidgetReader.h for the pattern they share):
//   containers  LayoutReader, ScrollViewReader (a layout reader), ListViewReader (a scroll view
//               reader), PageViewReader (a layout reader): each runs the reader it derives
//               from first and then reads its own keys;
//   leaves      ButtonReader, CheckBoxReader, ImageViewReader, LoadingBarReader, SliderReader,
//               LabelReader, LabelAtlasReader, LabelBMFontReader, TextFieldReader.
// Each is a process-wide instance (getInstance / createInstance for the object factory). A
// reader handed a widget of another class reads only the common keys.
//
// The JSON and binary forms keep their own defaults where the file formats differ: a JSON page
// view is tinted, a binary one is not; a JSON list view without "direction" is horizontal; a
// binary nine-slice button without a nine-slice size ends 0 x 0; a JSON loading bar without
// "percent" is full and a binary one empty; a JSON nine-slice slider without "length" is 290
// wide and a binary one 0.

#include "layout_toolkit/WidgetReader.h"

namespace kite::extension {

#define KITE_WIDGET_READER(Name, Base)                                                                        \
    class Name : public Base {                                                                                \
    public:                                                                                                   \
        static Name* getInstance();                                                                           \
        static KTObject* createInstance();                                                                    \
        void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) override;        \
        void setPropsFromBinary(ui::Widget* widget, const KlbReader* reader, const KlbNode* options) override; \
                                                                                                              \
    protected:                                                                                                \
        Name() = default;                                                                                     \
    };

KITE_WIDGET_READER(LayoutReader, WidgetReader)
KITE_WIDGET_READER(ScrollViewReader, LayoutReader)
KITE_WIDGET_READER(ListViewReader, ScrollViewReader)
KITE_WIDGET_READER(PageViewReader, LayoutReader)
KITE_WIDGET_READER(ButtonReader, WidgetReader)
KITE_WIDGET_READER(CheckBoxReader, WidgetReader)
KITE_WIDGET_READER(ImageViewReader, WidgetReader)
KITE_WIDGET_READER(LoadingBarReader, WidgetReader)
KITE_WIDGET_READER(SliderReader, WidgetReader)
KITE_WIDGET_READER(LabelReader, WidgetReader)
KITE_WIDGET_READER(LabelAtlasReader, WidgetReader)
KITE_WIDGET_READER(LabelBMFontReader, WidgetReader)
KITE_WIDGET_READER(TextFieldReader, WidgetReader)

#undef KITE_WIDGET_READER

}  // namespace kite::extension
