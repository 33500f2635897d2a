// Draw-node benchmark: N bordered polygons (triangles, octagons and segments drawn as thin
// quads, one third each) in one KTDrawNode on a hidden 640 x 1136 window, for a fixed number
// of frames, built once and drawn every frame, and cleared and rebuilt every frame. Beside it a
// reference written straight on GLES2 in this program computes the same vertices (the same
// fill fan and edge band, in the same precision), keeps them in one buffer and draws them in
// one call with an equivalent program, blending and frame routine.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_draw && SDL_VIDEODRIVER=offscreen ./build-bench/tools/bench_draw [frames] [N...]
// Defaults: 100 frames, N = 100 1000 10000. Per case it prints the main thread's CPU time per
// frame (CLOCK_THREAD_CPUTIME_ID), the engine / reference ratio of the means and of the median
// frames, the wall time per frame (each frame ends with glFinish) and draw calls per frame.
// Engine and reference take turns in blocks of ten frames; on a loaded machine compare the
// ratios, not the times.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTDrawNode.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTShaders.h"
#include "scene/KTDirector.h"

#include "bench_frames.h"

using namespace kite;
using namespace kite::bench;

namespace {

// makeShapes also uses these two sizes to keep every polygon inside the window, so a new size
// moves the shapes as well.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;
// main switches between engine and reference after this many frames, so a slow spell on the
// machine falls on both.
constexpr int kBlockFrames = 10;
// In the reference this is the distance from the polygon's outline to either side of the band, so
// the band is 3 units wide in all.
constexpr float kBorder = 1.5f;
const KTColor4F kFill{0.9f, 0.4f, 0.2f, 1.0f};
const KTColor4F kEdge{1.0f, 1.0f, 1.0f, 1.0f};

// The shapes: polygon i is a triangle, an octagon or a segment (a thin quad) by i % 3, spread
// over the screen in a fixed sequence.
std::vector<std::vector<KTPoint>> makeShapes(int count) {
    // The seed is fixed and the draws for polygon i depend only on those before it, so every run
    // gets the same shapes and a smaller count is a prefix of a larger one.
    std::vector<std::vector<KTPoint>> shapes;
    shapes.reserve(static_cast<size_t>(count));
    unsigned seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps here by definition, which the sequence relies on. The result
        // takes 16 bits above the lowest eight and scales them to 0 to 1, both ends included.
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < count; ++i) {
        // Centres stay 20 units from each side and r is at most 16. A triangle's mitred corner
        // reaches 3 units further at the border width used here, 19 in all, so nothing is cut off
        // at the window edge.
        const float cx = 20 + next() * (kWidth - 40);
        const float cy = 20 + next() * (kHeight - 40);
        const float r = 6 + next() * 10;
        std::vector<KTPoint> points;
        if (i % 3 == 2) {
            const float angle = next() * 6.2831853f;
            const float dx = std::cos(angle) * r, dy = std::sin(angle) * r;
            // (dx, dy) has length r, so dividing by r and turning it a quarter gives a unit
            // normal. The corners then run round the quad in the same direction as the points of
            // the triangles and octagons.
            const float nx = -dy / r * 1.0f, ny = dx / r * 1.0f;  // half-width 1
            points = {{cx - dx - nx, cy - dy - ny}, {cx + dx - nx, cy + dy - ny}, {cx + dx + nx, cy + dy + ny},
                      {cx - dx + nx, cy - dy + ny}};
        } else {
            const int n = i % 3 == 0 ? 3 : 8;
            for (int k = 0; k < n; ++k) {
                const float angle = 6.2831853f * k / n;
                points.emplace_back(cx + r * std::cos(angle), cy + r * std::sin(angle));
            }
        }
        shapes.push_back(points);
    }
    return shapes;
}

// ---- the engine ----

void buildEngine(KTDrawNode* node, const std::vector<std::vector<KTPoint>>& shapes) {
    // Without the clear each rebuild would add another full set of polygons to those already in
    // the node.
    node->clear();
    for (const auto& shape : shapes) node->drawPolygon(shape.data(), static_cast<int>(shape.size()), kFill, kBorder, kEdge);
}

// Draws a block of frames from what the node already holds, or refills it first in each frame when
// rebuild is set. With rebuild off the caller must have run buildEngine before. Results are added
// to out, so successive blocks build up one total.
void runEngine(KTSDLWindow* window, KTDrawNode* node, const std::vector<std::vector<KTPoint>>& shapes, bool rebuild,
               int frames, Samples* out) {
    auto* pools = KTAutoreleasePoolManager::sharedManager();
    // drawCallCount is a running total, so the block's share is the difference taken at the end.
    const unsigned long before = drawCallCount;
    const double wall0 = seconds(CLOCK_MONOTONIC);
    FrameClock clock(out);
    for (int frame = 0; frame < frames; ++frame) {
        if (rebuild) buildEngine(node, shapes);
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        node->visit();
        KT_GL(Finish());
        window->swapBuffers();
        // The pool is emptied every frame, so autoreleased objects do not pile up over the run.
        // Anything that must outlive a frame needs its own retain, as main does for the node.
        pools->getCurrentPool()->clear();
        clock.frameDone();
    }
    out->wallMs += (seconds(CLOCK_MONOTONIC) - wall0) * 1000.0;
    out->drawCalls += drawCallCount - before;
}

// ---- the reference: the same vertices computed and drawn straight on GLES2 ----

struct RefVertex {
    // The fields lie at byte offsets 0, 8 and 12 with a stride of 20. The attribute pointers in
    // runReference spell these offsets out, so both must change together.
    float x, y;
    unsigned char r, g, b, a;
    float u, v;
};

// setupReference creates the program and the buffer name, and main deletes them; the struct has no
// destructor that does so. bufferBytes is the size of the storage allocated so far, not the size
// of the last upload.
struct Reference {
    GLuint program = 0;
    GLint mvpLocation = -1;
    GLuint buffer = 0;
    GLsizeiptr bufferBytes = 0;
    std::vector<RefVertex> vertices;
    float mvp[16] = {};
};

// Clamps to 0 to 255 and truncates rather than rounds: 0.9 becomes 229.5 and is stored as 229.
unsigned char byteOf(float c) { return c <= 0 ? 0 : c >= 1 ? 255 : static_cast<unsigned char>(c * 255.0f); }

// Appends 3(n - 2) fill vertices and then 6n band vertices: 21 for a triangle, 66 for an octagon,
// 30 for a segment. Points must follow the outline in order, and the fan needs a convex shape.
void addPolygon(std::vector<RefVertex>* out, const std::vector<KTPoint>& p, const KTColor4F& fillColour, float w,
                const KTColor4F& edgeColour) {
    const size_t n = p.size();
    std::vector<double> ox(n), oy(n), nx(n), ny(n);
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at i =
        // 0.
        const KTPoint& a0 = p[(i + n - 1) % n];
        const KTPoint& a1 = p[i];
        const KTPoint& b1 = p[(i + 1) % n];
        double ax = -(double(a1.y) - a0.y), ay = double(a1.x) - a0.x;
        double bx = -(double(b1.y) - a1.y), by = double(b1.x) - a1.x;
        const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        // A repeated point gives an edge of length zero; its normal then stays zero instead of
        // being divided by zero.
        if (la > 0) ax /= la, ay /= la;
        if (lb > 0) bx /= lb, by /= lb;
        // (a + b) / (1 + a.b) is the mitre: moving a corner by it shifts both adjoining edges by
        // exactly one unit. For normals (1, 0) and (0, 1), d is 1 and the offset is (1, 1); on a
        // straight run d is 2 and the offset is the normal itself. d reaches zero if an edge
        // doubles straight back, which the shapes from makeShapes never do.
        const double d = ax * bx + ay * by + 1.0;
        ox[i] = (ax + bx) / d;
        oy[i] = (ay + by) / d;
        nx[i] = bx;
        ny[i] = by;
    }
    const RefVertex fill{0, 0, byteOf(fillColour.r), byteOf(fillColour.g), byteOf(fillColour.b), byteOf(fillColour.a), 0,
                         0};
    // A fan around point 0: an octagon gives six triangles, from (0, 1, 2) to (0, 6, 7). Their
    // texture coordinates stay zero, so the fragment shader's length test keeps every fill pixel.
    for (size_t i = 2; i < n; ++i) {
        for (size_t k : {size_t(0), i - 1, i}) {
            RefVertex v = fill;
            v.x = p[k].x;
            v.y = p[k].y;
            out->push_back(v);
        }
    }
    const RefVertex edge{0, 0, byteOf(edgeColour.r), byteOf(edgeColour.g), byteOf(edgeColour.b), byteOf(edgeColour.a), 0,
                         0};
    // The band follows its polygon's fill in the list, and blending works in that order, so the
    // edge covers the fill and later polygons cover earlier ones.
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        auto at = [&](size_t k, double s, float u, float v) {
            RefVertex r = edge;
            r.x = static_cast<float>(p[k].x + ox[k] * s);
            r.y = static_cast<float>(p[k].y + oy[k] * s);
            r.u = u;
            r.v = v;
            return r;
        };
        // The edge's unit normal goes in negated on one side and as it is on the other. Its
        // interpolated length is therefore 1 at both borders of the band and 0 along the outline.
        const float u = static_cast<float>(nx[i]), v = static_cast<float>(ny[i]);
        const RefVertex in0 = at(i, -w, -u, -v), in1 = at(j, -w, -u, -v), out0 = at(i, w, u, v), out1 = at(j, w, u, v);
        // Two triangles that share the diagonal from in0 to out1.
        out->insert(out->end(), {in0, in1, out1, in0, out0, out1});
    }
}

void buildReference(Reference* ref, const std::vector<std::vector<KTPoint>>& shapes) {
    ref->vertices.clear();
    for (const auto& shape : shapes) addPolygon(&ref->vertices, shape, kFill, kBorder, kEdge);
    const auto bytes = static_cast<GLsizeiptr>(ref->vertices.size() * sizeof(RefVertex));
    gl().BindBuffer(GL_ARRAY_BUFFER, ref->buffer);
    // Storage is allocated only when the data outgrows it. For a given set of shapes the size is
    // constant, so the first build allocates and later rebuilds overwrite the same storage.
    if (bytes > ref->bufferBytes) {
        gl().BufferData(GL_ARRAY_BUFFER, bytes, ref->vertices.data(), GL_STREAM_DRAW);
        ref->bufferBytes = bytes;
    } else {
        gl().BufferSubData(GL_ARRAY_BUFFER, 0, bytes, ref->vertices.data());
    }
}

GLuint compile(GLenum type, const char* source) {
    GLuint shader = gl().CreateShader(type);
    gl().ShaderSource(shader, 1, &source, nullptr);
    gl().CompileShader(shader);
    GLint ok = GL_FALSE;
    gl().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // GL never uses 0 as a shader name, so it can stand for failure in setupReference.
    return ok ? shader : 0;
}

// Colour is multiplied by alpha here, which the GL_ONE source factor in runReference depends on.
// The buffer supplies only x and y; GL fills in z = 0 and w = 1.
const char* const kRefVertex =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "attribute vec2 a_texcoord;\n"
    "uniform mat4 u_mvp;\n"
    "varying lowp vec4 v_color;\n"
    "varying mediump vec2 v_texcoord;\n"
    "void main() {\n"
    "    v_color = vec4(a_color.rgb * a_color.a, a_color.a);\n"
    "    v_texcoord = a_texcoord;\n"
    "    gl_Position = u_mvp * a_position;\n"
    "}\n";
const char* const kRefFragment =
    "precision lowp float;\n"
    "varying vec4 v_color;\n"
    "varying vec2 v_texcoord;\n"
    "void main() { gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord)); }\n";

bool setupReference(Reference* ref, const Mat4& projection) {
    const GLuint vs = compile(GL_VERTEX_SHADER, kRefVertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kRefFragment);
    if (!vs || !fs) return false;
    ref->program = gl().CreateProgram();
    gl().AttachShader(ref->program, vs);
    gl().AttachShader(ref->program, fs);
    // Locations take effect at link time, so they must be bound before LinkProgram. They match the
    // indices 0 to 2 in runReference.
    gl().BindAttribLocation(ref->program, 0, "a_position");
    gl().BindAttribLocation(ref->program, 1, "a_color");
    gl().BindAttribLocation(ref->program, 2, "a_texcoord");
    gl().LinkProgram(ref->program);
    // Attached shaders are only marked for deletion here; GL frees them along with the program.
    gl().DeleteShader(vs);
    gl().DeleteShader(fs);
    GLint ok = GL_FALSE;
    gl().GetProgramiv(ref->program, GL_LINK_STATUS, &ok);
    if (!ok) return false;
    ref->mvpLocation = gl().GetUniformLocation(ref->program, "u_mvp");
    std::memcpy(ref->mvp, projection.mat, sizeof ref->mvp);
    gl().GenBuffers(1, &ref->buffer);
    return true;
}

void runReference(KTSDLWindow* window, Reference* ref, const std::vector<std::vector<KTPoint>>& shapes, bool rebuild,
                  int frames, Samples* out) {
    // The engine's GL state cache must find GL as it left it.
    GLint program = 0, source = 0, destination = 0;
    gl().GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl().GetIntegerv(GL_BLEND_SRC_RGB, &source);
    gl().GetIntegerv(GL_BLEND_DST_RGB, &destination);
    const GLboolean blend = gl().IsEnabled(GL_BLEND);
    // The vertex array goes back to 0 before the enabled flags are read, so that the flags saved,
    // changed and restored all belong to the same vertex array.
    glStateBindVertexArray(0);
    GLint enabled[3] = {};
    for (GLuint i = 0; i < 3; ++i) gl().GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[i]);

    const double wall0 = seconds(CLOCK_MONOTONIC);
    FrameClock clock(out);
    for (int frame = 0; frame < frames; ++frame) {
        if (rebuild) buildReference(ref, shapes);
        gl().Clear(GL_COLOR_BUFFER_BIT);
        // The whole state is set again in every frame, so its cost is part of the reference's
        // measured time in both cases.
        gl().UseProgram(ref->program);
        gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, ref->mvp);
        gl().Enable(GL_BLEND);
        gl().BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl().BindBuffer(GL_ARRAY_BUFFER, ref->buffer);
        for (GLuint i = 0; i < 3; ++i) gl().EnableVertexAttribArray(i);
        const GLsizei stride = sizeof(RefVertex);
        gl().VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        // GL_TRUE scales the bytes 0 to 255 to 0 to 1 for the shader.
        gl().VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(8));
        gl().VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        gl().DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ref->vertices.size()));
        gl().BindBuffer(GL_ARRAY_BUFFER, 0);
        gl().Finish();
        window->swapBuffers();
        clock.frameDone();
    }
    out->wallMs += (seconds(CLOCK_MONOTONIC) - wall0) * 1000.0;
    // Each frame issues exactly one DrawArrays, so the number of frames is the number of draw
    // calls.
    out->drawCalls += static_cast<unsigned long>(frames);

    gl().UseProgram(static_cast<GLuint>(program));
    gl().BlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    if (!blend) gl().Disable(GL_BLEND);
    for (GLuint i = 0; i < 3; ++i) {
        // Only arrays that were off before the block are switched off again; the others stay
        // enabled as they were found.
        if (!enabled[i]) gl().DisableVertexAttribArray(i);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    std::vector<int> counts;
    bool valid = bench::readCounts(argc, argv, 100, {100, 1000, 10000}, &frames, &counts);
    if (!valid) {
        std::fprintf(stderr, "usage: bench_draw [frames > 0] [polygons > 0 ...]\n");
        // Exit code 2 means bad arguments; 1 means that the window, node or reference program
        // could not be set up.
        return 2;
    }
    KTSDLWindow* window = bench::openWindow("bench_draw", kWidth, kHeight);
    if (!window) return 1;
    const Mat4 ortho = bench::projection(kWidth, kHeight);

    std::printf("bordered polygons (triangles, octagons, segments), %d frames at %d x %d; cpu = main-thread CPU "
                "ms/frame, ratio = engine cpu / reference cpu, median = the same ratio of the median frames, wall = "
                "ms/frame\n",
                frames, kWidth, kHeight);
    std::printf("%6s %-12s %10s %10s %6s %6s %10s %10s %10s %10s\n", "N", "case", "cpu eng", "cpu ref", "ratio",
                "median", "wall eng", "wall ref", "draws eng", "draws ref");
    for (int count : counts) {
        const std::vector<std::vector<KTPoint>> shapes = makeShapes(count);
        KTDrawNode* node = KTDrawNode::create();
        if (!node) return 1;
        // This reference keeps the node alive while runEngine empties the pool each frame; the
        // release at the end of the loop body balances it.
        node->retain();
        Reference ref;
        if (!setupReference(&ref, ortho)) {
            std::fprintf(stderr, "bench_draw: the reference program does not build\n");
            return 1;
        }
        for (bool rebuild : {false, true}) {
            // Both sides are filled before any timing, since the built-once case only draws what
            // is already there.
            buildEngine(node, shapes);
            buildReference(&ref, shapes);
            Samples warmUp, e, r;
            // Three untimed frames on each side take first-use costs out of the results; warmUp is
            // never printed.
            runEngine(window, node, shapes, rebuild, 3, &warmUp);
            runReference(window, &ref, shapes, rebuild, 3, &warmUp);
            for (int done = 0; done < frames; done += kBlockFrames) {
                // The last block is cut short when frames is not a multiple of ten: 25 frames run
                // as 10, 10 and 5.
                const int n = std::min(kBlockFrames, frames - done);
                runEngine(window, node, shapes, rebuild, n, &e);
                runReference(window, &ref, shapes, rebuild, n, &r);
            }
            std::printf("%6d %-12s %10.3f %10.3f %6.2f %6.2f %10.3f %10.3f %10.1f %10.1f\n", count,
                        rebuild ? "rebuilt" : "built once", e.meanCpuMs(), r.meanCpuMs(), e.meanCpuMs() / r.meanCpuMs(),
                        e.medianCpuMs() / r.medianCpuMs(), e.perFrame(e.wallMs), r.perFrame(r.wallMs),
                        e.perFrame(static_cast<double>(e.drawCalls)), r.perFrame(static_cast<double>(r.drawCalls)));
            // Shows each row as soon as it is measured, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
        gl().DeleteBuffers(1, &ref.buffer);
        gl().DeleteProgram(ref.program);
        node->release();
    }
    KTAutoreleasePoolManager::purgeSharedManager();
    delete window;
    return 0;
}
