/*
 * Fills and switches the tables of GL entry points. Loading looks the driver's functions up into
 * one table and derives from it a second one that leads through the frame recorder. The engine
 * reaches either that second table or an installed one through a single pointer, which loading
 * does not move.
 */
#include "renderer/KTGL.h"

#include "base/KTLog.h"
#include "renderer/KTGLFrameRecorder.h"

namespace kite {

namespace {
GLFunctions driverTable;  // the driver's entry points
GLFunctions loadedTable;  // what the engine calls: the frame recorder in front of the driver
bool loaded = false;

const char* errorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default: return "unknown GL error";
    }
}
}  // namespace

namespace detail {
GLFunctions* currentGLTable = &loadedTable;
}

bool loadGLFunctions(void* (*loader)(const char* name)) {
    if (!loader) {
        engineLog("loadGLFunctions: no proc-address function given");
        return false;
    }
    // Filled locally first, so a failed load leaves both tables and `loaded` as they were.
    GLFunctions table;
    const char* missing = nullptr;
// For example, Clear is looked up as "glClear"; only the first missing name is kept for the log.
#define KT_GL_LOAD_CORE(name, type)                                       \
    table.name = reinterpret_cast<type>(loader("gl" #name));              \
    if (!table.name && !missing) missing = "gl" #name;
#define KT_GL_LOAD_EXTENSION(name, type) table.name = reinterpret_cast<type>(loader("gl" #name));
    KT_GL_CORE_FUNCTIONS(KT_GL_LOAD_CORE)
    KT_GL_EXTENSION_FUNCTIONS(KT_GL_LOAD_EXTENSION)
#undef KT_GL_LOAD_CORE
#undef KT_GL_LOAD_EXTENSION
    if (missing) {
        engineLog("loadGLFunctions: the GL driver does not provide %s", missing);
        return false;
    }
    driverTable = table;
    // The recorder forgets the old context's state before its front table is built; that table
    // forwards to driverTable by address and has null wherever the driver does.
    KTGLFrameRecorder::contextChanged();
    loadedTable = KTGLFrameRecorder::frontTable(driverTable);
    loaded = true;
    return true;
}

bool glFunctionsLoaded() { return loaded; }

GLFunctions& loadedGLFunctions() { return loadedTable; }

GLFunctions& driverGLFunctions() { return driverTable; }

GLFunctions* installGLFunctions(GLFunctions* table) {
    GLFunctions* previous = detail::currentGLTable;
    detail::currentGLTable = table ? table : &loadedTable;
    return previous;
}

GLCallCheck::~GLCallCheck() {
    // Called bare, since KT_GL here would create another check in debug builds and recurse. While
    // a frame is being recorded the recorder answers GL_NO_ERROR, so errors of recorded calls show
    // up when the frame is sent.
    auto getError = gl().GetError;
    if (!getError) return;
    // A lost context keeps reporting the same error; a bounded loop cannot hang on it.
    for (int i = 0; i < 8; ++i) {
        GLenum error = getError();
        if (error == GL_NO_ERROR) break;
        engineLog("GL error %s (0x%04x) after %s at %s:%d", errorName(error), error, m_call, m_file, m_line);
    }
}

void clearGLErrors() {
    auto getError = gl().GetError;
    if (!getError) return;
    for (int i = 0; i < 8 && getError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace kite
