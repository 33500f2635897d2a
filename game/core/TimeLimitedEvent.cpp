#include "game/core/TimeLimitedEvent.h"

#include <new>

TimeLimitEvent* TimeLimitEvent::sharedEvent() {
    // Lives for the whole process; a failed allocation leaves no record and the next call tries again.
    static TimeLimitEvent* s_event = nullptr;
    if (!s_event) s_event = new (std::nothrow) TimeLimitEvent();
    return s_event;
}

void TimeLimitEvent::setForTesting(bool enabled, int subMode, const std::string& text) {
    m_enabled = enabled;
    m_subMode = subMode;
    m_text = text;
}
