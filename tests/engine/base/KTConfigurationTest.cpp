/*
 * Checks the configuration singleton in three states: its built-in entries and typed lookups, its
 * capability values before GL is queried, and the values it takes from GL. The fixture purges the
 * singleton around each test, so entries added by one do not reach the next. For the third state a
 * table of fake GL functions is installed, the query runs once, and the previous table goes back
 * before the results are read from the getters and the dictionary entries.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/KTConfiguration.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "renderer/KTGL.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {
// A GL that answers the configuration's queries with fixed values.
const char* g_extensions = "";
const GLubyte* fakeGetString(GLenum name) {
    if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(g_extensions);
    return reinterpret_cast<const GLubyte*>("fake");
}
// Writes just the two limits it knows; for other names the caller's variable keeps its earlier
// value, and the test expects 0 for the sample limit.
void fakeGetIntegerv(GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_SIZE) *value = 4096;
    if (name == GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) *value = 32;
    // The multisample limit is left unwritten, as by a context that does not know it.
}
GLenum fakeGetError() { return GL_NO_ERROR; }

class KTConfigurationTest : public kite::test::ObjectTest {
protected:
    void SetUp() override {
        // Starts without a configuration even if code outside this fixture has created one.
        KTConfiguration::purgeConfiguration();
        ObjectTest::SetUp();
    }
    void TearDown() override {
        KTConfiguration::purgeConfiguration();
        ObjectTest::TearDown();
    }
};

TEST_F(KTConfigurationTest, EngineEntriesAndDefaults) {
    KTConfiguration* conf = KTConfiguration::sharedConfiguration();
    EXPECT_DOUBLE_EQ(conf->getNumber("kite.fps", 60), 60);
    // The fallback is the opposite of the expected value here and in the next line, so a missing
    // entry would fail the test.
    EXPECT_TRUE(conf->getBool("kite.compiled_with_gl_state_cache", false));
    EXPECT_FALSE(conf->getBool("kite.compiled_with_profiler", true));
    EXPECT_STREQ(conf->getCString("kite.version", nullptr), "kite 1.0.0");
    EXPECT_EQ(conf->getCString("kite.compiled_with_profiler", nullptr), nullptr);  // not text

    // Text is converted by the getter that reads it: "false" becomes a bool and "2.5" a number.
    conf->getValues()->setObject(KTString::create("false"), "test.text");
    conf->getValues()->setObject(KTString::create("2.5"), "test.number");
    conf->getValues()->setObject(KTInteger::create(1), "test.integer");
    EXPECT_FALSE(conf->getBool("test.text", true));
    EXPECT_TRUE(conf->getBool("test.integer", true));  // an integer box is not a bool
    EXPECT_FALSE(conf->getBool("test.integer", false));
    EXPECT_DOUBLE_EQ(conf->getNumber("test.number", 0), 2.5);
    EXPECT_DOUBLE_EQ(conf->getNumber("test.integer", 0), 1);
}

TEST_F(KTConfigurationTest, CapabilitiesStayZeroUntilQueried) {
    KTConfiguration* conf = KTConfiguration::sharedConfiguration();
    EXPECT_EQ(conf->getMaxTextureSize(), 0);
    EXPECT_FALSE(conf->supportsNPOT());
    EXPECT_FALSE(conf->supportsPVRTC());
    EXPECT_FALSE(conf->supportsBGRA8888());
    EXPECT_FALSE(conf->checkForGLExtension("GL_OES_vertex_array_object"));
}

TEST_F(KTConfigurationTest, QueryFillsFieldsAndEntriesFromGL) {
    GLFunctions fake;
    fake.GetString = &fakeGetString;
    fake.GetIntegerv = &fakeGetIntegerv;
    fake.GetError = &fakeGetError;
    // The table lives on this stack frame, so the previous one must be put back before the test
    // returns.
    GLFunctions* previous = installGLFunctions(&fake);
    g_extensions = "GL_EXT_foo GL_IMG_texture_format_BGRA8888 GL_OES_vertex_array_object";

    KTConfiguration* conf = KTConfiguration::sharedConfiguration();
    conf->queryGLCapabilities();
    installGLFunctions(previous);

    EXPECT_EQ(conf->getMaxTextureSize(), 4096);
    EXPECT_EQ(conf->getMaxTextureUnits(), 32);
    EXPECT_EQ(conf->getMaxSamplesAllowed(), 0);
    EXPECT_TRUE(conf->supportsBGRA8888());  // the three-8 name is a prefix of the four-8 one
    // True although the extension list names nothing of the kind; before a query it is false.
    EXPECT_TRUE(conf->supportsNPOT());
    EXPECT_FALSE(conf->supportsPVRTC());
    EXPECT_TRUE(conf->supportsShareableVAO());
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.max_texture_size", 0), 4096);
    EXPECT_TRUE(conf->getBool("gl.supports_BGRA8888", false));
    EXPECT_STREQ(conf->getCString("gl.vendor", nullptr), "fake");
}

}  // namespace
