#pragma once
// The time-limited event: one process-wide record of whether an event runs, the arcade-plus
// variant it applies to and the label it shows on the board. The arcade family reads it at the
// start of a game, on its first tap and for the result. Nothing in the game turns an event on,
// so with the defaults (off, no variant, no text) those paths stay inactive.

#include <string>

class TimeLimitEvent {
public:
    // The record, made on first use with the defaults; null when it cannot be made.
    static TimeLimitEvent* sharedEvent();

    bool isEnabled() const { return m_enabled; }
    int getSubMode() const { return m_subMode; }
    std::string getText() const { return m_text; }

    // True when the event runs for a game of this arcade kind and level (only the arcade-plus
    // variants, kind 5, take part).
    bool appliesTo(int arcadeKind, int level) const { return m_enabled && arcadeKind == 5 && level == m_subMode; }

    // For tests only: the game itself never writes the record.
    void setForTesting(bool enabled, int subMode, const std::string& text);

private:
    TimeLimitEvent() = default;
    bool m_enabled = false;
    int m_subMode = -1;
    std::string m_text;
};
