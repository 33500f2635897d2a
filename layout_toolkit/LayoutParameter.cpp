/*
 * Creates and clones the parameters that tell a panel how to place a child. clone gets a default
 * object from the virtual createCloneInstance and fills it through the virtual copyProperties, so
 * cloning through a base pointer keeps the concrete class.
 */
#include "layout_toolkit/LayoutParameter.h"

namespace kite::ui {

namespace {

template <typename T>
T* createParameter() {
    auto* parameter = new T();
    // The pool takes over the first reference, so a caller that keeps the parameter must retain
    // it.
    parameter->autorelease();
    return parameter;
}

}  // namespace

LayoutParameter* LayoutParameter::create() { return createParameter<LayoutParameter>(); }
LinearLayoutParameter* LinearLayoutParameter::create() { return createParameter<LinearLayoutParameter>(); }
RelativeLayoutParameter* RelativeLayoutParameter::create() { return createParameter<RelativeLayoutParameter>(); }

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    copy->copyProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return LayoutParameter::create(); }
void LayoutParameter::copyProperties(LayoutParameter* model) { m_margin = model->m_margin; }

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return LinearLayoutParameter::create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // A model of another class still passes on its margin; the gravity then stays unchanged.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) m_gravity = linear->m_gravity;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return RelativeLayoutParameter::create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // The placed flag is not copied, so a clone starts unplaced.
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        m_align = relative->m_align;
        m_relativeWidgetName = relative->m_relativeWidgetName;
        m_relativeLayoutName = relative->m_relativeLayoutName;
    }
}

}  // namespace kite::ui
