#pragma once
// What the armature tests share: a fixture with a private resource folder that empties the data
// manager (and with it the reader's list of decoded files) before the leak check, and the
// fixture files' folder.

#include <fstream>
#include <iterator>
#include <string>

#include "armature/KTArmatureDataManager.h"
#include "armature/KTDataReaderHelper.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTextureCache.h"
#include "support/FileTestFolder.h"

namespace kite::test {

inline std::string readFileForArmature(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string armatureFixture(const char* name) { return std::string(KITE_ARMATURE_FIXTURES) + "/" + name; }

// One row of a table of record values: ints, bools and floats alike, compared as doubles.
struct RecordValue {
    template <typename Actual, typename Expected>
    RecordValue(const char* what, Actual actual, Expected expected)
        : what(what), actual(static_cast<double>(actual)), expected(static_cast<double>(expected)) {}
    const char* what;
    double actual;
    double expected;
};

class ArmatureTest : public FileTestFolder {
protected:
    void TearDown() override {
        armature::KTArmatureDataManager::purgeSharedManager();
        KTSpriteFrameCache::purgeSharedSpriteFrameCache();
        KTTextureCache::purgeSharedTextureCache();
        FileTestFolder::TearDown();
    }

    static armature::KTArmatureDataManager* manager() { return armature::KTArmatureDataManager::getInstance(); }

    // Decodes text as the data file `path` (its extension picks the form).
    static void decode(const std::string& path, const std::string& text) {
        armature::KTDataReaderHelper::getInstance()->loadData(path, text.data(), text.size());
    }
};

}  // namespace kite::test
