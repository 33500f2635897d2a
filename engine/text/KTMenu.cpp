/*
 * Runs a screen-sized layer of menu items that turns one finger's touch into a selection and, on
 * release, an activation. The create functions all lead to initWithArray, which adds the items as
 * children and enables touch. A claimed touch then goes from onTouchBegan through onTouchMoved to
 * onTouchEnded or onTouchCancelled, with getItemForTouch as the hit test. These handlers share
 * m_state and m_selectedItem.
 */
#include "text/KTMenu.h"

#include <cstdarg>

#include "base/KTArray.h"
#include "base/KTMacros.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"
#include "text/KTMenuItem.h"

namespace kite {

namespace {
constexpr int kMenuTouchPriority = -128;
}  // namespace

KTMenu::KTMenu() = default;

KTMenu* KTMenu::create() { return createWithArray(nullptr); }

// Reads arguments until a null one, so a null `first` gives an empty menu and no further argument
// is read.
KTMenu* KTMenu::createWithItems(KTMenuItem* first, ...) {
    KTArray* items = KTArray::create();
    va_list args;
    va_start(args, first);
    for (KTMenuItem* item = first; item; item = va_arg(args, KTMenuItem*)) items->addObject(item);
    va_end(args);
    return createWithArray(items);
}

KTMenu* KTMenu::createWithArray(KTArray* items) {
    auto* menu = new KTMenu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool KTMenu::init() { return initWithArray(nullptr); }

bool KTMenu::initWithArray(KTArray* items) {
    if (!KTLayer::init()) return false;
    // registerWithTouchDispatcher passes m_touchPriority on, so it is set before touch is enabled.
    m_touchPriority = kMenuTouchPriority;
    m_touchMode = kTouchesOneByOne;
    setTouchEnabled(true);
    m_enabled = true;

    setAnchorIgnoredForPosition(true);
    setAnchorPoint(KTPoint(0.5f, 0.5f));
    const KTSize& size = KTDirector::sharedDirector()->getWinSize();
    setContentSize(size);
    setPosition(KTPoint(size.width / 2, size.height / 2));

    if (items) {
        for (uint32_t i = 0; i < items->count(); ++i) {
            if (auto* item = dynamic_cast<KTMenuItem*>(items->objectAtIndex(i))) {
                // The array index becomes the z order; an entry that is not a menu item is skipped
                // and leaves a gap.
                addChildAtZ(item, static_cast<int>(i));
            }
        }
    }
    m_selectedItem = nullptr;
    m_state = kStateWaiting;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void KTMenu::registerWithTouchDispatcher() {
    KTDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_touchPriority, true);
}

void KTMenu::alignItemsHorizontallyWithPadding(float padding) {
    if (!m_children) return;
    // Starting at minus one padding cancels the extra gap the loop adds. Children 40 and 60 wide
    // with padding 5 give -5 + 45 + 65 = 105, so x starts at -52.5 and the centres land at -32.5
    // and 22.5.
    float width = -padding;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        auto* child = static_cast<KTNode*>(object);
        width += child->getContentSize().width * child->getScaleX() + padding;
    }
    float x = -width / 2.0f;
    KT_ARRAY_FOREACH(m_children, object) {
        auto* child = static_cast<KTNode*>(object);
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(KTPoint(x + w / 2.0f, 0.0f));
        x += w + padding;
    }
}

KTMenuItem* KTMenu::getItemForTouch(KTTouch* touch) {
    if (!m_children) return nullptr;
    const KTPoint location = touch->getLocation();
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        auto* item = dynamic_cast<KTMenuItem*>(object);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // The test is made in the item's own space, where its rectangle starts at (0, 0) whatever
        // its position.
        const KTPoint local = item->convertToNodeSpace(location);
        const KTSize& size = item->getContentSize();
        if (KTRect(0, 0, size.width, size.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool KTMenu::onTouchBegan(KTTouch* touch, KTEvent* /*event*/) {
    // A second finger is refused while one is being tracked.
    if (m_state != kStateWaiting || !m_visible || !m_enabled) return false;
    // A hidden ancestor leaves this menu's own m_visible unchanged, so the whole chain is checked.
    for (KTNode* ancestor = m_parent; ancestor; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    m_selectedItem = getItemForTouch(touch);
    if (!m_selectedItem) return false;
    m_state = kStateTrackingTouch;
    m_selectedItem->select();
    return true;
}

// Off every item the selection becomes null, so lifting there activates nothing; sliding back onto
// an item selects it again.
void KTMenu::onTouchMoved(KTTouch* touch, KTEvent* /*event*/) {
    KTMenuItem* item = getItemForTouch(touch);
    if (item == m_selectedItem) return;
    if (m_selectedItem) m_selectedItem->unselect();
    m_selectedItem = item;
    if (m_selectedItem) m_selectedItem->select();
}

void KTMenu::onTouchEnded(KTTouch* /*touch*/, KTEvent* /*event*/) {
    KTMenuItem* item = m_selectedItem;
    // Reset before activate: the handler may destroy the menu, so no member is touched after it.
    m_state = kStateWaiting;
    if (!item) return;
    // The handler may remove the item or the whole menu; keep the item alive through it.
    item->retain();
    item->unselect();
    item->activate();
    item->release();
}

void KTMenu::onTouchCancelled(KTTouch* /*touch*/, KTEvent* /*event*/) {
    if (m_selectedItem) m_selectedItem->unselect();
    m_state = kStateWaiting;
}

void KTMenu::onExit() {
    // Leaving mid-touch must end the tracking, or onTouchBegan would refuse touches once the menu
    // is shown again.
    if (m_state == kStateTrackingTouch) {
        if (m_selectedItem) m_selectedItem->unselect();
        m_selectedItem = nullptr;
        m_state = kStateWaiting;
    }
    KTLayerRGBA::onExit();
}

void KTMenu::removeChildWithCleanup(KTNode* child, bool cleanup) {
    // The pointer is not retained, so it is dropped before the base class can release the child.
    if (child && child == m_selectedItem) m_selectedItem = nullptr;
    KTLayerRGBA::removeChildWithCleanup(child, cleanup);
}

void KTMenu::removeAllChildrenWithCleanup(bool cleanup) {
    m_selectedItem = nullptr;
    KTLayerRGBA::removeAllChildrenWithCleanup(cleanup);
}

}  // namespace kite
