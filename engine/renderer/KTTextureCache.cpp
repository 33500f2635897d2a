/*
 * Maps string keys to textures and loads a texture when its key is not stored yet. addImage turns
 * a name into a full path, looks it up, and on a miss picks a loader from the file name; the other
 * add functions store their results in the same dictionary. That dictionary holds the reference
 * that keeps a stored texture alive, and removeUnusedTextures relies on it by treating a retain
 * count of 1 as unused. m_namesWithoutFile records keys that bypass the path search, so entries
 * are removed through removeStored, which updates both.
 */
#include "renderer/KTTextureCache.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTTexture2D.h"

namespace kite {

namespace {

KTTextureCache* s_sharedTextureCache = nullptr;

std::string fullPath(const char* name) { return KTFileUtils::sharedFileUtils()->fullPathForFilename(name); }

// The lower-case last path component: loaders are chosen by the file's own name, so a
// directory such as "art.pvr/" or "pkm/" cannot send a PNG to the wrong loader.
std::string lowerFileName(const std::string& path) {
    // A path without a slash is used whole; "UI/Hero.PNG" gives "hero.png".
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which bytes of non-ASCII names can be.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Matches the extension anywhere in the name, and the first match wins: "a.png.webp" counts as
// PNG. The name must already be lower case.
KTImageFormat imageFormatForName(const std::string& lowerName) {
    if (contains(lowerName, ".png")) return KTImageFormat::PNG;
    if (contains(lowerName, ".jpg") || contains(lowerName, ".jpeg")) return KTImageFormat::JPEG;
    if (contains(lowerName, ".tif") || contains(lowerName, ".tiff")) return KTImageFormat::TIFF;
    if (contains(lowerName, ".webp")) return KTImageFormat::WebP;
    return KTImageFormat::Unknown;
}

}  // namespace

KTTextureCache* KTTextureCache::sharedTextureCache() {
    if (!s_sharedTextureCache) {
        s_sharedTextureCache = new KTTextureCache();
        if (!s_sharedTextureCache->init()) engineLog("KTTextureCache: init failed");
        registerSharedPurge(KTPurgeStage::TextureCache, &KTTextureCache::purgeSharedTextureCache);
        // The callback looks at the shared pointer each time it runs instead of capturing the
        // cache, because the cache may have been purged by then.
        registerCachedDataPurge(KTCachePurgeStage::UnusedTextures, [] {
            if (s_sharedTextureCache) s_sharedTextureCache->removeUnusedTextures();
        });
    }
    return s_sharedTextureCache;
}

// Clearing the pointer along with the release is what lets the next sharedTextureCache() build and
// register a new cache.
void KTTextureCache::purgeSharedTextureCache() { KT_SAFE_RELEASE_NULL(s_sharedTextureCache); }

KTTextureCache::KTTextureCache() = default;

KTTextureCache::~KTTextureCache() { KT_SAFE_RELEASE(m_textures); }

bool KTTextureCache::init() {
    m_textures = new KTDictionary();
    return true;
}

KTTexture2D* KTTextureCache::addImage(const char* path) {
    if (!path) return nullptr;
    // Names that resolve to the same file share one entry, because the lookup uses the resolved
    // path.
    const std::string key = fullPath(path);
    if (key.empty()) return nullptr;
    if (KTObject* stored = m_textures->objectForKey(key)) return static_cast<KTTexture2D*>(stored);

    const std::string name = lowerFileName(key);
    // The full path is passed on, so a PVR texture loaded this way is stored under its full path,
    // unlike one added directly by a short name.
    if (contains(name, ".pvr")) return addPVRImage(key.c_str());
    if (contains(name, ".pkm")) return addETCImage(key.c_str());

    KTImage* image = new KTImage();
    KTTexture2D* result = nullptr;
    if (image->initWithImageFile(key.c_str(), imageFormatForName(name))) {
        KTTexture2D* texture = new KTTexture2D();
        if (texture->initWithImage(image)) {
            m_textures->setObject(texture, key);
            result = texture;
        } else {
            engineLog("KTTextureCache: cannot make a texture of '%s'", key.c_str());
        }
        texture->release();  // the dictionary keeps a stored texture alive
    } else {
        engineLog("KTTextureCache: cannot read the image '%s'", key.c_str());
    }
    image->release();
    return result;
}

KTTexture2D* KTTextureCache::addPVRImage(const char* path) {
    if (!path || !*path) return nullptr;
    // The path is resolved only for loading. A file added here by a short name and also through
    // addImage therefore gets two entries and two textures.
    const std::string key(path);
    if (KTObject* stored = m_textures->objectForKey(key)) return static_cast<KTTexture2D*>(stored);
    KTTexture2D* texture = new KTTexture2D();
    if (!texture->initWithPVRFile(fullPath(path).c_str())) {
        engineLog("KTTextureCache: cannot load the PVR file '%s'", path);
        texture->release();
        return nullptr;
    }
    m_textures->setObject(texture, key);
    // Drops the reference from new and leaves the dictionary's. The returned pointer stays valid
    // while the entry is stored, so a caller that keeps it longer must retain it.
    texture->release();
    return texture;
}

KTTexture2D* KTTextureCache::addETCImage(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string key(path);
    if (KTObject* stored = m_textures->objectForKey(key)) return static_cast<KTTexture2D*>(stored);
    KTTexture2D* texture = new KTTexture2D();
    // KTTexture2D::initWithETCFile returns false here, so a call that gets this far logs, releases
    // the empty texture and stores nothing.
    if (!texture->initWithETCFile(fullPath(path).c_str())) {
        engineLog("KTTextureCache: cannot load the ETC file '%s'", path);
        texture->release();
        return nullptr;
    }
    m_textures->setObject(texture, key);
    texture->release();
    return texture;
}

KTTexture2D* KTTextureCache::addTextureForImage(KTImage* image, const char* key) {
    std::string fullKey;
    if (key) {
        fullKey = storedKey(key);
        if (KTObject* stored = m_textures->objectForKey(fullKey)) return static_cast<KTTexture2D*>(stored);
    }
    KTTexture2D* texture = new KTTexture2D();
    if (!texture->initWithImage(image)) {
        // Storing a texture without pixels would hand the same blank texture to every later
        // caller of this key.
        engineLog("KTTextureCache: cannot make a texture from the image for key '%s'", key ? key : "(none)");
        texture->release();
        return nullptr;
    }
    if (key) {
        m_textures->setObject(texture, fullKey);
        // A full path equal to the name is taken to mean that no file was found. Remembering the
        // name lets storedKey return it directly next time.
        if (fullKey == key) m_namesWithoutFile.insert(fullKey);
        // The reference from new lasts until the pool drains, so the texture outlives an immediate
        // removal of its key. Until then its retain count is above 1 and removeUnusedTextures
        // passes over it.
        texture->autorelease();
    }
    return texture;
}

KTTexture2D* KTTextureCache::textureForKey(const char* key) {
    if (!key) return nullptr;
    return static_cast<KTTexture2D*>(m_textures->objectForKey(storedKey(key)));
}

void KTTextureCache::removeTexture(KTTexture2D* texture) {
    if (!texture) return;
    // Keys are copied out first, since removing an entry during the walk would destroy the element
    // the loop is standing on.
    std::vector<std::string> keys;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_textures, element) {
        if (element->getObject() == texture) keys.push_back(element->getStringKey());
    }
    for (const std::string& key : keys) removeStored(key);
}

void KTTextureCache::removeTextureForKey(const char* key) {
    if (!key) return;
    removeStored(storedKey(key));
}

void KTTextureCache::removeUnusedTextures() {
    // Collect first, then remove: a texture that only becomes unreferenced through this
    // removal stays for the next call.
    std::vector<std::string> unused;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(m_textures, element) {
        // A count of 1 is the dictionary's own reference, so nothing else holds the texture.
        if (element->getObject()->retainCount() == 1) unused.push_back(element->getStringKey());
    }
    for (const std::string& key : unused) removeStored(key);
}

std::string KTTextureCache::storedKey(const char* name) const {
    // This test has to come before the path search: a file of the same name that appears later
    // would otherwise change the key and hide the stored texture.
    if (m_namesWithoutFile.count(name)) return name;
    return fullPath(name);
}

void KTTextureCache::removeStored(const std::string& key) {
    m_textures->removeObjectForKey(key);
    // A name left in the set would keep skipping the file search after its texture is gone.
    m_namesWithoutFile.erase(key);
}

}  // namespace kite
