#pragma once
// Immediate-mode untextured shapes: each call draws at once from client memory with the
// uniform-colour program ("ShaderPosition_uColor") and adds one to drawCallCount. The clipping
// node fills the stencil with drawSolidRect; outlines come from drawPoly.
//
// The program is taken from the shader cache on first use and retained until
// freeDrawingPrimitives (the director's end and the shader cache's purge call it).

#include "base/KTGeometry.h"
#include "base/KTTypes.h"

namespace kite {

void initDrawingPrimitives();
void freeDrawingPrimitives();

// A filled convex polygon, drawn as a triangle fan of `count` points in `color`. Nothing for
// a null array or fewer than one point.
void drawSolidPoly(const KTPoint* points, int count, const KTColor4F& color);
// The rectangle with corners `origin` and `destination`, filled.
void drawSolidRect(const KTPoint& origin, const KTPoint& destination, const KTColor4F& color);
// An outline in the current colour (white): a line loop when `closed`, else a line strip.
void drawPoly(const KTPoint* points, int count, bool closed);

}  // namespace kite
