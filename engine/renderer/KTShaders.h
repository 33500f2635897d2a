#pragma once
// Sources of the built-in shader programs. Each is compiled after the precision line and
// the built-in uniform declarations that KTGLProgram puts in front of it.

namespace kite {

extern const char* const kShaderPositionTextureColorVert;   // also alpha test, A8 and control switch
extern const char* const kShaderPositionTextureColorFrag;
extern const char* const kShaderPositionTextureColorAlphaTestFrag;
extern const char* const kShaderPositionColorVert;
extern const char* const kShaderPositionColorFrag;          // also the uniform-colour program
extern const char* const kShaderPositionTextureVert;        // also the uniform-colour texture program
extern const char* const kShaderPositionTextureFrag;
extern const char* const kShaderPositionTextureUColorFrag;
extern const char* const kShaderPositionTextureA8ColorFrag;
extern const char* const kShaderPositionUColorVert;
extern const char* const kShaderPositionLengthTextureColorVert;
extern const char* const kShaderPositionLengthTextureColorFrag;
extern const char* const kShaderControlSwitchFrag;

}  // namespace kite
