#include "scene/KTWheel.h"

#include <vector>

#include "base/KTArray.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTScene.h"

namespace kite {

namespace {
// The visible wheel targets of the tree in drawing order: children below zero, the node, the
// others (the children array is kept in that order by the drawing).
void collectTargets(KTNode* node, std::vector<KTWheelTarget*>* out) {
    if (!node->isVisible()) return;
    KTArray* children = node->getChildren();
    const uint32_t count = children ? children->count() : 0;
    uint32_t i = 0;
    for (; i < count; ++i) {
        auto* child = static_cast<KTNode*>(children->objectAtIndex(i));
        if (child->getZOrder() >= 0) break;
        collectTargets(child, out);
    }
    if (auto* target = dynamic_cast<KTWheelTarget*>(node)) out->push_back(target);
    for (; i < count; ++i) collectTargets(static_cast<KTNode*>(children->objectAtIndex(i)), out);
}
}  // namespace

KTPoint wheelContentMove(float notchesX, float notchesY, bool scrollsX, bool scrollsY) {
    float x = scrollsX ? -notchesX : 0.0f;
    float y = scrollsY ? -notchesY : 0.0f;
    if (scrollsX && !scrollsY && notchesX == 0.0f) x = notchesY;
    return KTPoint(x * kWheelPointsPerNotch, y * kWheelPointsPerNotch);
}

bool KTWheelDispatcher::dispatchWheel(const KTPoint& viewPoint, float notchesX, float notchesY) {
    KTDirector* director = KTDirector::sharedDirector();
    KTScene* scene = director->getRunningScene();
    if (!scene) return false;
    return dispatchInTree(scene, director->convertToGL(viewPoint), notchesX, notchesY);
}

bool KTWheelDispatcher::dispatchInTree(KTNode* root, const KTPoint& location, float notchesX, float notchesY) {
    if (!root) return false;
    std::vector<KTWheelTarget*> targets;
    collectTargets(root, &targets);
    // A target may change the tree (its delegate reacts to the scroll): each is kept until asked.
    std::vector<KTObject*> kept;
    for (KTWheelTarget* target : targets) {
        auto* object = dynamic_cast<KTObject*>(target);
        if (object) object->retain();
        kept.push_back(object);
    }
    bool moved = false;
    for (size_t i = targets.size(); i-- > 0 && !moved;) moved = targets[i]->scrollByWheel(location, notchesX, notchesY);
    for (KTObject* object : kept) {
        if (object) object->release();
    }
    return moved;
}

}  // namespace kite
