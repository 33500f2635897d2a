#pragma once
// KTFileUtilsLinux: the file utilities on a Linux desktop.
//
// Resources: the game's "res" tree next to the executable (<exe dir>/res), or the folder
// named by the environment variable KITE_RES_DIR. The game names its resource folders as
// they sit next to the executable ("res/sounds", ...), so a relative name whose first
// component is "res" is looked up in the resource root itself; any other relative name is
// looked up below the root. Relative names never leave the root: ".." components are refused.
//
// Writable and cache directories follow the XDG base-directory rules:
// $XDG_DATA_HOME/tonvale/ (default ~/.local/share/tonvale/) and $XDG_CACHE_HOME/tonvale/
// (default ~/.cache/tonvale/); a relative XDG value is ignored, as the rules say. Both are
// created on first use. With no home (HOME not absolute and no account entry) and no absolute
// XDG value, or where a folder from the base down belongs to another user or others may write in
// it, there is none: the path is empty and that is said once on stderr and in the log.
//
// Property lists are XML property lists, read and written in file order (KTPlist).

#include "platform/KTFileUtils.h"

namespace kite {

class KTFileUtilsLinux : public KTFileUtils {
public:
    KTFileUtilsLinux();

    std::string getWritablePath() override;
    std::string getCachesPath() override;
    // Regular files only (symbolic links are followed).
    bool isFileExist(const std::string& path) override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& fileName) override;

    KTDictionary* createDictionaryFromFile(const std::string& fileName) override;
    KTArray* createArrayFromFile(const std::string& fileName) override;
    [[nodiscard]] bool writeDictionaryToFile(KTDictionary* dictionary, const std::string& fullPath) override;

    // The resource root, ending with "/": $KITE_RES_DIR, else <exe dir>/res.
    const std::string& getResourceRootPath();

private:
    // The absolute path of a relative resource name, or empty text when it leaves the root.
    std::string resourcePath(const std::string& relativePath);
    // $<envName>/tonvale/ or $HOME/<fallback>/tonvale/, created when missing; empty when there is
    // none the player's files may go in.
    static std::string xdgDirectory(const char* envName, const char* fallbackUnderHome);

    std::string m_resourceRoot;
};

}  // namespace kite
