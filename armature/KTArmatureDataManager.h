#pragma once
// KTArmatureDataManager: the process-wide store of decoded armature data. A program registers
// an armature data file (addArmatureFileInfo); the file reader decodes it into armature,
// animation and texture records, which the manager keeps by name, remembering which names
// and sprite sheets each data file brought in so that removeArmatureFileInfo takes them all
// out again. SpriteFrameHelper loads a data file's sprite sheets into the sprite-frame cache.
//
// Ownership: the manager retains the records it stores (a record given to an add function
// may be released by the caller afterwards); getters return records that the manager owns.
// The singleton is created on first use; purgeSharedManager (also run by the director's end)
// drops it with every record and makes the reader forget the files it decoded.
// Main thread only.

#include <map>
#include <string>
#include <vector>

#include "base/KTObject.h"

namespace kite {
class KTDictionary;
}  // namespace kite

namespace kite::armature {

class KTAnimationData;
class KTArmatureData;
class KTTextureData;

// What one data file brought in, in the order of loading; a name added twice stands twice.
struct ConfigFileRecord {
    std::vector<std::string> plistFiles;  // full paths of the sprite-sheet property lists loaded
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;
};

class KTArmatureDataManager : public KTObject {
public:
    static KTArmatureDataManager* getInstance();
    // Releases the singleton and every record it holds, and lets the reader decode every
    // data file again.
    static void purgeSharedManager();

    ~KTArmatureDataManager() override;

    // Creates the three dictionaries.
    virtual bool init();

    // Makes sure the path has a record, turns on the loading of sprite sheets and has the
    // reader decode the file (at most once per path until the path is removed).
    void addArmatureFileInfo(const std::string& configFilePath);
    // Removes every armature, animation and texture name the path's record lists (also when a
    // later file replaced the record of that name), drops the frames of its sprite sheets,
    // erases the record and lets the reader decode the path again.
    virtual void removeArmatureFileInfo(const std::string& configFilePath);

    // Store the record under id (replacing an earlier record of that name) and list id under
    // the path's record, which is created when absent.
    void addArmatureData(const std::string& id, KTArmatureData* data, const std::string& configFilePath = "");
    void addAnimationData(const std::string& id, KTAnimationData* data, const std::string& configFilePath = "");
    void addTextureData(const std::string& id, KTTextureData* data, const std::string& configFilePath = "");

    // The record of that name, or null.
    KTArmatureData* getArmatureData(const std::string& id) const;
    KTAnimationData* getAnimationData(const std::string& id) const;
    KTTextureData* getTextureData(const std::string& id) const;

    // Remove and release the record of that name; nothing when absent.
    void removeArmatureData(const std::string& id);
    void removeAnimationData(const std::string& id);
    void removeTextureData(const std::string& id);

    // Lists the property list under the path's record and loads the sheet's frames.
    void loadSpriteSheet(const std::string& plistPath, const std::string& imagePath,
                         const std::string& configFilePath);

    bool isAutoLoadSheets() const { return m_autoLoadSheets; }

    // The three stores (name -> record), for walking what is loaded.
    KTDictionary* getArmatureDatas() const { return m_armatureDatas; }
    KTDictionary* getAnimationDatas() const { return m_animationDatas; }
    KTDictionary* getTextureDatas() const { return m_textureDatas; }
    // What the data file brought in, or null when the path has no record.
    const ConfigFileRecord* getConfigFileRecord(const std::string& configFilePath) const;

private:
    KTArmatureDataManager() = default;
    ConfigFileRecord& recordFor(const std::string& configFilePath);

    KTDictionary* m_armatureDatas = nullptr;   // KTArmatureData by armature name, retained
    KTDictionary* m_animationDatas = nullptr;  // KTAnimationData by armature name, retained
    KTDictionary* m_textureDatas = nullptr;    // KTTextureData by image name, retained
    bool m_autoLoadSheets = false;
    std::map<std::string, ConfigFileRecord> m_configFileRecords;
};

// Loads the frames of an armature's sprite sheets into the shared sprite-frame cache.
class SpriteFrameHelper {
public:
    static SpriteFrameHelper* getInstance();
    // The frames of the property list, with the image loaded through the texture cache;
    // nothing when the image cannot be loaded.
    void loadSheet(const std::string& plistPath, const std::string& imagePath);
};

}  // namespace kite::armature
