/*
 * Keeps a node's components in a dictionary keyed by the name each had when added, and runs their
 * attach, update and detach steps. Both single removals and removeAll end in detach, which holds
 * its own reference while onExit runs. Because hooks and updates may call back into the container,
 * no loop here goes on using a dictionary entry after such a call.
 */
#include "scene/KTComponentContainer.h"

#include <string>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "scene/KTComponent.h"
#include "scene/KTNode.h"

namespace kite {

KTComponentContainer::KTComponentContainer(KTNode* owner) : m_owner(owner) {}

KTComponentContainer::~KTComponentContainer() { KT_SAFE_RELEASE(m_components); }

KTComponent* KTComponentContainer::get(const char* name) const {
    if (!name || !m_components) return nullptr;
    return dynamic_cast<KTComponent*>(m_components->objectForKey(std::string(name)));
}

bool KTComponentContainer::add(KTComponent* component) {
    if (!component) {
        engineLog("KTComponentContainer: cannot add a null component");
        return false;
    }
    if (!m_components) m_components = new KTDictionary();
    if (m_components->objectForKey(std::string(component->getName()))) {
        engineLog("KTComponentContainer: a component named \"%s\" is already attached", component->getName());
        return false;
    }
    // Owner and dictionary entry are set before onEnter, so the hook can already reach its node
    // and find itself by name.
    component->setOwner(m_owner);
    m_components->setObject(component, std::string(component->getName()));
    component->onEnter();
    return true;
}

void KTComponentContainer::detach(KTComponent* component, const char* name) {
    // The name may point into the dictionary entry itself, which onExit could free, so the key is
    // copied first.
    const std::string key(name);
    // onExit may touch the container; keep the component alive until we are done.
    component->retain();
    component->onExit();
    component->setOwner(nullptr);
    // onExit may have removed this entry or stored another component under the same name; the
    // pointer comparison leaves a newcomer in place.
    if (m_components->objectForKey(key) == component) m_components->removeObjectForKey(key);
    component->release();
}

bool KTComponentContainer::removeByName(const char* name) {
    if (!name || !m_components) return false;
    auto* component = dynamic_cast<KTComponent*>(m_components->objectForKey(std::string(name)));
    if (!component) return false;
    detach(component, name);
    return true;
}

bool KTComponentContainer::remove(KTComponent* component) {
    if (!component || !m_components) return false;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_components, element) {
        if (element->getObject() == component) {
            // Uses the stored key, not getName, so a component renamed after it was added is still
            // found. The walk must end here, as detach frees the current entry.
            detach(component, element->getStrKey());
            return true;
        }
    }
    return false;
}

void KTComponentContainer::removeAll() {
    if (m_components) {
        // One at a time from the front: an onExit that adds or removes components cannot
        // leave the walk pointing at a freed entry.
        while (KTDictElement* first = m_components->firstElement()) {
            auto* component = static_cast<KTComponent*>(first->getObject());
            detach(component, first->getStrKey());
        }
    }
    m_owner->unscheduleUpdate();
}

void KTComponentContainer::visit(float dt) {
    if (!m_components) return;
    // A component's update may attach or detach others; walk a retained snapshot and skip
    // the ones detached meanwhile.
    std::vector<KTComponent*> snapshot;
    snapshot.reserve(m_components->count());
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_components, element) {
        auto* component = static_cast<KTComponent*>(element->getObject());
        component->retain();
        snapshot.push_back(component);
    }
    for (KTComponent* component : snapshot) {
        // detach clears the owner, so a component removed earlier in this pass is skipped; its
        // snapshot reference is still given back.
        if (component->getOwner() == m_owner) component->update(dt);
        component->release();
    }
}

bool KTComponentContainer::isEmpty() const { return !m_components || m_components->count() == 0; }

}  // namespace kite
