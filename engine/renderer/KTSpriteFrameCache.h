#pragma once
// KTSpriteFrameCache: the process-wide table of sprite frames by name, filled from
// texture-atlas property lists (layouts "format" 0 to 3, values in pixels).
//
// Ownership: the cache holds the only reference to each frame it made; frames returned by
// spriteFrameByName are not retained for the caller. Frames retain their textures, which
// the texture cache also holds.

#include <set>
#include <string>

#include "base/KTObject.h"

namespace kite {

class KTDictionary;
class KTSpriteFrame;
class KTTexture2D;

class KTSpriteFrameCache : public KTObject {
public:
    // Creates the cache on first use (and registers its purges with the director's seam).
    static KTSpriteFrameCache* sharedSpriteFrameCache();
    // Releases the cache with every frame it holds.
    static void purgeSharedSpriteFrameCache();

    ~KTSpriteFrameCache() override;

    // Loads the frames of a property list once (by the name given). The texture is the
    // metadata's "textureFileName" next to the list, else the list's name with its
    // extension replaced by ".png". Nothing is added, and the list is not marked as loaded,
    // when the list or its texture cannot be read.
    void addSpriteFramesWithFile(const char* plist);
    // The same with a texture given by the caller.
    void addSpriteFramesWithFileAndTexture(const char* plist, KTTexture2D* texture);
    // The same with the texture loaded through the texture cache; nothing when it cannot be.
    void addSpriteFramesWithFileAndTextureName(const char* plist, const char* textureFileName);
    // Adds the frames of an atlas dictionary; frame names already held keep their frames.
    void addSpriteFramesWithDictionary(KTDictionary* dictionary, KTTexture2D* texture);

    // The frame of that name, else the frame an alias of that name points to, else null.
    KTSpriteFrame* spriteFrameByName(const char* name);

    // Removes the frames named in the list's "frames" and forgets that the list was loaded.
    void removeSpriteFramesFromFile(const char* plist);
    // Removes every frame named in the dictionary's "frames". Aliases stay.
    void removeSpriteFramesFromDictionary(KTDictionary* dictionary);

private:
    KTSpriteFrameCache();
    [[nodiscard]] bool init();

    KTDictionary* m_frames = nullptr;   // name -> KTSpriteFrame, retained
    KTDictionary* m_aliases = nullptr;  // alias -> KTString frame name, retained
    std::set<std::string> m_loadedFiles;
};

}  // namespace kite
