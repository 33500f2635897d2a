/*
 * Routes a press of the back key to one screen at most. onBackKey has findTaker search the running
 * scene afresh each time, then calls goBack on the node it found. No screen list is kept, so the
 * node tree's z order, visibility and takesBackKey alone decide who gets the key. The press
 * helpers activate a control only while it is enabled and shown.
 */
#include "game/ui/BackKey.h"

#include <algorithm>
#include <vector>

#include "base/KTArray.h"
#include "extensions/KTButton.h"
#include "scene/KTDirector.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
// A node's own flag is not enough: a visible button under a hidden panel is not shown, so each
// ancestor is checked.
bool shownInTree(KTNode* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

bool takesKey(KTNode* node) {
    if (dynamic_cast<BackKeyTarget*>(node)) return true;
    auto* layer = dynamic_cast<KTLayer*>(node);
    return layer && layer->isKeypadEnabled();
}
}  // namespace

BackKeyRouter* BackKeyRouter::create() {
    auto* router = new BackKeyRouter();
    router->autorelease();
    return router;
}

void BackKeyRouter::install() {
    KTKeypadDispatcher* dispatcher = KTDirector::sharedDirector()->getKeypadDispatcher();
    KTArray* handlers = dispatcher->getHandlers();
    // A second router would make one press call goBack twice.
    for (uint32_t i = 0; handlers && i < handlers->count(); ++i) {
        auto* handler = dynamic_cast<KTKeypadHandler*>(handlers->objectAtIndex(i));
        if (handler && dynamic_cast<BackKeyRouter*>(handler->getDelegate())) return;
    }
    dispatcher->addDelegate(create());
}

void BackKeyRouter::onBackKey() {
    KTNode* taker = findTaker(KTDirector::sharedDirector()->getRunningScene());
    auto* target = dynamic_cast<BackKeyTarget*>(taker);
    // A keypad layer may be the taker without being a BackKeyTarget; it still ends the search, so
    // no screen beneath reacts.
    if (!target) return;
    // The screen may remove itself on the way out.
    taker->retain();
    target->goBack();
    taker->release();
}

KTNode* BackKeyRouter::findTaker(KTNode* root) {
    if (!root || !root->isVisible()) return nullptr;
    // Null drops the whole subtree, and the caller goes on to the next sibling down.
    if (auto* target = dynamic_cast<BackKeyTarget*>(root); target && !target->takesBackKey()) return nullptr;
    std::vector<KTNode*> children;
    KTArray* all = root->getChildren();
    for (uint32_t i = 0; all && i < all->count(); ++i) {
        if (auto* child = dynamic_cast<KTNode*>(all->objectAtIndex(i))) children.push_back(child);
    }
    // Drawing order: z, then arrival; the last drawn is on top.
    std::stable_sort(children.begin(), children.end(), [](KTNode* a, KTNode* b) {
        if (a->getZOrder() != b->getZOrder()) return a->getZOrder() < b->getZOrder();
        return a->getArrivalOrder() < b->getArrivalOrder();
    });
    // Negative z draws under the parent. With children at z -1, 0 and 5, the order tried is 5, 0,
    // root, -1.
    auto firstIn = [&children](bool above) -> KTNode* {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (((*it)->getZOrder() >= 0) != above) continue;
            if (KTNode* taker = findTaker(*it)) return taker;
        }
        return nullptr;
    };
    if (KTNode* over = firstIn(true)) return over;
    if (takesKey(root)) return root;
    return firstIn(false);
}

bool BackKeyRouter::press(KTButton* button) {
    if (!button || !button->isEnabled() || !shownInTree(button)) return false;
    button->fire();
    return true;
}

bool BackKeyRouter::press(KTMenuItem* item) {
    // An item whose direct parent is not a KTMenu is refused.
    auto* menu = item ? dynamic_cast<KTMenu*>(item->getParent()) : nullptr;
    if (!item || !item->isEnabled() || !menu || !menu->isEnabled() || !shownInTree(item)) return false;
    item->activate();
    return true;
}
