#pragma once
// Key frames of the editor's action timelines. A frame sits at an index on its timeline's grid
// and holds one value of one kind (move, scale, rotation, tint, fade); getAction turns it into
// the engine action that reaches that value, wrapped in the ease its tween type names.
//
// Tween types: -1 a cubic Bezier ease (its four control values are the first four tween
// parameters), 0 none, then in / out / in-out triples: 1-3 sine, 4-6 quadratic, 7-9 cubic,
// 10-12 quartic, 13-15 quintic, 16-18 exponential, 19-21 circle, 22-24 elastic (period 0.3),
// 25-27 back, 28-30 bounce. Any other type, and a Bezier type with fewer than four parameters
// (logged once per process), leaves the action uneased.
//
// Actions are autoreleased; a frame holds none of them.

#include <vector>

#include "actions/KTActionInterval.h"
#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "base/KTTypes.h"

namespace kite::extension {

// Frame kinds, also the index of a node's frame list.
enum ActionFrameType : int {
    kActionFrameMove = 0,
    kActionFrameScale = 1,
    kActionFrameRotation = 2,
    kActionFrameTint = 3,
    kActionFrameFade = 4,
    kActionFrameTypeCount = 5,
};

class ActionFrame : public KTObject {
public:
    ActionFrame() = default;
    ~ActionFrame() override = default;
    KT_CREATE_FUNC(ActionFrame)
    bool init() { return true; }

    void setFrameIndex(int index) { m_frameIndex = index; }
    int getFrameIndex() const { return m_frameIndex; }
    void setFrameType(int type) { m_frameType = type; }
    int getFrameType() const { return m_frameType; }
    void setEasingType(int type) { m_easingType = type; }
    int getEasingType() const { return m_easingType; }
    const std::vector<float>& getEasingParameter() const { return m_easingParameter; }

    // The eased action reaching this frame's value in `duration` seconds. The base frame has
    // no value: it logs and answers null.
    virtual KTActionInterval* getAction(float duration);
    // The same, coming from `source` (which only a rotation frame uses); null source allowed.
    virtual KTActionInterval* getAction(float duration, ActionFrame* source);
    // Replaces the tween parameters with a copy of `parameters`.
    virtual void setEasingParameter(const std::vector<float>& parameters);
    // `action` wrapped in the ease of the tween type (see above); null for a null action.
    virtual KTActionInterval* getEasingAction(KTActionInterval* action);

protected:
    int m_frameType = 0;
    int m_frameIndex = 0;
    int m_easingType = 0;
    std::vector<float> m_easingParameter;
};

class ActionMoveFrame : public ActionFrame {
public:
    ActionMoveFrame() { m_frameType = kActionFrameMove; }
    KT_CREATE_FUNC(ActionMoveFrame)
    bool init() { return true; }

    void setPosition(const KTPoint& position) { m_position = position; }
    const KTPoint& getPosition() const { return m_position; }
    // A move to the position.
    KTActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    KTPoint m_position{0.0f, 0.0f};
};

class ActionScaleFrame : public ActionFrame {
public:
    ActionScaleFrame() { m_frameType = kActionFrameScale; }
    KT_CREATE_FUNC(ActionScaleFrame)
    bool init() { return true; }

    void setScaleX(float scale) { m_scaleX = scale; }
    float getScaleX() const { return m_scaleX; }
    void setScaleY(float scale) { m_scaleY = scale; }
    float getScaleY() const { return m_scaleY; }
    // A scale to (x, y).
    KTActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
};

class ActionRotationFrame : public ActionFrame {
public:
    ActionRotationFrame() { m_frameType = kActionFrameRotation; }
    KT_CREATE_FUNC(ActionRotationFrame)
    bool init() { return true; }

    void setRotation(float degrees) { m_rotation = degrees; }
    float getRotation() const { return m_rotation; }
    // A rotation to the angle.
    KTActionInterval* getAction(float duration) override;
    // From a rotation frame: a rotation by the difference of the two angles, so that turns of
    // more than half a circle keep their direction. Without a source (or from a frame of another
    // kind): the rotation to the angle.
    KTActionInterval* getAction(float duration, ActionFrame* source) override;

private:
    float m_rotation = 0.0f;
};

class ActionFadeFrame : public ActionFrame {
public:
    ActionFadeFrame() { m_frameType = kActionFrameFade; }
    KT_CREATE_FUNC(ActionFadeFrame)
    bool init() { return true; }

    void setOpacity(int opacity) { m_opacity = static_cast<float>(opacity); }
    int getOpacity() const;
    // A fade to the opacity (its low 8 bits).
    KTActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    float m_opacity = 255.0f;
};

class ActionTintFrame : public ActionFrame {
public:
    ActionTintFrame() { m_frameType = kActionFrameTint; }
    KT_CREATE_FUNC(ActionTintFrame)
    bool init() { return true; }

    void setColor(const KTColor3B& color) { m_color = color; }
    const KTColor3B& getColor() const { return m_color; }
    // A tint to the colour.
    KTActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

private:
    KTColor3B m_color{255, 255, 255};
};

}  // namespace kite::extension
