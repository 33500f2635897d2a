#pragma once
// KTTextureCache: the process-wide table of loaded textures, so that every image file is
// decoded and uploaded once and shared by everything that names it.
//
// Keys are full paths (KTFileUtils::fullPathForFilename), except PVR textures added
// directly through addPVRImage, which are stored under the path exactly as passed.
// The loader is chosen from the file name: ".pvr" and ".pkm" in the file name (not in a
// directory name) pick the PVR and ETC loaders, anything else goes to KTImage.
//
// Ownership: the cache holds exactly one reference to each stored texture. Textures
// returned by the add and lookup functions are not retained for the caller (the cache
// keeps them alive while they are stored); the one exception is addTextureForImage without
// a key, whose result the caller owns.
//
// Main (GL) thread only; every load needs a current GL context.

#include <set>
#include <string>

#include "base/KTObject.h"

namespace kite {

class KTDictionary;
class KTImage;
class KTTexture2D;

class KTTextureCache : public KTObject {
public:
    // Creates the cache on first use (and registers its purges with the director's seam).
    static KTTextureCache* sharedTextureCache();
    // Releases the cache and every texture only it held; the next sharedTextureCache()
    // starts empty.
    static void purgeSharedTextureCache();

    ~KTTextureCache() override;

    // The texture of an image file, loaded and stored on first use. Null for an empty name,
    // a missing or undecodable file, or an image larger than the maximum texture size; a
    // failed load stores nothing.
    KTTexture2D* addImage(const char* path);

    // The texture stored under `path` as passed, else one loaded from the PVR file at its
    // full path and stored under `path`. Null when the file cannot be loaded.
    KTTexture2D* addPVRImage(const char* path);

    // As addPVRImage for ETC files; these never load on this platform, so the result is null.
    KTTexture2D* addETCImage(const char* path);

    // With a key: the texture stored under the key's full path, else a new texture made from
    // `image` and stored under it (not retained for the caller). Without a key: always a
    // new texture that is not stored and whose one reference the caller owns. Null when the
    // texture cannot be made from the image; nothing is stored then.
    KTTexture2D* addTextureForImage(KTImage* image, const char* key);

    // The texture stored under the key's full path, or null. A key stored by
    // addTextureForImage that named no file keeps finding its texture even if a file of that
    // name appears later.
    KTTexture2D* textureForKey(const char* key);

    // Removes every key that maps to `texture` (null does nothing).
    void removeTexture(KTTexture2D* texture);
    // Removes the entry of the key's full path (null does nothing).
    void removeTextureForKey(const char* key);
    // Removes every texture that only the cache holds. Textures that become unreferenced
    // only through this removal stay until the next call.
    void removeUnusedTextures();

private:
    KTTextureCache();
    [[nodiscard]] bool init();

    // The key a name is stored under: its full path. A texture made from an image under a
    // name that is no file keeps the name itself as its key; such names are found again
    // without searching the resource folders (sprites ask for their white texture often).
    std::string storedKey(const char* name) const;
    void removeStored(const std::string& key);

    KTDictionary* m_textures = nullptr;  // key -> KTTexture2D, retained
    std::set<std::string> m_namesWithoutFile;  // stored keys given to addTextureForImage that name no file
};

}  // namespace kite
