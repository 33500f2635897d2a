#pragma once
// KTConfiguration: what the GL implementation offers (texture size limit, compression and
// format extensions) and the engine's named settings, read with defaults.
//
// The singleton retains its values dictionary. Capabilities stay at their zero values
// (maximum texture size 0, every support flag false) until `queryGLCapabilities` runs
// with a current GL context; textures cannot be made before that.

#include "base/KTObject.h"

namespace kite {

class KTDictionary;

class KTConfiguration : public KTObject {
public:
    static KTConfiguration* sharedConfiguration();
    // The instance when it has been made, else null; never makes it.
    static KTConfiguration* existingConfiguration();
    static void purgeConfiguration();
    // The shared configuration with the GL capabilities read: queried now when nothing has
    // asked yet (or the configuration was purged since). Needs a current context.
    static KTConfiguration* withGLCapabilities();

    ~KTConfiguration() override;
    [[nodiscard]] bool init();

    // Reads the GL strings, limits and extensions into the fields and values. Needs a
    // current context; GL errors raised by the queries are cleared.
    void queryGLCapabilities();
    bool checkForGLExtension(const char* name) const;

    int getMaxTextureSize() const { return m_maxTextureSize; }
    int getMaxTextureUnits() const { return m_maxTextureUnits; }
    int getMaxSamplesAllowed() const { return m_maxSamplesAllowed; }
    bool supportsNPOT() const { return m_supportsNPOT; }
    bool supportsPVRTC() const { return m_supportsPVRTC; }
    bool supportsBGRA8888() const { return m_supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return m_supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return m_supportsShareableVAO; }
    bool hasQueriedGLCapabilities() const { return m_glExtensions != nullptr; }

    // The text of a KTString value, else `defaultValue` (also for an absent key).
    const char* getCString(const char* key, const char* defaultValue) const;
    // A KTBool's value or a KTString's boolValue, else `defaultValue`.
    bool getBool(const char* key, bool defaultValue) const;
    // A KTDouble's or KTInteger's value, or a KTString read as a number, else `defaultValue`.
    double getNumber(const char* key, double defaultValue) const;

    // The values dictionary (not retained for the caller).
    KTDictionary* getValues() const { return m_valueDict; }

private:
    KTConfiguration() = default;

    int m_maxTextureSize = 0;
    bool m_supportsPVRTC = false;
    bool m_supportsNPOT = false;
    bool m_supportsBGRA8888 = false;
    bool m_supportsDiscardFramebuffer = false;
    bool m_supportsShareableVAO = false;
    int m_maxSamplesAllowed = 0;
    int m_maxTextureUnits = 0;
    const char* m_glExtensions = nullptr;  // owned by the GL implementation
    KTDictionary* m_valueDict = nullptr;
};

}  // namespace kite
