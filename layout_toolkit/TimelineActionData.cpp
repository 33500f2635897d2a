/*
 * Builds the autoreleased record that keeps one action tag; create stores the tag through the
 * virtual init.
 */
#include "layout_toolkit/TimelineActionData.h"

namespace kite::timeline {

TimelineActionData* TimelineActionData::create(int actionTag) {
    auto* data = new TimelineActionData();
    data->init(actionTag);
    data->autorelease();
    return data;
}

bool TimelineActionData::init(int actionTag) {
    m_actionTag = actionTag;
    return true;
}

}  // namespace kite::timeline
