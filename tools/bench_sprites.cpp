// Sprite drawing benchmark: N sprites of one texture drawn through batch nodes (as many as
// N needs, each holding at most kTextureAtlasMaxQuads) and the same N drawn one by one, for a
// fixed number of frames on a hidden 640 x 1136 window, each beside a reference: a minimal
// renderer written straight on GLES2 in this program that draws the same scene (same
// sprites, texture, filter, blending, back buffer and frame routine).
//
// Batched, the reference uploads the changed quads and draws them in as many calls as the
// engine. One by one, it draws each sprite with its own transform in one call, in each of
// several ways (candidates): the quad streamed through one buffer, read from client memory,
// kept in a vertex buffer of its own (bound with its pointers, or through a vertex array
// object of its own), or kept at its own place in one vertex buffer shared by all sprites. A
// candidate whose picture differs from the engine's is dropped; the reference is the
// candidate with the least main-thread CPU in that run, and the line under each such case
// names it and gives every candidate's figure.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_sprites && SDL_VIDEODRIVER=offscreen ./build-bench/tools/bench_sprites [frames] [N...]
// Defaults: 100 frames, N = 1000 5000 20000 50000. The options come anywhere: `--case=TEXT` runs only
// the cases whose name contains TEXT, e.g. `--case="batched, moving"` for a profile;
// `--engine-only` or `--reference-only` runs one side (its ratio column is then meaningless),
// so that an instruction count (valgrind --tool=callgrind) of the main thread compares the
// two without any load on the machine mattering; `--way=TEXT` keeps only the one-by-one
// candidates whose name contains TEXT (e.g. `--way=shared`). Per case it prints the main thread's CPU
// time per frame (CLOCK_THREAD_CPUTIME_ID, read at each frame's end; the driver's rasterizer
// threads are not counted), the ratio engine / reference of those means and of the median
// frames (which a few frames interrupted by the system do not move), the wall time per frame
// (each frame ends with glFinish) and draw calls per frame, for the engine and the reference.
// Engine and reference candidates run in alternating blocks of frames; on a loaded machine
// compare the ratios, not the times.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "platform/linux/KTSDLWindow.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

#include "bench_frames.h"

using namespace kite;
using namespace kite::bench;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;

KTTexture2D* makeTexture() {
    std::vector<unsigned char> pixels(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((y * 32 + x) * 4)];
            p[0] = static_cast<unsigned char>(x * 8);
            p[1] = static_cast<unsigned char>(y * 8);
            p[2] = 128;
            p[3] = 255;
        }
    }
    auto* texture = new KTTexture2D();
    if (!texture->initWithData(pixels.data(), KTTexturePixelFormat::RGBA8888, 32, 32, KTSize(32.f, 32.f))) {
        texture->release();
        return nullptr;
    }
    return texture;
}

// Frames per turn of the engine or the reference (even, so a moving scene ends each turn where
// it began).
constexpr int kBlockFrames = 10;

// Moves every sprite one pixel up on even frames and back down on odd ones.
float frameShift(int frame) { return (frame % 2 == 0) ? 1.f : -1.f; }

// The back buffer's pixels.
void readPicture(std::vector<unsigned char>* picture) {
    picture->resize(static_cast<size_t>(kWidth) * kHeight * 4);
    KT_GL(ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture->data()));
}

// True when no channel of any pixel differs by more than 2: the engine and the reference
// multiply the same transforms in different orders, so a few channels round apart by one.
bool samePicture(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i] - b[i]) > 2) return false;
    }
    return true;
}

// Draws `frames` frames of the engine's scene and adds them to `out`.
// With `picture` the last frame's pixels go there.
void runEngine(KTSDLWindow* window, KTNode* root, const std::vector<KTSprite*>& sprites, int frames, bool moving,
               Samples* out, std::vector<unsigned char>* picture = nullptr) {
    auto* pools = KTAutoreleasePoolManager::sharedManager();
    const unsigned long callsBefore = drawCallCount;
    const double wall0 = seconds(CLOCK_MONOTONIC);
    FrameClock clock(out);
    for (int frame = 0; frame < frames; ++frame) {
        if (moving) {
            const float dy = frameShift(frame);
            for (KTSprite* sprite : sprites) sprite->setPositionY(sprite->getPositionY() + dy);
        }
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        root->visit();
        KT_GL(Finish());
        if (picture && frame == frames - 1) readPicture(picture);
        window->swapBuffers();
        pools->getCurrentPool()->clear();
        clock.frameDone();
    }
    out->wallMs += (seconds(CLOCK_MONOTONIC) - wall0) * 1000.0;
    out->drawCalls += drawCallCount - callsBefore;
}

// ---- the reference: a hand-written GLES2 sprite renderer ----

const char* const kRefVertex =
    "precision highp float;\n"
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_mvp;\n"
    "varying lowp vec4 v_color;\n"
    "varying mediump vec2 v_texCoord;\n"
    "void main() {\n"
    "    gl_Position = u_mvp * a_position;\n"
    "    v_color = a_color;\n"
    "    v_texCoord = a_texCoord;\n"
    "}\n";
const char* const kRefFragment =
    "precision mediump float;\n"
    "varying lowp vec4 v_color;\n"
    "varying mediump vec2 v_texCoord;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { gl_FragColor = v_color * texture2D(u_texture, v_texCoord); }\n";

struct RefSprite {
    float x, y, rotation;
    bool dirty;
    float a, b, c, d;  // rotation part of the sprite's transform, kept while it does not move
    float mvp[16];     // projection times the sprite's transform (one-by-one drawing)
    KTQuad3FColor4BTex2F quad;  // the sprite's quad in its own space (one-by-one drawing)
    bool ownStale;              // `quad` differs from what its own buffer holds
    bool sharedStale;           // `quad` differs from what its place in the shared buffer holds
    GLuint buffer;              // its own vertex buffer (candidate "own buffer")
    GLuint vertexArray;         // its own vertex array object (candidate "own vertex array")
};

// The ways the reference can draw sprites one by one.
enum class OneByOne { Stream, ClientArrays, OwnBuffer, OwnVertexArray, SharedBuffer };

struct Candidate {
    OneByOne way;
    const char* name;
};

constexpr Candidate kCandidates[] = {
    {OneByOne::Stream, "stream buffer"},
    {OneByOne::ClientArrays, "client arrays"},
    {OneByOne::OwnBuffer, "own buffer"},
    {OneByOne::OwnVertexArray, "own vertex array"},
    {OneByOne::SharedBuffer, "shared buffer"},
};

struct Reference {
    GLuint program = 0;
    GLint mvpLocation = -1;
    GLuint texture = 0;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    float projection[16] = {};
    KTQuad3FColor4BTex2F local{};  // the sprite's quad in its own space
    float anchorX = 0.f, anchorY = 0.f;
    std::vector<RefSprite> sprites;
    std::vector<KTQuad3FColor4BTex2F> quads;  // batched: every sprite's quad in screen space
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint streamBuffer = 0;
    GLsizeiptr streamNext = 0;
    GLuint sharedBuffer = 0;  // one-by-one: every sprite's quad at the sprite's index
    bool vertexArrays = false;  // the driver offers vertex array objects
};

constexpr GLsizeiptr kRefStreamQuads = 4096;

void setAttribPointers(const unsigned char* base);

GLuint compile(GLenum type, const char* source) {
    GLuint shader = gl().CreateShader(type);
    gl().ShaderSource(shader, 1, &source, nullptr);
    gl().CompileShader(shader);
    GLint ok = GL_FALSE;
    gl().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

bool setupReference(Reference* ref, const KTSprite* sample, const std::vector<KTSprite*>& sprites, const Mat4& projection) {
    GLuint vs = compile(GL_VERTEX_SHADER, kRefVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kRefFragment);
    if (!vs || !fs) return false;
    ref->program = gl().CreateProgram();
    gl().AttachShader(ref->program, vs);
    gl().AttachShader(ref->program, fs);
    gl().BindAttribLocation(ref->program, kVertexAttribPosition, "a_position");
    gl().BindAttribLocation(ref->program, kVertexAttribColor, "a_color");
    gl().BindAttribLocation(ref->program, kVertexAttribTexCoords, "a_texCoord");
    gl().LinkProgram(ref->program);
    gl().DeleteShader(vs);
    gl().DeleteShader(fs);
    GLint ok = GL_FALSE;
    gl().GetProgramiv(ref->program, GL_LINK_STATUS, &ok);
    if (!ok) return false;
    ref->mvpLocation = gl().GetUniformLocation(ref->program, "u_mvp");
    GLint current = 0;
    gl().GetIntegerv(GL_CURRENT_PROGRAM, &current);
    gl().UseProgram(ref->program);
    gl().Uniform1i(gl().GetUniformLocation(ref->program, "u_texture"), 0);
    gl().UseProgram(static_cast<GLuint>(current));

    // Same texture object (so the same filter), blending, vertex colours and coordinates.
    ref->texture = sample->getTexture()->getName();
    ref->blendSource = sample->getBlendFunc().src;
    ref->blendDestination = sample->getBlendFunc().dst;
    std::memcpy(ref->projection, projection.mat, sizeof(ref->projection));
    ref->local = sample->getQuad();
    ref->anchorX = sample->getAnchorPointInPoints().x;
    ref->anchorY = sample->getAnchorPointInPoints().y;
    for (const KTSprite* sprite : sprites) {
        ref->sprites.push_back(RefSprite{sprite->getPositionX(), sprite->getPositionY(), sprite->getRotation(), true,
                                         0.f, 0.f, 0.f, 0.f, {}, ref->local, false, false, 0, 0});
    }
    ref->quads.assign(sprites.size(), ref->local);

    const size_t count = sprites.size();
    std::vector<GLushort> indices(static_cast<size_t>(kTextureAtlasMaxQuads) * 6);
    for (GLushort i = 0; i < kTextureAtlasMaxQuads; ++i) {
        const GLushort v = static_cast<GLushort>(i * 4);
        GLushort* out = &indices[static_cast<size_t>(i) * 6];
        out[0] = v; out[1] = static_cast<GLushort>(v + 1); out[2] = static_cast<GLushort>(v + 2);
        out[3] = static_cast<GLushort>(v + 3); out[4] = static_cast<GLushort>(v + 2); out[5] = static_cast<GLushort>(v + 1);
    }
    gl().GenBuffers(1, &ref->vertexBuffer);
    gl().GenBuffers(1, &ref->indexBuffer);
    gl().GenBuffers(1, &ref->streamBuffer);
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ref->indexBuffer);
    gl().BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl().BindBuffer(GL_ARRAY_BUFFER, ref->vertexBuffer);
    gl().BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(KTQuad3FColor4BTex2F)), nullptr, GL_DYNAMIC_DRAW);
    gl().BindBuffer(GL_ARRAY_BUFFER, ref->streamBuffer);
    gl().BufferData(GL_ARRAY_BUFFER, kRefStreamQuads * static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F)), nullptr,
                 GL_STREAM_DRAW);
    gl().BindBuffer(GL_ARRAY_BUFFER, 0);

    // One by one: a buffer (and a vertex array object) per sprite, and one shared buffer, each
    // filled when a sprite's quad changes.
    ref->vertexArrays = gl().GenVertexArraysOES && gl().BindVertexArrayOES && gl().DeleteVertexArraysOES;
    gl().GenBuffers(1, &ref->sharedBuffer);
    gl().BindBuffer(GL_ARRAY_BUFFER, ref->sharedBuffer);
    std::vector<KTQuad3FColor4BTex2F> quads;
    for (const RefSprite& s : ref->sprites) quads.push_back(s.quad);
    gl().BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(KTQuad3FColor4BTex2F)), quads.data(),
                    GL_DYNAMIC_DRAW);
    for (RefSprite& s : ref->sprites) {
        gl().GenBuffers(1, &s.buffer);
        gl().BindBuffer(GL_ARRAY_BUFFER, s.buffer);
        gl().BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(KTQuad3FColor4BTex2F)), &s.quad, GL_DYNAMIC_DRAW);
        if (ref->vertexArrays) {
            gl().GenVertexArraysOES(1, &s.vertexArray);
            gl().BindVertexArrayOES(s.vertexArray);
            for (GLuint i = 0; i < 3; ++i) gl().EnableVertexAttribArray(i);
            setAttribPointers(nullptr);
            gl().BindVertexArrayOES(0);
        }
    }
    gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void freeReference(Reference* ref) {
    for (RefSprite& s : ref->sprites) {
        gl().DeleteBuffers(1, &s.buffer);
        if (s.vertexArray) gl().DeleteVertexArraysOES(1, &s.vertexArray);
    }
    gl().DeleteBuffers(1, &ref->sharedBuffer);
    gl().DeleteBuffers(1, &ref->vertexBuffer);
    gl().DeleteBuffers(1, &ref->indexBuffer);
    gl().DeleteBuffers(1, &ref->streamBuffer);
    gl().DeleteProgram(ref->program);
}

// The sprite's transform: translate to its position, turn clockwise by its rotation, and
// put the anchor on the position.
void refreshTransform(const Reference& ref, RefSprite* s, float* tx, float* ty) {
    if (s->dirty) {
        const float radians = -s->rotation * 3.14159265358979f / 180.f;
        const float cs = std::cos(radians), sn = std::sin(radians);
        s->a = cs; s->b = sn; s->c = -sn; s->d = cs;
    }
    *tx = s->x - (s->a * ref.anchorX + s->c * ref.anchorY);
    *ty = s->y - (s->b * ref.anchorX + s->d * ref.anchorY);
}

void setAttribPointers(const unsigned char* base) {
    constexpr GLsizei stride = sizeof(KTVertex3FColor4BTex2F);
    gl().VertexAttribPointer(kVertexAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(KTVertex3FColor4BTex2F, vertices));
    gl().VertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(KTVertex3FColor4BTex2F, colors));
    gl().VertexAttribPointer(kVertexAttribTexCoords, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(KTVertex3FColor4BTex2F, texCoords));
}

void drawReferenceBatched(Reference* ref) {
    bool changed = false;
    for (size_t i = 0; i < ref->sprites.size(); ++i) {
        RefSprite& s = ref->sprites[i];
        if (!s.dirty) continue;
        float tx, ty;
        refreshTransform(*ref, &s, &tx, &ty);
        KTQuad3FColor4BTex2F& q = ref->quads[i];
        KTVertex3FColor4BTex2F* out[4] = {&q.tl, &q.bl, &q.tr, &q.br};
        const KTVertex3FColor4BTex2F* in[4] = {&ref->local.tl, &ref->local.bl, &ref->local.tr, &ref->local.br};
        for (int k = 0; k < 4; ++k) {
            const float x = in[k]->vertices.x, y = in[k]->vertices.y;
            out[k]->vertices.x = s.a * x + s.c * y + tx;
            out[k]->vertices.y = s.b * x + s.d * y + ty;
        }
        s.dirty = false;
        changed = true;
    }
    gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, ref->projection);
    gl().BindBuffer(GL_ARRAY_BUFFER, ref->vertexBuffer);
    if (changed) {
        const auto bytes = static_cast<GLsizeiptr>(ref->quads.size() * sizeof(KTQuad3FColor4BTex2F));
        gl().BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        gl().BufferSubData(GL_ARRAY_BUFFER, 0, bytes, ref->quads.data());
    }
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ref->indexBuffer);
    // 16-bit indices reach kTextureAtlasMaxQuads quads: one draw per such run of quads.
    for (size_t first = 0; first < ref->quads.size(); first += kTextureAtlasMaxQuads) {
        const size_t count = std::min<size_t>(kTextureAtlasMaxQuads, ref->quads.size() - first);
        setAttribPointers(reinterpret_cast<const unsigned char*>(first * sizeof(KTQuad3FColor4BTex2F)));
        gl().DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The sprite's transform times the projection, computed again only after it moved or turned.
const float* spriteMvp(const Reference& ref, RefSprite* s) {
    if (s->dirty) {
        float tx, ty;
        refreshTransform(ref, s, &tx, &ty);
        const float model[16] = {s->a, s->b, 0.f, 0.f, s->c, s->d, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, tx, ty, 0.f, 1.f};
        const float* p = ref.projection;
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                s->mvp[col * 4 + row] = p[row] * model[col * 4] + p[4 + row] * model[col * 4 + 1] +
                                        p[8 + row] * model[col * 4 + 2] + p[12 + row] * model[col * 4 + 3];
            }
        }
        s->dirty = false;
    }
    return s->mvp;
}

// Each sprite's quad in its own space, drawn with its own transform in one call.
unsigned long drawReferenceOneByOne(Reference* ref, OneByOne way) {
    constexpr GLsizeiptr quadBytes = sizeof(KTQuad3FColor4BTex2F);
    switch (way) {
        case OneByOne::Stream:
            gl().BindBuffer(GL_ARRAY_BUFFER, ref->streamBuffer);
            for (RefSprite& s : ref->sprites) {
                gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, spriteMvp(*ref, &s));
                if (ref->streamNext == kRefStreamQuads) {
                    gl().BufferData(GL_ARRAY_BUFFER, kRefStreamQuads * quadBytes, nullptr, GL_STREAM_DRAW);
                    ref->streamNext = 0;
                }
                const GLsizeiptr offset = ref->streamNext++ * quadBytes;
                gl().BufferSubData(GL_ARRAY_BUFFER, offset, quadBytes, &s.quad);
                setAttribPointers(reinterpret_cast<const unsigned char*>(offset));
                gl().DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
            gl().BindBuffer(GL_ARRAY_BUFFER, 0);
            break;
        case OneByOne::ClientArrays:
            for (RefSprite& s : ref->sprites) {
                gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, spriteMvp(*ref, &s));
                setAttribPointers(reinterpret_cast<const unsigned char*>(&s.quad));
                gl().DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
            break;
        case OneByOne::OwnBuffer:
        case OneByOne::OwnVertexArray:
            for (RefSprite& s : ref->sprites) {
                gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, spriteMvp(*ref, &s));
                if (s.ownStale || way == OneByOne::OwnBuffer) gl().BindBuffer(GL_ARRAY_BUFFER, s.buffer);
                if (s.ownStale) {
                    gl().BufferSubData(GL_ARRAY_BUFFER, 0, quadBytes, &s.quad);
                    s.ownStale = false;
                }
                if (way == OneByOne::OwnBuffer) {
                    setAttribPointers(nullptr);
                } else {
                    gl().BindVertexArrayOES(s.vertexArray);
                }
                gl().DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }
            if (way == OneByOne::OwnVertexArray) gl().BindVertexArrayOES(0);
            gl().BindBuffer(GL_ARRAY_BUFFER, 0);
            break;
        case OneByOne::SharedBuffer: {
            gl().BindBuffer(GL_ARRAY_BUFFER, ref->sharedBuffer);
            setAttribPointers(nullptr);
            GLint first = 0;
            for (RefSprite& s : ref->sprites) {
                gl().UniformMatrix4fv(ref->mvpLocation, 1, GL_FALSE, spriteMvp(*ref, &s));
                if (s.sharedStale) {
                    gl().BufferSubData(GL_ARRAY_BUFFER, first * static_cast<GLsizeiptr>(sizeof(KTVertex3FColor4BTex2F)),
                                       quadBytes, &s.quad);
                    s.sharedStale = false;
                }
                gl().DrawArrays(GL_TRIANGLE_STRIP, first, 4);
                first += 4;
            }
            gl().BindBuffer(GL_ARRAY_BUFFER, 0);
            break;
        }
    }
    return ref->sprites.size();
}

// Draws `frames` frames of the reference's scene and adds them to `out`.
// `way` is how the one-by-one case draws; with `picture` the last frame's pixels go there.
void runReference(KTSDLWindow* window, Reference* ref, int frames, bool moving, bool batched, OneByOne way,
                  Samples* out, std::vector<unsigned char>* picture = nullptr) {
    // The engine's GL state cache must find GL as it left it: save what the reference changes.
    GLint program = 0, texture = 0, source = 0, destination = 0;
    gl().GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl().GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    gl().GetIntegerv(GL_BLEND_SRC_RGB, &source);
    gl().GetIntegerv(GL_BLEND_DST_RGB, &destination);
    const GLboolean blend = gl().IsEnabled(GL_BLEND);
    GLint enabled[3] = {};
    glStateBindVertexArray(0);
    for (GLuint i = 0; i < 3; ++i) gl().GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[i]);

    unsigned long calls = 0;
    const double wall0 = seconds(CLOCK_MONOTONIC);
    FrameClock clock(out);
    for (int frame = 0; frame < frames; ++frame) {
        if (moving) {
            const float dy = frameShift(frame);
            for (RefSprite& s : ref->sprites) {
                s.y += dy;
                s.dirty = true;
            }
        }
        gl().Clear(GL_COLOR_BUFFER_BIT);
        gl().UseProgram(ref->program);
        gl().BindTexture(GL_TEXTURE_2D, ref->texture);
        gl().Enable(GL_BLEND);
        gl().BlendFunc(ref->blendSource, ref->blendDestination);
        for (GLuint i = 0; i < 3; ++i) gl().EnableVertexAttribArray(i);
        if (batched) {
            drawReferenceBatched(ref);
            calls += (ref->quads.size() + kTextureAtlasMaxQuads - 1) / kTextureAtlasMaxQuads;
        } else {
            calls += drawReferenceOneByOne(ref, way);
        }
        gl().Finish();
        if (picture && frame == frames - 1) readPicture(picture);
        window->swapBuffers();
        clock.frameDone();
    }
    out->wallMs += (seconds(CLOCK_MONOTONIC) - wall0) * 1000.0;
    out->drawCalls += calls;

    gl().UseProgram(static_cast<GLuint>(program));
    gl().BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    gl().BlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
    if (!blend) gl().Disable(GL_BLEND);
    for (GLuint i = 0; i < 3; ++i) {
        if (!enabled[i]) gl().DisableVertexAttribArray(i);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    std::string onlyWay;  // one by one, only the reference candidates whose name contains this
    char side = 'b';  // both, or only the engine ('e') or the reference ('r')
    // The options may come before, between or after the counts.
    std::vector<char*> counted{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--case=", 7) == 0) {
            only = arg + 7;
        } else if (std::strcmp(arg, "--engine-only") == 0) {
            side = 'e';
        } else if (std::strcmp(arg, "--reference-only") == 0) {
            side = 'r';
        } else if (std::strncmp(arg, "--way=", 6) == 0) {
            onlyWay = arg + 6;
        } else if (std::strncmp(arg, "--", 2) == 0) {
            std::fprintf(stderr,
                         "bench_sprites: unknown option %s (the options are --case=TEXT, --engine-only, "
                         "--reference-only and --way=TEXT)\n",
                         arg);
            return 2;
        } else {
            counted.push_back(argv[i]);
        }
    }
    int frames = 0;
    std::vector<int> counts;
    bool valid = bench::readCounts(static_cast<int>(counted.size()), counted.data(), 100, {1000, 5000, 20000, 50000},
                                   &frames, &counts);
    if (!valid) {
        std::fprintf(stderr, "usage: bench_sprites [--case=TEXT] [--engine-only | --reference-only] [--way=TEXT] [frames > 0] [sprites > 0 ...]\n"
                             "(the options may also come after the counts; frames and sprites are whole numbers above 0)\n");
        return 2;
    }
    KTSDLWindow* window = bench::openWindow("bench_sprites", kWidth, kHeight);
    if (!window) return 1;
    const Mat4 ortho = bench::projection(kWidth, kHeight);

    KTTexture2D* texture = makeTexture();
    if (!texture) {
        std::fprintf(stderr, "bench_sprites: cannot make the texture\n");
        return 1;
    }

    std::printf("sprites of one 32 x 32 texture, %d frames at %d x %d; cpu = main-thread CPU ms/frame, "
                "ratio = engine cpu / reference cpu, median = the same ratio of the median frames, wall = ms/frame\n",
                frames, kWidth, kHeight);
    std::printf("%6s %-18s %10s %10s %6s %6s %10s %10s %12s %12s\n", "N", "case", "cpu eng", "cpu ref", "ratio",
                "median", "wall eng", "wall ref", "draws eng", "draws ref");
    for (int spriteCount : counts) {
        // A batch node holds at most kTextureAtlasMaxQuads sprites: as many as the count needs.
        KTNode* batches = KTNode::create();
        batches->retain();
        std::vector<KTSprite*> batched;
        for (int first = 0; first < spriteCount; first += static_cast<int>(kTextureAtlasMaxQuads)) {
            const int count = std::min(spriteCount - first, static_cast<int>(kTextureAtlasMaxQuads));
            KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(texture, static_cast<uint32_t>(count));
            batches->addChild(batch);
            bench::addSprites(batch, texture, first, count, kWidth, kHeight, &batched);
        }
        KTNode* plain = KTNode::create();
        plain->retain();
        std::vector<KTSprite*> alone;
        bench::addSprites(plain, texture, 0, spriteCount, kWidth, kHeight, &alone);
        KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
        // The reference draws each set as the engine does: the batched set in runs, the other one by one.
        Reference ref;
        if (!setupReference(&ref, alone.front(), batched, ortho)) {
            std::fprintf(stderr, "bench_sprites: the reference program does not build\n");
            return 1;
        }
        Reference refAlone;
        if (!setupReference(&refAlone, alone.front(), alone, ortho)) return 1;

        struct Case {
            const char* name;
            KTNode* root;
            const std::vector<KTSprite*>* sprites;
            Reference* ref;
            bool moving;
            bool batched;
        };
        const Case cases[] = {
            {"batched, static", batches, &batched, &ref, false, true},
            {"batched, moving", batches, &batched, &ref, true, true},
            {"one by one, static", plain, &alone, &refAlone, false, false},
            {"one by one, moving", plain, &alone, &refAlone, true, false},
        };
        for (const Case& c : cases) {
            if (!only.empty() && std::strstr(c.name, only.c_str()) == nullptr) continue;
            // The reference's ways of drawing this case: one by one, every candidate whose
            // picture matches the engine's (warm-up runs have an even number of frames, so a
            // moving scene is back where it began; a candidate that drew wrong data would
            // show it here).
            std::vector<const Candidate*> ways;
            if (c.batched) {
                ways.push_back(nullptr);
            } else {
                for (const Candidate& candidate : kCandidates) {
                    if (candidate.way == OneByOne::OwnVertexArray && !c.ref->vertexArrays) continue;
                    if (!onlyWay.empty() && std::strstr(candidate.name, onlyWay.c_str()) == nullptr) continue;
                    ways.push_back(&candidate);
                }
            }
            auto wayOf = [](const Candidate* candidate) { return candidate ? candidate->way : OneByOne::Stream; };
            std::vector<unsigned char> enginePicture, picture;
            Samples warmUp;
            if (side != 'r') runEngine(window, c.root, *c.sprites, 4, c.moving, &warmUp, &enginePicture);
            std::string dropped;
            if (side != 'e') {
                for (size_t i = 0; i < ways.size();) {
                    runReference(window, c.ref, 4, c.moving, c.batched, wayOf(ways[i]), &warmUp, &picture);
                    if (side == 'b' && ways[i] && !samePicture(picture, enginePicture)) {
                        dropped += std::string(dropped.empty() ? "" : ", ") + ways[i]->name;
                        ways.erase(ways.begin() + static_cast<std::ptrdiff_t>(i));
                    } else {
                        ++i;
                    }
                }
            }
            if (ways.empty()) {
                std::fprintf(stderr, "bench_sprites: no reference way (of those asked for) draws the engine's picture (%s)\n",
                             c.name);
                return 1;
            }
            // Engine and reference take turns in short blocks of frames, so that a change of load
            // on the machine during the run weighs on both alike.
            Samples e;
            std::vector<Samples> r(ways.size());
            for (int done = 0; done < frames; done += kBlockFrames) {
                const int n = std::min(kBlockFrames, frames - done);
                if (side != 'r') runEngine(window, c.root, *c.sprites, n, c.moving, &e);
                if (side == 'e') continue;
                for (size_t i = 0; i < ways.size(); ++i) runReference(window, c.ref, n, c.moving, c.batched, wayOf(ways[i]), &r[i]);
            }
            size_t best = 0;
            for (size_t i = 1; i < r.size(); ++i) {
                if (r[i].meanCpuMs() < r[best].meanCpuMs()) best = i;
            }
            const Samples& chosen = r[best];
            std::printf("%6d %-18s %10.3f %10.3f %6.2f %6.2f %10.3f %10.3f %12.1f %12.1f\n", spriteCount, c.name,
                        e.meanCpuMs(), chosen.meanCpuMs(), e.meanCpuMs() / chosen.meanCpuMs(),
                        e.medianCpuMs() / chosen.medianCpuMs(), e.perFrame(e.wallMs), chosen.perFrame(chosen.wallMs),
                        e.perFrame(static_cast<double>(e.drawCalls)), chosen.perFrame(static_cast<double>(chosen.drawCalls)));
            if (!c.batched && side != 'e') {
                std::printf("%6s reference: %s; cpu (wall) of each:", "", ways[best]->name);
                for (size_t i = 0; i < ways.size(); ++i) {
                    std::printf("%s %s %.3f (%.3f)", i ? "," : "", ways[i]->name, r[i].meanCpuMs(), r[i].perFrame(r[i].wallMs));
                }
                if (!dropped.empty()) std::printf("; dropped, picture differs: %s", dropped.c_str());
                std::printf("\n");
            }
            std::fflush(stdout);
        }
        freeReference(&ref);
        freeReference(&refAlone);
        plain->release();
        batches->release();
    }

    texture->release();
    KTAutoreleasePoolManager::purgeSharedManager();
    delete window;
    return 0;
}
