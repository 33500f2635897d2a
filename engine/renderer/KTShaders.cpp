/*
 * Holds the GLSL text of the built-in programs as raw string constants, which the shader cache
 * pairs into vertex and fragment stages. A pair links only if the varyings read by the fragment
 * stage are written under the same names and types by its vertex stage, so a rename must be made
 * in every source that shares them. KT_MVPMatrix is used without a declaration here, because it
 * comes from the text put in front at compile time.
 */
#include "renderer/KTShaders.h"

namespace kite {

// Four fragment sources read these two varyings, so a change here reaches the plain, alpha-test,
// A8 and control switch programs.
const char* const kShaderPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = KT_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// A vertex colour of (1, 1, 1, 0.5) on a texel of (0.8, 0.4, 0.2, 1) gives (0.8, 0.4, 0.2, 0.5).
const char* const kShaderPositionTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D KT_Texture0;

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(KT_Texture0, v_texCoord);
}
)";

// The test uses the texel's own alpha, before the vertex colour is applied, so fading a sprite
// does not change which pixels are dropped. With a threshold of 0.5, an alpha of 0.5 is discarded.
const char* const kShaderPositionTextureColorAlphaTestFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D KT_Texture0;
uniform float KT_alpha_value;

void main()
{
    vec4 texColor = texture2D(KT_Texture0, v_texCoord);
    // Pixels at or below the threshold leave the depth and stencil buffers untouched.
    if (texColor.a <= KT_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

const char* const kShaderPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = KT_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

// Works after either vertex stage that writes v_fragmentColor, whether from an attribute or from a
// uniform.
const char* const kShaderPositionColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

const char* const kShaderPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = KT_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

const char* const kShaderPositionTextureFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec2 v_texCoord;
uniform sampler2D KT_Texture0;

void main()
{
    gl_FragColor = texture2D(KT_Texture0, v_texCoord);
}
)";

// GL sets uniforms to zero at link, so the output is transparent black until u_color is given a
// value.
const char* const kShaderPositionTextureUColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

uniform vec4 u_color;
varying vec2 v_texCoord;
uniform sampler2D KT_Texture0;

void main()
{
    gl_FragColor = texture2D(KT_Texture0, v_texCoord) * u_color;
}
)";

const char* const kShaderPositionTextureA8ColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D KT_Texture0;

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb,
                        v_fragmentColor.a * texture2D(KT_Texture0, v_texCoord).a);
}
)";

// One colour serves the whole draw call. The point size matters only when points are drawn.
const char* const kShaderPositionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = KT_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// The lower-case a_texcoord must match the name the shader cache binds for this program.
const char* const kShaderPositionLengthTextureColorVert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;

varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;

varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    // Premultiplied colour, so soft edges blend with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = KT_MVPMatrix * a_position;
}
)";

// A length of exactly 1 gives step(0.0, 0.0), which is 1, so the rim is kept, while (1, 1) lies
// outside and yields zero.
const char* const kShaderPositionLengthTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_color;
varying vec2 v_texcoord;

void main()
{
    // Inside the unit circle of the texture coordinates the colour, outside nothing.
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// Colour comes from u_texture alone. The mask contributes only its alpha, sampled at the same
// coordinates.
const char* const kShaderControlSwitchFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_mask;

void main()
{
    vec4 texColor = texture2D(u_texture, v_texCoord);
    vec4 maskColor = texture2D(u_mask, v_texCoord);
    vec4 finalColor = vec4(texColor.r, texColor.g, texColor.b, maskColor.a * texColor.a);
    gl_FragColor = v_fragmentColor * finalColor;
}
)";

}  // namespace kite
