#pragma once
// KTComponent: a named piece of behaviour attached to a node through the node's component
// container. Concrete components derive from it and override `update` for per-frame work
// (called only while the owner's per-frame update is scheduled).
//
// Ownership: the container retains its components; a component does not retain its owner.

#include <string>

#include "base/KTMacros.h"
#include "base/KTObject.h"

namespace kite {

class KTNode;

class KTComponent : public KTObject {
public:
    KTComponent();
    ~KTComponent() override;
    KT_CREATE_FUNC(KTComponent)

    virtual bool init();
    // Called when the component is attached to a node.
    virtual void onEnter();
    // Called when the component is detached.
    virtual void onExit();
    // Reads the component's settings from a reader-specific data record (not owned);
    // nothing to read here.
    virtual bool serialize(void* record);
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);

    void update(float dt) override;

    const char* getName() const { return m_name.c_str(); }
    // Copies the text; null clears the name.
    void setName(const char* name);
    KTNode* getOwner() const { return m_owner; }
    void setOwner(KTNode* owner) { m_owner = owner; }

protected:
    KTNode* m_owner = nullptr;  // not retained
    std::string m_name;
    bool m_enabled = true;
};

}  // namespace kite
