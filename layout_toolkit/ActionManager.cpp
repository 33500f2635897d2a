/*
 * Keeps the parsed action timelines of layout files in one dictionary and finds, plays or stops
 * them by name. Both init methods build a fresh array of ActionObject, one per list entry, and
 * hand it to store, which files it under the shortened file name. The lookups shorten their file
 * name with the same fileKey, and play and stop go through getActionByName, so a file has to be
 * read before its actions can be found.
 */
#include "layout_toolkit/ActionManager.h"

#include <cstring>

#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "base/KTArray.h"
#include "base/KTMacros.h"
#include "layout_toolkit/ActionObject.h"
#include "layout_toolkit/KlbWalk.h"

namespace kite::extension {

namespace {
// Null until the first getInstance and again after purge.
ActionManager* g_instance = nullptr;
}  // namespace

ActionManager* ActionManager::getInstance() {
    if (!g_instance) g_instance = new ActionManager();
    return g_instance;
}

void ActionManager::purge() {
    // The global is cleared before the release, so a getInstance call made while the old manager
    // is being torn down cannot return the dying object.
    ActionManager* instance = g_instance;
    g_instance = nullptr;
    KT_SAFE_RELEASE(instance);
}

ActionManager::ActionManager() {
    // create hands back an autoreleased dictionary; the retain keeps it for the manager's
    // lifetime, and the destructor gives it back.
    m_actionDictionary = KTDictionary::create();
    m_actionDictionary->retain();
}

ActionManager::~ActionManager() {
    m_actionDictionary->removeAllObjects();
    KT_SAFE_RELEASE(m_actionDictionary);
}

// "ui/menu.json" becomes "menu.json", and a null name becomes the empty key. Files with the same
// name in different folders share a key, so the one read later replaces the other.
std::string ActionManager::fileKey(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void ActionManager::store(const char* fileName, KTArray* actions) {
    m_actionDictionary->setObject(actions, fileKey(fileName));
}

void ActionManager::initWithDictionary(const char* fileName, const rapidjson::Value& animation, KTObject* root) {
    JsonDictHelper* helper = JsonDictHelper::getInstance();
    KTArray* actions = KTArray::create();
    const int count = helper->getArrayCount(animation, "actionlist");
    for (int i = 0; i < count; ++i) {
        ActionObject* action = ActionObject::create();
        action->initWithDictionary(helper->getDictionaryFromArray(animation, "actionlist", i), root);
        actions->addObject(action);
    }
    // Stored even when the list is empty: getActions then answers an empty array, which differs
    // from the null of a file that was not read.
    store(fileName, actions);
}

void ActionManager::initWithBinary(const char* fileName, KTObject* root, const KlbReader* reader,
                                   const KlbNode* animation) {
    KTArray* actions = KTArray::create();
    const KlbNode* list = nullptr;
    for (int i = 0; const KlbNode* child = klbChildAt(animation, reader, i); ++i) {
        if (klbIsNamed(child, reader, "actionlist")) {
            list = child;
            break;
        }
    }
    // Records are taken in file order until klbChildAt answers null; that order decides which of
    // two actions with the same name getActionByName finds.
    for (int i = 0; const KlbNode* record = klbChildAt(list, reader, i); ++i) {
        ActionObject* action = ActionObject::create();
        action->initWithBinary(reader, record, root);
        actions->addObject(action);
    }
    store(fileName, actions);
}

KTArray* ActionManager::getActions(const char* fileName) const {
    return static_cast<KTArray*>(m_actionDictionary->objectForKey(fileKey(fileName)));
}

ActionObject* ActionManager::getActionByName(const char* fileName, const char* actionName) const {
    KTArray* actions = getActions(fileName);
    if (!actions || !actionName) return nullptr;
    for (uint32_t i = 0; i < actions->count(); ++i) {
        auto* action = static_cast<ActionObject*>(actions->objectAtIndex(i));
        if (std::strcmp(action->getName(), actionName) == 0) return action;
    }
    return nullptr;
}

ActionObject* ActionManager::playActionByName(const char* fileName, const char* actionName) {
    ActionObject* action = getActionByName(fileName, actionName);
    if (action) action->play();
    return action;
}

ActionObject* ActionManager::stopActionByName(const char* fileName, const char* actionName) {
    ActionObject* action = getActionByName(fileName, actionName);
    if (action) action->stop();
    return action;
}

void ActionManager::removeActions(const char* fileName) { m_actionDictionary->removeObjectForKey(fileKey(fileName)); }

}  // namespace kite::extension
