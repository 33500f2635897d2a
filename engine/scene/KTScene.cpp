/*
 * Builds a root node the size of the director's window, with a centred anchor point that its
 * position ignores.
 */
#include "scene/KTScene.h"

#include "scene/KTDirector.h"

namespace kite {

KTScene::KTScene() {
    setAnchorIgnoredForPosition(true);
    setAnchorPoint(KTPoint(0.5f, 0.5f));
}

bool KTScene::init() {
    if (!KTNode::init()) return false;
    setContentSize(KTDirector::sharedDirector()->getWinSize());
    return true;
}

}  // namespace kite
