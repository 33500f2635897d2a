/*
 * Turns class names into objects through one map of names to functions. Widgets and components are
 * entered with a template function that calls their create(), readers with their own
 * createInstance, and all are looked up the same way. The map is filled while the single instance
 * is being built, so lookups find the toolkit's names from the first call on. createWidget only
 * translates some names before it joins the common path through createObject.
 */
#include "layout_toolkit/ObjectFactory.h"

#include "base/KTObject.h"
#include "layout_toolkit/KTComController.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/Layout.h"
#include "layout_toolkit/ListView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/PageView.h"
#include "layout_toolkit/ScrollView.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/KTSceneComponents.h"
#include "layout_toolkit/WidgetReaders.h"

namespace kite::extension {

namespace {

// Each instantiation is an ordinary function with the signature of Instance, so its address can be
// stored in an entry. T needs a static create() whose result converts to KTObject*.
template <typename T>
KTObject* createByClass() {
    return T::create();
}

}  // namespace

ObjectFactory* ObjectFactory::getInstance() {
    // Kept for the life of the process; it holds no objects, only names and function pointers.
    static ObjectFactory* instance = [] {
        auto* factory = new ObjectFactory();
        // Called on the new pointer, not through getInstance, which would re-enter the
        // initialisation of this static.
        factory->registerToolkitTypes();
        return factory;
    }();
    return instance;
}

void ObjectFactory::registerToolkitTypes() {
    // The strings are the lookup keys, matched exactly and case-sensitively, and carry no
    // namespace: ui::Layout is found as "Layout". Changing one breaks the lookup of that name.
    registerType(FactoryEntry("KTComController", &createByClass<KTComController>));
    registerType(FactoryEntry("Layout", &createByClass<ui::Layout>));
    registerType(FactoryEntry("Label", &createByClass<ui::Label>));
    registerType(FactoryEntry("LabelAtlas", &createByClass<ui::LabelAtlas>));
    registerType(FactoryEntry("LabelBMFont", &createByClass<ui::LabelBMFont>));
    registerType(FactoryEntry("Button", &createByClass<ui::Button>));
    registerType(FactoryEntry("CheckBox", &createByClass<ui::CheckBox>));
    registerType(FactoryEntry("ImageView", &createByClass<ui::ImageView>));
    registerType(FactoryEntry("LoadingBar", &createByClass<ui::LoadingBar>));
    registerType(FactoryEntry("Slider", &createByClass<ui::Slider>));
    registerType(FactoryEntry("TextField", &createByClass<ui::TextField>));
    registerType(FactoryEntry("ScrollView", &createByClass<ui::ScrollView>));
    registerType(FactoryEntry("ListView", &createByClass<ui::ListView>));
    registerType(FactoryEntry("PageView", &createByClass<ui::PageView>));
    registerType(FactoryEntry("KTComRender", &createByClass<KTComRender>));
    registerType(FactoryEntry("KTComAudio", &createByClass<KTComAudio>));
    registerType(FactoryEntry("KTComAttribute", &createByClass<KTComAttribute>));
    // The readers bypass createByClass because their creator hands back a shared instance instead
    // of making an object.
    registerType(FactoryEntry("WidgetReader", &WidgetReader::createInstance));
    registerType(FactoryEntry("ButtonReader", &ButtonReader::createInstance));
    registerType(FactoryEntry("CheckBoxReader", &CheckBoxReader::createInstance));
    registerType(FactoryEntry("ImageViewReader", &ImageViewReader::createInstance));
    registerType(FactoryEntry("LabelReader", &LabelReader::createInstance));
    registerType(FactoryEntry("LabelAtlasReader", &LabelAtlasReader::createInstance));
    registerType(FactoryEntry("LabelBMFontReader", &LabelBMFontReader::createInstance));
    registerType(FactoryEntry("LoadingBarReader", &LoadingBarReader::createInstance));
    registerType(FactoryEntry("SliderReader", &SliderReader::createInstance));
    registerType(FactoryEntry("TextFieldReader", &TextFieldReader::createInstance));
    registerType(FactoryEntry("LayoutReader", &LayoutReader::createInstance));
    registerType(FactoryEntry("ScrollViewReader", &ScrollViewReader::createInstance));
    registerType(FactoryEntry("ListViewReader", &ListViewReader::createInstance));
    registerType(FactoryEntry("PageViewReader", &PageViewReader::createInstance));
}

// emplace leaves an existing key alone, which is what makes the first registration win; assigning
// through operator[] would let later ones replace it. An entry with a null creator takes its name
// too.
void ObjectFactory::registerType(const FactoryEntry& entry) { m_types.emplace(entry.className, entry); }

KTObject* ObjectFactory::createObject(const std::string& className) const {
    const auto found = m_types.find(className);
    // The end check has to come first, since the iterator may only be dereferenced when the name
    // was found.
    if (found == m_types.end() || !found->second.creator) return nullptr;
    return found->second.creator();
}

// The rename stays in the caller's string: passing "Panel" makes a Layout and leaves "Layout"
// behind, which, unlike the old name, is also the stem of a registered reader, "LayoutReader".
// Other names go through unchanged.
KTObject* ObjectFactory::createWidget(std::string& className) const {
    if (className == "Panel") {
        className = "Layout";
    } else if (className == "TextArea") {
        className = "Label";
    } else if (className == "TextButton") {
        className = "Button";
    }
    return createObject(className);
}

}  // namespace kite::extension
