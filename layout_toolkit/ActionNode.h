#pragma once
// ActionNode: the key frames that one action object of a layout file holds for one widget. The
// widget is the first one of the tree (depth first, root first) whose action tag equals the
// node's; it is bound once, when the node is read. Every frame kind gets one sequence of frame
// actions, all kinds run together in one spawn that playAction runs on the widget;
// updateActionToTimeLine instead puts the widget in its state at a given time.
//
// Ownership: the node retains its frame lists, its spawn and the action it played last. The
// bound widget is not retained: the action manager drops a file's nodes when the file's actions
// are removed or read again, which must happen before its widgets go.

#include <rapidjson/document.h>

#include "actions/KTActionInterval.h"
#include "base/KTArray.h"
#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "layout_toolkit/ActionFrame.h"

namespace kite {
class KTNode;
}

namespace kite::extension {

class KlbNode;
class KlbReader;

class ActionNode : public KTObject {
public:
    ActionNode();
    ~ActionNode() override;
    KT_CREATE_FUNC(ActionNode)
    bool init() { return true; }

    // Stores the seconds per grid frame and rebuilds the spawn.
    void setUnitTime(float seconds);
    float getUnitTime() const { return m_unitTime; }
    void setActionTag(int tag) { m_actionTag = tag; }
    int getActionTag() const { return m_actionTag; }
    // The bound object (not retained); null until bound.
    KTObject* getObject() const { return m_object; }
    void setObject(KTObject* object) { m_object = object; }
    // Appends a frame to the list of its kind (frames of an unknown kind are refused, logged).
    void addFrame(ActionFrame* frame);
    // The frames of one kind in file order; null for a kind outside 0-4.
    KTArray* getFrames(int kind) const;
    // The spawn built by refreshActionProperty (null before, or while nothing is bound).
    KTSpawn* getSpawn() const { return m_spawn; }
    KTAction* getPlayedAction() const { return m_action; }

    // The smallest first-frame and largest last-frame index over the kinds; 0 without frames.
    int getFirstFrameIndex() const;
    int getLastFrameIndex() const;

    // Puts the bound widget in its state at `time` seconds, kind by kind. True when the last
    // kind that had a frame at or after the time was at or between its frames; false when it
    // was before its first frame or no kind was.
    virtual bool updateActionToTimeLine(float time);
    // Runs the spawn (followed by nothing) on the bound widget; stops the run before.
    virtual void playAction();
    virtual void stopAction();
    // Reads an action node record and binds the node below `root`.
    virtual void initWithDictionary(const rapidjson::Value& json, KTObject* root);
    virtual void initWithBinary(const KlbReader* reader, const KlbNode* node, KTObject* root);
    // True when nothing was played or the played action is done.
    virtual bool isActionDoneOnce();
    // The bound object as a node, or null.
    virtual KTNode* getActionNode();
    // Rebuilds the spawn from the frames (see the file comment) and answers it; null while
    // nothing is bound or no frame gives an action.
    virtual KTSpawn* refreshActionProperty();
    // Runs the played action on the bound node and answers it; null when either is missing.
    virtual KTAction* runAction();
    // Binds the first widget below `root` (depth first, root first) with the node's action tag.
    // A null root, or a root that is not a widget, changes nothing.
    virtual void initActionNodeFromRoot(KTObject* root);
    // Puts the bound node at fraction `delay` of the action that reaches `destination` (from
    // `source`, which may be null) in `duration` seconds.
    virtual void easingToFrame(float duration, float delay, ActionFrame* source, ActionFrame* destination);

private:
    void addNewFrame(ActionFrame* frame, int frameIndex, int tweenType, const std::vector<float>& parameters);

    float m_unitTime = 0.1f;
    int m_actionTag = 0;
    KTObject* m_object = nullptr;      // not retained
    KTSpawn* m_spawn = nullptr;        // retained
    KTAction* m_action = nullptr;      // retained
    KTArray* m_frameLists = nullptr;   // retained: kActionFrameTypeCount arrays
    int m_frameTypeCount = kActionFrameTypeCount;
};

}  // namespace kite::extension
