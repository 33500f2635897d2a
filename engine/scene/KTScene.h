#pragma once
// KTScene: the root node the director runs. The game runs one scene for its whole life and
// builds every screen as a layer added to it.

#include "scene/KTNode.h"

namespace kite {

class KTScene : public KTNode {
public:
    KTScene();
    // Content size = the director's window size.
    bool init() override;
    KT_CREATE_FUNC(KTScene)
};

}  // namespace kite
