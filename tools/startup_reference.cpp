// The floor for tools/bench_startup: opens the window the game opens (same title and size,
// the same KTSDLWindow with its GLES 2 context), clears it, presents once and exits. It stays
// minimal on purpose: what it costs is SDL, EGL and the GL driver, never the game's start-up.

#include <cstdio>
#include <string>

#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"

int main() {
    std::string error;
    kite::KTSDLWindow* window = kite::KTSDLWindow::create("Tonvale", 405, 720, false, &error);
    if (!window) {
        std::fprintf(stderr, "startup_reference: %s\n", error.c_str());
        return 1;
    }
    KT_GL(ClearColor(0.f, 0.f, 0.f, 1.f));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    window->swapBuffers();
    delete window;
    return 0;
}
