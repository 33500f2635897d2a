/*
 * Keeps pages in a row, one view width apart, and scrolls by moving every page's own position;
 * there is no inner container. m_pages holds them in order beside the normal child list, and the
 * cached first and last page must be refreshed whenever that array changes. Drags, from the view
 * itself or passed on by widgets inside it, move the row through scrollPages, which stops at both
 * ends. A release picks a page, and update() then slides to it over the next frames and tells the
 * listener.
 */
#include "layout_toolkit/PageView.h"

#include <cmath>

#include "scene/KTTouch.h"

namespace kite::ui {

namespace {

constexpr float kTurnTime = 0.2f;

}  // namespace

PageView::PageView() = default;

PageView::~PageView() {
    // Null when init() was never called.
    if (m_pages) {
        m_pages->removeAllObjects();
        m_pages->release();
    }
}

bool PageView::init() {
    // Made before the base initialises, so an override called from there finds the array; the
    // destructor releases it even if Layout::init fails.
    m_pages = new KTArray(4);
    if (!Layout::init()) return false;
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

void PageView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

// ---- pages ----

void PageView::addPage(Layout* page) {
    if (!page || page->getWidgetType() != kWidgetTypeContainer || m_pages->containsObject(page)) return;
    if (!page->getSize().equals(m_size)) page->setSize(m_size);
    const auto before = static_cast<float>(m_pages->count());
    // Positions are relative to the current page, which rests at x = 0. With a width of 300, two
    // pages present and index 1, the new page goes to 300 * (2 - 1) = 300.
    page->setPosition(KTPoint(m_size.width * (before - static_cast<float>(m_curPageIdx)), 0.0f));
    m_pages->addObject(page);
    addChild(page);
    updateBoundaryPages();
}

// The two pointers are not retained, so they would dangle if a removal were not followed by this
// call.
void PageView::updateBoundaryPages() {
    if (m_pages->count() == 0) {
        m_leftChild = m_rightChild = nullptr;
        return;
    }
    m_leftChild = static_cast<Layout*>(m_pages->objectAtIndex(0));
    m_rightChild = static_cast<Layout*>(m_pages->lastObject());
}

// Brings the index into range first, then puts page i at (i - index) widths: for index 1 and a
// width of 300 the pages stand at -300, 0 and 300.
void PageView::placePages() {
    const int count = static_cast<int>(m_pages->count());
    if (count == 0) {
        m_curPageIdx = 0;
        return;
    }
    if (m_curPageIdx > count - 1) m_curPageIdx = count - 1;
    if (m_curPageIdx < 0) m_curPageIdx = 0;
    for (int i = 0; i < count; ++i) {
        auto* page = static_cast<Layout*>(m_pages->objectAtIndex(static_cast<uint32_t>(i)));
        page->setPosition(KTPoint(m_size.width * static_cast<float>(i - m_curPageIdx), 0.0f));
    }
}

void PageView::removeChild(KTNode* child) { removeChildWithCleanup(child, true); }

void PageView::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child) return;
    // Leaving the array and the parent may drop the last references, and the child is still used
    // between the two, so it is held until the end.
    child->retain();
    if (m_pages->containsObject(child)) m_pages->removeObject(child);
    Layout::removeChildWithCleanup(child, cleanup);
    updateBoundaryPages();
    // The current index stays on a page that exists.
    const int count = static_cast<int>(m_pages->count());
    if (m_curPageIdx > count - 1) m_curPageIdx = count > 0 ? count - 1 : 0;
    child->release();
}

void PageView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void PageView::removeAllChildrenWithCleanup(bool cleanup) {
    m_pages->removeAllObjects();
    Layout::removeAllChildrenWithCleanup(cleanup);
    updateBoundaryPages();
    m_curPageIdx = 0;
}

void PageView::onSizeChanged() {
    Layout::onSizeChanged();
    m_rightBoundary = m_size.width;
    // The size may change before init() has made the array.
    if (!m_pages) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_pages, object) {
        auto* page = static_cast<Layout*>(object);
        if (!page->getSize().equals(m_size)) page->setSize(m_size);
    }
    // The spacing is the view's width, so pages have to be placed again after it changes.
    placePages();
}

// ---- moving ----

void PageView::scrollToPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_pages->count())) return;
    // Changes at once, so getCurPageIndex already names the target while the slide is still
    // running.
    m_curPageIdx = index;
    const float x = static_cast<Layout*>(m_pages->objectAtIndex(static_cast<uint32_t>(index)))->getPositionX();
    // The signed shift that brings the page to x = 0. A page at 300 gives a distance of -300, a
    // speed of 1500 per second and direction 0, leftwards. A page already at 0 finishes on the
    // next update without moving, and the listener is still called.
    m_autoScrollDistance = -x;
    m_autoScrollSpeed = std::fabs(x) / kTurnTime;
    m_autoScrollDir = x < 0.0f ? 1 : 0;
    m_isAutoScrolling = true;
}

void PageView::movePages(float offset) {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_pages, object) {
        auto* page = static_cast<Layout*>(object);
        m_movePagePoint = KTPoint(page->getPositionX() + offset, page->getPositionY());
        page->setPosition(m_movePagePoint);
    }
}

// The edge to test is chosen by the direction of the last drag. Moving right with the first page's
// left edge at -20 and an offset of 50, the row moves by only 20 and the result is false.
bool PageView::scrollPages(float offset) {
    if (m_pages->count() == 0 || !m_leftChild || !m_rightChild) return false;
    if (m_touchMoveDir == 1) {
        const float left = m_leftChild->getLeftInParent();
        if (left + offset >= m_leftBoundary) {
            movePages(m_leftBoundary - left);
            return false;
        }
    } else if (m_touchMoveDir == 0) {
        const float right = m_rightChild->getRightInParent();
        if (right + offset <= m_rightBoundary) {
            movePages(m_rightBoundary - right);
            return false;
        }
    }
    movePages(offset);
    return true;
}

void PageView::addEventListenerPageView(KTObject* target, PageViewEventSelector selector) {
    m_pageViewEventTarget = target;
    m_pageViewEventSelector = selector;
}

void PageView::update(float dt) {
    if (!m_isAutoScrolling) return;
    const float step = m_autoScrollSpeed * dt;
    if (m_autoScrollDir == 1) {
        // The last step uses the remaining distance instead of the full step, so the page lands
        // exactly: with 30 left and a step of 50 it moves 30.
        if (m_autoScrollDistance - step <= 0.0f) {
            scrollPages(m_autoScrollDistance);
            m_autoScrollDistance = 0.0f;
            m_isAutoScrolling = false;
        } else {
            m_autoScrollDistance -= step;
            scrollPages(step);
        }
    } else {
        if (m_autoScrollDistance + step >= 0.0f) {
            scrollPages(m_autoScrollDistance);
            m_autoScrollDistance = 0.0f;
            m_isAutoScrolling = false;
        } else {
            m_autoScrollDistance += step;
            scrollPages(-step);
        }
    }
    // The early return above lets this be reached only in the frame that ends a slide, so a slide
    // is reported once. The flag is already cleared, so the listener may start another turn from
    // the callback.
    if (!m_isAutoScrolling && m_pageViewEventTarget && m_pageViewEventSelector) {
        (m_pageViewEventTarget->*m_pageViewEventSelector)(this, kPageViewEventTurning);
    }
}

// ---- drags ----

void PageView::onDragStart(const KTPoint& worldPoint) {
    m_touchMoveStartLocation = convertToNodeSpace(worldPoint).x;
    m_touchStartLocation = m_touchMoveStartLocation;
}

void PageView::onDragMove(const KTPoint& worldPoint) {
    const float x = convertToNodeSpace(worldPoint).x;
    const float offset = x - m_touchMoveStartLocation;
    // Each move is measured from the previous one, so offset is an increment and not the whole
    // drag.
    m_touchMoveStartLocation = x;
    // A zero offset, as in a purely vertical move, keeps the former direction.
    if (offset < 0.0f) {
        m_touchMoveDir = 0;
    } else if (offset > 0.0f) {
        m_touchMoveDir = 1;
    }
    scrollPages(offset);
}

void PageView::onDragEnd(const KTPoint& worldPoint) {
    (void)worldPoint;
    const int count = static_cast<int>(m_pages->count());
    if (count == 0 || m_curPageIdx < 0 || m_curPageIdx >= count) return;
    auto* page = static_cast<Layout*>(m_pages->objectAtIndex(static_cast<uint32_t>(m_curPageIdx)));
    const float x = page->getPositionX();
    const float W = m_size.width;
    // With a width of 300, a page at -150 or further left turns to the next, one at 150 or further
    // right to the previous. At either end there is no page to turn to, so the row is shifted back
    // at once, without a slide or an event.
    if (x <= -W / 2.0f) {
        if (m_curPageIdx >= count - 1) {
            scrollPages(-x);
        } else {
            scrollToPage(m_curPageIdx + 1);
        }
    } else if (x >= W / 2.0f) {
        if (m_curPageIdx <= 0) {
            scrollPages(-x);
        } else {
            scrollToPage(m_curPageIdx - 1);
        }
    } else {
        scrollToPage(m_curPageIdx);
    }
}

void PageView::onChildTouch(int eventKind, Widget* sender, const KTPoint& worldPoint) {
    switch (eventKind) {
        case 0: onDragStart(worldPoint); break;
        case 1:
            // Only horizontal distance counts, so a vertical move leaves the touch with the child.
            // The first move past the threshold covers the whole distance since the start, as the
            // reference point has not moved until then.
            if (std::fabs(sender->getTouchStartPosition().x - worldPoint.x) > m_childFocusCancelOffset) {
                sender->setFocused(false);
                onDragMove(worldPoint);
            }
            break;
        case 2: onDragEnd(worldPoint); break;
        default: break;
    }
}

void PageView::interceptTouch(int eventKind, Widget* sender, const KTPoint& touchPoint) {
    onChildTouch(eventKind, sender, touchPoint);
}

bool PageView::onTouchBegan(KTTouch* touch) {
    const bool taken = Layout::onTouchBegan(touch);
    if (m_hit) onDragStart(touch->getLocation());
    return taken;
}

// Replaces the base handling instead of extending it: the pages move first, then the parent widget
// is offered the move, then the listener gets its event.
void PageView::onTouchMoved(KTTouch* touch) {
    m_touchMovePos = touch->getLocation();
    onDragMove(m_touchMovePos);
    if (Widget* parent = getWidgetParent()) parent->interceptTouch(1, this, m_touchMovePos);
    sendTouchEvent(kTouchEventMoved);
}

void PageView::onTouchEnded(KTTouch* touch) {
    Layout::onTouchEnded(touch);
    onDragEnd(m_touchEndPos);
}

void PageView::onTouchCancelled(KTTouch* touch) {
    Layout::onTouchCancelled(touch);
    // A cancelled touch settles like a release; otherwise the row could stay halfway between two
    // pages.
    onDragEnd(touch->getLocation());
}

// ---- clone ----

Widget* PageView::createCloneInstance() { return PageView::create(); }

void PageView::copySpecialProperties(Widget* model) {
    if (dynamic_cast<PageView*>(model)) Layout::copySpecialProperties(model);
}

void PageView::copyClonedWidgetChildren(Widget* model) {
    auto* view = dynamic_cast<PageView*>(model);
    if (!view) return;
    KTObject* object = nullptr;
    // Goes through the pages and not the child list, so addPage rebuilds the same order. The
    // current index is not copied.
    KT_ARRAY_FOREACH(view->m_pages, object) {
        if (auto* copy = dynamic_cast<Layout*>(static_cast<Widget*>(object)->clone())) addPage(copy);
    }
}

}  // namespace kite::ui
