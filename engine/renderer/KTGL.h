#pragma once
// The one table through which the engine calls OpenGL ES 2.0.
//
// The table is filled by `loadGLFunctions` once a context is current (the window shell
// passes SDL's proc-address lookup). Engine code calls GL only through it:
//
//     KT_GL(Clear(GL_COLOR_BUFFER_BIT));
//     GLuint program = KT_GL(CreateProgram());
//
// `KT_GL` checks glGetError after the call in debug builds and logs file, line and the
// call; release builds make the bare call. Tests may install a different table (for
// instance one whose entries record the calls) with `installGLFunctions`.
//
// Only ES 2.0 entry points and the few extensions the engine uses are listed, so no
// code can reach a later GL version by accident even when the driver offers one.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>

// X(Name, PointerType): every ES 2.0 entry point, named without the "gl" prefix.
#define KT_GL_CORE_FUNCTIONS(X) \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC) \
    X(AttachShader, PFNGLATTACHSHADERPROC) \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC) \
    X(BindBuffer, PFNGLBINDBUFFERPROC) \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC) \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC) \
    X(BindTexture, PFNGLBINDTEXTUREPROC) \
    X(BlendColor, PFNGLBLENDCOLORPROC) \
    X(BlendEquation, PFNGLBLENDEQUATIONPROC) \
    X(BlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC) \
    X(BlendFunc, PFNGLBLENDFUNCPROC) \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC) \
    X(BufferData, PFNGLBUFFERDATAPROC) \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC) \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC) \
    X(Clear, PFNGLCLEARPROC) \
    X(ClearColor, PFNGLCLEARCOLORPROC) \
    X(ClearDepthf, PFNGLCLEARDEPTHFPROC) \
    X(ClearStencil, PFNGLCLEARSTENCILPROC) \
    X(ColorMask, PFNGLCOLORMASKPROC) \
    X(CompileShader, PFNGLCOMPILESHADERPROC) \
    X(CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC) \
    X(CompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC) \
    X(CopyTexImage2D, PFNGLCOPYTEXIMAGE2DPROC) \
    X(CopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC) \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC) \
    X(CreateShader, PFNGLCREATESHADERPROC) \
    X(CullFace, PFNGLCULLFACEPROC) \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC) \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC) \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC) \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC) \
    X(DeleteShader, PFNGLDELETESHADERPROC) \
    X(DeleteTextures, PFNGLDELETETEXTURESPROC) \
    X(DepthFunc, PFNGLDEPTHFUNCPROC) \
    X(DepthMask, PFNGLDEPTHMASKPROC) \
    X(DepthRangef, PFNGLDEPTHRANGEFPROC) \
    X(DetachShader, PFNGLDETACHSHADERPROC) \
    X(Disable, PFNGLDISABLEPROC) \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
    X(DrawArrays, PFNGLDRAWARRAYSPROC) \
    X(DrawElements, PFNGLDRAWELEMENTSPROC) \
    X(Enable, PFNGLENABLEPROC) \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC) \
    X(Finish, PFNGLFINISHPROC) \
    X(Flush, PFNGLFLUSHPROC) \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC) \
    X(FrontFace, PFNGLFRONTFACEPROC) \
    X(GenBuffers, PFNGLGENBUFFERSPROC) \
    X(GenerateMipmap, PFNGLGENERATEMIPMAPPROC) \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC) \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC) \
    X(GenTextures, PFNGLGENTEXTURESPROC) \
    X(GetActiveAttrib, PFNGLGETACTIVEATTRIBPROC) \
    X(GetActiveUniform, PFNGLGETACTIVEUNIFORMPROC) \
    X(GetAttachedShaders, PFNGLGETATTACHEDSHADERSPROC) \
    X(GetAttribLocation, PFNGLGETATTRIBLOCATIONPROC) \
    X(GetBooleanv, PFNGLGETBOOLEANVPROC) \
    X(GetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC) \
    X(GetError, PFNGLGETERRORPROC) \
    X(GetFloatv, PFNGLGETFLOATVPROC) \
    X(GetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
    X(GetIntegerv, PFNGLGETINTEGERVPROC) \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC) \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC) \
    X(GetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC) \
    X(GetShaderiv, PFNGLGETSHADERIVPROC) \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) \
    X(GetShaderPrecisionFormat, PFNGLGETSHADERPRECISIONFORMATPROC) \
    X(GetShaderSource, PFNGLGETSHADERSOURCEPROC) \
    X(GetString, PFNGLGETSTRINGPROC) \
    X(GetTexParameterfv, PFNGLGETTEXPARAMETERFVPROC) \
    X(GetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC) \
    X(GetUniformfv, PFNGLGETUNIFORMFVPROC) \
    X(GetUniformiv, PFNGLGETUNIFORMIVPROC) \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
    X(GetVertexAttribfv, PFNGLGETVERTEXATTRIBFVPROC) \
    X(GetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC) \
    X(GetVertexAttribPointerv, PFNGLGETVERTEXATTRIBPOINTERVPROC) \
    X(Hint, PFNGLHINTPROC) \
    X(IsBuffer, PFNGLISBUFFERPROC) \
    X(IsEnabled, PFNGLISENABLEDPROC) \
    X(IsFramebuffer, PFNGLISFRAMEBUFFERPROC) \
    X(IsProgram, PFNGLISPROGRAMPROC) \
    X(IsRenderbuffer, PFNGLISRENDERBUFFERPROC) \
    X(IsShader, PFNGLISSHADERPROC) \
    X(IsTexture, PFNGLISTEXTUREPROC) \
    X(LineWidth, PFNGLLINEWIDTHPROC) \
    X(LinkProgram, PFNGLLINKPROGRAMPROC) \
    X(PixelStorei, PFNGLPIXELSTOREIPROC) \
    X(PolygonOffset, PFNGLPOLYGONOFFSETPROC) \
    X(ReadPixels, PFNGLREADPIXELSPROC) \
    X(ReleaseShaderCompiler, PFNGLRELEASESHADERCOMPILERPROC) \
    X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC) \
    X(SampleCoverage, PFNGLSAMPLECOVERAGEPROC) \
    X(Scissor, PFNGLSCISSORPROC) \
    X(ShaderBinary, PFNGLSHADERBINARYPROC) \
    X(ShaderSource, PFNGLSHADERSOURCEPROC) \
    X(StencilFunc, PFNGLSTENCILFUNCPROC) \
    X(StencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC) \
    X(StencilMask, PFNGLSTENCILMASKPROC) \
    X(StencilMaskSeparate, PFNGLSTENCILMASKSEPARATEPROC) \
    X(StencilOp, PFNGLSTENCILOPPROC) \
    X(StencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC) \
    X(TexImage2D, PFNGLTEXIMAGE2DPROC) \
    X(TexParameterf, PFNGLTEXPARAMETERFPROC) \
    X(TexParameterfv, PFNGLTEXPARAMETERFVPROC) \
    X(TexParameteri, PFNGLTEXPARAMETERIPROC) \
    X(TexParameteriv, PFNGLTEXPARAMETERIVPROC) \
    X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC) \
    X(Uniform1f, PFNGLUNIFORM1FPROC) \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC) \
    X(Uniform1i, PFNGLUNIFORM1IPROC) \
    X(Uniform1iv, PFNGLUNIFORM1IVPROC) \
    X(Uniform2f, PFNGLUNIFORM2FPROC) \
    X(Uniform2fv, PFNGLUNIFORM2FVPROC) \
    X(Uniform2i, PFNGLUNIFORM2IPROC) \
    X(Uniform2iv, PFNGLUNIFORM2IVPROC) \
    X(Uniform3f, PFNGLUNIFORM3FPROC) \
    X(Uniform3fv, PFNGLUNIFORM3FVPROC) \
    X(Uniform3i, PFNGLUNIFORM3IPROC) \
    X(Uniform3iv, PFNGLUNIFORM3IVPROC) \
    X(Uniform4f, PFNGLUNIFORM4FPROC) \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC) \
    X(Uniform4i, PFNGLUNIFORM4IPROC) \
    X(Uniform4iv, PFNGLUNIFORM4IVPROC) \
    X(UniformMatrix2fv, PFNGLUNIFORMMATRIX2FVPROC) \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC) \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC) \
    X(UseProgram, PFNGLUSEPROGRAMPROC) \
    X(ValidateProgram, PFNGLVALIDATEPROGRAMPROC) \
    X(VertexAttrib1f, PFNGLVERTEXATTRIB1FPROC) \
    X(VertexAttrib1fv, PFNGLVERTEXATTRIB1FVPROC) \
    X(VertexAttrib2f, PFNGLVERTEXATTRIB2FPROC) \
    X(VertexAttrib2fv, PFNGLVERTEXATTRIB2FVPROC) \
    X(VertexAttrib3f, PFNGLVERTEXATTRIB3FPROC) \
    X(VertexAttrib3fv, PFNGLVERTEXATTRIB3FVPROC) \
    X(VertexAttrib4f, PFNGLVERTEXATTRIB4FPROC) \
    X(VertexAttrib4fv, PFNGLVERTEXATTRIB4FVPROC) \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC) \
    X(Viewport, PFNGLVIEWPORTPROC) \

// Extension entry points; null when the driver does not offer them.
#define KT_GL_EXTENSION_FUNCTIONS(X)                            \
    X(BindVertexArrayOES, PFNGLBINDVERTEXARRAYOESPROC)          \
    X(DeleteVertexArraysOES, PFNGLDELETEVERTEXARRAYSOESPROC)    \
    X(GenVertexArraysOES, PFNGLGENVERTEXARRAYSOESPROC)          \
    X(IsVertexArrayOES, PFNGLISVERTEXARRAYOESPROC)              \
    X(MapBufferOES, PFNGLMAPBUFFEROESPROC)                      \
    X(UnmapBufferOES, PFNGLUNMAPBUFFEROESPROC)                  \
    X(GetBufferPointervOES, PFNGLGETBUFFERPOINTERVOESPROC)      \
    X(DiscardFramebufferEXT, PFNGLDISCARDFRAMEBUFFEREXTPROC)    \
    X(GetProgramBinaryOES, PFNGLGETPROGRAMBINARYOESPROC)        \
    X(ProgramBinaryOES, PFNGLPROGRAMBINARYOESPROC)

namespace kite {

struct GLFunctions {
#define KT_GL_TABLE_MEMBER(name, type) type name = nullptr;
    KT_GL_CORE_FUNCTIONS(KT_GL_TABLE_MEMBER)
    KT_GL_EXTENSION_FUNCTIONS(KT_GL_TABLE_MEMBER)
#undef KT_GL_TABLE_MEMBER
};

namespace detail {
extern GLFunctions* currentGLTable;
}

// The table in use. Before `loadGLFunctions` every entry is null.
inline GLFunctions& gl() { return *detail::currentGLTable; }

// Looks every entry point up through `loader` (a proc-address function taking the full
// "gl..." name) into the loaded table and makes that table current. False, with a log
// line naming the first missing core entry point, when any ES 2.0 function is missing;
// missing extension functions are left null and are not an error.
[[nodiscard]] bool loadGLFunctions(void* (*loader)(const char* name));

// True once `loadGLFunctions` has succeeded.
bool glFunctionsLoaded();

// The table filled by `loadGLFunctions` (whether or not another one is installed): the frame
// recorder (KTGLFrameRecorder.h) in front of the driver.
GLFunctions& loadedGLFunctions();

// The driver's own entry points, behind the frame recorder.
GLFunctions& driverGLFunctions();

// Makes `table` the one `gl()` returns and gives back the previous one; null puts the
// loaded table back. The caller keeps `table` alive while it is installed.
GLFunctions* installGLFunctions(GLFunctions* table);

// Process-wide count of draw calls issued; every drawing routine adds one per
// glDrawArrays/glDrawElements, the statistics display shows it and resets it each frame.
inline unsigned long drawCallCount = 0;

// Debug check behind KT_GL: on construction nothing; on destruction (at the end of the
// full expression that made the call) reads and logs every pending GL error.
class GLCallCheck {
public:
    GLCallCheck(const char* call, const char* file, int line) : m_call(call), m_file(file), m_line(line) {}
    ~GLCallCheck();
    GLCallCheck(const GLCallCheck&) = delete;
    GLCallCheck& operator=(const GLCallCheck&) = delete;

private:
    const char* m_call;
    const char* m_file;
    int m_line;
};

// Drops every pending GL error (used after queries whose failure is harmless).
void clearGLErrors();

}  // namespace kite

#ifdef KITE_DEBUG
#define KT_GL(call) (::kite::GLCallCheck(#call, __FILE__, __LINE__), ::kite::gl().call)
#else
#define KT_GL(call) (::kite::gl().call)
#endif
