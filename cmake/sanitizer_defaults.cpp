// Compiled into every program of the sanitizer build (tests, the game, tools), so that a test
// run straight from ctest or the shell needs no environment set up.
//
// Leaks inside system libraries that live for the whole process (the GL driver, the window
// system, font configuration) are not ours; Kite's own objects are never suppressed. The
// window code keeps the GL driver loaded after the window closes, so its leak stacks keep
// their module names and match here.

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

// intercept_tls_get_addr=0: the runtime's record of each thread's dynamic TLS blocks is
// built from a guess about glibc's block layout. Blocks glibc 2.36 takes from malloc are
// misread when one starts 16 bytes into a page (the allocator's chunk header is taken for a
// TLS header), and the leak check at exit then scans a wild range and dies ("Tracer caught
// signal 11"); the GL driver's libLLVM has such a block in every program that opens a
// window. Without the record the blocks are still found: they are heap blocks the thread's
// TLS vector points to, and the vector is reached from the thread descriptor, which the
// leak check scans with the static TLS.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
