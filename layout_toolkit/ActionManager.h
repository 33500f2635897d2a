#pragma once
// ActionManager: the action timelines of every layout file read so far, kept per file under the
// file's name cut after its last "/" (the whole name when it has none). The layout reader hands
// over a file's "animation" section, in JSON or binary form, with the file's root widget; each
// entry of its "actionlist" becomes one ActionObject bound to the widgets of that tree. Reading
// a file again replaces its actions.
//
// Actions are looked up, played and stopped by (file name, action name); file names are cut the
// same way, so the path the file was read with works.
//
// Lifetime: one instance, created on first use; it keeps what it stores until the file is read
// again, its actions are removed, or purge frees the whole manager (tests and program end).
// The action nodes do not retain their widgets: remove a file's actions before its widget tree
// goes.

#include <string>

#include <rapidjson/document.h>

#include "base/KTDictionary.h"
#include "base/KTObject.h"

namespace kite::extension {

class ActionObject;
class KlbNode;
class KlbReader;

class ActionManager : public KTObject {
public:
    static ActionManager* getInstance();
    // Frees the instance and everything it stores; the next getInstance starts empty.
    static void purge();

    // The file's actions from its JSON "animation" value (null or without "actionlist": none).
    void initWithDictionary(const char* fileName, const rapidjson::Value& animation, KTObject* root);
    // The same from the binary "animation" node: its first child named "actionlist".
    void initWithBinary(const char* fileName, KTObject* root, const KlbReader* reader, const KlbNode* animation);

    // The file's action objects in file order; null for a file never read.
    KTArray* getActions(const char* fileName) const;
    // The file's first action of that name; null when there is none.
    ActionObject* getActionByName(const char* fileName, const char* actionName) const;
    // Plays, or stops, the named action; answers it, or null when there is none.
    ActionObject* playActionByName(const char* fileName, const char* actionName);
    ActionObject* stopActionByName(const char* fileName, const char* actionName);
    // Drops the file's actions (stopping nothing that runs).
    void removeActions(const char* fileName);

    // The key a file name is stored under: the text after its last "/".
    static std::string fileKey(const char* fileName);

private:
    ActionManager();
    ~ActionManager() override;
    void store(const char* fileName, KTArray* actions);

    KTDictionary* m_actionDictionary = nullptr;  // retained: file key -> KTArray of ActionObject
};

}  // namespace kite::extension
