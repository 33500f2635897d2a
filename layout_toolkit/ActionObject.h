#pragma once
// ActionObject: one named action of a layout file's action timeline: a node of key frames per
// animated widget, all on one grid of `unit time` seconds per frame. play and stop run and stop
// every node's spawn at once.
//
// Ownership: the object retains its node list and the director's scheduler.

#include <string>

#include <rapidjson/document.h>

#include "base/KTArray.h"
#include "base/KTMacros.h"
#include "base/KTObject.h"

namespace kite {
class KTScheduler;
}

namespace kite::extension {

class ActionNode;
class KlbNode;
class KlbReader;

class ActionObject : public KTObject {
public:
    ActionObject();
    ~ActionObject() override;
    KT_CREATE_FUNC(ActionObject)
    bool init() { return true; }

    // Reads an action record ("name", "loop", "unittime", "actionnodelist") and binds its nodes
    // below `root`. Without "unittime" the JSON form has unit time 0, the binary form keeps 0.1.
    void initWithDictionary(const rapidjson::Value& json, KTObject* root);
    void initWithBinary(const KlbReader* reader, const KlbNode* node, KTObject* root);

    void setName(const char* name) { m_name = name ? name : ""; }
    const char* getName() const { return m_name.c_str(); }
    // Read from the file; nothing here repeats an action.
    void setLoop(bool loop) { m_loop = loop; }
    bool getLoop() const { return m_loop; }
    // Stores the seconds per grid frame and hands them to every node.
    void setUnitTime(float seconds);
    float getUnitTime() const { return m_unitTime; }
    // The longest node span (last minus first frame index, at least 0) times the unit time, as
    // of the last node added.
    float getTotalTime() const { return m_totalTime; }

    // Appends a node (retained), gives it the unit time and updates the total time.
    void addActionNode(ActionNode* node);
    KTArray* getActionNodeList() const { return m_actionNodeList; }

    // Plays, or stops, every node's action on its widget.
    void play();
    void stop();
    // True when every node's last run is done (or none ran).
    bool isDone() const;

private:
    KTArray* m_actionNodeList = nullptr;  // retained
    std::string m_name;
    bool m_loop = false;
    float m_unitTime = 0.1f;
    KTScheduler* m_scheduler = nullptr;   // retained
    float m_totalTime = 0.0f;
};

}  // namespace kite::extension
