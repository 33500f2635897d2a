#pragma once
// KTComController: the scene component that carries a node's per-frame behaviour and input.
// Added to a node, it schedules the node's per-frame update, through which the node's component
// container calls update on every component each frame. It is also a KTInputDelegate. Its own
// update and input callbacks do nothing: behaviour is written in subclasses. Registered with the
// object factory as "KTComController".

#include "base/KTMacros.h"
#include "layout_toolkit/KTInputDelegate.h"
#include "scene/KTComponent.h"

namespace kite::extension {

class KTComController : public KTComponent, public KTInputDelegate {
public:
    KTComController();
    ~KTComController() override;
    KT_CREATE_FUNC(KTComController)

    bool init() override;
    // Schedules the owner's per-frame update (when there is an owner).
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
};

}  // namespace kite::extension
