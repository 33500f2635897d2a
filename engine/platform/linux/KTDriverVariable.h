#pragma once
// An environment variable the game sets for the GL driver, which reads it when its context
// opens, and puts back as it found it once the context is open: taken out again, or emptied
// again when it was there empty (the user chose nothing either way). Main thread only, as the
// environment is.

#include <stdlib.h>

namespace kite {

class KTDriverVariable {
public:
    explicit constexpr KTDriverVariable(const char* name) : m_name(name) {}

    // Sets the variable to `value`, remembering whether it was there (empty) before.
    void set(const char* value) {
        m_wasEmpty = getenv(m_name) != nullptr;
        setenv(m_name, value, 1);
        m_set = true;
    }
    // Puts back what set() found; nothing when set() was not called since the last restore().
    void restore() {
        if (!m_set) return;
        m_set = false;
        if (m_wasEmpty) {
            setenv(m_name, "", 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_set = false;
    bool m_wasEmpty = false;
};

}  // namespace kite
