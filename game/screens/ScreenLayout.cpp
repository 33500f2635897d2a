/*
 * Lays out a node's children in a centred row or column and brings the post-game panel up to date
 * when it is shown. Both alignment functions share one template and differ in the axis they
 * measure, the direction and the coordinate they set.
 */
#include "game/screens/ScreenLayout.h"

#include <cstdio>

#include "base/KTArray.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenIds.h"
#include "game/services/Helper.h"
#include "game/services/MobClickCpp.h"
#include "scene/KTNode.h"
#include "text/KTLabelProtocol.h"

using namespace kite;

namespace {
// The extent of each child along one axis (shown size), and where it goes given its start.
template <typename Extent, typename Place>
float alignChildren(KTNode* node, float padding, bool fromTop, Extent extent, Place place) {
    // Two passes: the first measures the total, the second places each child's centre around the
    // node's origin. Widths 100 and 50 with padding 10 give a total of 160, so the row starts at
    // -80 and the centres land at -30 and 55.
    KTArray* children = node ? node->getChildren() : nullptr;
    const uint32_t count = children ? children->count() : 0;
    // Starting at -padding cancels the gap added after the last child. A null or childless node
    // therefore returns -padding, not 0.
    float total = -padding;
    for (uint32_t i = 0; i < count; ++i) {
        if (auto* child = dynamic_cast<KTNode*>(children->objectAtIndex(i))) total += extent(child) + padding;
    }
    float at = fromTop ? total / 2 : -total / 2;
    for (uint32_t i = 0; i < count; ++i) {
        auto* child = dynamic_cast<KTNode*>(children->objectAtIndex(i));
        if (!child) continue;
        const float e = extent(child);
        place(child, fromTop ? at - e / 2 : at + e / 2);
        at += fromTop ? -(e + padding) : e + padding;
    }
    return total;
}
}  // namespace

float alignChildrenHorizontally(KTNode* node, float padding) {
    return alignChildren(
        node, padding, false, [](KTNode* c) { return c->getContentSize().width * c->getScaleX(); },
        [](KTNode* c, float x) { c->setPosition(KTPoint(x, 0)); });
}

float alignChildrenVertically(KTNode* node, float padding) {
    return alignChildren(
        node, padding, true, [](KTNode* c) { return c->getContentSize().height * c->getScaleY(); },
        [](KTNode* c, float y) { c->setPosition(KTPoint(0, y)); });
}

void showAbTestTable(KTNode* table) {
    if (!table) return;
    Sharer* sharer = Sharer::sharedSharer();
    sharer->getHelper()->showAd(false, false);
    // A panel without a notes label skips the count, but is still resumed and reported.
    if (auto* label = dynamic_cast<KTLabelProtocol*>(table->getChildByTag(ScreenTag::kNotesLabel))) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", sharer->getUserData()->getNotes());
        label->setString(text);
    }
    table->resumeSchedulerAndActions();
    MobClickCpp::event("abtest_atable_show");
}

void abTestGameStarted(GameLayer*) {}
