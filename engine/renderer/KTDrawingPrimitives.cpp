/*
 * Draws shapes straight from the caller's point array with a single-colour program. Every shape
 * goes through draw, which checks the points and has prepare set the program, colour and attribute
 * pointer before the GL call. The program and its uniform locations are shared state, fetched on
 * first use and dropped by freeDrawingPrimitives, after which the next draw fetches them again.
 */
#include "renderer/KTDrawingPrimitives.h"


#include "base/KTSharedPurge.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"

namespace kite {

namespace {

struct PrimitivesState {
    bool initialised = false;
    KTGLProgram* program = nullptr;
    GLint colorLocation = -1;
    GLint pointSizeLocation = -1;
    KTColor4F color{1.f, 1.f, 1.f, 1.f};
};

PrimitivesState g_state;

// Uses the program with the colour and points the position attribute at `points`. False when
// there is no program to draw with.
bool prepare(const KTPoint* points, const KTColor4F& color) {
    initDrawingPrimitives();
    if (!g_state.program) return false;
    g_state.program->use();
    g_state.program->setUniformsForBuiltins();
    const GLfloat rgba[4] = {color.r, color.g, color.b, color.a};
    g_state.program->setUniform4fv(g_state.colorLocation, rgba, 1);
    glStateEnableVertexAttribs(kVertexAttribFlagPosition);
    // With no buffer bound, GL takes the pointer below as client memory. It is read at DrawArrays,
    // so the points must stay alive until then.
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    // KTPoint is two packed floats.
    static_assert(sizeof(KTPoint) == 2 * sizeof(float), "KTPoint must be two floats");
    KT_GL(VertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, points));
    return true;
}

void draw(GLenum mode, const KTPoint* points, int count, const KTColor4F& color) {
    if (!points || count < 1) return;
    if (!prepare(points, color)) return;
    KT_GL(DrawArrays(mode, 0, count));
    ++drawCallCount;
}

}  // namespace

void initDrawingPrimitives() {
    if (g_state.initialised) return;
    KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    // The initialised flag stays false here, so the next draw tries again.
    if (!program) return;
    program->retain();
    g_state.program = program;
    g_state.colorLocation = program->getUniformLocationForName("u_color");
    g_state.pointSizeLocation = program->getUniformLocationForName("u_pointSize");
    g_state.initialised = true;
    registerSharedPurge(KTPurgeStage::DrawingPrimitives, &freeDrawingPrimitives);
}

// Can be called twice or before any use: the pointer is cleared after its release.
void freeDrawingPrimitives() {
    if (g_state.program) g_state.program->release();
    g_state.program = nullptr;
    g_state.colorLocation = -1;
    g_state.pointSizeLocation = -1;
    g_state.initialised = false;
}

void drawSolidPoly(const KTPoint* points, int count, const KTColor4F& color) {
    draw(GL_TRIANGLE_FAN, points, count, color);
}

void drawSolidRect(const KTPoint& origin, const KTPoint& destination, const KTColor4F& color) {
    // Goes around the rectangle, as the fan needs: (0,0) and (10,5) give (0,0), (10,0), (10,5),
    // (0,5). A diagonal order would fold it over itself.
    const KTPoint corners[4] = {origin, KTPoint(destination.x, origin.y), destination, KTPoint(origin.x, destination.y)};
    drawSolidPoly(corners, 4, color);
}

void drawPoly(const KTPoint* points, int count, bool closed) {
    draw(closed ? GL_LINE_LOOP : GL_LINE_STRIP, points, count, g_state.color);
}

}  // namespace kite
