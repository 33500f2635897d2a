#include "renderer/KTShaderCache.h"

#include <string>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTSharedPurge.h"
#include "renderer/KTDrawingPrimitives.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaders.h"

namespace kite {

namespace {
KTShaderCache* g_sharedShaderCache = nullptr;

struct BuiltinProgram {
    const char* key;
    const char* const* vertexSource;
    const char* const* fragmentSource;
    bool color;
    bool texCoords;
};

// Indexed by KTShaderType. Every program binds the position.
const BuiltinProgram kBuiltins[kShaderType_MAX] = {
    {kShader_PositionTextureColor, &kShaderPositionTextureColorVert, &kShaderPositionTextureColorFrag, true, true},
    {kShader_PositionTextureColorAlphaTest, &kShaderPositionTextureColorVert,
     &kShaderPositionTextureColorAlphaTestFrag, true, true},
    {kShader_PositionColor, &kShaderPositionColorVert, &kShaderPositionColorFrag, true, false},
    {kShader_PositionTexture, &kShaderPositionTextureVert, &kShaderPositionTextureFrag, false, true},
    {kShader_PositionTexture_uColor, &kShaderPositionTextureVert, &kShaderPositionTextureUColorFrag, false,
     true},
    {kShader_PositionTextureA8Color, &kShaderPositionTextureColorVert, &kShaderPositionTextureA8ColorFrag, true,
     true},
    {kShader_Position_uColor, &kShaderPositionUColorVert, &kShaderPositionColorFrag, false, false},
    {kShader_PositionLengthTextureColor, &kShaderPositionLengthTextureColorVert,
     &kShaderPositionLengthTextureColorFrag, true, true},
    {kShader_ControlSwitch, &kShaderPositionTextureColorVert, &kShaderControlSwitchFrag, true, true},
};
}  // namespace

KTShaderCache* KTShaderCache::sharedShaderCache() {
    if (!g_sharedShaderCache) {
        g_sharedShaderCache = new KTShaderCache();
        if (!g_sharedShaderCache->init()) engineLog("KTShaderCache: init failed");
        registerSharedPurge(KTPurgeStage::ShaderCache, &KTShaderCache::purgeSharedShaderCache);
    }
    return g_sharedShaderCache;
}

void KTShaderCache::purgeSharedShaderCache() {
    // The drawing primitives hold one of the cache's programs.
    freeDrawingPrimitives();
    KTShaderCache* cache = g_sharedShaderCache;
    g_sharedShaderCache = nullptr;
    // GL deletes a program still in use only once another takes its place.
    if (cache && glFunctionsLoaded()) glStateUseProgram(0);
    if (cache) cache->release();
}

KTShaderCache::~KTShaderCache() {
    if (m_programs) m_programs->release();
}

bool KTShaderCache::init() {
    m_programs = new KTDictionary();
    return true;
}

void KTShaderCache::loadDefaultShaders() {
    for (int type = 0; type < kShaderType_MAX; ++type) {
        if (!m_programs->objectForKey(std::string(kBuiltins[type].key))) buildBuiltin(type);
    }
}

KTGLProgram* KTShaderCache::buildBuiltin(int type) const {
    if (m_unavailable[type]) return nullptr;
    auto* program = new KTGLProgram();
    KTGLProgram* built = nullptr;
    if (loadDefaultShader(program, type)) {
        m_programs->setObject(program, std::string(kBuiltins[type].key));
        built = program;
    } else {
        m_unavailable[type] = true;
        engineLog("KTShaderCache: built-in program \"%s\" is unavailable", kBuiltins[type].key);
    }
    program->release();
    return built;
}

bool KTShaderCache::loadDefaultShader(KTGLProgram* program, int type) const {
    if (!program || type < 0 || type >= kShaderType_MAX) return false;
    const BuiltinProgram& builtin = kBuiltins[type];
    if (!program->initWithShaderSources(*builtin.vertexSource, *builtin.fragmentSource)) return false;
    program->addAttribute(kAttributeNamePosition, kVertexAttribPosition);
    if (builtin.color) program->addAttribute(kAttributeNameColor, kVertexAttribColor);
    if (builtin.texCoords) {
        // The draw-node program spells its texture coordinates in lower case.
        program->addAttribute(type == kShaderType_PositionLengthTextureColor ? "a_texcoord" : kAttributeNameTexCoord,
                              kVertexAttribTexCoords);
    }
    if (!program->link()) return false;
    program->updateUniforms();
    return true;
}

KTGLProgram* KTShaderCache::programForKey(const char* key) const {
    if (!key || !m_programs) return nullptr;
    const std::string name(key);
    if (auto* program = static_cast<KTGLProgram*>(m_programs->objectForKey(name))) return program;
    // A built-in program is compiled the first time it is asked for: a screen pays only for
    // the programs it draws with.
    for (int type = 0; type < kShaderType_MAX; ++type) {
        if (name == kBuiltins[type].key) return buildBuiltin(type);
    }
    return nullptr;
}

}  // namespace kite
