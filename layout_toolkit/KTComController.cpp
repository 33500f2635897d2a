/*
 * Asks the owner node for per-frame updates on entering; the other overrides are empty hooks or
 * plain forwards to KTComponent, left for subclasses to fill with behaviour.
 */
#include "layout_toolkit/KTComController.h"

#include "scene/KTNode.h"

namespace kite::extension {

KTComController::KTComController() { setName("KTComController"); }

KTComController::~KTComController() = default;

bool KTComController::init() { return true; }

void KTComController::onEnter() {
    if (m_owner) m_owner->scheduleUpdate();
}

void KTComController::onExit() {}

void KTComController::update(float /*dt*/) {}

bool KTComController::isEnabled() const { return KTComponent::isEnabled(); }

void KTComController::setEnabled(bool enabled) { KTComponent::setEnabled(enabled); }

}  // namespace kite::extension
