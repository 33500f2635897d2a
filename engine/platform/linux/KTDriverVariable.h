#pragma once
// An environment variable the game sets for the GL driver, which reads it when its context
// opens, and puts back as it found it once the context is open: taken out again, or given back
// the value the user had set (empty, or one the driver does not read as a decision). Main thread
// only, as the environment is.

#include <stdlib.h>

#include <string>

namespace kite {

class KTDriverVariable {
public:
    explicit KTDriverVariable(const char* name) : m_name(name) {}

    // Sets the variable to `value`, remembering what was there before.
    void set(const char* value) {
        const char* before = getenv(m_name);
        m_hadValue = before != nullptr;
        m_before = before ? before : "";
        setenv(m_name, value, 1);
        m_set = true;
    }
    // Puts back what set() found; nothing when set() was not called since the last restore().
    void restore() {
        if (!m_set) return;
        m_set = false;
        if (m_hadValue) {
            setenv(m_name, m_before.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_set = false;
    bool m_hadValue = false;
    std::string m_before;
};

}  // namespace kite
