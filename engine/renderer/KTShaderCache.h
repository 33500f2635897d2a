#pragma once
// KTShaderCache: the process-wide table of the built-in GL programs, looked up by key by
// every drawing class. Each program is compiled and linked the first time its key is asked
// for (with a current GL context), so start-up compiles only what the first screen draws.
//
// The cache's dictionary holds the only long-lived reference to each program; callers of
// `programForKey` do not own the result.

#include <string>

#include "base/KTObject.h"

namespace kite {

class KTDictionary;
class KTGLProgram;

// Keys of the built-in programs.
inline constexpr const char* kShader_PositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kShader_PositionColor = "ShaderPositionColor";
inline constexpr const char* kShader_PositionTexture = "ShaderPositionTexture";
inline constexpr const char* kShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kShader_Position_uColor = "ShaderPosition_uColor";
inline constexpr const char* kShader_PositionLengthTextureColor = "ShaderPositionLengthTextureColor";
inline constexpr const char* kShader_ControlSwitch = "Shader_ControlSwitch";

// Types in the order the programs are built (the argument of loadDefaultShader).
enum KTShaderType : int {
    kShaderType_PositionTextureColor = 0,
    kShaderType_PositionTextureColorAlphaTest,
    kShaderType_PositionColor,
    kShaderType_PositionTexture,
    kShaderType_PositionTexture_uColor,
    kShaderType_PositionTextureA8Color,
    kShaderType_Position_uColor,
    kShaderType_PositionLengthTextureColor,
    kShaderType_ControlSwitch,
    kShaderType_MAX
};

class KTShaderCache : public KTObject {
public:
    static KTShaderCache* sharedShaderCache();
    static void purgeSharedShaderCache();
    // Where built-in programs are kept as driver binaries between runs (made when needed).
    // Empty, the default, builds every program from its sources and saves nothing. Removes the
    // temporaries that unfinished saves of programs left in the folder.
    static void setProgramBinaryFolder(const std::string& folder);

    ~KTShaderCache() override;
    [[nodiscard]] bool init();

    // Builds every built-in program not built yet and stores them under their keys. A program
    // that fails to compile or link is logged and left out (and not tried again).
    void loadDefaultShaders();
    // Compiles, binds the attributes of, links and prepares `program` as built-in `type`.
    // False for a type outside the table or when a step fails.
    [[nodiscard]] bool loadDefaultShader(KTGLProgram* program, int type) const;
    // The program of that key, building a built-in one on its first use. Null when no program
    // has that key (or the built-in one failed to build).
    KTGLProgram* programForKey(const char* key) const;

private:
    KTShaderCache() = default;
    // Builds and stores built-in `type`; null when it fails (logged once).
    KTGLProgram* buildBuiltin(int type) const;
    // The saved binary of built-in `type` into a new `program`; false when there is none fit
    // for these sources and this driver (the program is then left as new).
    bool loadSavedBuiltin(KTGLProgram* program, int type) const;
    void saveBuiltin(const KTGLProgram* program, int type) const;

    KTDictionary* m_programs = nullptr;
    mutable bool m_unavailable[kShaderType_MAX] = {};
};

}  // namespace kite
