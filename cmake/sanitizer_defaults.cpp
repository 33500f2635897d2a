// Compiled into every program of the sanitizer build (tests, the game, tools), so that a test
// run straight from ctest or the shell needs no environment set up.
//
// Leaks inside system libraries that live for the whole process (the GL driver, the window
// system, font configuration) are not ours; Kite's own objects are never suppressed.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\n"
           "leak:libEGL_mesa\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:libSDL2\n"
           "leak:libdbus\n"
           "leak:libfontconfig\n"
           "leak:libX11\n";
}

extern "C" const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Libraries the program unloads (the GL driver when the window closes) keep their code mapped,
// so the leak report can name them and the suppressions above apply: a leak stack that runs
// through unloaded code shows no module at all.
extern "C" int dlclose(void* handle) {
    (void)handle;
    return 0;
}
