/*
 * Keeps decoded records in three dictionaries by name and, beside them, a list per data file of
 * what that file added. Registering a file creates its list and hands the path to the reader; the
 * add functions and loadSpriteSheet extend the list as records and sheets arrive. Removal walks
 * that list backwards into the stores and the sprite-frame cache, then makes the reader forget the
 * path. The list and the reader's memory of files must be cleared together, or a file could not be
 * loaded again.
 */
#include "armature/KTArmatureDataManager.h"

#include "armature/KTArmatureRecords.h"
#include "armature/KTDataReaderHelper.h"
#include "base/KTDictionary.h"
#include "base/KTSharedPurge.h"
#include "renderer/KTSpriteFrameCache.h"

namespace kite::armature {

namespace {
KTArmatureDataManager* g_manager = nullptr;
SpriteFrameHelper* g_spriteFrameHelper = nullptr;
}  // namespace

// The pointer is published after init succeeds, so a failed attempt returns null and the next call
// tries again. The purge is registered with each manager created, including one made after an
// earlier purge.
KTArmatureDataManager* KTArmatureDataManager::getInstance() {
    if (!g_manager) {
        auto* manager = new KTArmatureDataManager();
        if (!manager->init()) {
            manager->release();
            return nullptr;
        }
        g_manager = manager;
        registerSharedPurge(KTPurgeStage::ArmatureData, &KTArmatureDataManager::purgeSharedManager);
    }
    return g_manager;
}

void KTArmatureDataManager::purgeSharedManager() {
    if (g_manager) g_manager->release();
    g_manager = nullptr;
    // The records are gone, so every file must be decoded again when it is registered.
    KTDataReaderHelper::purgeSharedReader();
}

KTArmatureDataManager::~KTArmatureDataManager() {
    // Stores are null if init never ran. Each is emptied before its release, so the records go
    // even if someone else still holds the dictionary.
    for (KTDictionary* store : {m_armatureDatas, m_animationDatas, m_textureDatas}) {
        if (!store) continue;
        store->removeAllObjects();
        store->release();
    }
}

bool KTArmatureDataManager::init() {
    // Each new gives the manager one reference, which the destructor releases.
    m_armatureDatas = new KTDictionary();
    m_animationDatas = new KTDictionary();
    m_textureDatas = new KTDictionary();
    return true;
}

// Creates an empty record when the path has none. Being a map element, the reference stays valid
// when other paths are added, until this path is erased.
ConfigFileRecord& KTArmatureDataManager::recordFor(const std::string& configFilePath) {
    return m_configFileRecords[configFilePath];
}

const ConfigFileRecord* KTArmatureDataManager::getConfigFileRecord(const std::string& configFilePath) const {
    // Uses find because indexing would create a record, and null must mean the path has none. The
    // returned pointer is good until the path is removed or the manager is destroyed.
    const auto found = m_configFileRecords.find(configFilePath);
    return found == m_configFileRecords.end() ? nullptr : &found->second;
}

void KTArmatureDataManager::addArmatureFileInfo(const std::string& configFilePath) {
    recordFor(configFilePath);
    // Set before loadFile so that it already holds while the file is read. It stays on for the
    // life of this manager.
    m_autoLoadSheets = true;
    KTDataReaderHelper::getInstance()->loadFile(configFilePath);
}

void KTArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath) {
    const auto found = m_configFileRecords.find(configFilePath);
    if (found != m_configFileRecords.end()) {
        const ConfigFileRecord& record = found->second;
        // A name listed twice is harmless, since its second removal finds nothing.
        for (const std::string& name : record.armatures) removeArmatureData(name);
        for (const std::string& name : record.animations) removeAnimationData(name);
        for (const std::string& name : record.textures) removeTextureData(name);
        // The sprite-frame cache is fetched only when there are sheets to drop.
        if (!record.plistFiles.empty()) {
            KTSpriteFrameCache* frames = KTSpriteFrameCache::sharedSpriteFrameCache();
            for (const std::string& plist : record.plistFiles) frames->removeSpriteFramesFromFile(plist.c_str());
        }
        // Erased last, because record refers into this entry.
        m_configFileRecords.erase(found);
    }
    // Runs even when the path has no record, so the reader can decode it again in either case.
    KTDataReaderHelper::getInstance()->forgetFile(configFilePath);
}

void KTArmatureDataManager::addArmatureData(const std::string& id, KTArmatureData* data,
                                            const std::string& configFilePath) {
    // A null record leaves both the store and the path's list unchanged. Otherwise the id is
    // listed for later removal, even if it replaces a record from another file.
    if (!m_armatureDatas || !data) return;
    recordFor(configFilePath).armatures.push_back(id);
    m_armatureDatas->setObject(data, id);
}

void KTArmatureDataManager::addAnimationData(const std::string& id, KTAnimationData* data,
                                             const std::string& configFilePath) {
    if (!m_animationDatas || !data) return;
    recordFor(configFilePath).animations.push_back(id);
    m_animationDatas->setObject(data, id);
}

void KTArmatureDataManager::addTextureData(const std::string& id, KTTextureData* data,
                                           const std::string& configFilePath) {
    if (!m_textureDatas || !data) return;
    recordFor(configFilePath).textures.push_back(id);
    m_textureDatas->setObject(data, id);
}

KTArmatureData* KTArmatureDataManager::getArmatureData(const std::string& id) const {
    // The cast is unchecked and relies on addArmatureData storing this type alone; the other two
    // getters depend on their stores in the same way.
    return m_armatureDatas ? static_cast<KTArmatureData*>(m_armatureDatas->objectForKey(id)) : nullptr;
}

KTAnimationData* KTArmatureDataManager::getAnimationData(const std::string& id) const {
    return m_animationDatas ? static_cast<KTAnimationData*>(m_animationDatas->objectForKey(id)) : nullptr;
}

KTTextureData* KTArmatureDataManager::getTextureData(const std::string& id) const {
    return m_textureDatas ? static_cast<KTTextureData*>(m_textureDatas->objectForKey(id)) : nullptr;
}

void KTArmatureDataManager::removeArmatureData(const std::string& id) {
    if (m_armatureDatas) m_armatureDatas->removeObjectForKey(id);
}

void KTArmatureDataManager::removeAnimationData(const std::string& id) {
    if (m_animationDatas) m_animationDatas->removeObjectForKey(id);
}

void KTArmatureDataManager::removeTextureData(const std::string& id) {
    if (m_textureDatas) m_textureDatas->removeObjectForKey(id);
}

void KTArmatureDataManager::loadSpriteSheet(const std::string& plistPath, const std::string& imagePath,
                                            const std::string& configFilePath) {
    // The sheet is listed before it is loaded, so removal asks the cache to drop its frames
    // whatever the load achieved.
    recordFor(configFilePath).plistFiles.push_back(plistPath);
    SpriteFrameHelper::getInstance()->loadSheet(plistPath, imagePath);
}

// Created on first use and not released by purgeSharedManager; it has no state of its own, so it
// can serve a later manager too.
SpriteFrameHelper* SpriteFrameHelper::getInstance() {
    if (!g_spriteFrameHelper) g_spriteFrameHelper = new SpriteFrameHelper();
    return g_spriteFrameHelper;
}

void SpriteFrameHelper::loadSheet(const std::string& plistPath, const std::string& imagePath) {
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFileAndTextureName(plistPath.c_str(),
                                                                                        imagePath.c_str());
}

}  // namespace kite::armature
