/*
 * Keeps one lazily made set of engine settings and GL limits. Creation fills a dictionary with the
 * engine's own values; a later query, which needs loaded GL functions and a current context, adds
 * the driver's strings, limits and extension flags. The getters by name read that dictionary and
 * fall back to the caller's default. The stored extension string doubles as the sign that the
 * query has run.
 */
#include "base/KTConfiguration.h"

#include <cstdlib>
#include <cstring>

#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTInteger.h"
#include "base/KTLog.h"
#include "base/KTSharedPurge.h"
#include "base/KTString.h"
#include "renderer/KTGL.h"

namespace kite {

namespace {
KTConfiguration* g_sharedConfiguration = nullptr;
const char* const kEngineVersion = "kite 1.0.0";

// GL_MAX_SAMPLES_APPLE / _EXT / _IMG all share this value.
constexpr GLenum kMaxSamples = 0x8D57;

// The result is never null, so storing the extension string marks the query as done even when the
// context returned none.
const char* glText(GLenum name) {
    const GLubyte* text = KT_GL(GetString(name));
    return text ? reinterpret_cast<const char*>(text) : "";
}

// GL keeps an error flag until it is read, so one left uncleared here would be blamed on a later
// call.
int glInteger(GLenum name) {
    GLint value = 0;
    KT_GL(GetIntegerv(name, &value));
    // A query the context does not know raises GL_INVALID_ENUM; 0 stands then.
    clearGLErrors();
    return value;
}
}  // namespace

KTConfiguration* KTConfiguration::sharedConfiguration() {
    if (!g_sharedConfiguration) {
        g_sharedConfiguration = new KTConfiguration();
        if (!g_sharedConfiguration->init()) {
            engineLog("KTConfiguration: init failed");
        }
        // Runs once for each instance, so one made after a purge is registered again.
        registerSharedPurge(KTPurgeStage::Configuration, &KTConfiguration::purgeConfiguration);
    }
    return g_sharedConfiguration;
}

KTConfiguration* KTConfiguration::existingConfiguration() { return g_sharedConfiguration; }

// The global is cleared before the release, so code running during destruction finds no
// half-destroyed instance through it.
void KTConfiguration::purgeConfiguration() {
    KTConfiguration* configuration = g_sharedConfiguration;
    g_sharedConfiguration = nullptr;
    if (configuration) configuration->release();
}

KTConfiguration::~KTConfiguration() {
    if (m_valueDict) m_valueDict->release();
}

// The dictionary's creation reference is the one the destructor gives back; the autoreleased
// values live on because the dictionary retains them.
bool KTConfiguration::init() {
    m_valueDict = new KTDictionary();
    m_valueDict->setObject(KTString::create(kEngineVersion), "kite.version");
    m_valueDict->setObject(KTBool::create(false), "kite.compiled_with_profiler");
    m_valueDict->setObject(KTBool::create(true), "kite.compiled_with_gl_state_cache");
    return true;
}

KTConfiguration* KTConfiguration::withGLCapabilities() {
    KTConfiguration* configuration = sharedConfiguration();
    if (!configuration->hasQueriedGLCapabilities()) configuration->queryGLCapabilities();
    return configuration;
}

void KTConfiguration::queryGLCapabilities() {
    if (!gl().GetString || !gl().GetIntegerv) {
        engineLog("KTConfiguration: GL capabilities queried before the GL functions were loaded");
        // The extension string stays null on this path, so withGLCapabilities tries again on its
        // next call.
        return;
    }
    clearGLErrors();
    m_valueDict->setObject(KTString::create(glText(GL_VENDOR)), "gl.vendor");
    m_valueDict->setObject(KTString::create(glText(GL_RENDERER)), "gl.renderer");
    m_valueDict->setObject(KTString::create(glText(GL_VERSION)), "gl.version");

    // Must precede the extension checks below, which search this string.
    m_glExtensions = glText(GL_EXTENSIONS);

    m_maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    m_valueDict->setObject(KTInteger::create(m_maxTextureSize), "gl.max_texture_size");

    m_maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    m_valueDict->setObject(KTInteger::create(m_maxTextureUnits), "gl.max_texture_units");

    m_maxSamplesAllowed = glInteger(kMaxSamples);
    m_valueDict->setObject(KTInteger::create(m_maxSamplesAllowed), "gl.max_samples_allowed");

    m_supportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    m_valueDict->setObject(KTBool::create(m_supportsPVRTC), "gl.supports_PVRTC");

    // Set without asking the context, unlike the flags around it.
    m_supportsNPOT = true;
    m_valueDict->setObject(KTBool::create(m_supportsNPOT), "gl.supports_NPOT");

    m_supportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    m_valueDict->setObject(KTBool::create(m_supportsBGRA8888), "gl.supports_BGRA8888");

    m_supportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    m_valueDict->setObject(KTBool::create(m_supportsDiscardFramebuffer), "gl.supports_discard_framebuffer");

    // Without a vendor prefix the search matches both GL_OES_vertex_array_object and
    // GL_ARB_vertex_array_object.
    m_supportsShareableVAO = checkForGLExtension("vertex_array_object");
    m_valueDict->setObject(KTBool::create(m_supportsShareableVAO), "gl.supports_vertex_array_object");

    clearGLErrors();
}

// A plain substring search, so a name also matches a longer one that contains it. Before the query
// the answer is false.
bool KTConfiguration::checkForGLExtension(const char* name) const {
    return m_glExtensions && name && std::strstr(m_glExtensions, name) != nullptr;
}

const char* KTConfiguration::getCString(const char* key, const char* defaultValue) const {
    KTObject* value = m_valueDict ? m_valueDict->objectForKey(std::string(key ? key : "")) : nullptr;
    if (auto* text = dynamic_cast<KTString*>(value)) return text->getCString();
    return defaultValue;
}

// A stored number is not converted: a KTInteger gives the default.
bool KTConfiguration::getBool(const char* key, bool defaultValue) const {
    KTObject* value = m_valueDict ? m_valueDict->objectForKey(std::string(key ? key : "")) : nullptr;
    if (auto* flag = dynamic_cast<KTBool*>(value)) return flag->getValue();
    if (auto* text = dynamic_cast<KTString*>(value)) return text->boolValue();
    return defaultValue;
}

// Text goes through atof, so "2.5x" gives 2.5 and "abc" gives 0, not the default.
double KTConfiguration::getNumber(const char* key, double defaultValue) const {
    KTObject* value = m_valueDict ? m_valueDict->objectForKey(std::string(key ? key : "")) : nullptr;
    if (auto* number = dynamic_cast<KTDouble*>(value)) return number->getValue();
    if (auto* integer = dynamic_cast<KTInteger*>(value)) return integer->getValue();
    if (auto* text = dynamic_cast<KTString*>(value)) return std::atof(text->getCString());
    return defaultValue;
}

}  // namespace kite
