#pragma once
// InstalledHook: the one installed implementation of a hook through which the game's core asks
// the platform services above it for something. `Hook::shared()` is the installed one, or, while
// none is installed, a plain `Hook` whose calls do nothing. The app installs the services
// layer's hooks at start (GameServices::install).
//
// Main thread only. The installed hook is not owned and must outlive its use.

template <typename Hook>
class InstalledHook {
public:
    // The installed hook, or one whose calls do nothing.
    static Hook* shared() {
        static Hook none;
        return s_installed ? s_installed : &none;
    }
    // Installs `hook` (null: the one that does nothing); not retained.
    static void install(Hook* hook) { s_installed = hook; }

private:
    static inline Hook* s_installed = nullptr;
};
