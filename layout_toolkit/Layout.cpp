/*
 * Arranges child widgets in a panel, clips what they draw and paints a background behind them.
 * Changes to the children, the layout type or the size only set a dirty mark; sortChildren later
 * calls refreshLayout, which clears it and runs the placement for the current type. visit draws
 * the subtree plainly, through a stencil shape or inside a scissor box, and both kinds of clipping
 * can nest by way of state shared between panels. The background is made of renderers of the
 * panel's own, colour at z -2 and image at z -1, rebuilt from stored settings when their kind
 * changes.
 */
#include "layout_toolkit/Layout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/KTLog.h"
#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/TouchGroup.h"
#include "layout_toolkit/WidgetImages.h"
#include "platform/KTGLView.h"
#include "renderer/KTDrawNode.h"
#include "renderer/KTGL.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTStencilBits.h"
#include "scene/KTDirector.h"
#include "scene/KTLayer.h"
#include "scene/KTSprite.h"

namespace kite::ui {

using extension::KTScale9Sprite;

namespace {

// Shared by all panels, so the nesting warning is logged once and not on every frame.
bool g_stencilNestingWarned = false;

constexpr const char* kStencilNestingWarning =
    "Nesting more than %d stencils is not supported. Everything will be drawn without stencil for this node and "
    "its childs.";

// Where a relative child goes: alignment `align` against the panel of size (W, H) and, for
// alignments 10 to 21, the reference sibling `ref` (without one those start from (0, 0)); then
// the alignment's margins are added.
KTPoint relativePosition(int align, Widget* child, const KTSize& panel, Widget* ref, const LayoutMargin& m) {
    // The result is where the child's anchor point goes, so each formula turns an edge into an
    // anchor position: aw * w is the distance from the child's left edge to its anchor, and (1 -
    // aw) * w the distance from the anchor to its right edge. The same holds for ah and h, with y
    // growing upwards.
    const KTSize size = child->getSize();
    const float w = size.width, h = size.height;
    const float aw = child->getAnchorPoint().x, ah = child->getAnchorPoint().y;
    const float W = panel.width, H = panel.height;
    float rl = 0, rr = 0, rt = 0, rb = 0, rw = 0, rh = 0;
    const bool hasRef = ref != nullptr;
    if (hasRef) {
        rl = ref->getLeftInParent();
        rr = ref->getRightInParent();
        rt = ref->getTopInParent();
        rb = ref->getBottomInParent();
        rw = ref->getSize().width;
        rh = ref->getSize().height;
    }
    // Base positions, then which margins apply: +left, -right, -top, +down.
    float x = 0, y = 0;
    bool left = false, right = false, top = false, down = false;
    // Example with W = 400, w = 100 and aw = 0.5: pLeft is 50, pRight is 350 and pCentreX is 200.
    // With aw = 0 they are 0, 300 and 150, so the child covers the same area whatever its anchor.
    const float pLeft = aw * w, pRight = W - (1 - aw) * w, pCentreX = W * 0.5f - (0.5f - aw) * w;
    const float pTop = H - (1 - ah) * h, pBottom = ah * h, pCentreY = H * 0.5f - (0.5f - ah) * h;
    switch (align) {
        // Alignments 0 to 9 use the panel alone, and 0 acts like 1. Margins push inwards from the
        // edge the child is aligned to, so a centred axis has none.
        case 0: case 1: x = pLeft; y = pTop; left = top = true; break;
        case 2: x = pCentreX; y = pTop; top = true; break;
        case 3: x = pRight; y = pTop; right = top = true; break;
        case 4: x = pLeft; y = pCentreY; left = true; break;
        case 5: x = pCentreX; y = pCentreY; break;
        case 6: x = pRight; y = pCentreY; right = true; break;
        case 7: x = pLeft; y = pBottom; left = down = true; break;
        case 8: x = pCentreX; y = pBottom; down = true; break;
        case 9: x = pRight; y = pBottom; right = down = true; break;
        // 10 to 12 put the child above the reference, lined up with its left edge, centre or right
        // edge. Example for 11 with rl = 100, rw = 80, w = 40 and aw = 0.5: x = 100 + 40 + 20 - 20
        // = 140, the middle of the reference.
        case 10: x = rl + aw * w; y = rt + ah * h; left = down = true; break;
        case 11: x = rl + rw * 0.5f + aw * w - w * 0.5f; y = rt + ah * h; down = true; break;
        case 12: x = rr - (1 - aw) * w; y = rt + ah * h; right = down = true; break;
        // 13 to 15 put the child to the left of the reference, with its right edge on the
        // reference's left edge, and line it up with the top, the centre or the bottom.
        case 13: x = rl - (1 - aw) * w; y = rt - (1 - ah) * h; right = top = true; break;
        case 14: x = rl - (1 - aw) * w; y = rb + rh * 0.5f + ah * h - h * 0.5f; right = true; break;
        case 15: x = rl - (1 - aw) * w; y = rb + ah * h; right = down = true; break;
        // 16 to 18 mirror the group above on the reference's right side.
        case 16: x = rr + aw * w; y = rt - (1 - ah) * h; left = top = true; break;
        case 17: x = rr + aw * w; y = rb + rh * 0.5f + ah * h - h * 0.5f; left = true; break;
        case 18: x = rr + aw * w; y = rb + ah * h; left = down = true; break;
        // 19 to 21 put the child below the reference, its top edge on the reference's bottom edge,
        // so the top margin widens the gap.
        case 19: x = rl + aw * w; y = rb - (1 - ah) * h; left = top = true; break;
        case 20: x = rl + rw * 0.5f + aw * w - w * 0.5f; y = rb - (1 - ah) * h; top = true; break;
        case 21: x = rr - (1 - aw) * w; y = rb - (1 - ah) * h; right = top = true; break;
        // An unknown alignment gives (0, 0) at once, without any margins.
        default: return KTPoint();
    }
    // Only the base position is dropped here. With alignment 10, no reference, a left margin of 5
    // and a bottom margin of 7, the result is (5, 7).
    if (align >= 10 && !hasRef) x = y = 0;
    if (left) x += m.left;
    if (right) x -= m.right;
    if (top) y -= m.top;
    if (down) y += m.bottom;
    return KTPoint(x, y);
}

}  // namespace

Layout::Layout() { m_widgetType = kWidgetTypeContainer; }

// Balances the retain in setClippingEnabled; the stencil is not a child, so nothing else here lets
// go of it.
Layout::~Layout() { KT_SAFE_RELEASE(m_stencil); }

// With the size not ignored, a panel keeps the size it is given. The anchor at (0, 0) makes its
// position that of its lower left corner.
bool Layout::init() {
    if (!Widget::init()) return false;
    setBright(true);
    setIgnoreSize(false);
    setSize(KTSize());
    setAnchorPoint(KTPoint());
    return true;
}

// ---- children ----

void Layout::addChild(KTNode* child) {
    if (child) addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

void Layout::addChildAtZ(KTNode* child, int z) {
    if (child) addChildAtZWithTag(child, z, child->getTag());
}

void Layout::addChildAtZWithTag(KTNode* child, int z, int tag) {
    // A child that is not a Widget casts to null, which the helper skips; such a child is added
    // but takes no part in the layout.
    supplyMissingLayoutParameter(dynamic_cast<Widget*>(child));
    Widget::addChildAtZWithTag(child, z, tag);
    m_doLayoutDirty = true;
}

// Passes through the overload with a clean-up flag, so the dirty mark is set in one place.
void Layout::removeChild(KTNode* child) { removeChildWithCleanup(child, true); }

void Layout::removeChildWithCleanup(KTNode* child, bool cleanup) {
    Widget::removeChildWithCleanup(child, cleanup);
    m_doLayoutDirty = true;
}

void Layout::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    m_doLayoutDirty = true;
}

// This is where pending layout work gets done. refreshLayout returns at once while nothing is
// marked, so repeated calls place nothing again.
void Layout::sortChildren() {
    Widget::sortChildren();
    refreshLayout();
}

// Gives the child a default parameter of the kind the current layout type reads, because the
// linear and relative passes skip children without one. A parameter of the right kind is kept with
// its margins and alignment.
void Layout::supplyMissingLayoutParameter(Widget* child) {
    if (!child) return;
    switch (m_layoutType) {
        case kLayoutRelative:
            if (!dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter(kLayoutParameterRelative))) {
                child->setLayoutParameter(RelativeLayoutParameter::create());
            }
            break;
        case kLayoutLinearVertical:
        case kLayoutLinearHorizontal:
            if (!dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter(kLayoutParameterLinear))) {
                child->setLayoutParameter(LinearLayoutParameter::create());
            }
            break;
        default:
            break;
    }
}

// ---- life cycle and size ----

void Layout::onEnter() {
    Widget::onEnter();
    // The stencil is not in the child list, so the base class's onEnter does not reach it and it
    // has to be told here, as in onExit.
    if (m_stencil) m_stencil->onEnter();
    m_doLayoutDirty = true;
    m_clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    if (m_stencil) m_stencil->onExit();
}

void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    // Keeps the node's content size equal to the panel's size; getClippingRect relies on this when
    // it takes the point (0, 0) as the corner of the box.
    KTNodeRGBA::setContentSize(m_size);
    updateStencilShape();
    m_doLayoutDirty = true;
    m_clippingRectDirty = true;
    if (m_backGroundImage) {
        m_backGroundImage->setPosition(KTPoint(m_size.width / 2.0f, m_size.height / 2.0f));
        // The cast holds because the flag tells which kind of sprite exists:
        // setBackGroundImageScale9Enabled removes the old sprite before it changes the flag.
        if (m_backGroundScale9Enabled) static_cast<KTScale9Sprite*>(m_backGroundImage)->setPreferredSize(m_size);
    }
    if (m_colorRender) m_colorRender->setContentSize(m_size);
    if (m_gradientRender) m_gradientRender->setContentSize(m_size);
}

// Testing in the panel's own space takes position, scale and rotation into account. Points exactly
// on an edge count as hits.
bool Layout::hitTest(const KTPoint& worldPoint) {
    const KTPoint local = convertToNodeSpace(worldPoint);
    return local.x >= 0.0f && local.x <= m_size.width && local.y >= 0.0f && local.y <= m_size.height;
}

// ---- layout ----

void Layout::setLayoutType(int type) {
    m_layoutType = type;
    KTObject* object = nullptr;
    // Children added under another layout type may lack the parameter that the new type reads.
    KT_ARRAY_FOREACH(m_widgetChildren, object) { supplyMissingLayoutParameter(static_cast<Widget*>(object)); }
    m_doLayoutDirty = true;
}

void Layout::refreshLayout() {
    if (!m_doLayoutDirty) return;
    // Cleared before the placement runs, so a change that marks the panel during the pass is still
    // seen by the next call.
    m_doLayoutDirty = false;
    switch (m_layoutType) {
        case kLayoutLinearVertical: layoutLinearVertical(); break;
        case kLayoutLinearHorizontal: layoutLinearHorizontal(); break;
        case kLayoutRelative: layoutRelative(); break;
        default: break;
    }
}

// Stacks the children downwards from the panel's top edge, where `top` is the upper limit for the
// next child. Example: with a panel height of 300, a child height of 50, anchor y of 0.5, top
// margin of 10 and bottom margin of 5, y is 275, the child goes to 265, its bottom edge lies at
// 240, and the next child starts from 235.
void Layout::layoutLinearVertical() {
    const KTSize panel = m_size;
    float top = panel.height;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_widgetChildren, object) {
        auto* child = static_cast<Widget*>(object);
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter(kLayoutParameterLinear));
        if (!parameter) continue;
        const KTSize size = child->getSize();
        const KTPoint anchor = child->getAnchorPoint();
        // Left alignment is the starting value; any gravity other than right or horizontal centre
        // keeps it.
        float x = anchor.x * size.width;
        if (parameter->getGravity() == kLinearGravityRight) {
            x = panel.width - (1.0f - anchor.x) * size.width;
        } else if (parameter->getGravity() == kLinearGravityCenterHorizontal) {
            x = panel.width * 0.5f - (0.5f - anchor.x) * size.width;
        }
        const float y = top - (1.0f - anchor.y) * size.height;
        const LayoutMargin& margin = parameter->getMargin();
        child->setPosition(KTPoint(x + margin.left, y - margin.top));
        // Read after setPosition, so the limit already includes the top margin; the bottom margin
        // is then taken off.
        top = child->getBottomInParent() - margin.bottom;
    }
}

// Works like layoutLinearVertical, but from left to right. Example: a first child of width 80 with
// anchor x 0, left margin 10 and right margin 5 goes to x = 10, ends at 90, and the next one
// starts from 95.
void Layout::layoutLinearHorizontal() {
    const KTSize panel = m_size;
    float left = 0.0f;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_widgetChildren, object) {
        auto* child = static_cast<Widget*>(object);
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter(kLayoutParameterLinear));
        if (!parameter) continue;
        const KTSize size = child->getSize();
        const KTPoint anchor = child->getAnchorPoint();
        const float x = left + anchor.x * size.width;
        // Top alignment is the starting value, kept unless the gravity is bottom or vertical
        // centre.
        float y = panel.height - (1.0f - anchor.y) * size.height;
        if (parameter->getGravity() == kLinearGravityBottom) {
            y = anchor.y * size.height;
        } else if (parameter->getGravity() == kLinearGravityCenterVertical) {
            y = panel.height * 0.5f - (0.5f - anchor.y) * size.height;
        }
        const LayoutMargin& margin = parameter->getMargin();
        child->setPosition(KTPoint(x + margin.left, y - margin.top));
        left = child->getRightInParent() + margin.right;
    }
}

// Places children in repeated passes, so that a child is placed after the sibling it refers to,
// whatever their order in the list. If A refers to B and comes before it, the first pass skips A
// and places B, and the second places A.
void Layout::layoutRelative() {
    const uint32_t count = m_widgetChildren->count();
    auto parameterOf = [this](uint32_t i) {
        auto* child = static_cast<Widget*>(m_widgetChildren->objectAtIndex(i));
        return dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter(kLayoutParameterRelative));
    };
    uint32_t unplaced = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (RelativeLayoutParameter* parameter = parameterOf(i)) {
            // The flags still hold the result of the previous layout; without this reset a
            // reference would count as placed while it has its old position.
            parameter->setPlaced(false);
            ++unplaced;
        }
    }
    while (unplaced > 0) {
        uint32_t placedThisPass = 0;
        for (uint32_t i = 0; i < m_widgetChildren->count(); ++i) {
            auto* child = static_cast<Widget*>(m_widgetChildren->objectAtIndex(i));
            RelativeLayoutParameter* parameter = parameterOf(i);
            if (!parameter || parameter->isPlaced()) continue;
            const int align = parameter->getAlign();
            Widget* ref = nullptr;
            const char* refName = parameter->getRelativeToWidgetName();
            if (refName[0] != '\0') ref = findChildByRelativeName(this, refName);
            // Only alignments 10 to 21 read the reference's edges, so any other alignment need not
            // wait for it.
            if (ref && align >= 10 && align <= 21) {
                auto* refParameter =
                    dynamic_cast<RelativeLayoutParameter*>(ref->getLayoutParameter(kLayoutParameterRelative));
                // Leaves the child for a later pass. A reference without a relative parameter is
                // not placed by this method, so there is nothing to wait for.
                if (refParameter && !refParameter->isPlaced()) continue;
            }
            child->setPosition(relativePosition(align, child, m_size, ref, parameter->getMargin()));
            parameter->setPlaced(true);
            ++placedThisPass;
            --unplaced;
        }
        // A pass that places nothing leaves every flag as it was, so another one would end the
        // same way; without this exit a cycle would loop for ever.
        if (placedThisPass == 0) break;
    }
    if (unplaced == 0) return;
    // References in a cycle, or to a sibling that is never placed: the rest keep their places.
    std::string names;
    for (uint32_t i = 0; i < m_widgetChildren->count(); ++i) {
        RelativeLayoutParameter* parameter = parameterOf(i);
        if (!parameter || parameter->isPlaced()) continue;
        if (!names.empty()) names += ", ";
        names += '"';
        names += static_cast<Widget*>(m_widgetChildren->objectAtIndex(i))->getName();
        names += '"';
    }
    engineLog("Layout \"%s\": relative references never resolve; not placed: %s", m_name.c_str(), names.c_str());
}

// ---- clipping ----

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == m_clippingEnabled) return;
    m_clippingEnabled = enabled;
    // Scissor clipping needs no object of its own, so the flag alone is enough for it.
    if (m_clippingType != kLayoutClippingStencil) return;
    if (enabled) {
        stencilBitCount();
        m_stencil = KTDrawNode::create();
        // The stencil is never added as a child, so this retain is what keeps it alive after the
        // autorelease pool drains.
        m_stencil->retain();
        // On a running panel onEnter has already passed, so the new stencil is entered here.
        if (isRunning()) m_stencil->onEnter();
        updateStencilShape();
    } else if (m_stencil) {
        if (isRunning()) m_stencil->onExit();
        // The null pointer makes updateStencilShape return early and visitWithStencilClipping fall
        // back to plain drawing.
        KT_SAFE_RELEASE_NULL(m_stencil);
    }
}

// Clipping is switched off under the old type and on again under the new one, so that the stencil
// is released or made as needed. Going from stencil to scissor, the first call frees the stencil
// and the second only sets the flag.
void Layout::setClippingType(int type) {
    if (type == m_clippingType) return;
    const bool wasEnabled = m_clippingEnabled;
    setClippingEnabled(false);
    m_clippingType = type;
    setClippingEnabled(wasEnabled);
}

void Layout::updateStencilShape() {
    if (!m_stencil) return;
    // The shape is redrawn from nothing; otherwise the polygon of the old size would stay and
    // widen the clipped area.
    m_stencil->clear();
    const KTPoint corners[4] = {{0.0f, 0.0f}, {m_size.width, 0.0f}, {m_size.width, m_size.height}, {0.0f, m_size.height}};
    m_stencil->drawPolygon(corners, 4, KTColor4F{0.0f, 1.0f, 0.0f, 1.0f}, 0.0f, KTColor4F{0.0f, 0.0f, 0.0f, 0.0f});
}

void Layout::visit() {
    // Returning here leaves out the whole subtree, children as well as background.
    if (!m_enabled) return;
    if (!m_clippingEnabled) {
        KTNodeRGBA::visit();
    } else if (m_clippingType == kLayoutClippingStencil) {
        visitWithStencilClipping();
    } else if (m_clippingType == kLayoutClippingScissor) {
        visitWithScissorClipping();
    }
}

// Marks the panel's rectangle in a stencil layer of its own, draws the content limited to it, then
// puts the earlier stencil state back. Nested panels go through the same steps, each one layer
// higher.
void Layout::visitWithStencilClipping() {
    const int bits = stencilBitCount();
    if (!m_stencil || !m_stencil->isVisible() || bits < 1) {
        KTNodeRGBA::visit();
        return;
    }
    // A reference to the shared counter, so the change made below is seen by panels drawn inside
    // this one.
    int& currentLayer = stencilCurrentLayer();
    // Layers are counted from 0. With 8 bits the last usable one is 7: when currentLayer is 7, 8
    // >= 8 holds and the panel is drawn without clipping of its own.
    if (currentLayer + 1 >= bits) {
        if (!g_stencilNestingWarned) {
            g_stencilNestingWarned = true;
            char warning[200];
            std::snprintf(warning, sizeof warning, kStencilNestingWarning, bits);
            engineLog("%s", warning);
        }
        KTNodeRGBA::visit();
        return;
    }
    const int layer = ++currentLayer;
    KTSavedStencilState saved;
    // Read before stencilBeginShape changes the state, so that an outer panel's settings can be
    // restored at the end.
    saved.read();
    stencilBeginShape(layer, false);
    // The stencil is not a child, so the panel's transform is applied by hand to draw the shape
    // where the panel is. It is popped again before the content is drawn, because
    // KTNodeRGBA::visit starts from the parent's matrix.
    pushMatrix();
    transform();
    m_stencil->visit();
    popMatrix();
    stencilBeginContent(layer, saved);
    KTNodeRGBA::visit();

    // Both the GL state and the layer counter go back to what they were, so siblings drawn next
    // are clipped by the outer panel only.
    saved.restore();
    currentLayer = layer - 1;
}

namespace {

// Goes through the view, which takes the box in points, when there is one. Without a view the
// numbers go straight to GL, with fractions cut off.
void setScissorBox(const KTRect& box) {
    if (KTEGLView* view = KTDirector::sharedDirector()->getOpenGLView()) {
        view->setScissorInPoints(box.origin.x, box.origin.y, box.size.width, box.size.height);
    } else {
        KT_GL(Scissor(static_cast<GLint>(box.origin.x), static_cast<GLint>(box.origin.y),
                      static_cast<GLsizei>(box.size.width), static_cast<GLsizei>(box.size.height)));
    }
}

}  // namespace

void Layout::visitWithScissorClipping() {
    // Must come first, as it also sets m_handleScissor, which decides below who switches the
    // scissor test.
    const KTRect box = getClippingRect();
    // Inside a scissor-clipped panel the outer box is put back afterwards, for the siblings
    // drawn after this panel.
    GLint outerBox[4] = {0, 0, 0, 0};
    // The outermost scissor panel turns the test on and, after drawing, off again. A panel inside
    // another finds it already on and only saves the box before replacing it.
    if (m_handleScissor) {
        KT_GL(Enable(GL_SCISSOR_TEST));
    } else {
        KT_GL(GetIntegerv(GL_SCISSOR_BOX, outerBox));
    }
    setScissorBox(box);
    KTNodeRGBA::visit();
    if (m_handleScissor) {
        KT_GL(Disable(GL_SCISSOR_TEST));
    } else {
        KT_GL(Scissor(outerBox[0], outerBox[1], outerBox[2], outerBox[3]));
    }
}

const KTRect& Layout::getClippingRect() {
    // Recomputed on every call: a panel, or any of its ancestors, may have moved since.
    m_clippingRectDirty = false;
    // Assumed true until the walk below finds an ancestor that clips by scissor.
    m_handleScissor = true;
    const KTPoint worldOrigin = convertToWorldSpace(KTPoint());
    // t.a and t.d scale the panel's width and height to world size: a width of 100 with t.a = 2
    // covers 200.
    const KTAffineTransform t = getNodeToWorldTransform();
    const float width = m_size.width * t.a;
    const float height = m_size.height * t.d;

    m_clippingParent = nullptr;
    // Walks up through directly nested panels and stops at the first parent that is not a Layout.
    // The nearest clipping panel becomes m_clippingParent; the walk goes on past stencil panels,
    // since a scissor panel further up also means that the test is already on.
    for (KTNode* parent = getParent(); parent; parent = parent->getParent()) {
        auto* panel = dynamic_cast<Layout*>(parent);
        if (!panel) break;
        if (!panel->isClippingEnabled()) continue;
        if (!m_clippingParent) m_clippingParent = panel;
        if (panel->getClippingType() == kLayoutClippingScissor) {
            m_handleScissor = false;
            break;
        }
    }
    // The panel's point (0, 0) is already the corner of its box (its content size is its size),
    // whatever its anchor point.
    KTRect box(worldOrigin.x, worldOrigin.y, width, height);
    if (m_clippingParent) {
        // The parent works out its own box in the same way, so the result is the overlap of all
        // the clipping panels in the chain.
        const KTRect parentBox = m_clippingParent->getClippingRect();
        const float left = std::max(box.origin.x, parentBox.origin.x);
        const float bottom = std::max(box.origin.y, parentBox.origin.y);
        const float right = std::min(box.origin.x + box.size.width, parentBox.origin.x + parentBox.size.width);
        const float top = std::min(box.origin.y + box.size.height, parentBox.origin.y + parentBox.size.height);
        // Example: a box from 0 to 100 and a parent from 60 to 200 give left 60 and width 40. With
        // a box from 0 to 50, right - left is -10 and becomes 0, as GL rejects a negative scissor
        // size.
        box = KTRect(left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom));
    }
    // Callers get a reference to this member, so its value changes with the next call on the same
    // panel.
    m_clippingRect = box;
    return m_clippingRect;
}

// ---- background colour ----

void Layout::setBackGroundColorType(int type) {
    if (type == m_colorType) return;
    if (m_colorRender) {
        removeRenderer(m_colorRender);
        // The other methods test this pointer to see whether the renderer exists, so it may not
        // outlive the removal.
        m_colorRender = nullptr;
    }
    if (m_gradientRender) {
        removeRenderer(m_gradientRender);
        m_gradientRender = nullptr;
    }
    m_colorType = type;
    if (type == kLayoutColorSolid) {
        m_colorRender = KTLayerColor::create();
        m_colorRender->setContentSize(m_size);
        m_colorRender->setOpacity(m_bgColorOpacity);
        m_colorRender->setColor(m_color);
        addRenderer(m_colorRender, -2);
    } else if (type == kLayoutColorGradient) {
        m_gradientRender = KTLayerGradient::create();
        m_gradientRender->setContentSize(m_size);
        m_gradientRender->setOpacity(m_bgColorOpacity);
        m_gradientRender->setStartColor(m_startColor);
        m_gradientRender->setEndColor(m_endColor);
        m_gradientRender->setVector(m_alongVector);
        addRenderer(m_gradientRender, -2);
    }
}

void Layout::setBackGroundColor(const KTColor3B& color) {
    m_color = color;
    if (m_colorRender) m_colorRender->setColor(color);
}

void Layout::setBackGroundGradientColors(const KTColor3B& start, const KTColor3B& end) {
    m_startColor = start;
    m_endColor = end;
    if (m_gradientRender) {
        m_gradientRender->setStartColor(start);
        m_gradientRender->setEndColor(end);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    m_bgColorOpacity = opacity;
    if (m_colorType == kLayoutColorSolid && m_colorRender) m_colorRender->setOpacity(opacity);
    if (m_colorType == kLayoutColorGradient && m_gradientRender) m_gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const KTPoint& vector) {
    m_alongVector = vector;
    if (m_gradientRender) m_gradientRender->setVector(vector);
}

// ---- background image ----

void Layout::addBackGroundImage() {
    if (m_backGroundScale9Enabled) {
        KTScale9Sprite* sprite = KTScale9Sprite::createEmpty();
        sprite->setPreferredSize(m_size);
        m_backGroundImage = sprite;
    } else {
        m_backGroundImage = KTSprite::create();
    }
    addRenderer(m_backGroundImage, -1);
    m_backGroundImage->setPosition(KTPoint(m_size.width / 2.0f, m_size.height / 2.0f));
}

void Layout::removeBackGroundImage() {
    if (!m_backGroundImage) return;
    removeRenderer(m_backGroundImage);
    m_backGroundImage = nullptr;
    m_backGroundImageTextureSize = KTSize();
}

void Layout::loadBackGroundImage() {
    (void)loadImageInto(m_backGroundImage, m_backGroundScale9Enabled, m_backGroundImageFileName.c_str(),
                        m_bgImageTexType);
    // The preferred size is set before the content size is read, so the recorded size is the one
    // the stretched sprite ends up with.
    if (m_backGroundScale9Enabled) static_cast<KTScale9Sprite*>(m_backGroundImage)->setPreferredSize(m_size);
    m_backGroundImageTextureSize = m_backGroundImage->getContentSize();
    m_backGroundImage->setPosition(KTPoint(m_size.width / 2.0f, m_size.height / 2.0f));
    // A sprite made anew does not have the colour and opacity set earlier, so the stored ones are
    // applied after each load.
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_backGroundImage)) {
        rgba->setColor(m_backGroundImageColor);
        rgba->setOpacity(m_backGroundImageOpacity);
    }
}

void Layout::setBackGroundImage(const char* fileName, int textureType) {
    // A null or empty name changes nothing, so it does not remove an image that is already shown.
    if (!fileName || !*fileName) return;
    if (!m_backGroundImage) addBackGroundImage();
    m_backGroundImageFileName = fileName;
    m_bgImageTexType = textureType;
    loadBackGroundImage();
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    if (enabled == m_backGroundScale9Enabled) return;
    // Has to happen while the flag still matches the sprite, because other methods cast the sprite
    // by that flag.
    removeBackGroundImage();
    m_backGroundScale9Enabled = enabled;
    addBackGroundImage();
    // With no file name stored, the new sprite stays blank until setBackGroundImage is called.
    if (!m_backGroundImageFileName.empty()) loadBackGroundImage();
    // The insets are kept in a member, so they carry over to the new sprite.
    setBackGroundImageCapInsets(m_backGroundImageCapInsets);
}

// The insets are stored even while the image is not of the scale-9 kind, and take effect once that
// is switched on.
void Layout::setBackGroundImageCapInsets(const KTRect& capInsets) {
    m_backGroundImageCapInsets = capInsets;
    if (m_backGroundScale9Enabled && m_backGroundImage) {
        static_cast<KTScale9Sprite*>(m_backGroundImage)->setCapInsets(capInsets);
    }
}

void Layout::setBackGroundImageColor(const KTColor3B& color) {
    m_backGroundImageColor = color;
    // The cast of a null pointer gives null, so without an image the colour is only stored for the
    // next load.
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_backGroundImage)) rgba->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
    m_backGroundImageOpacity = opacity;
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(m_backGroundImage)) rgba->setOpacity(opacity);
}

// ---- clone ----

Widget* Layout::createCloneInstance() { return Layout::create(); }

void Layout::copySpecialProperties(Widget* model) {
    auto* layout = dynamic_cast<Layout*>(model);
    if (!layout) return;
    // The kind of sprite is settled first, so the picture is loaded just once, into the right one.
    // For a model without an image, setBackGroundImage then ignores the empty name.
    setBackGroundImageScale9Enabled(layout->m_backGroundScale9Enabled);
    setBackGroundImage(layout->m_backGroundImageFileName.c_str(), layout->m_bgImageTexType);
    setBackGroundImageCapInsets(layout->m_backGroundImageCapInsets);
    setBackGroundColorType(layout->m_colorType);
    setBackGroundColor(layout->m_color);
    setBackGroundGradientColors(layout->m_startColor, layout->m_endColor);
    setBackGroundColorOpacity(layout->m_bgColorOpacity);
    setBackGroundColorVector(layout->m_alongVector);
    setLayoutType(layout->m_layoutType);
    setClippingEnabled(layout->m_clippingEnabled);
    // May follow setClippingEnabled, since setClippingType keeps the enabled state and rebuilds
    // what the new type needs.
    setClippingType(layout->m_clippingType);
}

}  // namespace kite::ui
