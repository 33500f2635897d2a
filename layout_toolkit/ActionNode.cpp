/*
 * Animates one widget from key frames kept in one list per frame kind. The init methods read the
 * frames from JSON or binary data and then bind the widget whose action tag matches.
 * refreshActionProperty turns the lists into a spawn of sequences, which playAction wraps and runs
 * on the widget; setUnitTime triggers that rebuild, so it has to come after loading and before
 * playing. updateActionToTimeLine takes another path: it skips the spawn and puts the widget
 * straight into the pose of a given time.
 */
#include "layout_toolkit/ActionNode.h"

#include <algorithm>
#include <cstring>

#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "armature/TextConversions.h"
#include "base/KTLog.h"
#include "layout_toolkit/KlbWalk.h"
#include "layout_toolkit/TouchGroup.h"
#include "layout_toolkit/Widget.h"
#include "scene/KTNode.h"

namespace kite::extension {

namespace {

int intOf(const KlbNode* node, const KlbReader* reader) { return textToInt(node->getValue(reader)); }
float floatOf(const KlbNode* node, const KlbReader* reader) { return textToFloat(node->getValue(reader)); }
uint8_t byteOf(int value) { return static_cast<uint8_t>(value & 0xff); }

// A step between two frames takes the time between their indexes; frames out of index order
// would make it negative, so such a step takes no time.
float stepDuration(float unitTime, int fromIndex, int toIndex) {
    // With a unit time of 0.1, going from index 5 to index 15 takes 1 second; going from 15 back
    // to 5 gives 0 instead of -1.
    return std::max(0.0f, unitTime * static_cast<float>(toIndex - fromIndex));
}

}  // namespace

ActionNode::ActionNode() {
    m_frameLists = KTArray::create();
    m_frameLists->retain();
    // The lists are added in kind order, so a frame's kind is also the index of its list in
    // getFrames.
    for (int kind = 0; kind < m_frameTypeCount; ++kind) m_frameLists->addObject(KTArray::create());
}

ActionNode::~ActionNode() {
    KT_SAFE_RELEASE(m_spawn);
    KT_SAFE_RELEASE(m_action);
    KT_SAFE_RELEASE(m_frameLists);
}

KTArray* ActionNode::getFrames(int kind) const {
    if (kind < 0 || kind >= m_frameTypeCount) return nullptr;
    return static_cast<KTArray*>(m_frameLists->objectAtIndex(static_cast<uint32_t>(kind)));
}

// Frames are appended, not sorted. The first and last index, the step durations and the timeline
// search all read a list as ascending by frame index, so frames have to be added in that order.
void ActionNode::addFrame(ActionFrame* frame) {
    if (!frame) return;
    KTArray* frames = getFrames(frame->getFrameType());
    if (!frames) {
        engineLog("ActionNode::addFrame: no frame list for kind %d", frame->getFrameType());
        return;
    }
    frames->addObject(frame);
}

// The parameters are copied into the frame, so one vector can serve several frames of the same
// record.
void ActionNode::addNewFrame(ActionFrame* frame, int frameIndex, int tweenType, const std::vector<float>& parameters) {
    frame->setFrameIndex(frameIndex);
    frame->setEasingType(tweenType);
    frame->setEasingParameter(parameters);
    addFrame(frame);
}

// The step durations are fixed when the actions are built, so a new unit time takes effect only
// through a rebuild.
void ActionNode::setUnitTime(float seconds) {
    m_unitTime = seconds;
    refreshActionProperty();
}

void ActionNode::initWithDictionary(const rapidjson::Value& json, KTObject* root) {
    JsonDictHelper* helper = JsonDictHelper::getInstance();
    setActionTag(helper->getIntValue(json, "ActionTag"));
    const int frameCount = helper->getArrayCount(json, "actionframelist");
    for (int i = 0; i < frameCount; ++i) {
        const rapidjson::Value& record = helper->getDictionaryFromArray(json, "actionframelist", i);
        const int frameIndex = helper->getIntValue(record, "frameid");
        const int tweenType = helper->getIntValue(record, "tweenType");
        std::vector<float> parameters;
        const int parameterCount = helper->getArrayCount(record, "tweenParameter");
        for (int p = 0; p < parameterCount; ++p) {
            parameters.push_back(helper->getFloatValueFromArray(record, "tweenParameter", p));
        }
        // The kinds are tested independently: a record with both "positionx" and "opacity" yields
        // a move frame and a fade frame with the same index and tween. Only the first key of a
        // group is tested, so "scaley" or "colorg" without "scalex" or "colorr" creates no frame.
        if (helper->hasMember(record, "positionx")) {
            ActionMoveFrame* frame = ActionMoveFrame::create();
            frame->setPosition(
                KTPoint(helper->getFloatValue(record, "positionx"), helper->getFloatValue(record, "positiony")));
            addNewFrame(frame, frameIndex, tweenType, parameters);
        }
        if (helper->hasMember(record, "scalex")) {
            ActionScaleFrame* frame = ActionScaleFrame::create();
            frame->setScaleX(helper->getFloatValue(record, "scalex"));
            frame->setScaleY(helper->getFloatValue(record, "scaley"));
            addNewFrame(frame, frameIndex, tweenType, parameters);
        }
        if (helper->hasMember(record, "rotation")) {
            ActionRotationFrame* frame = ActionRotationFrame::create();
            frame->setRotation(helper->getFloatValue(record, "rotation"));
            addNewFrame(frame, frameIndex, tweenType, parameters);
        }
        if (helper->hasMember(record, "opacity")) {
            ActionFadeFrame* frame = ActionFadeFrame::create();
            frame->setOpacity(helper->getIntValue(record, "opacity"));
            addNewFrame(frame, frameIndex, tweenType, parameters);
        }
        if (helper->hasMember(record, "colorr")) {
            ActionTintFrame* frame = ActionTintFrame::create();
            frame->setColor(KTColor3B{byteOf(helper->getIntValue(record, "colorr")),
                                      byteOf(helper->getIntValue(record, "colorg")),
                                      byteOf(helper->getIntValue(record, "colorb"))});
            addNewFrame(frame, frameIndex, tweenType, parameters);
        }
    }
    // Binding comes last because the search needs the action tag read above.
    initActionNodeFromRoot(root);
}

// Fields take effect in the order they are stored. "positiony", "scaley" and "colorr" create the
// frame, so their partner fields have to come earlier in the record, and so do "frameid",
// "tweenType" and "tweenParameter". With frameid 10, positionx 40 and positiony 25 in that order,
// a move frame to (40, 25) is added at index 10.
void ActionNode::initWithBinary(const KlbReader* reader, const KlbNode* node, KTObject* root) {
    const KlbNode* frameList = nullptr;
    for (int i = 0; const KlbNode* child = klbChildAt(node, reader, i); ++i) {
        if (klbIsNamed(child, reader, "ActionTag")) {
            setActionTag(intOf(child, reader));
        } else if (klbIsNamed(child, reader, "actionframelist")) {
            frameList = child;
        }
    }
    // These carry over from one record to the next; they start at 0.
    int frameIndex = 0;
    int tweenType = 0;
    float positionX = 0.0f;
    float scaleX = 0.0f;
    for (int r = 0; const KlbNode* record = klbChildAt(frameList, reader, r); ++r) {
        // Unlike the values above, the tween parameters, green and blue start afresh with each
        // record, so a record with only "colorr" gets 255 for the other two channels.
        std::vector<float> parameters;
        int green = 255;
        int blue = 255;
        for (int k = 0; const KlbNode* field = klbChildAt(record, reader, k); ++k) {
            if (klbIsNamed(field, reader, "frameid")) {
                frameIndex = intOf(field, reader);
            } else if (klbIsNamed(field, reader, "tweenType")) {
                tweenType = intOf(field, reader);
            } else if (klbIsNamed(field, reader, "tweenParameter")) {
                parameters.clear();
                for (int p = 0; const KlbNode* value = klbChildAt(field, reader, p); ++p) {
                    parameters.push_back(floatOf(value, reader));
                }
            } else if (klbIsNamed(field, reader, "positionx")) {
                positionX = floatOf(field, reader);
            } else if (klbIsNamed(field, reader, "positiony")) {
                ActionMoveFrame* frame = ActionMoveFrame::create();
                frame->setPosition(KTPoint(positionX, floatOf(field, reader)));
                addNewFrame(frame, frameIndex, tweenType, parameters);
            } else if (klbIsNamed(field, reader, "scalex")) {
                scaleX = floatOf(field, reader);
            } else if (klbIsNamed(field, reader, "scaley")) {
                ActionScaleFrame* frame = ActionScaleFrame::create();
                frame->setScaleX(scaleX);
                frame->setScaleY(floatOf(field, reader));
                addNewFrame(frame, frameIndex, tweenType, parameters);
            } else if (klbIsNamed(field, reader, "rotation")) {
                ActionRotationFrame* frame = ActionRotationFrame::create();
                frame->setRotation(floatOf(field, reader));
                addNewFrame(frame, frameIndex, tweenType, parameters);
            } else if (klbIsNamed(field, reader, "opacity")) {
                ActionFadeFrame* frame = ActionFadeFrame::create();
                frame->setOpacity(intOf(field, reader));
                addNewFrame(frame, frameIndex, tweenType, parameters);
            } else if (klbIsNamed(field, reader, "colorb")) {
                blue = intOf(field, reader);
            } else if (klbIsNamed(field, reader, "colorg")) {
                green = intOf(field, reader);
            } else if (klbIsNamed(field, reader, "colorr")) {
                ActionTintFrame* frame = ActionTintFrame::create();
                frame->setColor(KTColor3B{byteOf(intOf(field, reader)), byteOf(green), byteOf(blue)});
                addNewFrame(frame, frameIndex, tweenType, parameters);
            }
        }
    }
    initActionNodeFromRoot(root);
}

void ActionNode::initActionNodeFromRoot(KTObject* root) {
    auto* widget = dynamic_cast<ui::Widget*>(root);
    if (!widget) return;
    // When no widget carries the tag, m_object keeps its earlier value.
    if (ui::Widget* found = ui::findWidgetByActionTag(widget, m_actionTag)) m_object = found;
}

// Looks only at the head of each list, which is the smallest index as long as the frames were
// added in order. With moves from index 5 and fades from index 2 it answers 2; without frames it
// answers 0.
int ActionNode::getFirstFrameIndex() const {
    int first = 99999;
    bool any = false;
    for (int kind = 0; kind < m_frameTypeCount; ++kind) {
        KTArray* frames = getFrames(kind);
        if (frames->count() == 0) continue;
        any = true;
        first = std::min(first, static_cast<ActionFrame*>(frames->objectAtIndex(0))->getFrameIndex());
    }
    return any ? first : 0;
}

int ActionNode::getLastFrameIndex() const {
    int last = -1;
    bool any = false;
    for (int kind = 0; kind < m_frameTypeCount; ++kind) {
        KTArray* frames = getFrames(kind);
        if (frames->count() == 0) continue;
        any = true;
        last = std::max(last, static_cast<ActionFrame*>(frames->lastObject())->getFrameIndex());
    }
    return any ? last : 0;
}

// Within a kind the steps run one after another, and the kinds run side by side. With a unit time
// of 0.1 and frames at 0, 10 and 25, the steps last 0, 1 and 1.5 seconds; the first one sets the
// starting value at once. Without a bound widget nothing is rebuilt.
KTSpawn* ActionNode::refreshActionProperty() {
    if (!m_object) return nullptr;
    KTArray* kinds = KTArray::create();
    for (int kind = 0; kind < m_frameTypeCount; ++kind) {
        KTArray* frames = getFrames(kind);
        KTArray* steps = KTArray::create();
        for (uint32_t i = 0; i < frames->count(); ++i) {
            auto* frame = static_cast<ActionFrame*>(frames->objectAtIndex(i));
            KTActionInterval* step = nullptr;
            if (i == 0) {
                step = frame->getAction(0.0f);
            } else {
                // The previous frame goes along as the source so that a rotation turns by the
                // difference of the two angles.
                auto* previous = static_cast<ActionFrame*>(frames->objectAtIndex(i - 1));
                step = frame->getAction(stepDuration(m_unitTime, previous->getFrameIndex(), frame->getFrameIndex()),
                                        previous);
            }
            if (step) steps->addObject(step);
        }
        if (KTSequence* sequence = KTSequence::createWithArray(steps)) kinds->addObject(sequence);
    }
    KTSpawn* spawn = KTSpawn::createWithArray(kinds);
    // The new spawn is autoreleased, so it is retained before it is stored.
    KT_SAFE_RETAIN(spawn);
    KT_SAFE_RELEASE(m_spawn);
    KT_SAFE_RELEASE(m_action);
    m_spawn = spawn;
    return m_spawn;
}

KTNode* ActionNode::getActionNode() { return dynamic_cast<KTNode*>(m_object); }

void ActionNode::playAction() {
    if (!m_object || !m_spawn) return;
    // A run still going would share the spawn with the new one: it stops first.
    stopAction();
    KT_SAFE_RELEASE(m_action);
    // The null ends the argument list. The retain keeps the sequence reachable for stopAction and
    // isActionDoneOnce after the node has let go of it.
    m_action = KTSequence::create(m_spawn, nullptr);
    KT_SAFE_RETAIN(m_action);
    runAction();
}

KTAction* ActionNode::runAction() {
    KTNode* node = getActionNode();
    if (!node || !m_action) return nullptr;
    node->runAction(m_action);
    return m_action;
}

void ActionNode::stopAction() {
    KTNode* node = getActionNode();
    if (node && m_action) node->stopAction(m_action);
}

// An action that was never played counts as done.
bool ActionNode::isActionDoneOnce() { return !m_action || m_action->isDone(); }

// Applies a pose at once, without scheduling anything: the action is started on the node by hand
// and updated a single time. `delay` is handed to update as the progress, so 1 gives the
// destination's value and 0.25 a quarter of the way, before easing.
void ActionNode::easingToFrame(float duration, float delay, ActionFrame* source, ActionFrame* destination) {
    if (!destination) return;
    KTActionInterval* action = destination->getAction(duration, source);
    KTNode* node = getActionNode();
    if (!action || !node) return;
    action->startWithTarget(node);
    action->update(delay);
}

// Poses the widget kind by kind. A kind whose frames all lie before `time` is left as it is. The
// other kinds overwrite the result in turn, so the answer comes from the last of them.
bool ActionNode::updateActionToTimeLine(float time) {
    bool result = false;
    for (int kind = 0; kind < m_frameTypeCount; ++kind) {
        KTArray* frames = getFrames(kind);
        for (uint32_t i = 0; i < frames->count(); ++i) {
            auto* frame = static_cast<ActionFrame*>(frames->objectAtIndex(i));
            const float frameTime = static_cast<float>(frame->getFrameIndex()) * m_unitTime;
            if (frameTime == time) {
                easingToFrame(1.0f, 1.0f, nullptr, frame);
                result = true;
                break;
            }
            if (frameTime > time) {
                // Before the first frame of a kind, that frame's value is shown.
                if (i == 0) {
                    easingToFrame(1.0f, 1.0f, nullptr, frame);
                    result = false;
                } else {
                    auto* previous = static_cast<ActionFrame*>(frames->objectAtIndex(i - 1));
                    const float previousTime = static_cast<float>(previous->getFrameIndex()) * m_unitTime;
                    const float duration = frameTime - previousTime;
                    // The earlier frame is applied in full first, because the step to the next one
                    // starts from the node's current value, and a rotation adds its difference to
                    // it.
                    easingToFrame(duration, 1.0f, nullptr, previous);
                    // An earlier frame at or after `time` would have ended the loop, so the
                    // duration is above 0 and the progress lies between 0 and 1. With a unit time
                    // of 0.5, frames at 2 and 6 and time 1.5, the times are 1 and 3, the duration
                    // is 2 and the progress 0.25.
                    easingToFrame(duration, (time - previousTime) / duration, previous, frame);
                    result = true;
                }
                break;
            }
        }
    }
    return result;
}

}  // namespace kite::extension
