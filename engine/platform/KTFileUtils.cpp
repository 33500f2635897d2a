/*
 * Turns resource names into full paths and reads files, zip members and folder listings for the
 * engine. A relative name is first checked for leaving the resource folders, then looked up in the
 * path cache, renamed through the lookup dictionary and tried against the search paths and
 * resolution directories until the platform reports an existing file. Plain files are then opened
 * and judged through one shared helper, so both readers refuse the same kinds of file. The
 * singleton holds the cache, the lists and the dictionary, while the static path questions can be
 * answered by a short-lived platform object. Folder handles own their descriptor and hand it on by
 * move.
 */
#include "platform/KTFileUtils.h"

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "base/KTString.h"

namespace kite {

namespace {

KTFileUtils* s_sharedFileUtils = nullptr;

// Closes the archive (and the open member) on every way out of getFileDataFromZip.
struct ZipCloser {
    // Null until unzOpen succeeds, so an archive that never opened is not closed.
    unzFile zip = nullptr;
    // Set once unzOpenCurrentFile succeeds and cleared before the reader closes the member itself,
    // so the member is closed exactly once.
    bool memberOpen = false;
    ~ZipCloser() {
        // The member goes first because it is reached through the archive handle, which unzClose
        // frees.
        if (memberOpen) unzCloseCurrentFile(zip);
        if (zip) unzClose(zip);
    }
};

// A descriptor closed on every way out.
struct ReadDescriptor {
    int fd = -1;
    ~ReadDescriptor() {
        if (fd >= 0) close(fd);
    }
};

// What a file that is not a regular one is, in words.
std::string fileKindInWords(mode_t mode) {
    // The kinds exclude one another, so the order of the tests does not matter. Each text follows
    // the quoted path in a message, as in "'x' is a folder".
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a named pipe";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode)) return "is a character device";
    if (S_ISBLK(mode)) return "is a block device";
    return "is not a regular file";
}

// Opens `path` for reading without blocking (a pipe without a writer or a device must not
// hold the caller) and checks that the open file is a regular one of at most maxBytes: true
// with the descriptor open and *length its size, else false with `problem` and `missing` set
// as readRegularFile describes them.
bool openRegularFile(const std::string& path, unsigned long maxBytes, ReadDescriptor* file, size_t* length,
                     std::string* problem, bool* missing) {
    *missing = false;
    // O_CLOEXEC keeps the descriptor out of programs the process starts, and O_NOCTTY stops a
    // terminal device at this path from becoming the controlling terminal.
    file->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file->fd < 0) {
        // Saved at once, because the stat below may overwrite errno before the message is built.
        const int error = errno;
        struct stat info;
        if (error == ENOENT) {
            *missing = true;
            *problem = "does not exist";
        } else if (error == ELOOP) {
            *problem = "is a link that loops";
        } else if (error == ENXIO && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            *problem = fileKindInWords(info.st_mode);  // a socket, or a device without its driver
        } else {
            *problem = std::string("cannot be opened: ") + std::strerror(error);
        }
        return false;
    }
    // Ask the open file, not the name, so the answer is about what will be read.
    struct stat info;
    if (fstat(file->fd, &info) != 0) {
        *problem = std::string("cannot be examined: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *problem = fileKindInWords(info.st_mode);
        return false;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. The
    // limit itself is allowed: with maxBytes 8, a file of 8 bytes passes and one of 9 is refused.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        *problem = "has " + std::to_string(static_cast<long long>(info.st_size)) + " bytes, more than the limit of " +
                   std::to_string(maxBytes);
        return false;
    }
    // O_NONBLOCK does nothing to a regular file's reads.
    *length = static_cast<size_t>(info.st_size);
    return true;
}

// Reads up to `length` bytes; the count read (less when the file shrank), or -1 on an error.
ssize_t readUpTo(int fd, char* buffer, size_t length) {
    // read may deliver less than asked, so the loop goes on from `done` until the length is
    // reached or the file ends. For length 10 and reads of 6 and 4 it returns 10; if the second
    // read gives 0 it returns 6. A length of 0 returns 0 without reading.
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, buffer + done, length - done);
        // A signal interrupted the call before any byte arrived, so the same read is simply
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

// Static, so the setting outlives a purge of the singleton and is shared by every instance.
bool KTFileUtils::s_notifyOnError = true;

// The object is stored before init runs, and a failed init is logged while the object stays in
// use. The purges are registered here, so code that never asks for the singleton registers
// nothing.
KTFileUtils* KTFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = createPlatformFileUtils();
        if (!s_sharedFileUtils->init()) {
            engineLog("KTFileUtils: init of the platform file utilities failed");
        }
        registerSharedPurge(KTPurgeStage::FileUtils, &KTFileUtils::purgeFileUtils);
        registerCachedDataPurge(KTCachePurgeStage::FilePaths, [] {
            // Checked at the time of the call, since the singleton may have been deleted after
            // this was registered.
            if (s_sharedFileUtils) s_sharedFileUtils->purgeCachedEntries();
        });
    }
    return s_sharedFileUtils;
}

// Deletes the object and also clears what the platform remembers outside it; otherwise a new
// singleton would start from the old folder answers.
void KTFileUtils::purgeFileUtils() {
    KT_SAFE_DELETE(s_sharedFileUtils);
    forgetPlatformFolderLooks();
}

bool KTFileUtils::hasSharedFileUtils() { return s_sharedFileUtils != nullptr; }

// The passing object is never given init(), so a platform's getWritablePath has to work on an
// object fresh from createPlatformFileUtils.
std::string KTFileUtils::currentWritablePath() {
    std::unique_ptr<KTFileUtils> passing(createPlatformFileUtils());
    return passing->getWritablePath();
}

// The returned handle owns its descriptor, so it stays usable after the passing object is
// destroyed here.
KTHeldFolder KTFileUtils::currentWritableFolder() {
    std::unique_ptr<KTFileUtils> passing(createPlatformFileUtils());
    return passing->openWritableFolder();
}

KTHeldFolder KTFileUtils::openWritableFolder() {
    std::string path = getWritablePath();
    if (path.empty()) return KTHeldFolder();
    // O_DIRECTORY makes the open fail when the path is not a folder. A failure gives -1, which
    // goes into the handle together with the path, so the caller can still name the folder in a
    // message.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return KTHeldFolder(fd, std::move(path));
}

KTHeldFolder::~KTHeldFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

// Closes the descriptor held so far, then takes over the other's and sets that one to -1, so one
// descriptor never has two owners. Without the self check, moving an object onto itself would
// close its own descriptor.
KTHeldFolder& KTHeldFolder::operator=(KTHeldFolder&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

KTHeldFolder KTHeldFolder::subfolder(const std::string& name) const {
    if (m_fd < 0) {
        errno = ENOENT;
        return KTHeldFolder();
    }
    // An existing entry is fine at this point, whatever its kind; the open below, with
    // O_DIRECTORY, turns away one that is not a folder.
    if (::mkdirat(m_fd, name.c_str(), 0700) != 0 && errno != EEXIST) return KTHeldFolder();
    // A link there is the player's (the held folder is closed to others' writes): followed.
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return KTHeldFolder();
    // The slash keeps the rule that a path ends with "/": "/data/" and "saves" give
    // "/data/saves/".
    return KTHeldFolder(fd, m_path + name + "/");
}

bool KTHeldFolder::names(std::vector<std::string>* names) const {
    // Opening "." anew gives a descriptor with its own read position, so each call lists from the
    // start, and closedir closes this one rather than m_fd.
    const int fd = m_fd >= 0 ? ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* directory = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!directory) {
        // Taken before close can change errno. An empty handle made no system call, so it reports
        // EBADF itself.
        const int error = m_fd >= 0 ? errno : EBADF;
        // fdopendir takes over the descriptor only when it succeeds; after a failure it still has
        // to be closed here.
        if (fd >= 0) ::close(fd);
        errno = error;
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before the loop.
    errno = 0;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    // Kept across closedir, which may set errno itself. After an error, the names read so far
    // remain in the caller's list.
    const int error = errno;
    closedir(directory);
    errno = error;
    return error == 0;
}

// Unlike the writable path, this asks the singleton when there is one and makes a passing object
// only otherwise.
std::string KTFileUtils::currentCachesPath() {
    if (s_sharedFileUtils) return s_sharedFileUtils->getCachesPath();
    std::unique_ptr<KTFileUtils> passing(createPlatformFileUtils());
    return passing->getCachesPath();
}

KTFileUtils::KTFileUtils() = default;

KTFileUtils::~KTFileUtils() { KT_SAFE_RELEASE_NULL(m_filenameLookupDict); }

// The class is named outright in typeid, so the result does not depend on the object's real type.
// Each step multiplies and then xors in the upper-cased character, wrapping at 32 bits: a name
// "ab" would give 0x41, then 0x41006611. The text of typeid names is up to the compiler, so the id
// is not portable between compilers.
uint32_t KTFileUtils::getClassTypeInfo() const {
    // Every platform subclass answers with the base class's id, computed once.
    static const uint32_t id = [] {
        uint32_t hash = 0;
        for (const char* p = typeid(KTFileUtils).name(); *p; ++p) {
            hash *= 16777619u;
            hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*p)));
        }
        return hash;
    }();
    return id;
}

// Copies the default root as it is now, so a subclass must set m_defaultResRootPath before calling
// this. The empty resolution stands for the file lying directly in its folder.
bool KTFileUtils::init() {
    m_searchPaths.push_back(m_defaultResRootPath);
    m_searchResolutionsOrder.push_back("");
    return true;
}

// Cached paths are not checked against the disk again, so this is what makes a moved or newly
// added file be searched for afresh.
void KTFileUtils::purgeCachedEntries() { m_fullPathCache.clear(); }

unsigned char* KTFileUtils::getFileData(const char* fileName, const char* mode, unsigned long* size) {
    if (size) *size = 0;
    if (!fileName || !mode || !size) {
        engineLog("KTFileUtils::getFileData: missing argument (file %p, mode %p, size %p)",
                  static_cast<const void*>(fileName), static_cast<const void*>(mode), static_cast<void*>(size));
        return nullptr;
    }
    // A refused name comes back as empty text. Opening that fails with ENOENT and counts as
    // missing, so the refusal is logged only once.
    const std::string fullPath = fullPathForFilename(fileName);
    ReadDescriptor file;
    size_t length = 0;
    std::string problem;
    bool missing = false;
    if (!openRegularFile(fullPath, kMaxFileDataSize, &file, &length, &problem, &missing)) {
        // A missing file is an ordinary answer (callers probe optional files); anything else
        // is worth a line.
        if (!missing) engineLog("KTFileUtils::getFileData: '%s' %s", fullPath.c_str(), problem.c_str());
        return nullptr;
    }
    // The extra byte holds the closing zero, and it also gives an empty file a real buffer, which
    // tells it apart from a failure.
    auto* buffer = new (std::nothrow) unsigned char[length + 1];
    if (!buffer) {
        engineLog("KTFileUtils::getFileData: no memory for %zu bytes of '%s'", length, fullPath.c_str());
        return nullptr;
    }
    const ssize_t read = readUpTo(file.fd, reinterpret_cast<char*>(buffer), length);
    if (read < 0) {
        engineLog("KTFileUtils::getFileData: read error in '%s': %s", fullPath.c_str(), std::strerror(errno));
        delete[] buffer;
        return nullptr;
    }
    // A file that shrank since fstat gives what it still holds.
    buffer[read] = 0;
    *size = static_cast<unsigned long>(read);
    return buffer;
}

// Works on local values and fills the outputs at the end, so `contents` is left untouched on
// failure, while `problem` and `missing` are set either way when given.
bool KTFileUtils::readRegularFile(const std::string& path, unsigned long maxBytes, std::string* contents,
                                  std::string* problem, bool* missing) {
    std::string why;
    bool absent = false;
    ReadDescriptor file;
    size_t length = 0;
    bool ok = openRegularFile(path, maxBytes, &file, &length, &why, &absent);
    if (ok && contents) {
        std::string bytes(length, '\0');
        const ssize_t read = length > 0 ? readUpTo(file.fd, &bytes[0], length) : 0;
        if (read < 0) {
            why = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
        } else {
            // Cuts off the zero filling left at the end when the file shrank after its size was
            // taken.
            bytes.resize(static_cast<size_t>(read));
            *contents = std::move(bytes);
        }
    }
    if (problem) *problem = ok ? std::string() : why;
    if (missing) *missing = absent;
    return ok;
}

// The archive path is opened as given, without the resource search, so callers resolve it first.
// The size is checked before memory is taken, and the buffer is handed over only after the member
// has been closed without an error.
unsigned char* KTFileUtils::getFileDataFromZip(const char* zipFilePath, const char* fileName, unsigned long* size) {
    if (size) *size = 0;
    if (!zipFilePath || !fileName || !size || zipFilePath[0] == '\0') return nullptr;

    ZipCloser zip;
    zip.zip = unzOpen(zipFilePath);
    if (!zip.zip) {
        engineLog("KTFileUtils::getFileDataFromZip: cannot open archive '%s'", zipFilePath);
        return nullptr;
    }
    if (unzLocateFile(zip.zip, fileName, 1) != UNZ_OK) {
        engineLog("KTFileUtils::getFileDataFromZip: no member '%s' in '%s'", fileName, zipFilePath);
        return nullptr;
    }
    unz_file_info64 info;
    char memberName[260];
    if (unzGetCurrentFileInfo64(zip.zip, &info, memberName, sizeof(memberName), nullptr, 0, nullptr, 0) != UNZ_OK) {
        engineLog("KTFileUtils::getFileDataFromZip: cannot read the entry of '%s' in '%s'", fileName, zipFilePath);
        return nullptr;
    }
    // The declared size comes from the archive and may be anything.
    if (info.uncompressed_size > kMaxFileDataSize) {
        engineLog("KTFileUtils::getFileDataFromZip: member '%s' of '%s' declares %llu bytes, more than the limit "
                  "of %lu",
                  fileName, zipFilePath, static_cast<unsigned long long>(info.uncompressed_size), kMaxFileDataSize);
        return nullptr;
    }
    if (unzOpenCurrentFile(zip.zip) != UNZ_OK) {
        engineLog("KTFileUtils::getFileDataFromZip: cannot open member '%s' of '%s'", fileName, zipFilePath);
        return nullptr;
    }
    zip.memberOpen = true;

    const size_t length = static_cast<size_t>(info.uncompressed_size);
    auto* buffer = new (std::nothrow) unsigned char[length + 1];
    if (!buffer) {
        engineLog("KTFileUtils::getFileDataFromZip: no memory for %zu bytes of '%s'", length, fileName);
        return nullptr;
    }
    size_t total = 0;
    while (total < length) {
        // The cast cannot lose anything, because length was held to kMaxFileDataSize above.
        const int got = unzReadCurrentFile(zip.zip, buffer + total, static_cast<unsigned>(length - total));
        // Zero means the data ended and a negative value an error; both leave total short of
        // length, which the test after the loop catches.
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    // Closing the member verifies the checksum once all declared bytes were read.
    zip.memberOpen = false;
    const int closeResult = unzCloseCurrentFile(zip.zip);
    // Both parts are needed: the count catches data that ends early, such as 7 of 10 declared
    // bytes, and the close result catches data of full length with a wrong checksum.
    if (total != length || closeResult != UNZ_OK) {
        engineLog("KTFileUtils::getFileDataFromZip: member '%s' of '%s' is damaged (%zu of %zu bytes, close %d)",
                  fileName, zipFilePath, total, length, closeResult);
        delete[] buffer;
        return nullptr;
    }
    buffer[length] = 0;
    *size = length;
    return buffer;
}

std::string KTFileUtils::getNewFilename(const char* fileName) {
    if (!fileName) return std::string();
    if (m_filenameLookupDict) {
        // An entry that is absent or not a string becomes null here, and the name is then used
        // unchanged, as it is for an empty string.
        auto* mapped = dynamic_cast<KTString*>(m_filenameLookupDict->objectForKey(fileName));
        if (mapped && mapped->length() > 0) {
            // The lookup table is a data file: its answers must stay inside the resources.
            if (!isContainedResourceName(mapped->getCString())) {
                engineLog("KTFileUtils: lookup entry '%s' -> '%s' leaves the resource folders, ignored", fileName,
                          mapped->getCString());
                return fileName;
            }
            return mapped->getCString();
        }
    }
    return fileName;
}

// The resolution directory goes between the name's own folder and the file: "ui/btn.png" with
// "hd/" and "/res/" gives "/res/ui/hd/btn.png". A name without a slash adds no folder of its own.
std::string KTFileUtils::getPathForFilename(const std::string& fileName, const std::string& resolutionDirectory,
                                            const std::string& searchPath) {
    std::string file = fileName;
    std::string directory;
    const size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        directory = fileName.substr(0, slash + 1);
        file = fileName.substr(slash + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + directory + resolutionDirectory, file);
}

std::string KTFileUtils::getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& fileName) {
    std::string path = directory + fileName;
    // Empty text is the sign for "no match" that lets fullPathForFilename go on to its next
    // combination.
    return isFileExist(path) ? path : std::string();
}

std::string KTFileUtils::fullPathForFilename(const char* fileName) {
    if (!fileName) return std::string();
    // Absolute names skip the containment check, the cache and the lookup dictionary.
    if (isAbsolutePath(fileName)) return fileName;
    // Relative names are resources; one that climbs out of the resource folders is refused
    // rather than handed on, where opening it would read whatever it points at.
    if (fileName[0] != '\0' && !isContainedResourceName(fileName)) {
        engineLog("KTFileUtils::fullPathForFilename: refused '%s': it leaves the resource folders", fileName);
        return std::string();
    }

    // The key is the name as asked for, before the lookup dictionary renames it. That is why
    // replacing the dictionary has to empty the cache.
    auto cached = m_fullPathCache.find(fileName);
    if (cached != m_fullPathCache.end()) return cached->second;

    const std::string newName = getNewFilename(fileName);
    // All resolutions of one search path are tried before the next path. With paths "A/", "B/" and
    // resolutions "hd/", "" the order for "f" is A/hd/f, A/f, B/hd/f, B/f.
    for (const std::string& searchPath : m_searchPaths) {
        for (const std::string& resolution : m_searchResolutionsOrder) {
            std::string fullPath = getPathForFilename(newName, resolution, searchPath);
            if (!fullPath.empty()) {
                m_fullPathCache[fileName] = fullPath;
                return fullPath;
            }
        }
    }
    // Gives back the name asked for, not the renamed one.
    return fileName;
}

// Only joins text: no search path is tried and no file has to exist. "c.png" relative to
// "a/b.plist" gives "a/c.png"; when relativeFile is null or has no slash, the looked-up name
// stands alone.
const char* KTFileUtils::fullPathFromRelativeFile(const char* fileName, const char* relativeFile) {
    std::string result;
    if (fileName && isContainedResourceName(fileName)) {
        const std::string relative = relativeFile ? relativeFile : "";
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos) result = relative.substr(0, slash + 1);
        result += getNewFilename(fileName);
    } else {
        engineLog("KTFileUtils::fullPathFromRelativeFile: refused '%s' (relative to '%s'): it leaves its folder",
                  fileName ? fileName : "(null)", relativeFile ? relativeFile : "(null)");
    }
    return KTString::create(result)->getCString();
}

// Replaces the list, so {"hd", "sd/"} becomes "hd/", "sd/", "". The old list is cleared before
// `orders` is read, so `orders` must not be the reference returned by getSearchResolutionsOrder.
void KTFileUtils::setSearchResolutionsOrder(const std::vector<std::string>& orders) {
    m_fullPathCache.clear();
    m_searchResolutionsOrder.clear();
    bool hasEmpty = false;
    for (std::string order : orders) {
        if (order.empty()) {
            hasEmpty = true;
        } else if (order.back() != '/') {
            order += '/';
        }
        m_searchResolutionsOrder.push_back(order);
    }
    // Keeps files outside any resolution folder findable, as the last choice. A caller that lists
    // "" itself decides its place.
    if (!hasEmpty) m_searchResolutionsOrder.push_back("");
}

void KTFileUtils::addSearchResolutionsOrder(const char* order) {
    // Lands behind the entries already there, so it is tried last within each search path.
    if (order) m_searchResolutionsOrder.push_back(order);
}

const std::vector<std::string>& KTFileUtils::getSearchResolutionsOrder() const { return m_searchResolutionsOrder; }

// With the root "/res/", "img" becomes "/res/img/", "/sd" becomes "/sd/" and "" becomes the root
// itself.
std::string KTFileUtils::makeSearchPathEntry(const std::string& path) {
    std::string entry = isAbsolutePath(path) ? path : m_defaultResRootPath + path;
    if (!entry.empty() && entry.back() != '/') entry += '/';
    return entry;
}

void KTFileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    m_fullPathCache.clear();
    m_searchPaths.clear();
    bool hasRoot = false;
    for (const std::string& path : paths) {
        std::string entry = makeSearchPathEntry(path);
        // Compared after the entry is built, so a caller can place the root early by passing "" or
        // its full path.
        if (entry == m_defaultResRootPath) hasRoot = true;
        m_searchPaths.push_back(entry);
    }
    // The root is always searched, last unless the caller gave it a place.
    if (!hasRoot) m_searchPaths.push_back(m_defaultResRootPath);
}

void KTFileUtils::addSearchPath(const char* path) {
    if (path) m_searchPaths.push_back(makeSearchPathEntry(path));
}

void KTFileUtils::removeSearchPath(const char* path) {
    if (!path) return;
    // Built the same way as when it was added, so "img" and "img/" remove the same entry.
    const std::string entry = makeSearchPathEntry(path);
    for (auto it = m_searchPaths.begin(); it != m_searchPaths.end(); ++it) {
        if (*it == entry) {
            // erase makes the iterator invalid, so the loop has to end here; a second equal entry
            // stays.
            m_searchPaths.erase(it);
            return;
        }
    }
}

const std::vector<std::string>& KTFileUtils::getSearchPaths() const { return m_searchPaths; }

bool KTFileUtils::isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

void KTFileUtils::setNotifyOnError(bool notify) { s_notifyOnError = notify; }

bool KTFileUtils::isNotifyOnError() const { return s_notifyOnError; }

void KTFileUtils::setFilenameLookupDictionary(KTDictionary* dictionary) {
    m_fullPathCache.clear();
    // Retained before the old one is released: if the same dictionary is set again, releasing
    // first could free it.
    KT_SAFE_RETAIN(dictionary);
    KT_SAFE_RELEASE(m_filenameLookupDict);
    m_filenameLookupDict = dictionary;
}

// An unreadable file or one with another version leaves the current dictionary in place.
void KTFileUtils::loadFilenameLookupFile(const char* fileName) {
    if (!fileName) return;
    const std::string fullPath = fullPathForFilename(fileName);
    KTDictionary* dict = createDictionaryFromFile(fullPath);
    if (!dict) {
        engineLog("KTFileUtils::loadFilenameLookupFile: cannot read '%s'", fullPath.c_str());
        return;
    }
    auto* metadata = dynamic_cast<KTDictionary*>(dict->objectForKey("metadata"));
    if (metadata && metadata->valueForKey("version")->intValue() == 1) {
        // The setter takes its own reference, so the inner dictionary survives the release of
        // `dict` below. If "filenames" is absent or not a dictionary, null is passed and the
        // current mapping is dropped.
        setFilenameLookupDictionary(dynamic_cast<KTDictionary*>(dict->objectForKey("filenames")));
    } else {
        engineLog("KTFileUtils::loadFilenameLookupFile: '%s' has no version 1 metadata, ignored", fullPath.c_str());
    }
    // createDictionaryFromFile hands over one reference, which is given back on both branches.
    dict->release();
}

// The base class reads no property lists. Unless a platform overrides this, loadFilenameLookupFile
// logs the failure and changes nothing.
KTDictionary* KTFileUtils::createDictionaryFromFile(const std::string&) { return nullptr; }

KTArray* KTFileUtils::createArrayFromFile(const std::string&) { return nullptr; }

bool KTFileUtils::writeDictionaryToFile(KTDictionary*, const std::string&) { return false; }

// Compares whole components, so "a..b" passes while "ui/../x" fails at its second part. It looks
// at the text alone and does not follow links on disk.
bool KTFileUtils::isContainedResourceName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        // The last component has no slash after it; ending it at size() moves start to size() + 1,
        // which stops the loop.
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace kite
