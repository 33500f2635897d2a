/*
 * Gives concrete components neutral defaults to override: hooks do nothing, init and serialize
 * report success, and the enabled flag is stored but not consulted here.
 */
#include "scene/KTComponent.h"

namespace kite {

KTComponent::KTComponent() = default;
KTComponent::~KTComponent() = default;

bool KTComponent::init() { return true; }
void KTComponent::onEnter() {}
void KTComponent::onExit() {}
bool KTComponent::serialize(void* /*record*/) { return true; }
bool KTComponent::isEnabled() const { return m_enabled; }
void KTComponent::setEnabled(bool enabled) { m_enabled = enabled; }
void KTComponent::update(float /*dt*/) {}

void KTComponent::setName(const char* name) { m_name = name ? name : ""; }

}  // namespace kite
