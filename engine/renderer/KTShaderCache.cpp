#include "renderer/KTShaderCache.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTSharedPurge.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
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

std::string g_binaryFolder;

// A saved program: this header, then the driver's binary.
struct SavedProgramHeader {
    char magic[4];
    uint32_t version;
    uint64_t fingerprint;
    uint32_t format;
    uint32_t length;
    // Of the binary, so a damaged one is rebuilt even if the driver would take it.
    uint64_t checksum;
};
constexpr char kSavedProgramMagic[4] = {'K', 'T', 'P', 'B'};
constexpr uint32_t kSavedProgramVersion = 2;

uint64_t binaryChecksum(const void* data, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The attribute names built-in `type` binds, at their indices (null: not bound).
void builtinAttributes(int type, const char* names[3]) {
    const BuiltinProgram& builtin = kBuiltins[type];
    names[kVertexAttribPosition] = kAttributeNamePosition;
    names[kVertexAttribColor] = builtin.color ? kAttributeNameColor : nullptr;
    // The draw-node program spells its texture coordinates in lower case.
    names[kVertexAttribTexCoords] =
        !builtin.texCoords ? nullptr
                           : (type == kShaderType_PositionLengthTextureColor ? "a_texcoord" : kAttributeNameTexCoord);
}

uint64_t builtinFingerprint(int type) {
    const char* names[3];
    builtinAttributes(type, names);
    std::string attributes;
    for (const char* name : names) attributes += std::string(name ? name : "-") + ";";
    uint64_t hash = KTGLProgram::sourceFingerprint(*kBuiltins[type].vertexSource, *kBuiltins[type].fragmentSource);
    for (char c : attributes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// The saved programs that could not be read and why, each logged once in a process.
std::set<std::string>& reportedUnreadable() {
    static std::set<std::string> paths;
    return paths;
}

std::string savedProgramName(int type) { return std::string(kBuiltins[type].key) + ".bin"; }
std::string savedProgramPath(int type) { return g_binaryFolder + "/" + savedProgramName(type); }
}  // namespace

void KTShaderCache::setProgramBinaryFolder(const std::string& folder) {
    g_binaryFolder = folder;
    if (folder.empty()) return;
    // Before anything is saved there: a save the end of a process cut short left its temporary
    // beside the programs, and no later save would ever take its place.
    KTAtomicFile::removeStaleTemporaries(folder, [](const std::string& name) {
        for (int type = 0; type < kShaderType_MAX; ++type) {
            if (name == savedProgramName(type)) return true;
        }
        return false;
    });
}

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
    bool ready = loadSavedBuiltin(program, type);
    if (!ready) {
        ready = loadDefaultShader(program, type);
        if (ready) saveBuiltin(program, type);
    }
    if (ready) {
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
    const char* names[3];
    builtinAttributes(type, names);
    for (GLuint index = 0; index < 3; ++index) {
        if (names[index]) program->addAttribute(names[index], index);
    }
    if (!program->link()) return false;
    program->updateUniforms();
    return true;
}

bool KTShaderCache::loadSavedBuiltin(KTGLProgram* program, int type) const {
    if (g_binaryFolder.empty() || !KTGLProgram::binariesSupported()) return false;
    const std::string path = savedProgramPath(type);
    std::string bytes;
    std::string problem;
    bool missing = false;
    if (!KTFileUtils::readRegularFile(path, KTFileUtils::kMaxFileDataSize, &bytes, &problem, &missing)) {
        // Built from the sources instead. A folder in the file's place stays, so each finding
        // is said once.
        if (!missing && reportedUnreadable().insert(path + ": " + problem).second) {
            engineLog("KTShaderCache: saved program '%s' %s; building it from its sources", path.c_str(),
                      problem.c_str());
        }
        return false;
    }
    SavedProgramHeader header{};
    if (bytes.size() < sizeof header) return false;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.magic, kSavedProgramMagic, sizeof header.magic) != 0 ||
        header.version != kSavedProgramVersion || header.length != bytes.size() - sizeof header ||
        header.fingerprint != builtinFingerprint(type) ||
        header.checksum != binaryChecksum(bytes.data() + sizeof header, header.length)) {
        return false;
    }
    if (!program->initWithBinary(header.format, bytes.data() + sizeof header, header.length)) return false;
    program->updateUniforms();
    return true;
}

void KTShaderCache::saveBuiltin(const KTGLProgram* program, int type) const {
    if (g_binaryFolder.empty()) return;
    SavedProgramHeader header{};
    std::vector<unsigned char> binary;
    GLenum format = 0;
    if (!program->getBinary(&format, &binary)) return;
    std::memcpy(header.magic, kSavedProgramMagic, sizeof header.magic);
    header.version = kSavedProgramVersion;
    header.fingerprint = builtinFingerprint(type);
    header.format = format;
    header.length = static_cast<uint32_t>(binary.size());
    header.checksum = binaryChecksum(binary.data(), binary.size());

    std::error_code error;
    std::filesystem::create_directories(g_binaryFolder, error);
    // Written aside and renamed, so a reader never sees half a file.
    std::string contents(reinterpret_cast<const char*>(&header), sizeof header);
    contents.append(reinterpret_cast<const char*>(binary.data()), binary.size());
    if (!KTAtomicFile::write(savedProgramPath(type), contents.data(), contents.size())) {
        engineLog("KTShaderCache: could not save program \"%s\" in %s", kBuiltins[type].key, g_binaryFolder.c_str());
    }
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
