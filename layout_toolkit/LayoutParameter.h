#pragma once
// Layout parameters: how a panel places one child. A widget carries at most one parameter of
// each type; a linear panel reads the linear one (gravity and margins), a relative panel the
// relative one (alignment to the panel or to a named sibling, and margins).

#include <string>

#include "base/KTObject.h"

namespace kite::ui {

// Margins around a child: left, top, right, down.
struct LayoutMargin {
    LayoutMargin() = default;
    LayoutMargin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

enum LayoutParameterType : int { kLayoutParameterNone = 0, kLayoutParameterLinear = 1, kLayoutParameterRelative = 2 };

enum LinearGravity : int {
    kLinearGravityNone = 0,
    kLinearGravityLeft = 1,
    kLinearGravityTop = 2,
    kLinearGravityRight = 3,
    kLinearGravityBottom = 4,
    kLinearGravityCenterVertical = 5,
    kLinearGravityCenterHorizontal = 6,
};

// 0 none; 1-9 inside the parent (top left, top centre, top right, left centre, centre, right
// centre, bottom left, bottom centre, bottom right); 10-21 beside the reference sibling (above:
// left, centre, right; left of: top, centre, bottom; right of: top, centre, bottom; below:
// left, centre, right).
enum RelativeAlign : int { kRelativeAlignNone = 0, kRelativeAlignLast = 21 };

class LayoutParameter : public KTObject {
public:
    // Autoreleased, zero margin.
    static LayoutParameter* create();
    void setMargin(const LayoutMargin& margin) { m_margin = margin; }
    const LayoutMargin& getMargin() const { return m_margin; }
    int getLayoutType() const { return m_type; }
    // A new autoreleased parameter of the same class with this one's values.
    LayoutParameter* clone();

protected:
    virtual LayoutParameter* createCloneInstance();
    virtual void copyProperties(LayoutParameter* model);

    LayoutMargin m_margin;
    int m_type = kLayoutParameterNone;
};

class LinearLayoutParameter : public LayoutParameter {
public:
    LinearLayoutParameter() { m_type = kLayoutParameterLinear; }
    static LinearLayoutParameter* create();
    void setGravity(int gravity) { m_gravity = gravity; }
    int getGravity() const { return m_gravity; }

protected:
    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    int m_gravity = kLinearGravityNone;
};

class RelativeLayoutParameter : public LayoutParameter {
public:
    RelativeLayoutParameter() { m_type = kLayoutParameterRelative; }
    static RelativeLayoutParameter* create();
    void setAlign(int align) { m_align = align; }
    int getAlign() const { return m_align; }
    // The relative name of the sibling this widget is placed against.
    void setRelativeToWidgetName(const char* name) { m_relativeWidgetName = name ? name : ""; }
    const char* getRelativeToWidgetName() const { return m_relativeWidgetName.c_str(); }
    // The name under which siblings refer to this widget.
    void setRelativeName(const char* name) { m_relativeLayoutName = name ? name : ""; }
    const char* getRelativeName() const { return m_relativeLayoutName.c_str(); }
    // Set while a relative layout runs.
    void setPlaced(bool placed) { m_placed = placed; }
    bool isPlaced() const { return m_placed; }

protected:
    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    int m_align = kRelativeAlignNone;
    std::string m_relativeWidgetName;
    std::string m_relativeLayoutName;
    bool m_placed = false;
};

}  // namespace kite::ui
