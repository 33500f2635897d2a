#pragma once
// ObjectFactory: the process-wide registry from class name to creator through which layout
// readers make widgets, property readers and scene components by the names in layout files.
//
// The registry is created on first use and filled at once with the toolkit's own classes by an
// explicit registration call (static registration objects would be dropped from a static
// library when nothing references their file). A program may register classes of its own with
// registerType. The first registration of a name wins; later ones are ignored.
//
// What a creator returns: a widget or component creator a new autoreleased object (retain it to
// keep it); a reader creator its process-wide instance (never release it). The factory never
// retains, caches or frees what creators return. Main thread only.

#include <map>
#include <string>
#include <utility>

namespace kite {
class KTObject;
}

namespace kite::extension {

class ObjectFactory {
public:
    using Instance = KTObject* (*)();

    // One registration: a class name (matched exactly) and its creator (may be null).
    struct FactoryEntry {
        FactoryEntry() = default;
        FactoryEntry(std::string name, Instance instance) : className(std::move(name)), creator(instance) {}
        std::string className;
        Instance creator = nullptr;
    };

    static ObjectFactory* getInstance();
    virtual ~ObjectFactory() = default;

    // Stores a copy of the entry unless its name is registered already.
    void registerType(const FactoryEntry& entry);
    // What the name's creator returns; null for an unknown name or a null creator.
    KTObject* createObject(const std::string& className) const;
    // As createObject after renaming the legacy names in the caller's string: "Panel" becomes
    // "Layout", "TextArea" "Label", "TextButton" "Button".
    KTObject* createWidget(std::string& className) const;

private:
    ObjectFactory() = default;
    // Registers the toolkit's own widget, reader and component classes.
    void registerToolkitTypes();

    std::map<std::string, FactoryEntry> m_types;
};

}  // namespace kite::extension
