#pragma once
// Locales whose numbers are not written "0.5", for tests of number text under them: a comma
// ("de_DE.UTF-8") and a point of two bytes ("ps_AF.UTF-8"). The system's own when it has them,
// else those the build made with localedef from Debian's locales package (tests/CMakeLists.txt).

#include <locale.h>
#include <stdlib.h>

#include <clocale>
#include <string>

#ifndef KITE_TEST_LOCALE_DIR
#define KITE_TEST_LOCALE_DIR ""
#endif

namespace kite::test {

// Runs make() once as it is, once with LOCPATH at the build's locales; the first that gives
// something wins. LOCPATH is put back: glibc reads it only while it loads a locale.
template <typename Make>
auto withTestLocalePath(Make make) -> decltype(make()) {
    if (auto made = make()) return made;
    if (*KITE_TEST_LOCALE_DIR == '\0') return decltype(make())();
    const char* saved = getenv("LOCPATH");
    const std::string previous = saved ? saved : "";
    setenv("LOCPATH", KITE_TEST_LOCALE_DIR, 1);
    auto made = make();
    if (saved) {
        setenv("LOCPATH", previous.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    return made;
}

// The process's LC_NUMERIC set to `name` while it lives, as a library calling setlocale would
// leave it; the previous one comes back after.
class ProcessNumericLocale {
public:
    explicit ProcessNumericLocale(const char* name) : m_previous(std::setlocale(LC_NUMERIC, nullptr)) {
        m_active = withTestLocalePath([name] { return std::setlocale(LC_NUMERIC, name); }) != nullptr;
    }
    ~ProcessNumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    ProcessNumericLocale(const ProcessNumericLocale&) = delete;
    ProcessNumericLocale& operator=(const ProcessNumericLocale&) = delete;

    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

inline constexpr const char* kNumericLocales[] = {"de_DE.UTF-8", "ps_AF.UTF-8"};

// Runs check(name) with each of kNumericLocales set in turn, passing over those that cannot be
// had; how many ran.
template <typename Check>
int underEachNumericLocale(Check check) {
    int ran = 0;
    for (const char* name : kNumericLocales) {
        ProcessNumericLocale locale(name);
        if (!locale.active()) continue;
        ++ran;
        check(name);
    }
    return ran;
}

// Why a test that needs a locale did not run.
inline std::string missingLocale(const char* name) {
    return std::string("no locale ") + name + " (the system has none by that name and the build made none: install " +
           "Debian's locales package and build again)";
}

}  // namespace kite::test
