#pragma once
// KTComponentContainer: the components of one node, stored by name. Attaching calls the
// component's onEnter and sets its owner; detaching calls onExit and clears the owner.
//
// Ownership: owned (deleted) by its node; retains its components through a dictionary
// created on the first add.

namespace kite {

class KTComponent;
class KTDictionary;
class KTNode;

class KTComponentContainer {
public:
    explicit KTComponentContainer(KTNode* owner);
    virtual ~KTComponentContainer();

    KTComponentContainer(const KTComponentContainer&) = delete;
    KTComponentContainer& operator=(const KTComponentContainer&) = delete;

    // The component stored under the name, or null.
    virtual KTComponent* get(const char* name) const;
    // False (and nothing changes) when a component of the same name is already stored.
    virtual bool add(KTComponent* component);
    // False when no component is stored under the name.
    virtual bool removeByName(const char* name);
    // False when the component is not stored here.
    virtual bool remove(KTComponent* component);
    // Detaches every component, then stops the owner's per-frame update.
    virtual void removeAll();
    // Passes the frame's dt to every component, in the order they were added.
    virtual void visit(float dt);

    bool isEmpty() const;

private:
    void detach(KTComponent* component, const char* name);

    KTDictionary* m_components = nullptr;
    KTNode* m_owner;
};

}  // namespace kite
