#pragma once
// KTFileUtils: the process-wide singleton through which every resource is found and read.
//
// A resource name becomes a full path by trying each search path combined with each
// resolution directory, in list order; answers are cached. The singleton is always the
// platform subclass chosen by createPlatformFileUtils(); it decides what exists, where
// the writable directory is and does the property-list work.
//
// Ownership: the singleton is a plain object (not reference counted), deleted by
// purgeFileUtils(). Buffers returned by getFileData / getFileDataFromZip are owned by the
// caller and freed with delete[]. createDictionaryFromFile / createArrayFromFile return a
// new object owned by the caller (one reference, not autoreleased).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kite {

class KTArray;
class KTDictionary;

// A folder held open: a descriptor of it, closed with the object, and the path it was found at
// (for messages). Names in it are opened, renamed and removed relative to the descriptor
// (openat, renameat, unlinkat, mkdirat), so they land in that folder whatever is put at its path
// meanwhile. Empty (fd() < 0) when there is none; the path alone when the folder decided on could
// not be made or opened (each use then fails as it comes).
class KTHeldFolder {
public:
    KTHeldFolder() = default;
    KTHeldFolder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~KTHeldFolder();
    KTHeldFolder(KTHeldFolder&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) { other.m_fd = -1; }
    KTHeldFolder& operator=(KTHeldFolder&& other) noexcept;
    KTHeldFolder(const KTHeldFolder&) = delete;
    KTHeldFolder& operator=(const KTHeldFolder&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Ends with "/"; empty when there is no folder.
    const std::string& path() const { return m_path; }
    // The folder `name` below this one (a link there, the player's, followed), made with private
    // permissions when missing; empty (errno set) when it cannot be made or opened, or is no folder.
    KTHeldFolder subfolder(const std::string& name) const;
    // Appends the names in the folder (no "." or ".."). False (errno set) when it cannot be read.
    bool names(std::vector<std::string>* names) const;

private:
    int m_fd = -1;
    std::string m_path;
};

class KTFileUtils {
public:
    // Largest file getFileData or getFileDataFromZip will read: 256 MiB. Anything the game
    // ships is far smaller, so a bigger size means a damaged or foreign file.
    static constexpr unsigned long kMaxFileDataSize = 256UL * 1024 * 1024;

    // Creates the platform singleton on first use and inits it.
    static KTFileUtils* sharedFileUtils();
    // Deletes the singleton; the next sharedFileUtils() makes a fresh one. The next ask for the
    // writable and caches paths looks at the folders anew, as a new run's first look, but for a
    // folder given up during the run (getWritablePath), which stays so: records are still written
    // after the engine's purge at exit.
    static void purgeFileUtils();
    // Whether the singleton exists now.
    static bool hasSharedFileUtils();
    // The writable path, from a passing platform instance: code on any thread, and code that runs
    // after the engine's purge (records written at exit), learns it without the singleton.
    static std::string currentWritablePath();
    // Reads the regular file at `path` whole (at most `maxBytes`) into `contents`. The file is
    // opened without blocking and its kind asked of the open file, so a named pipe or a device
    // in its place never holds the caller, and anything but a regular file is refused. On
    // failure returns false; `problem` (when given) says what is there or why it cannot be read,
    // to follow the quoted path in a log line ("is a folder", "is a named pipe", "is a link
    // that loops", "has 9 bytes, more than the limit of 8", "cannot be opened: ..."), and
    // `missing` (when given) tells a file that is not there at all from the rest. With `contents`
    // null the file is only opened and checked.
    static bool readRegularFile(const std::string& path, unsigned long maxBytes, std::string* contents,
                                std::string* problem = nullptr, bool* missing = nullptr);
    // The caches path, the same way.
    static std::string currentCachesPath();
    // The writable folder held open, the same way: what every writer of the game's files writes
    // through (openWritableFolder).
    static KTHeldFolder currentWritableFolder();

    virtual ~KTFileUtils();

    // The 32-bit type id of this class (the same for every platform subclass).
    virtual uint32_t getClassTypeInfo() const;

    // Empties the full-path cache.
    virtual void purgeCachedEntries();

    // Reads a whole regular file resolved through fullPathForFilename. Returns a new buffer
    // (caller frees with delete[]) holding *size bytes followed by one zero byte that is not
    // counted, or null with *size 0 when the file is missing, not a regular file, larger
    // than kMaxFileDataSize or cannot be read. An empty file gives a buffer and *size 0.
    virtual unsigned char* getFileData(const char* fileName, const char* mode, unsigned long* size);

    // Reads one member (case-sensitive name) of a zip archive whole. Same ownership and
    // failure rules as getFileData; a member whose data does not match its declared size or
    // checksum is a failure.
    virtual unsigned char* getFileDataFromZip(const char* zipFilePath, const char* fileName, unsigned long* size);

    // Absolute names come back unchanged; otherwise the first existing match of the search,
    // or the name itself when nothing matches (not cached). A relative name with ".."
    // components would leave the resource folders: it is refused (logged) with empty text.
    virtual std::string fullPathForFilename(const char* fileName);

    // Reads a property list whose "metadata"/"version" is 1 and uses its "filenames"
    // dictionary as the lookup dictionary.
    virtual void loadFilenameLookupFile(const char* fileName);
    // Retains the dictionary (null allowed), releases the old one, empties the cache.
    virtual void setFilenameLookupDictionary(KTDictionary* dictionary);

    // The directory of relativeFile followed by the looked-up name. The text lives in an
    // autoreleased string and stays valid until the current pool drains. The name comes
    // from a data file, so an absolute name or one with ".." components is refused: the
    // result is then empty text.
    virtual const char* fullPathFromRelativeFile(const char* fileName, const char* relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& orders);
    // Appends the text unchanged (no "/" is added) and keeps the cache.
    virtual void addSearchResolutionsOrder(const char* order);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;

    virtual void setSearchPaths(const std::vector<std::string>& paths);
    // Appends (or removes the first occurrence of) the entry built as setSearchPaths builds
    // it; the cache is kept.
    virtual void addSearchPath(const char* path);
    virtual void removeSearchPath(const char* path);
    virtual const std::vector<std::string>& getSearchPaths() const;

    // The directory where the game may write, ending with "/"; created on first use. Empty when
    // the game has none for this run (no home, or a folder another user could change), or none
    // any more (the folder changed during the run): nothing is kept then. The one answer on where
    // the player's data goes: every writer of the game's files asks at each write, for the folder
    // held (openWritableFolder) it writes through.
    virtual std::string getWritablePath() = 0;
    // The same folder held open: the very folder the answer was judged on, not a path to look up
    // again. Empty where getWritablePath is empty. By default the path opened now.
    virtual KTHeldFolder openWritableFolder();
    // The directory for caches, ending with "/"; created on first use. Empty as above.
    virtual std::string getCachesPath() = 0;
    virtual bool isFileExist(const std::string& path) = 0;
    virtual bool isAbsolutePath(const std::string& path);

    // Process-wide flag (true at start).
    virtual void setNotifyOnError(bool notify);
    virtual bool isNotifyOnError() const;

    [[nodiscard]] virtual bool init();

    // The name the lookup dictionary maps fileName to, or fileName itself.
    virtual std::string getNewFilename(const char* fileName);
    virtual std::string getPathForFilename(const std::string& fileName, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    // directory + fileName when that file exists, else empty text.
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& fileName);

    // Property lists. createDictionaryFromFile: null when unreadable. createArrayFromFile:
    // an empty array when unreadable. Both return a new object owned by the caller.
    virtual KTDictionary* createDictionaryFromFile(const std::string& fileName);
    virtual KTArray* createArrayFromFile(const std::string& fileName);
    // Writes to fullPath as given (not resolved), atomically; true only when the file was
    // completely written and moved into place.
    [[nodiscard]] virtual bool writeDictionaryToFile(KTDictionary* dictionary, const std::string& fullPath);

    // True when a resource name taken from a data file stays inside its root: not empty,
    // not absolute and without ".." components.
    static bool isContainedResourceName(const std::string& name);

protected:
    KTFileUtils();

    // Builds a search-path entry: default root prefix for relative paths, trailing "/".
    std::string makeSearchPathEntry(const std::string& path);

    KTDictionary* m_filenameLookupDict = nullptr;
    std::vector<std::string> m_searchResolutionsOrder;
    std::vector<std::string> m_searchPaths;
    std::string m_defaultResRootPath;
    std::map<std::string, std::string> m_fullPathCache;

    static bool s_notifyOnError;
};

// The one place that decides which platform implementation the portable code gets.
// Returns a new, not yet initialised object.
KTFileUtils* createPlatformFileUtils();
// Forgets what the platform's looks at the writable and caches folders found, but for the folders
// given up (purgeFileUtils).
void forgetPlatformFolderLooks();

}  // namespace kite
