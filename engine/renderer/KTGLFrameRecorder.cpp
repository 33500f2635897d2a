#include "renderer/KTGLFrameRecorder.h"

#include <array>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/KTLog.h"

namespace kite {

namespace {

// One id per entry point, then the recorder's own commands.
enum Id : uint16_t {
#define KT_REC_ID(name, type) kId_##name,
    KT_GL_CORE_FUNCTIONS(KT_REC_ID) KT_GL_EXTENSION_FUNCTIONS(KT_REC_ID)
#undef KT_REC_ID
    kIdClientAttrib,  // a vertex attribute read from client memory, with its copied data
    kIdCount
};

// The driver's table the recorder forwards to (set with the front table; its entries are read
// at each call).
const GLFunctions* g_driver = &driverGLFunctions();
const GLFunctions& driver() { return *g_driver; }

template <int I>
struct Fn;
#define KT_REC_FN(fname, ftype)                                              \
    template <>                                                              \
    struct Fn<kId_##fname> {                                                 \
        using Type = ftype;                                                  \
        static Type real() { return driver().fname; }                        \
    };
KT_GL_CORE_FUNCTIONS(KT_REC_FN)
KT_GL_EXTENSION_FUNCTIONS(KT_REC_FN)
#undef KT_REC_FN

constexpr size_t kTrimAbove = 256 * 1024;

// Folds a word into a digest.
inline uint64_t mix(uint64_t digest, uint64_t word) {
    digest = (digest ^ word) * 0x9E3779B97F4A7C15ull;
    return digest ^ (digest >> 29);
}

// Folds bytes into a digest.
inline uint64_t mixBytes(uint64_t digest, const void* data, size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (; bytes >= 8; bytes -= 8, at += 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        digest = mix(digest, word);
    }
    uint64_t rest = 0;
    std::memcpy(&rest, at, bytes);
    return mix(digest, rest ^ (static_cast<uint64_t>(bytes) << 56));
}

// A growing byte buffer that keeps its storage between frames.
struct Bytes {
    std::vector<uint8_t> buf;
    size_t size = 0;

    uint8_t* grow(size_t n) {
        if (size + n > buf.size()) buf.resize(std::max(buf.size() * 2, size + n + 4096));
        uint8_t* at = buf.data() + size;
        size += n;
        return at;
    }
    // Gives back the storage of a recording much larger than the ones now made (after a frame
    // of many more calls than usual), keeping what it holds.
    void trim() {
        if (buf.size() <= kTrimAbove || buf.size() / 4 <= size) return;
        buf.resize(std::max(size * 2, size + 4096));
        buf.shrink_to_fit();
    }
    template <typename T>
    void put(const T& value) {
        std::memcpy(grow(sizeof(T)), &value, sizeof(T));
    }
    bool same(const Bytes& other) const {
        return size == other.size && (size == 0 || std::memcmp(buf.data(), other.buf.data(), size) == 0);
    }
};

struct Reader {
    const uint8_t* at;
    template <typename T>
    T get() {
        T value;
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

constexpr int kUnits = 16;
constexpr GLuint kAttribs = 16;
constexpr uint32_t kNoData = 0xffffffffu;

struct Attrib {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    const void* pointer = nullptr;
    GLuint buffer = 0;  // the array buffer when the pointer was given; 0: client memory
};

struct VertexArray {
    GLuint elementBuffer = 0;
    Attrib attribs[kAttribs];
};

// A piece of GL state a query may ask for, known once set or read.
struct Known {
    bool known = false;
    bool isFloat = false;
    double v[4] = {0, 0, 0, 0};
};

// kThrough: a frame going straight to the driver (it could not be recorded whole, or it is let
// through unrecorded); kSent: the frame was sent, before frameDone.
enum class Mode { kBetween, kRecording, kThrough, kSent };

// A buffer's version (new whenever what it holds changes) and what it holds, when known: an
// upload of the bytes a buffer holds changes nothing, so it keeps its version.
struct Buffer {
    uint64_t version = 0;
    bool known = false;
    std::vector<uint8_t> contents;
};
constexpr GLuint kFlatBufferNames = 1u << 16;

struct State {
    Mode mode = Mode::kBetween;
    bool touchedBetween = true;  // a call between frames may have changed the next picture
    bool frameTouched = false;   // that, for the frame being recorded
    bool mustSend = false;       // the frame draws into an offscreen target
    bool havePrevious = false;   // prevCommands/prevData hold the last recording the driver got
    // The frame's picture: each draw and clear with the state it draws with, the buffers and
    // textures it reads by version and the client memory it reads by digest; and that of the
    // last frame presented. Two frames of the same picture have the same key however they got
    // there (uploads made, state set again or left as it was).
    Bytes key, prevKey;
    bool keyKnown = true;        // every draw of the frame could be put in its key
    bool havePresented = false;  // prevKey holds the last frame presented
    // The GL state draws read, as the exclusive or of one term per piece of state set (each a
    // digest of what it is and its value), kept for every call whether recorded or not.
    uint64_t stateDigest = 0;
    uint64_t idTerms[kIdCount] = {};
    std::unordered_map<uint64_t, uint64_t> keyedTerms;
    GLuint program = 0;
    // Digests of the images last given whole to textures (level 0): the same image again keeps
    // the texture's version.
    std::unordered_map<GLuint, uint64_t> textureImages;
    // A picture that keeps changing is not recorded: after kChangesBeforePassing recorded frames
    // in a row that changed, up to kMostPassed frames go straight through (fewer when it
    // settles), and then recording is tried again.
    int changedInRow = 0;
    int passLeft = 0;
    bool passing = false;  // the frame goes straight through
    // A frame let through with the picture on screen ends the run, and recording is tried
    // again.
    Bytes commands, data;
    Bytes prevCommands, prevData;

    GLuint arrayBuffer = 0;
    GLuint framebuffer = 0;
    GLuint activeUnit = 0;
    GLuint boundTextures[kUnits] = {};
    GLint unpackAlignment = 4;
    std::unordered_map<GLuint, VertexArray> vertexArrays;
    VertexArray* vertexArray = nullptr;
    std::unordered_map<GLuint, uint64_t> textureVersions;
    // Buffers by name: the small names GL gives in a flat table, others in a map.
    std::vector<Buffer> buffers;
    std::unordered_map<GLuint, Buffer> farBuffers;
    std::unordered_map<GLuint, GLuint> framebufferTextures;
    uint64_t nextVersion = 1;
    std::unordered_map<GLenum, bool> caps;
    std::unordered_map<GLenum, Known> values;
    KTGLFrameRecorder::Counts counts;

    State() { vertexArray = &vertexArrays[0]; }
};

// Never destroyed: GL calls may come during static destruction.
State& state() {
    static State* s = new State();
    return *s;
}

const uint8_t* g_replayData = nullptr;
const void* dataAt(uint32_t offset) { return offset == kNoData ? nullptr : g_replayData + offset; }

uint32_t keepData(State& s, const void* from, size_t bytes) {
    if (!from) return kNoData;
    // Copies start at multiples of 8; the gap before one is written like the rest, since the
    // whole of the data is compared with the last frame's.
    const size_t gap = (8 - (s.data.size & 7)) & 7;
    if (gap > 0) std::memset(s.data.grow(gap), 0, gap);
    const size_t offset = s.data.size;
    if (bytes > 0) std::memcpy(s.data.grow(bytes), from, bytes);
    return static_cast<uint32_t>(offset);
}

using ReplayFn = void (*)(Reader&);
ReplayFn g_replay[kIdCount] = {};
bool g_query[kIdCount] = {};   // asks, or changes nothing a picture shows
bool g_release[kIdCount] = {}; // deletes objects: never changes the picture on screen
const char* g_names[kIdCount] = {};

// While a recording is sent without its draws: the recorded draws and clears are skipped.
// Only the replay reads it; calls made straight through always reach the driver.
bool g_replayDraws = true;

// Sends the recording to the driver; without `draws`, everything but its draws and clears.
void replay(State& s, bool draws = true) {
    g_replayDraws = draws;
    g_replayData = s.data.buf.data();
    Reader r{s.commands.buf.data()};
    const uint8_t* end = s.commands.buf.data() + s.commands.size;
    while (r.at < end) {
        const uint16_t id = r.get<uint16_t>();
        g_replay[id](r);
#ifdef KITE_DEBUG
        if (auto getError = driver().GetError) {
            for (int i = 0; i < 8; ++i) {
                const GLenum error = getError();
                if (error == GL_NO_ERROR) break;
                engineLog("GL error 0x%04x after gl%s (sent with its frame)", error,
                          id < kIdCount && g_names[id] ? g_names[id] : "?");
            }
        }
#endif
    }
    g_replayDraws = true;
}

// The recording cannot hold what comes: what it holds goes to the driver now, and the rest of
// the frame goes straight through.
void sendNow(State& s) {
    if (s.mode != Mode::kRecording) return;
    replay(s);
    s.mode = Mode::kThrough;
    s.havePrevious = false;
    ++s.counts.flushed;
}

bool inFrame(const State& s) { return s.mode == Mode::kRecording || s.mode == Mode::kThrough; }

// A texture's new version: what it holds changed.
void bump(std::unordered_map<GLuint, uint64_t>& versions, GLuint name, State& s) {
    if (name == 0) return;
    versions[name] = s.nextVersion++;
    s.textureImages.erase(name);
}

// A piece of the state draws read is now `value` (a digest of it; 0: as GL starts).
void setIdTerm(State& s, int id, uint64_t value) {
    s.stateDigest ^= s.idTerms[id];
    s.idTerms[id] = value == 0 ? 0 : mix(static_cast<uint64_t>(id) + 1, value) | 1;
    s.stateDigest ^= s.idTerms[id];
}
void setKeyedTerm(State& s, uint64_t slot, uint64_t value) {
    uint64_t& term = s.keyedTerms[slot];
    s.stateDigest ^= term;
    term = value == 0 ? 0 : mix(slot, value) | 1;
    s.stateDigest ^= term;
}
uint64_t slotOf(int id, uint64_t a, uint64_t b = 0) { return mix(mix(static_cast<uint64_t>(id) << 1, a), b); }

template <typename T>
uint64_t word(T value) {
    uint64_t w = 0;
    std::memcpy(&w, &value, std::min(sizeof(T), sizeof(w)));
    return w;
}
template <typename... A>
uint64_t argsDigest(int id, A... args) {
    uint64_t d = static_cast<uint64_t>(id) + 0x51;
    ((d = mix(d, word(args))), ...);
    return d;
}

// The buffer of that name (null for 0).
Buffer* bufferNamed(State& s, GLuint name) {
    if (name == 0) return nullptr;
    if (name < kFlatBufferNames) {
        if (name >= s.buffers.size()) s.buffers.resize(std::max<size_t>(name + 1, s.buffers.size() * 2));
        return &s.buffers[name];
    }
    return &s.farBuffers[name];
}

uint64_t bufferVersion(State& s, GLuint name) {
    if (name == 0) return 0;
    if (name < kFlatBufferNames) return name < s.buffers.size() ? s.buffers[name].version : 0;
    auto found = s.farBuffers.find(name);
    return found == s.farBuffers.end() ? 0 : found->second.version;
}

// What the buffer holds is known no more; it has a new version.
void bufferWritten(State& s, GLuint name) {
    if (Buffer* b = bufferNamed(s, name)) {
        b->known = false;
        b->contents = std::vector<uint8_t>();
        b->version = s.nextVersion++;
    }
}

uint64_t versionOf(const std::unordered_map<GLuint, uint64_t>& versions, GLuint name) {
    if (name == 0) return 0;
    auto found = versions.find(name);
    return found == versions.end() ? 0 : found->second;
}

GLuint boundBuffer(State& s, GLenum target) {
    return target == GL_ELEMENT_ARRAY_BUFFER ? s.vertexArray->elementBuffer : s.arrayBuffer;
}

void setKnown(State& s, GLenum pname, std::initializer_list<double> values, bool isFloat = false) {
    Known& k = s.values[pname];
    k.known = true;
    k.isFloat = isFloat;
    int i = 0;
    for (double v : values) k.v[i++] = v;
}

// A draw or clear: into an offscreen target it builds on what the target holds (never the same
// frame twice), and what samples the target later sees it changed.
void drawsInto(State& s) {
    if (s.framebuffer == 0) return;
    auto attached = s.framebufferTextures.find(s.framebuffer);
    if (attached != s.framebufferTextures.end()) bump(s.textureVersions, attached->second, s);
    if (s.mode == Mode::kRecording) s.mustSend = true;
}

size_t typeSize(GLenum type) {
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return 1;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT: return 2;
        case GL_FLOAT:
        case GL_FIXED:
        case GL_UNSIGNED_INT: return 4;
        default: return 0;
    }
}

// Bytes of client memory an attribute reads for `vertices` vertices; false when unknown.
bool clientBytes(const Attrib& a, long vertices, size_t* bytes) {
    const size_t element = typeSize(a.type) * static_cast<size_t>(a.size > 0 ? a.size : 0);
    if (element == 0 || vertices < 0 || (vertices > 0 && !a.pointer)) return false;
    const size_t stride = a.stride > 0 ? static_cast<size_t>(a.stride) : element;
    *bytes = vertices == 0 ? 0 : stride * static_cast<size_t>(vertices - 1) + element;
    return true;
}

// A draw or clear in the frame's key: the call, the state it draws with, the versions of the
// textures bound and of the buffers it reads, and a digest of the client memory it reads
// (`vertices`: one past the highest vertex read, -1: unknown; `indices`: client index bytes).
void keyDraw(State& s, uint16_t id, uint64_t args, long vertices, const void* indices = nullptr,
             size_t indexBytes = 0) {
    if (!inFrame(s)) return;
    Bytes& k = s.key;
    k.put(mix(id, args));
    k.put(s.framebuffer);
    if (id == kId_Clear) {
        // A clear reads only the state that says what and where it clears.
        uint64_t clearState = 0;
        for (int read : {kId_ClearColor, kId_ClearDepthf, kId_ClearStencil, kId_ColorMask, kId_DepthMask,
                         kId_StencilMask, kId_Scissor}) {
            clearState = mix(clearState, s.idTerms[read]);
        }
        for (uint64_t slot : {slotOf(kId_Enable, GL_SCISSOR_TEST), slotOf(kId_Enable, GL_DITHER),
                              slotOf(kId_StencilMaskSeparate, GL_FRONT), slotOf(kId_StencilMaskSeparate, GL_BACK),
                              slotOf(kId_StencilMaskSeparate, GL_FRONT_AND_BACK)}) {
            auto found = s.keyedTerms.find(slot);
            clearState = mix(clearState, found == s.keyedTerms.end() ? 0 : found->second);
        }
        k.put(clearState);
        return;
    }
    k.put(s.stateDigest);
    for (int unit = 0; unit < kUnits; ++unit) {
        const GLuint texture = s.boundTextures[unit];
        if (texture == 0) continue;
        k.put(unit);
        k.put(texture);
        k.put(versionOf(s.textureVersions, texture));
    }
    const VertexArray& va = *s.vertexArray;
    k.put(va.elementBuffer);
    k.put(bufferVersion(s, va.elementBuffer));
    if (indices) k.put(mixBytes(0, indices, indexBytes));
    for (GLuint index = 0; index < kAttribs; ++index) {
        const Attrib& a = va.attribs[index];
        if (!a.enabled) continue;
        k.put(index);
        k.put(argsDigest(0, a.size, a.type, a.normalized, a.stride, a.buffer));
        if (a.buffer != 0) {
            k.put(reinterpret_cast<uintptr_t>(a.pointer));
            k.put(bufferVersion(s, a.buffer));
            continue;
        }
        size_t bytes = 0;
        if (!clientBytes(a, vertices, &bytes)) {
            s.keyKnown = false;
            continue;
        }
        k.put(bytes == 0 ? 0 : mixBytes(0, a.pointer, bytes));
    }
}

// What the draw reads from client memory, copied and sent with the draw. `vertices` is one
// past the highest vertex read (-1: unknown). False when the draw cannot be recorded.
bool recordDrawInputs(State& s, long vertices) {
    const VertexArray& va = *s.vertexArray;
    for (GLuint index = 0; index < kAttribs; ++index) {
        const Attrib& a = va.attribs[index];
        if (!a.enabled || a.buffer != 0) continue;
        size_t bytes = 0;
        if (!clientBytes(a, vertices, &bytes)) return false;
        const uint32_t offset = keepData(s, a.pointer, bytes);
        Bytes& c = s.commands;
        c.put<uint16_t>(kIdClientAttrib);
        c.put(index);
        c.put(a.size);
        c.put(a.type);
        c.put(a.normalized);
        c.put(a.stride);
        c.put(offset);
    }
    return true;
}

void replayClientAttrib(Reader& r) {
    const auto index = r.get<GLuint>();
    const auto size = r.get<GLint>();
    const auto type = r.get<GLenum>();
    const auto normalized = r.get<GLboolean>();
    const auto stride = r.get<GLsizei>();
    const auto offset = r.get<uint32_t>();
    driver().VertexAttribPointer(index, size, type, normalized, stride, dataAt(offset));
}

// The state draws read, as the frame's key sees it (every call, recorded or not).
template <int I, typename... A>
void noteState(State& s, A... args) {
    constexpr bool kNumbers = !(std::is_pointer_v<A> || ...);
    auto a = std::make_tuple(args...);
    if constexpr (I == kId_Enable || I == kId_Disable) {
        setKeyedTerm(s, slotOf(kId_Enable, std::get<0>(a)), I == kId_Enable ? 1 : 2);
    } else if constexpr (I == kId_UseProgram) {
        s.program = std::get<0>(a);
        setIdTerm(s, I, argsDigest(I, args...));
    } else if constexpr (I == kId_Uniform1f || I == kId_Uniform2f || I == kId_Uniform3f || I == kId_Uniform4f ||
                         I == kId_Uniform1i || I == kId_Uniform2i || I == kId_Uniform3i || I == kId_Uniform4i) {
        setKeyedTerm(s, slotOf(kId_Uniform1f, s.program, word(std::get<0>(a))), argsDigest(I, args...));
    } else if constexpr (I == kId_VertexAttrib1f || I == kId_VertexAttrib2f || I == kId_VertexAttrib3f ||
                         I == kId_VertexAttrib4f) {
        setKeyedTerm(s, slotOf(kId_VertexAttrib1f, std::get<0>(a)), argsDigest(I, args...));
    } else if constexpr (I == kId_BindTexture) {
        // A draw reads the 2D textures bound itself, by version.
        if (std::get<0>(a) != GL_TEXTURE_2D || s.activeUnit >= kUnits) {
            setKeyedTerm(s, slotOf(I, s.activeUnit, std::get<0>(a)), std::get<1>(a));
        }
    } else if constexpr (I == kId_BlendFunc || I == kId_BlendFuncSeparate || I == kId_BlendEquation ||
                         I == kId_BlendEquationSeparate) {
        // The plain call and the separate one set the same state.
        constexpr int kOther = I == kId_BlendFunc            ? kId_BlendFuncSeparate
                               : I == kId_BlendFuncSeparate  ? kId_BlendFunc
                               : I == kId_BlendEquation      ? kId_BlendEquationSeparate
                                                             : kId_BlendEquation;
        setIdTerm(s, kOther, 0);
        setIdTerm(s, I, argsDigest(I, args...));
    } else if constexpr (I == kId_StencilFunc || I == kId_StencilOp || I == kId_StencilMask) {
        // Both faces: what a call for one face set before is replaced.
        constexpr int kSeparate = I == kId_StencilFunc ? kId_StencilFuncSeparate
                                  : I == kId_StencilOp ? kId_StencilOpSeparate
                                                       : kId_StencilMaskSeparate;
        for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK), GLenum(GL_FRONT_AND_BACK)}) {
            setKeyedTerm(s, slotOf(kSeparate, face), 0);
        }
        setIdTerm(s, I, argsDigest(I, args...));
    } else if constexpr (I == kId_StencilFuncSeparate || I == kId_StencilOpSeparate || I == kId_StencilMaskSeparate) {
        if (std::get<0>(a) == GL_FRONT_AND_BACK) {
            setKeyedTerm(s, slotOf(I, GLenum(GL_FRONT)), 0);
            setKeyedTerm(s, slotOf(I, GLenum(GL_BACK)), 0);
        }
        setKeyedTerm(s, slotOf(I, std::get<0>(a)), argsDigest(I, args...));
    } else if constexpr (I == kId_FramebufferTexture2D || I == kId_FramebufferRenderbuffer) {
        setKeyedTerm(s, slotOf(kId_FramebufferTexture2D, s.framebuffer, std::get<1>(a)), argsDigest(I, args...));
    } else if constexpr (I == kId_LinkProgram || I == kId_ProgramBinaryOES) {
        // A program linked anew: its uniforms start again.
        setKeyedTerm(s, slotOf(kId_LinkProgram, std::get<0>(a)), s.nextVersion++);
    } else if constexpr (I == kId_ActiveTexture || I == kId_BindBuffer || I == kId_BindVertexArrayOES ||
                         I == kId_EnableVertexAttribArray || I == kId_DisableVertexAttribArray ||
                         I == kId_PixelStorei || I == kId_Hint || I == kId_Flush || I == kId_Finish ||
                         I == kId_TexParameterf || I == kId_TexParameteri || I == kId_CopyTexImage2D ||
                         I == kId_CopyTexSubImage2D || I == kId_GenerateMipmap || I == kId_DrawArrays ||
                         I == kId_Clear || I == kId_ValidateProgram || I == kId_ReleaseShaderCompiler ||
                         I == kId_UnmapBufferOES) {
        // Followed otherwise (the draw reads the bindings and versions), or not read by draws.
    } else if constexpr (kNumbers) {
        setIdTerm(s, I, argsDigest(I, args...));
    }
    // Calls with pointers that reach here ask for something or make objects.
    (void)a;
}

// The state the recorder follows, for every call whether recorded or not.
template <int I, typename... A>
void track(State& s, A... args) {
    noteState<I>(s, args...);
    auto a = std::make_tuple(args...);
    if constexpr (I == kId_ActiveTexture) {
        s.activeUnit = std::get<0>(a) - GL_TEXTURE0;
        if (s.activeUnit >= kUnits) sendNow(s);
    } else if constexpr (I == kId_BindTexture) {
        if (std::get<0>(a) != GL_TEXTURE_2D || s.activeUnit >= kUnits) {
            sendNow(s);
        } else {
            s.boundTextures[s.activeUnit] = std::get<1>(a);
        }
    } else if constexpr (I == kId_TexParameterf || I == kId_TexParameteri || I == kId_CopyTexImage2D ||
                         I == kId_CopyTexSubImage2D || I == kId_GenerateMipmap || I == kId_TexParameterfv ||
                         I == kId_TexParameteriv || I == kId_CompressedTexImage2D ||
                         I == kId_CompressedTexSubImage2D) {
        if (s.activeUnit < kUnits) bump(s.textureVersions, s.boundTextures[s.activeUnit], s);
    } else if constexpr (I == kId_MapBufferOES) {
        // Written through the mapping: what it holds is known no more.
        bufferWritten(s, boundBuffer(s, std::get<0>(a)));
    } else if constexpr (I == kId_BindBuffer) {
        if (std::get<0>(a) == GL_ELEMENT_ARRAY_BUFFER) {
            s.vertexArray->elementBuffer = std::get<1>(a);
        } else {
            s.arrayBuffer = std::get<1>(a);
        }
    } else if constexpr (I == kId_BindVertexArrayOES) {
        s.vertexArray = &s.vertexArrays[std::get<0>(a)];
    } else if constexpr (I == kId_EnableVertexAttribArray || I == kId_DisableVertexAttribArray) {
        if (std::get<0>(a) < kAttribs) {
            s.vertexArray->attribs[std::get<0>(a)].enabled = I == kId_EnableVertexAttribArray;
        } else {
            sendNow(s);
        }
    } else if constexpr (I == kId_BindFramebuffer) {
        s.framebuffer = std::get<1>(a);
        setKnown(s, GL_FRAMEBUFFER_BINDING, {static_cast<double>(std::get<1>(a))});
    } else if constexpr (I == kId_BindRenderbuffer) {
        setKnown(s, GL_RENDERBUFFER_BINDING, {static_cast<double>(std::get<1>(a))});
    } else if constexpr (I == kId_FramebufferTexture2D) {
        if (std::get<1>(a) == GL_COLOR_ATTACHMENT0) s.framebufferTextures[s.framebuffer] = std::get<3>(a);
    } else if constexpr (I == kId_Enable || I == kId_Disable) {
        s.caps[std::get<0>(a)] = I == kId_Enable;
    } else if constexpr (I == kId_Scissor || I == kId_Viewport) {
        setKnown(s, I == kId_Scissor ? GL_SCISSOR_BOX : GL_VIEWPORT,
                 {static_cast<double>(std::get<0>(a)), static_cast<double>(std::get<1>(a)),
                  static_cast<double>(std::get<2>(a)), static_cast<double>(std::get<3>(a))});
    } else if constexpr (I == kId_StencilFunc || I == kId_StencilFuncSeparate) {
        constexpr size_t o = I == kId_StencilFunc ? 0 : 1;
        if constexpr (o == 1) {
            if (std::get<0>(a) == GL_BACK) return;
        }
        setKnown(s, GL_STENCIL_FUNC, {static_cast<double>(std::get<o>(a))});
        setKnown(s, GL_STENCIL_REF, {static_cast<double>(std::get<o + 1>(a))});
        setKnown(s, GL_STENCIL_VALUE_MASK, {static_cast<double>(static_cast<GLint>(std::get<o + 2>(a)))});
    } else if constexpr (I == kId_StencilOp || I == kId_StencilOpSeparate) {
        constexpr size_t o = I == kId_StencilOp ? 0 : 1;
        if constexpr (o == 1) {
            if (std::get<0>(a) == GL_BACK) return;
        }
        setKnown(s, GL_STENCIL_FAIL, {static_cast<double>(std::get<o>(a))});
        setKnown(s, GL_STENCIL_PASS_DEPTH_FAIL, {static_cast<double>(std::get<o + 1>(a))});
        setKnown(s, GL_STENCIL_PASS_DEPTH_PASS, {static_cast<double>(std::get<o + 2>(a))});
    } else if constexpr (I == kId_StencilMask) {
        setKnown(s, GL_STENCIL_WRITEMASK, {static_cast<double>(static_cast<GLint>(std::get<0>(a)))});
    } else if constexpr (I == kId_StencilMaskSeparate) {
        if (std::get<0>(a) != GL_BACK) {
            setKnown(s, GL_STENCIL_WRITEMASK, {static_cast<double>(static_cast<GLint>(std::get<1>(a)))});
        }
    } else if constexpr (I == kId_DepthMask) {
        setKnown(s, GL_DEPTH_WRITEMASK, {std::get<0>(a) ? 1.0 : 0.0});
    } else if constexpr (I == kId_ClearColor) {
        setKnown(s, GL_COLOR_CLEAR_VALUE, {std::get<0>(a), std::get<1>(a), std::get<2>(a), std::get<3>(a)}, true);
    } else if constexpr (I == kId_ClearDepthf) {
        setKnown(s, GL_DEPTH_CLEAR_VALUE, {std::get<0>(a)}, true);
    } else if constexpr (I == kId_ClearStencil) {
        setKnown(s, GL_STENCIL_CLEAR_VALUE, {static_cast<double>(std::get<0>(a))});
    } else if constexpr (I == kId_PixelStorei) {
        if (std::get<0>(a) == GL_UNPACK_ALIGNMENT) s.unpackAlignment = std::get<1>(a);
    } else if constexpr (I == kId_ReadPixels) {
        // A frame read back (a capture) is presented as read.
        if (inFrame(s)) s.mustSend = true;
    } else if constexpr (I == kId_Clear) {
        keyDraw(s, I, argsDigest(I, args...), 0);
        drawsInto(s);
    } else if constexpr (I == kId_DrawArrays) {
        const long first = std::get<1>(a), count = std::get<2>(a);
        const long vertices = first < 0 || count < 0 ? -1 : count > 0 ? first + count : 0;
        keyDraw(s, I, argsDigest(I, args...), vertices);
        if (s.mode == Mode::kRecording && (vertices < 0 || !recordDrawInputs(s, vertices))) sendNow(s);
        drawsInto(s);
    }
    (void)a;
}

// A call outside a frame (between frames, or after a frame is sent) changes what the next
// frame starts from.
void noteBetween(State& s, int id) {
    if (!inFrame(s) && !g_query[id] && !g_release[id]) s.touchedBetween = true;
}

// The generic entry: a call of numbers only is recorded as it is; one that returns something or
// reads memory the recorder does not know the size of sends the frame first.
template <int I, typename F = typename Fn<I>::Type>
struct Entry;

template <int I, typename R, typename... A>
struct Entry<I, R (*)(A...)> {
    static constexpr bool kRecordable = std::is_void_v<R> && !(std::is_pointer_v<A> || ...);

    static R call(A... args) {
        State& s = state();
        if constexpr (!kRecordable) sendNow(s);
        track<I>(s, args...);
        if constexpr (kRecordable) {
            if (s.mode == Mode::kRecording) {
                s.commands.put<uint16_t>(static_cast<uint16_t>(I));
                (s.commands.put(args), ...);
                return;
            }
        }
        noteBetween(s, I);
        return Fn<I>::real()(args...);
    }

    static void replay(Reader& r) {
        if constexpr (kRecordable) {
            std::tuple<A...> args{r.get<A>()...};
            if constexpr (I == kId_DrawArrays || I == kId_Clear) {
                if (!g_replayDraws) return;
            }
            std::apply(Fn<I>::real(), args);
        } else {
            (void)r;  // never recorded
        }
    }
};

// Entries that read memory of a size the recorder knows keep a copy of it.

template <int I, typename T, int N>
struct UniformVector {
    static void call(GLint location, GLsizei count, const T* value) {
        State& s = state();
        const size_t bytes = sizeof(T) * N * static_cast<size_t>(count > 0 ? count : 0);
        setKeyedTerm(s, slotOf(kId_Uniform1f, s.program, word(location)),
                     value ? mixBytes(argsDigest(I, count), value, bytes) : s.nextVersion++);
        // Elements past the first have locations of their own that the key cannot tell from
        // here: a frame setting more than one is never taken for the picture on screen.
        if (count > 1) s.keyKnown = false;
        if (s.mode == Mode::kRecording && count >= 0) {
            const uint32_t offset = keepData(s, value, sizeof(T) * N * static_cast<size_t>(count));
            s.commands.put<uint16_t>(I);
            s.commands.put(location);
            s.commands.put(count);
            s.commands.put(offset);
            return;
        }
        sendNow(s);
        noteBetween(s, I);
        Fn<I>::real()(location, count, value);
    }
    static void replay(Reader& r) {
        const auto location = r.get<GLint>();
        const auto count = r.get<GLsizei>();
        const auto offset = r.get<uint32_t>();
        Fn<I>::real()(location, count, static_cast<const T*>(dataAt(offset)));
    }
};

template <int I, int N>
struct UniformMatrix {
    static void call(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
        State& s = state();
        const size_t bytes = sizeof(GLfloat) * N * N * static_cast<size_t>(count > 0 ? count : 0);
        setKeyedTerm(s, slotOf(kId_Uniform1f, s.program, word(location)),
                     value ? mixBytes(argsDigest(I, count, transpose), value, bytes) : s.nextVersion++);
        if (count > 1) s.keyKnown = false;  // as for a vector array
        if (s.mode == Mode::kRecording && count >= 0) {
            const uint32_t offset = keepData(s, value, sizeof(GLfloat) * N * N * static_cast<size_t>(count));
            s.commands.put<uint16_t>(I);
            s.commands.put(location);
            s.commands.put(count);
            s.commands.put(transpose);
            s.commands.put(offset);
            return;
        }
        sendNow(s);
        noteBetween(s, I);
        Fn<I>::real()(location, count, transpose, value);
    }
    static void replay(Reader& r) {
        const auto location = r.get<GLint>();
        const auto count = r.get<GLsizei>();
        const auto transpose = r.get<GLboolean>();
        const auto offset = r.get<uint32_t>();
        Fn<I>::real()(location, count, transpose, static_cast<const GLfloat*>(dataAt(offset)));
    }
};

template <int I, int N>
struct VertexAttribVector {
    static void call(GLuint index, const GLfloat* value) {
        State& s = state();
        setKeyedTerm(s, slotOf(kId_VertexAttrib1f, index),
                     value ? mixBytes(argsDigest(I), value, sizeof(GLfloat) * N) : s.nextVersion++);
        if (s.mode == Mode::kRecording) {
            const uint32_t offset = keepData(s, value, sizeof(GLfloat) * N);
            s.commands.put<uint16_t>(I);
            s.commands.put(index);
            s.commands.put(offset);
            return;
        }
        noteBetween(s, I);
        Fn<I>::real()(index, value);
    }
    static void replay(Reader& r) {
        const auto index = r.get<GLuint>();
        const auto offset = r.get<uint32_t>();
        Fn<I>::real()(index, static_cast<const GLfloat*>(dataAt(offset)));
    }
};

template <int I>
struct DeleteNames {
    static void call(GLsizei n, const GLuint* names) {
        State& s = state();
        for (GLsizei i = 0; names && i < n; ++i) forget(s, names[i]);
        if (s.mode == Mode::kRecording && n >= 0) {
            const uint32_t offset = keepData(s, names, sizeof(GLuint) * static_cast<size_t>(n));
            s.commands.put<uint16_t>(I);
            s.commands.put(n);
            s.commands.put(offset);
            return;
        }
        sendNow(s);
        noteBetween(s, I);
        Fn<I>::real()(n, names);
    }
    static void replay(Reader& r) {
        const auto n = r.get<GLsizei>();
        const auto offset = r.get<uint32_t>();
        Fn<I>::real()(n, static_cast<const GLuint*>(dataAt(offset)));
    }
    static void forget(State& s, GLuint name) {
        if (name == 0) return;
        if constexpr (I == kId_DeleteTextures) {
            s.textureVersions.erase(name);
            for (GLuint& bound : s.boundTextures) {
                if (bound == name) bound = 0;
            }
        } else if constexpr (I == kId_DeleteBuffers) {
            if (name < kFlatBufferNames) {
                if (name < s.buffers.size()) s.buffers[name] = Buffer();
            } else {
                s.farBuffers.erase(name);
            }
            if (s.arrayBuffer == name) s.arrayBuffer = 0;
            if (s.vertexArray->elementBuffer == name) s.vertexArray->elementBuffer = 0;
        } else if constexpr (I == kId_DeleteFramebuffers) {
            s.framebufferTextures.erase(name);
            if (s.framebuffer == name) {
                s.framebuffer = 0;
                setKnown(s, GL_FRAMEBUFFER_BINDING, {0});
            }
        } else if constexpr (I == kId_DeleteRenderbuffers) {
            s.values[GL_RENDERBUFFER_BINDING].known = false;
        } else if constexpr (I == kId_DeleteVertexArraysOES) {
            if (s.vertexArray == &s.vertexArrays[name]) s.vertexArray = &s.vertexArrays[0];
            s.vertexArrays.erase(name);
        }
    }
};

// Bytes of an image upload: rows padded to the unpack alignment, the last one not. 0: unknown.
size_t imageBytes(const State& s, GLsizei width, GLsizei height, GLenum format, GLenum type) {
    if (width < 0 || height < 0) return 0;
    size_t pixel = 0;
    if (type == GL_UNSIGNED_BYTE) {
        switch (format) {
            case GL_RGBA:
            case GL_BGRA_EXT: pixel = 4; break;
            case GL_RGB: pixel = 3; break;
            case GL_LUMINANCE_ALPHA: pixel = 2; break;
            case GL_LUMINANCE:
            case GL_ALPHA: pixel = 1; break;
            default: return 0;
        }
    } else if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
               type == GL_UNSIGNED_SHORT_5_6_5) {
        pixel = 2;
    } else {
        return 0;
    }
    if (width == 0 || height == 0) return 1;  // nothing to copy, but known
    const size_t row = pixel * static_cast<size_t>(width);
    const size_t align = s.unpackAlignment > 0 ? static_cast<size_t>(s.unpackAlignment) : 1;
    const size_t stride = (row + align - 1) / align * align;
    return stride * static_cast<size_t>(height - 1) + row;
}

// Zeros enough for `bytes`, kept for every later call.
const void* zeros(size_t bytes) {
    static std::vector<uint8_t> block;
    if (block.size() < bytes) block.assign(bytes, 0);
    return block.data();
}

// An upload of `size` bytes at `at` into `buffer` (`whole`: its new store): writes them into
// what the recorder knows the buffer holds and gives the buffer a new version when they
// differ from it. True when the upload may change what the buffer holds.
bool holds(State& s, GLuint buffer, GLintptr at, GLsizeiptr size, const void* data, bool whole) {
    Buffer* b = bufferNamed(s, buffer);
    if (!b) return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (whole) {
        if (b->known && b->contents.size() == static_cast<size_t>(size) &&
            (size == 0 || std::memcmp(b->contents.data(), bytes, static_cast<size_t>(size)) == 0)) {
            return false;
        }
        b->contents.assign(bytes, bytes + size);
        b->known = true;
    } else if (b->known) {
        // An upload past the store's end is refused by GL and changes nothing.
        if (at < 0 || size < 0 || static_cast<size_t>(at) + static_cast<size_t>(size) > b->contents.size()) {
            return false;
        }
        uint8_t* held = b->contents.data() + at;
        if (size == 0 || std::memcmp(held, bytes, static_cast<size_t>(size)) == 0) return false;
        std::memcpy(held, bytes, static_cast<size_t>(size));
    }
    b->version = s.nextVersion++;
    return true;
}

struct Calls {
    static void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        State& s = state();
        // A store given no data is filled with zeros, so that what it holds is known.
        if (!data && size > 0) data = zeros(static_cast<size_t>(size));
        const bool changed = size < 0 || holds(s, boundBuffer(s, target), 0, size, data, true);
        if (s.mode == Mode::kRecording && size >= 0) {
            const uint32_t offset = keepData(s, data, static_cast<size_t>(size));
            s.commands.put<uint16_t>(kId_BufferData);
            s.commands.put(target);
            s.commands.put(size);
            s.commands.put(offset);
            s.commands.put(usage);
            return;
        }
        sendNow(s);
        if (changed) noteBetween(s, kId_BufferData);
        driver().BufferData(target, size, data, usage);
    }
    static void replayBufferData(Reader& r) {
        const auto target = r.get<GLenum>();
        const auto size = r.get<GLsizeiptr>();
        const auto offset = r.get<uint32_t>();
        const auto usage = r.get<GLenum>();
        driver().BufferData(target, size, dataAt(offset), usage);
    }

    static void BufferSubData(GLenum target, GLintptr at, GLsizeiptr size, const void* data) {
        State& s = state();
        const bool changed = !data || holds(s, boundBuffer(s, target), at, size, data, false);
        if (s.mode == Mode::kRecording && size >= 0 && data) {
            const uint32_t offset = keepData(s, data, static_cast<size_t>(size));
            s.commands.put<uint16_t>(kId_BufferSubData);
            s.commands.put(target);
            s.commands.put(at);
            s.commands.put(size);
            s.commands.put(offset);
            return;
        }
        sendNow(s);
        if (changed) noteBetween(s, kId_BufferSubData);
        driver().BufferSubData(target, at, size, data);
    }
    static void replayBufferSubData(Reader& r) {
        const auto target = r.get<GLenum>();
        const auto at = r.get<GLintptr>();
        const auto size = r.get<GLsizeiptr>();
        const auto offset = r.get<uint32_t>();
        driver().BufferSubData(target, at, size, dataAt(offset));
    }

    static void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLint border, GLenum format, GLenum type, const void* pixels) {
        State& s = state();
        const size_t bytes = imageBytes(s, width, height, format, type);
        if (target != GL_TEXTURE_2D || s.activeUnit >= kUnits || (pixels && bytes == 0)) sendNow(s);
        if (s.activeUnit < kUnits) {
            // The image the texture holds already, given again, changes nothing.
            const GLuint texture = s.boundTextures[s.activeUnit];
            const uint64_t image =
                target == GL_TEXTURE_2D && level == 0 && pixels && bytes > 0
                    ? mixBytes(argsDigest(kId_TexImage2D, internalFormat, width, height, border, format, type), pixels, bytes)
                    : 0;
            auto held = s.textureImages.find(texture);
            const bool same = image != 0 && held != s.textureImages.end() && held->second == image &&
                              s.textureVersions.count(texture) > 0;
            if (!same) {
                bump(s.textureVersions, texture, s);
                if (image != 0 && texture != 0) s.textureImages[texture] = image;
            }
        }
        if (s.mode == Mode::kRecording) {
            const uint32_t offset = keepData(s, pixels, bytes);
            Bytes& c = s.commands;
            c.put<uint16_t>(kId_TexImage2D);
            c.put(target);
            c.put(level);
            c.put(internalFormat);
            c.put(width);
            c.put(height);
            c.put(border);
            c.put(format);
            c.put(type);
            c.put(offset);
            return;
        }
        noteBetween(s, kId_TexImage2D);
        driver().TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    static void replayTexImage2D(Reader& r) {
        const auto target = r.get<GLenum>();
        const auto level = r.get<GLint>();
        const auto internalFormat = r.get<GLint>();
        const auto width = r.get<GLsizei>();
        const auto height = r.get<GLsizei>();
        const auto border = r.get<GLint>();
        const auto format = r.get<GLenum>();
        const auto type = r.get<GLenum>();
        const auto offset = r.get<uint32_t>();
        driver().TexImage2D(target, level, internalFormat, width, height, border, format, type,
                                       dataAt(offset));
    }

    static void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                              GLenum format, GLenum type, const void* pixels) {
        State& s = state();
        const size_t bytes = imageBytes(s, width, height, format, type);
        if (target != GL_TEXTURE_2D || s.activeUnit >= kUnits || !pixels || bytes == 0) sendNow(s);
        if (s.activeUnit < kUnits) bump(s.textureVersions, s.boundTextures[s.activeUnit], s);
        if (s.mode == Mode::kRecording) {
            const uint32_t offset = keepData(s, pixels, bytes);
            Bytes& c = s.commands;
            c.put<uint16_t>(kId_TexSubImage2D);
            c.put(target);
            c.put(level);
            c.put(x);
            c.put(y);
            c.put(width);
            c.put(height);
            c.put(format);
            c.put(type);
            c.put(offset);
            return;
        }
        noteBetween(s, kId_TexSubImage2D);
        driver().TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    }
    static void replayTexSubImage2D(Reader& r) {
        const auto target = r.get<GLenum>();
        const auto level = r.get<GLint>();
        const auto x = r.get<GLint>();
        const auto y = r.get<GLint>();
        const auto width = r.get<GLsizei>();
        const auto height = r.get<GLsizei>();
        const auto format = r.get<GLenum>();
        const auto type = r.get<GLenum>();
        const auto offset = r.get<uint32_t>();
        driver().TexSubImage2D(target, level, x, y, width, height, format, type, dataAt(offset));
    }

    static void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer) {
        State& s = state();
        if (index >= kAttribs) sendNow(s);
        if (index < kAttribs) {
            Attrib& a = s.vertexArray->attribs[index];
            a.size = size;
            a.type = type;
            a.normalized = normalized;
            a.stride = stride;
            a.pointer = pointer;
            a.buffer = s.arrayBuffer;
        }
        if (s.mode == Mode::kRecording) {
            // Client memory is read at the draw: its pointer goes with the draw's copy of it.
            if (s.arrayBuffer == 0) return;
            Bytes& c = s.commands;
            c.put<uint16_t>(kId_VertexAttribPointer);
            c.put(index);
            c.put(size);
            c.put(type);
            c.put(normalized);
            c.put(stride);
            c.put(reinterpret_cast<uintptr_t>(pointer));
            return;
        }
        noteBetween(s, kId_VertexAttribPointer);
        driver().VertexAttribPointer(index, size, type, normalized, stride, pointer);
    }
    static void replayVertexAttribPointer(Reader& r) {
        const auto index = r.get<GLuint>();
        const auto size = r.get<GLint>();
        const auto type = r.get<GLenum>();
        const auto normalized = r.get<GLboolean>();
        const auto stride = r.get<GLsizei>();
        const auto pointer = r.get<uintptr_t>();
        driver().VertexAttribPointer(index, size, type, normalized, stride,
                                                reinterpret_cast<const void*>(pointer));
    }

    static void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        State& s = state();
        if (inFrame(s)) {
            const size_t size = typeSize(type);
            const GLuint elements = s.vertexArray->elementBuffer;
            bool clientAttribs = false;
            for (const Attrib& a : s.vertexArray->attribs) clientAttribs = clientAttribs || (a.enabled && a.buffer == 0);
            long vertices = -1;
            if (elements == 0 && indices && size > 0 && count >= 0) {
                vertices = 0;
                const auto* bytes = static_cast<const uint8_t*>(indices);
                for (GLsizei i = 0; clientAttribs && i < count; ++i) {
                    unsigned long index = 0;
                    if (size == 1) {
                        index = bytes[i];
                    } else if (size == 2) {
                        uint16_t v;
                        std::memcpy(&v, bytes + 2 * i, 2);
                        index = v;
                    } else {
                        uint32_t v;
                        std::memcpy(&v, bytes + 4 * i, 4);
                        index = v;
                    }
                    vertices = std::max(vertices, static_cast<long>(index) + 1);
                }
            } else if (elements != 0 && !clientAttribs) {
                vertices = 0;  // every attribute comes from a buffer: no copy needed
            }
            const bool clientIndices = elements == 0 && indices && count > 0;
            keyDraw(s, kId_DrawElements, argsDigest(kId_DrawElements, mode, count, type, elements ? indices : nullptr),
                    vertices, clientIndices ? indices : nullptr, clientIndices ? size * static_cast<size_t>(count) : 0);
            if (s.mode != Mode::kRecording) {
                // Going straight through.
            } else if (vertices < 0 || size == 0 || count < 0 || !recordDrawInputs(s, vertices)) {
                sendNow(s);
            } else {
                Bytes& c = s.commands;
                c.put<uint16_t>(kId_DrawElements);
                c.put(mode);
                c.put(count);
                c.put(type);
                c.put(elements != 0);
                if (elements != 0) {
                    c.put(reinterpret_cast<uintptr_t>(indices));
                } else {
                    c.put(keepData(s, indices, size * static_cast<size_t>(count)));
                }
                drawsInto(s);
                return;
            }
        }
        drawsInto(s);
        noteBetween(s, kId_DrawElements);
        driver().DrawElements(mode, count, type, indices);
    }
    static void replayDrawElements(Reader& r) {
        const auto mode = r.get<GLenum>();
        const auto count = r.get<GLsizei>();
        const auto type = r.get<GLenum>();
        const bool fromBuffer = r.get<bool>();
        const void* indices = fromBuffer ? reinterpret_cast<const void*>(r.get<uintptr_t>()) : dataAt(r.get<uint32_t>());
        if (g_replayDraws) driver().DrawElements(mode, count, type, indices);
    }

    static void DiscardFramebufferEXT(GLenum target, GLsizei n, const GLenum* attachments) {
        State& s = state();
        if (s.mode == Mode::kRecording && n >= 0) {
            const uint32_t offset = keepData(s, attachments, sizeof(GLenum) * static_cast<size_t>(n));
            s.commands.put<uint16_t>(kId_DiscardFramebufferEXT);
            s.commands.put(target);
            s.commands.put(n);
            s.commands.put(offset);
            return;
        }
        sendNow(s);
        noteBetween(s, kId_DiscardFramebufferEXT);
        driver().DiscardFramebufferEXT(target, n, attachments);
    }
    static void replayDiscardFramebufferEXT(Reader& r) {
        const auto target = r.get<GLenum>();
        const auto n = r.get<GLsizei>();
        const auto offset = r.get<uint32_t>();
        if (g_replayDraws) driver().DiscardFramebufferEXT(target, n, static_cast<const GLenum*>(dataAt(offset)));
    }

    // Errors of recorded calls are reported when the frame is sent.
    static GLenum GetError() {
        State& s = state();
        if (s.mode == Mode::kRecording) return GL_NO_ERROR;
        return driver().GetError();
    }

    static GLboolean IsEnabled(GLenum cap) {
        State& s = state();
        if (s.mode == Mode::kRecording) {
            auto found = s.caps.find(cap);
            if (found != s.caps.end()) return found->second ? GL_TRUE : GL_FALSE;
            sendNow(s);
        }
        const GLboolean on = driver().IsEnabled(cap);
        s.caps[cap] = on != GL_FALSE;
        return on;
    }

    // Queries of state the recorder follows are answered from it while recording.
    static const Known* known(State& s, GLenum pname) {
        if (s.mode != Mode::kRecording) return nullptr;
        auto found = s.values.find(pname);
        return found != s.values.end() && found->second.known ? &found->second : nullptr;
    }
    static int valueCount(GLenum pname) {
        switch (pname) {
            case GL_SCISSOR_BOX:
            case GL_VIEWPORT:
            case GL_COLOR_CLEAR_VALUE: return 4;
            case GL_STENCIL_WRITEMASK:
            case GL_STENCIL_FUNC:
            case GL_STENCIL_REF:
            case GL_STENCIL_VALUE_MASK:
            case GL_STENCIL_FAIL:
            case GL_STENCIL_PASS_DEPTH_FAIL:
            case GL_STENCIL_PASS_DEPTH_PASS:
            case GL_DEPTH_WRITEMASK:
            case GL_FRAMEBUFFER_BINDING:
            case GL_RENDERBUFFER_BINDING:
            case GL_DEPTH_CLEAR_VALUE:
            case GL_STENCIL_CLEAR_VALUE: return 1;
            default: return 0;
        }
    }
    template <typename T>
    static void remember(State& s, GLenum pname, const T* values, bool isFloat) {
        const int n = valueCount(pname);
        if (n == 0 || !values) return;
        Known& k = s.values[pname];
        k.known = true;
        k.isFloat = isFloat;
        for (int i = 0; i < n; ++i) k.v[i] = static_cast<double>(values[i]);
    }
    static void GetIntegerv(GLenum pname, GLint* out) {
        State& s = state();
        if (const Known* k = known(s, pname); k && !k->isFloat && out) {
            for (int i = 0; i < valueCount(pname); ++i) out[i] = static_cast<GLint>(k->v[i]);
            return;
        }
        sendNow(s);
        driver().GetIntegerv(pname, out);
        if (pname != GL_COLOR_CLEAR_VALUE && pname != GL_DEPTH_CLEAR_VALUE) remember(s, pname, out, false);
    }
    static void GetFloatv(GLenum pname, GLfloat* out) {
        State& s = state();
        if (const Known* k = known(s, pname); k && out) {
            for (int i = 0; i < valueCount(pname); ++i) out[i] = static_cast<GLfloat>(k->v[i]);
            return;
        }
        sendNow(s);
        driver().GetFloatv(pname, out);
        remember(s, pname, out, pname == GL_COLOR_CLEAR_VALUE || pname == GL_DEPTH_CLEAR_VALUE);
    }
    static void GetBooleanv(GLenum pname, GLboolean* out) {
        State& s = state();
        if (const Known* k = known(s, pname); k && !k->isFloat && out) {
            for (int i = 0; i < valueCount(pname); ++i) out[i] = k->v[i] != 0 ? GL_TRUE : GL_FALSE;
            return;
        }
        sendNow(s);
        driver().GetBooleanv(pname, out);
        if (pname == GL_DEPTH_WRITEMASK && out) setKnown(s, pname, {*out ? 1.0 : 0.0});
    }
};

GLFunctions makeFront() {
    GLFunctions t;
#define KT_REC_FRONT(fname, ftype)                            \
    t.fname = &Entry<kId_##fname>::call;                      \
    g_replay[kId_##fname] = &Entry<kId_##fname>::replay;      \
    g_names[kId_##fname] = #fname;
    KT_GL_CORE_FUNCTIONS(KT_REC_FRONT)
    KT_GL_EXTENSION_FUNCTIONS(KT_REC_FRONT)
#undef KT_REC_FRONT
    for (int id = 0; id < kIdCount; ++id) {
        const char* name = g_names[id];
        if (!name) continue;
        g_query[id] = std::strncmp(name, "Get", 3) == 0 || std::strncmp(name, "Is", 2) == 0 ||
                      std::strcmp(name, "CheckFramebufferStatus") == 0 || std::strcmp(name, "ReadPixels") == 0 ||
                      std::strcmp(name, "Flush") == 0 || std::strcmp(name, "Finish") == 0 ||
                      std::strcmp(name, "PixelStorei") == 0;
        g_release[id] = std::strncmp(name, "Delete", 6) == 0;
    }
    g_replay[kIdClientAttrib] = &replayClientAttrib;
#define KT_REC_CUSTOM(fname)                 \
    t.fname = &Calls::fname;                 \
    g_replay[kId_##fname] = &Calls::replay##fname;
    KT_REC_CUSTOM(BufferData)
    KT_REC_CUSTOM(BufferSubData)
    KT_REC_CUSTOM(TexImage2D)
    KT_REC_CUSTOM(TexSubImage2D)
    KT_REC_CUSTOM(VertexAttribPointer)
    KT_REC_CUSTOM(DrawElements)
    KT_REC_CUSTOM(DiscardFramebufferEXT)
#undef KT_REC_CUSTOM
    t.GetError = &Calls::GetError;
    t.IsEnabled = &Calls::IsEnabled;
    t.GetIntegerv = &Calls::GetIntegerv;
    t.GetFloatv = &Calls::GetFloatv;
    t.GetBooleanv = &Calls::GetBooleanv;
#define KT_REC_UNIFORM(fname, type, n)                         \
    t.fname = &UniformVector<kId_##fname, type, n>::call;      \
    g_replay[kId_##fname] = &UniformVector<kId_##fname, type, n>::replay;
    KT_REC_UNIFORM(Uniform1fv, GLfloat, 1)
    KT_REC_UNIFORM(Uniform2fv, GLfloat, 2)
    KT_REC_UNIFORM(Uniform3fv, GLfloat, 3)
    KT_REC_UNIFORM(Uniform4fv, GLfloat, 4)
    KT_REC_UNIFORM(Uniform1iv, GLint, 1)
    KT_REC_UNIFORM(Uniform2iv, GLint, 2)
    KT_REC_UNIFORM(Uniform3iv, GLint, 3)
    KT_REC_UNIFORM(Uniform4iv, GLint, 4)
#undef KT_REC_UNIFORM
#define KT_REC_MATRIX(fname, n)                         \
    t.fname = &UniformMatrix<kId_##fname, n>::call;     \
    g_replay[kId_##fname] = &UniformMatrix<kId_##fname, n>::replay;
    KT_REC_MATRIX(UniformMatrix2fv, 2)
    KT_REC_MATRIX(UniformMatrix3fv, 3)
    KT_REC_MATRIX(UniformMatrix4fv, 4)
#undef KT_REC_MATRIX
#define KT_REC_ATTRIB(fname, n)                            \
    t.fname = &VertexAttribVector<kId_##fname, n>::call;   \
    g_replay[kId_##fname] = &VertexAttribVector<kId_##fname, n>::replay;
    KT_REC_ATTRIB(VertexAttrib1fv, 1)
    KT_REC_ATTRIB(VertexAttrib2fv, 2)
    KT_REC_ATTRIB(VertexAttrib3fv, 3)
    KT_REC_ATTRIB(VertexAttrib4fv, 4)
#undef KT_REC_ATTRIB
#define KT_REC_DELETE(fname)                         \
    t.fname = &DeleteNames<kId_##fname>::call;       \
    g_replay[kId_##fname] = &DeleteNames<kId_##fname>::replay;
    KT_REC_DELETE(DeleteTextures)
    KT_REC_DELETE(DeleteBuffers)
    KT_REC_DELETE(DeleteFramebuffers)
    KT_REC_DELETE(DeleteRenderbuffers)
    KT_REC_DELETE(DeleteVertexArraysOES)
#undef KT_REC_DELETE
    return t;
}

}  // namespace

const GLFunctions& KTGLFrameRecorder::frontTable(const GLFunctions& driver) {
    g_driver = &driver;
    static const GLFunctions all = makeFront();
    static GLFunctions front;
    front = all;
    // An entry the driver lacks stays missing, so callers can still tell.
#define KT_REC_MISSING(fname, ftype) \
    if (!driver.fname) front.fname = nullptr;
    KT_GL_CORE_FUNCTIONS(KT_REC_MISSING)
    KT_GL_EXTENSION_FUNCTIONS(KT_REC_MISSING)
#undef KT_REC_MISSING
    return front;
}

void KTGLFrameRecorder::contextChanged() {
    State& s = state();
    const Counts counts = s.counts;
    const Mode mode = s.mode;
    s.~State();
    new (&s) State();
    s.counts = counts;
    // A frame being recorded goes on being recorded, for the new context.
    s.mode = mode == Mode::kRecording ? Mode::kRecording : Mode::kBetween;
    s.frameTouched = true;
}

namespace {

constexpr int kChangesBeforePassing = 3;
constexpr int kMostPassed = 60;

// A recorded frame was sent because it changed: a picture that keeps changing goes straight
// through for a while.
void changed(State& s) {
    if (++s.changedInRow < kChangesBeforePassing) return;
    s.changedInRow = 0;
    s.passLeft = kMostPassed;
}

}  // namespace

void KTGLFrameRecorder::beginFrame() {
    State& s = state();
    s.frameTouched = s.touchedBetween;
    s.touchedBetween = false;
    s.mustSend = false;
    s.key.size = 0;
    s.keyKnown = true;
    s.passing = s.passLeft > 0;
    if (s.passing) {
        // As a frame that could not be recorded: everything it sends goes to the driver.
        --s.passLeft;
        s.mode = Mode::kThrough;
        s.havePrevious = false;
        ++s.counts.passed;
        return;
    }
    s.mode = Mode::kRecording;
    s.commands.size = 0;
    s.data.size = 0;
}

bool KTGLFrameRecorder::endFrame(bool redraw) {
    State& s = state();
    if (redraw) {
        // Drawn anew whatever it shows (a window that lost its picture, a new start): what
        // follows is judged afresh.
        s.changedInRow = 0;
        s.passLeft = 0;
    }
    // The picture on screen: nothing is presented. A frame that sent nothing through the
    // recorder (another table in front) is not judged; one that only set state is judged by it.
    if (s.key.size == 0 && s.commands.size > 0) s.key.put(s.stateDigest);
    const bool same = !redraw && !s.frameTouched && !s.mustSend && s.keyKnown && s.havePresented &&
                      s.key.size > 0 && s.key.same(s.prevKey);
    const bool recorded = s.mode == Mode::kRecording;
    if (same) {
        ++s.counts.dropped;
        if (recorded && !(s.havePrevious && s.commands.same(s.prevCommands) && s.data.same(s.prevData))) {
            // Got there another way (uploads made, state set anew): the driver takes what the
            // frame changed, without its draws.
            replay(s, false);
            std::swap(s.commands, s.prevCommands);
            std::swap(s.data, s.prevData);
            s.havePrevious = true;
        }
        // A frame let through unrecorded has drawn the picture again, unseen.
        if (s.passing) s.passLeft = 0;
        // Its draws reached the driver and no present follows to end them: a driver that
        // gathers draws until then would hold them (and their memory) for every frame left out.
        if (!recorded && driver().Flush) driver().Flush();
        s.mode = recorded ? Mode::kBetween : Mode::kSent;
        s.changedInRow = 0;
        return false;
    }
    std::swap(s.key, s.prevKey);
    s.havePresented = s.keyKnown && !s.mustSend;
    if (!recorded) {
        s.mode = Mode::kSent;
        // Sent as it went: a frame that could not be recorded is a change too.
        if (!s.passing && !redraw) changed(s);
        return true;
    }
    replay(s);
    ++s.counts.sent;
    s.mode = Mode::kSent;
    std::swap(s.commands, s.prevCommands);
    std::swap(s.data, s.prevData);
    s.havePrevious = !s.mustSend;
    for (Bytes* bytes : {&s.commands, &s.data, &s.key, &s.prevCommands, &s.prevData, &s.prevKey}) bytes->trim();
    if (!redraw) changed(s);
    return true;
}

void KTGLFrameRecorder::frameDone() {
    State& s = state();
    if (s.mode == Mode::kRecording) endFrame(true);
    s.mode = Mode::kBetween;
    s.passing = false;
}

bool KTGLFrameRecorder::isRecording() { return state().mode == Mode::kRecording; }

KTGLFrameRecorder::Counts KTGLFrameRecorder::counts() { return state().counts; }

}  // namespace kite
