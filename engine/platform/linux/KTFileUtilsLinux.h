#pragma once
// KTFileUtilsLinux: the file utilities on a Linux desktop.
//
// Resources: the game's "res" tree next to the executable (<exe dir>/res), or the folder
// named by the environment variable KITE_RES_DIR. The executable is found through
// /proc/self/exe, or where /proc is missing (a chroot, a sandbox) by the name it was started as
// (noteProgramStart), as the shell found it. The game names its resource folders as
// they sit next to the executable ("res/sounds", ...), so a relative name whose first
// component is "res" is looked up in the resource root itself; any other relative name is
// looked up below the root. Relative names never leave the root: ".." components are refused.
//
// Writable and cache directories follow the XDG base-directory rules:
// $XDG_DATA_HOME/tonvale/ (default ~/.local/share/tonvale/) and $XDG_CACHE_HOME/tonvale/
// (default ~/.cache/tonvale/); a relative XDG value is ignored, as the rules say. Both are
// created on first use, each folder from the base down looked at before anything is made in it.
// With no home (HOME not absolute and no account entry) and no absolute XDG value, with a home
// that is not there or not the process's user's own (the administrator's run with the player's
// HOME), or where a folder from the base down belongs to another user or others may write in it
// below the base, there is none: nothing is made, the path is empty and that is said once on
// stderr and in the log.
//
// That first look decides for the run and holds the folder open, and every writer of the game's
// files asks again at each write (openWritableFolder) and writes through the folder held, never its
// path looked up again: the folder found stays the game's while it is at its name, its owner's and
// closed to others' writes, judged on the folder held (fstat) and on what is at its name. Swapped for another, handed to another user or opened to others
// during the run, it is given up for the rest of the run, at exit too: the path is empty from then
// on and that is said once. Moved away or removed, it is looked for anew as at the first look, and
// the folder the game makes then is the player's folder from then on (once the run holds its lock
// there, when the run claimed the folder: claimWritableFolder).
//
// Property lists are XML property lists, read and written in file order (KTPlist).

#include <functional>
#include <string>
#include <vector>

#include "platform/KTFileUtils.h"
#include "platform/linux/KTFolderLock.h"

namespace kite {

class KTFileUtilsLinux : public KTFileUtils {
public:
    KTFileUtilsLinux();

    std::string getWritablePath() override;
    KTHeldFolder openWritableFolder() override;
    std::string getCachesPath() override;
    // Regular files only (symbolic links are followed).
    bool isFileExist(const std::string& path) override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& fileName) override;

    KTDictionary* createDictionaryFromFile(const std::string& fileName) override;
    KTArray* createArrayFromFile(const std::string& fileName) override;
    [[nodiscard]] bool writeDictionaryToFile(KTDictionary* dictionary, const std::string& fullPath) override;

    // Notes the name the program was started as (argv[0]) and the folder it was started in, for
    // finding its own folder without /proc. Call in main before anything changes the folder.
    static void noteProgramStart(const char* name);
    // The folder of the running program, ending with "/": where `selfLink` (/proc/self/exe)
    // points, else where `name` leads from `folder` (a name with a slash) or from the folders of
    // `searchPath` (PATH) in turn, links resolved. Empty when neither finds it: `problem` then
    // says what is missing.
    static std::string findProgramFolder(const char* selfLink, const std::string& name, const std::string& folder,
                                         const char* searchPath, std::string* problem);
    // True when the resource root is a folder that can be passed through and each of `required`
    // (names below the root, "textures/a.png") is a file there that can be read and is not empty;
    // otherwise `problem` says, in one line, which folder lacks what and that KITE_RES_DIR names the
    // game's res folder. Without its resources a game shows nothing but a black window: it checks
    // first, for the few files its first screen cannot be built without.
    static bool checkResourceRoot(const std::vector<std::string>& required, std::string* problem);

    // One copy of the game per data folder: takes `lock` (KTFolderLock::take, with the earlier
    // versions' lock file `lockFileName`) on the writable folder, to be held for the run; `folder`
    // (when given) is that folder. Once it is taken, a folder the game makes anew at that name
    // during the run (the player moved it away or removed it) is the player's only once the run
    // holds the same lock there too, taken right after making it, before anything is written in
    // it, and held until the process ends; where another copy got there first, that folder is
    // given up for the run, said once. One the system cannot lock is used, after a line in the log.
    static KTFolderLock::Outcome claimWritableFolder(KTFolderLock* lock, const char* lockFileName, std::string* folder,
                                                     std::string* problem);

    // Test seam: `hook` runs after each look at the data or cache folder that found it may be
    // written, before the caller writes through it (a name swapped there then). Null: none.
    static void setAfterLookHook(std::function<void()> hook);

    // The resource root, ending with "/": $KITE_RES_DIR, else <exe dir>/res; empty (and said
    // once in the log) when the executable's folder cannot be found, and no resource is found then.
    const std::string& getResourceRootPath();

private:
    // The absolute path of a relative resource name, or empty text when it leaves the root.
    std::string resourcePath(const std::string& relativePath);
    // $<envName>/tonvale/ or $HOME/<fallback>/tonvale/, created when missing (a missing XDG base
    // too, in the nearest folder that is there); empty when there is none the player's files may
    // go in, or no more (see the header). Decided at the first look, for the run (decideXdgDirectory
    // does the looking; *madeLast tells whether it made the folder itself), and asked at each write.
    // *fd (when given) gets a descriptor of the folder held (the caller closes it), -1 without one.
    static std::string xdgDirectory(const char* envName, const char* fallbackUnderHome, int* fd = nullptr);
    static std::string lookAtXdgDirectory(const char* envName, const char* fallbackUnderHome, int* fd);
    static std::string decideXdgDirectory(const char* envName, const char* fallbackUnderHome, bool* madeLast);

    // $KITE_RES_DIR or <program folder>/res/, or empty when the program's folder is not found.
    static std::string resourceRoot(std::string* problem);

    std::string m_resourceRoot;
    bool m_resourceRootLooked = false;
};

}  // namespace kite
