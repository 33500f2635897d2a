#pragma once
// TimelineActionData: the record the layout reader attaches to every widget it reads, holding
// the widget's action tag (the tag its timeline nodes find it by).

#include "base/KTObject.h"

namespace kite::timeline {

class TimelineActionData : public KTObject {
public:
    // A new autoreleased record holding the tag.
    static TimelineActionData* create(int actionTag);

    virtual void setActionTag(int actionTag) { m_actionTag = actionTag; }
    virtual int getActionTag() const { return m_actionTag; }
    virtual bool init(int actionTag);

private:
    int m_actionTag = 0;
};

}  // namespace kite::timeline
