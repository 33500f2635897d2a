/*
 * Loads one named action from a JSON or binary record and drives its nodes as a group. Both
 * readers create a node, let it read its record and bind below the root, then pass it to
 * addActionNode, which gives it the shared unit time and extends the total time. After that,
 * playing, stopping and the done check are plain loops over the node list.
 */
#include "layout_toolkit/ActionObject.h"

#include <algorithm>
#include <cstring>

#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "armature/TextConversions.h"
#include "layout_toolkit/ActionNode.h"
#include "layout_toolkit/KlbWalk.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

namespace kite::extension {

ActionObject::ActionObject() {
    m_actionNodeList = KTArray::create();
    m_actionNodeList->retain();
    // Kept retained for the object's lifetime and released in the destructor; no method here
    // schedules anything on it.
    m_scheduler = KTDirector::sharedDirector()->getScheduler();
    KT_SAFE_RETAIN(m_scheduler);
}

ActionObject::~ActionObject() {
    KT_SAFE_RELEASE(m_actionNodeList);
    KT_SAFE_RELEASE(m_scheduler);
}

void ActionObject::setUnitTime(float seconds) {
    m_unitTime = seconds;
    for (uint32_t i = 0; i < m_actionNodeList->count(); ++i) {
        static_cast<ActionNode*>(m_actionNodeList->objectAtIndex(i))->setUnitTime(seconds);
    }
}

void ActionObject::addActionNode(ActionNode* node) {
    if (!node) return;
    // The node was read while it still had its own default unit time, so this call also rebuilds
    // its spawn with the action's timing.
    node->setUnitTime(m_unitTime);
    m_actionNodeList->addObject(node);
    // Frame indices become seconds here: a node with frames 5 to 25 at 0.1 seconds per frame spans
    // 20 frames, so the total time becomes at least 2.0. A node without frames answers 0 for both
    // indices and adds nothing.
    const int span = std::max(0, node->getLastFrameIndex() - node->getFirstFrameIndex());
    m_totalTime = std::max(m_totalTime, static_cast<float>(span) * m_unitTime);
}

void ActionObject::initWithDictionary(const rapidjson::Value& json, KTObject* root) {
    JsonDictHelper* helper = JsonDictHelper::getInstance();
    setName(helper->getStringValue(json, "name", ""));
    setLoop(helper->getBoolValue(json, "loop"));
    // Must come before the node loop, because addActionNode uses the stored unit time for both the
    // node and the total.
    setUnitTime(helper->getFloatValue(json, "unittime"));
    const int count = helper->getArrayCount(json, "actionnodelist");
    for (int i = 0; i < count; ++i) {
        ActionNode* node = ActionNode::create();
        node->initWithDictionary(helper->getDictionaryFromArray(json, "actionnodelist", i), root);
        addActionNode(node);
    }
}

void ActionObject::initWithBinary(const KlbReader* reader, const KlbNode* node, KTObject* root) {
    // Children may come in any order, so the node list is only remembered here and read after the
    // loop, once the unit time is known.
    const KlbNode* nodeList = nullptr;
    for (int i = 0; const KlbNode* child = klbChildAt(node, reader, i); ++i) {
        if (klbIsNamed(child, reader, "name")) {
            setName(child->getValue(reader));
        } else if (klbIsNamed(child, reader, "loop")) {
            setLoop(textToBool(child->getValue(reader)));
        } else if (klbIsNamed(child, reader, "unittime")) {
            setUnitTime(textToFloat(child->getValue(reader)));
        } else if (klbIsNamed(child, reader, "actionnodelist")) {
            nodeList = child;
        }
    }
    for (int i = 0; const KlbNode* record = klbChildAt(nodeList, reader, i); ++i) {
        ActionNode* actionNode = ActionNode::create();
        actionNode->initWithBinary(reader, record, root);
        addActionNode(actionNode);
    }
}

void ActionObject::play() {
    for (uint32_t i = 0; i < m_actionNodeList->count(); ++i) {
        static_cast<ActionNode*>(m_actionNodeList->objectAtIndex(i))->playAction();
    }
}

void ActionObject::stop() {
    for (uint32_t i = 0; i < m_actionNodeList->count(); ++i) {
        static_cast<ActionNode*>(m_actionNodeList->objectAtIndex(i))->stopAction();
    }
}

// Stops at the first node still running; an action with no nodes counts as done.
bool ActionObject::isDone() const {
    for (uint32_t i = 0; i < m_actionNodeList->count(); ++i) {
        if (!static_cast<ActionNode*>(m_actionNodeList->objectAtIndex(i))->isActionDoneOnce()) return false;
    }
    return true;
}

}  // namespace kite::extension
