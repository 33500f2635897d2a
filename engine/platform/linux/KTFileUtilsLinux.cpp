#include "platform/linux/KTFileUtilsLinux.h"

#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "platform/KTPlist.h"

namespace kite {

KTFileUtils* createPlatformFileUtils() { return new KTFileUtilsLinux(); }

namespace {

// Says once per folder and run that `path` cannot be made a folder, and why: the writable path is
// asked for again and again.
void sayCannotCreate(const std::string& path, const std::string& why) {
    static auto* mutex = new std::mutex();  // never destroyed, for the writes at exit
    static auto* reported = new std::set<std::string>();
    std::lock_guard<std::mutex> lock(*mutex);
    if (reported->insert(path).second) {
        engineLog("KTFileUtilsLinux: cannot create folder '%s': %s", path.c_str(), why.c_str());
    }
}

// Makes the folder `path` with private permissions unless something is there under its name (the
// caller looks at what it finds); false when it could not, said once. *made tells whether this
// call made it.
bool makeFolder(const std::string& path, bool* made) {
    *made = mkdir(path.c_str(), 0700) == 0;
    if (*made || errno == EEXIST) return true;
    sayCannotCreate(path, std::strerror(errno));
    return false;
}

// The folder above `path` ("/" for a folder at the top), or empty text for "/" itself.
std::string parentFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return std::string();
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The home folder: $HOME when it is absolute, else the account's; empty when neither is.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid())) {
        if (entry->pw_dir && entry->pw_dir[0] == '/') return entry->pw_dir;
    }
    return std::string();
}

// Says `message` once per run, on stderr and in the log, for each `key`.
void sayOnce(const std::string& key, const std::string& message) {
    static auto* mutex = new std::mutex();  // never destroyed, for the writes at exit
    static auto* said = new std::set<std::string>();
    std::lock_guard<std::mutex> lock(*mutex);
    if (!said->insert(key).second) return;
    engineLog("KTFileUtilsLinux: %s", message.c_str());
    sayOnStderr("%s", loggableText(message).c_str());
}

// What a folder on the way to the game's own must be, besides a folder (a link to one serves, when
// the link too is the player's or the administrator's).
enum class FolderRule {
    kHome,        // the home the process was given: its user's own
    kBase,        // an XDG base folder, or the folder a missing one is made in: not another user's
    kGameFolder,  // below the base: not another user's, and closed to others' writes
};

enum class FolderCheck {
    kFit,
    kRefused,  // another user's, or open to others' writes: nothing is kept there
    kBroken,   // no folder can be there (a file, a link to nothing, a loop): each use fails
};

// Whether the folder `path` may lead to the player's files under `rule`; `why` says why not. The
// administrator's folders count as the player's but for the home: a process whose user does not
// own the home it was given (the administrator's, run with the player's HOME) makes nothing there,
// as what it made would be closed to the player from then on.
FolderCheck checkFolder(const std::string& path, FolderRule rule, std::string* why) {
    struct stat entry;
    struct stat folder;
    const uid_t self = geteuid();
    if (lstat(path.c_str(), &entry) != 0) {
        *why = std::strerror(errno);
        return FolderCheck::kBroken;
    }
    if (S_ISLNK(entry.st_mode) && entry.st_uid != self && entry.st_uid != 0) {
        *why = "it belongs to another user";
        return FolderCheck::kRefused;
    }
    if (stat(path.c_str(), &folder) != 0) {
        *why = std::strerror(errno);
        return FolderCheck::kBroken;
    }
    if (!S_ISDIR(folder.st_mode)) {
        *why = "it is no folder";
        return FolderCheck::kBroken;
    }
    if (rule == FolderRule::kHome && folder.st_uid != self) {
        *why = "it belongs to user " + std::to_string(folder.st_uid) + ", and the game runs as user " +
               std::to_string(self);
    } else if (folder.st_uid != self && folder.st_uid != 0) {
        *why = "it belongs to another user";
    } else if (rule == FolderRule::kGameFolder && (folder.st_mode & S_IWOTH)) {
        *why = "other users can write in it";
    } else {
        return FolderCheck::kFit;
    }
    return FolderCheck::kRefused;
}

// What main noted of the start (noteProgramStart); never destroyed, for what runs at exit.
std::string& startName() {
    static auto* name = new std::string();
    return *name;
}

std::string& startFolder() {
    static auto* folder = new std::string();
    return *folder;
}

}  // namespace

KTFileUtilsLinux::KTFileUtilsLinux() = default;

void KTFileUtilsLinux::noteProgramStart(const char* name) {
    startName() = name ? name : "";
    char* folder = getcwd(nullptr, 0);
    startFolder() = folder ? folder : "";
    std::free(folder);
}

std::string KTFileUtilsLinux::findProgramFolder(const char* selfLink, const std::string& name,
                                                const std::string& folder, const char* searchPath,
                                                std::string* problem) {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink(selfLink, &buffer[0], buffer.size() - 1);
    const int linkError = length < 0 ? errno : ENOENT;
    if (length > 0 && buffer[0] == '/') {
        buffer.resize(static_cast<size_t>(length));
        return buffer.substr(0, buffer.rfind('/') + 1);
    }
    const std::string linkProblem = std::string(selfLink) + " cannot be read (" + std::strerror(linkError) + ")";
    // Where the one who started the program found it: a name with a slash from the folder it was
    // started in, a bare name in the folders of PATH in turn (an empty one being the folder it was
    // started in), as a shell looks.
    const auto fromStartFolder = [&](const std::string& path) {
        if (!path.empty() && path[0] == '/') return path;
        return folder.empty() ? std::string() : withTrailingSlash(folder) + path;
    };
    std::vector<std::string> candidates;
    if (name.find('/') != std::string::npos) {
        candidates.push_back(fromStartFolder(name));
    } else if (!name.empty() && searchPath) {
        const std::string path = searchPath;
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            const std::string entry = path.substr(start, end - start);
            candidates.push_back(fromStartFolder(entry.empty() ? name : withTrailingSlash(entry) + name));
            start = end + 1;
        }
    }
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        char* real = realpath(candidate.c_str(), nullptr);
        if (!real) continue;
        const std::string resolved = real;
        std::free(real);
        struct stat info {};
        if (stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(resolved.c_str(), X_OK) == 0) {
            return resolved.substr(0, resolved.rfind('/') + 1);
        }
    }
    if (problem) {
        if (name.empty()) {
            *problem = linkProblem + " and the program was started without a name";
        } else if (name.find('/') != std::string::npos) {
            *problem = linkProblem + " and the program '" + name + "' it was started as is not there" +
                       (name[0] == '/' ? "" : " from the folder it was started in");
        } else {
            *problem = linkProblem + " and the program '" + name + "' it was started as is in no folder of PATH";
        }
    }
    return std::string();
}

std::string KTFileUtilsLinux::resourceRoot(std::string* problem) {
    const char* fromEnvironment = std::getenv("KITE_RES_DIR");
    if (fromEnvironment && fromEnvironment[0] != '\0') return withTrailingSlash(fromEnvironment);
    std::string why;
    const std::string folder = findProgramFolder("/proc/self/exe", startName(), startFolder(), std::getenv("PATH"), &why);
    if (folder.empty()) {
        if (problem) *problem = "cannot find the game's folder, which holds its resources: " + why;
        return std::string();
    }
    return folder + "res/";
}

bool KTFileUtilsLinux::checkResourceRoot(const std::vector<std::string>& required, std::string* problem) {
    const char* variable = std::getenv("KITE_RES_DIR");
    const std::string hint = variable && variable[0] != '\0'
                                 ? "; KITE_RES_DIR names it, and must name the game's res folder"
                                 : "; KITE_RES_DIR may name the game's res folder";
    std::string why;
    const std::string root = resourceRoot(&why);
    if (root.empty()) {
        if (problem) *problem = why + hint;
        return false;
    }
    // Its files are opened by name: a folder the game may pass through is enough (one it cannot
    // list, mode 711, serves), by the rights the process runs with.
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || faccessat(AT_FDCWD, root.c_str(), X_OK, AT_EACCESS) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        why = "it is no folder";
    }
    if (!why.empty()) {
        if (problem) *problem = "the game's resource folder " + root + " cannot be read: " + why + hint;
        return false;
    }
    // A folder that is there but is not the game's (the one above it, one of its subfolders) or
    // lacks its files (an install cut short) would show a window of one colour.
    for (const std::string& name : required) {
        const std::string file = root + name;
        if (stat(file.c_str(), &info) != 0 || faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0) {
            const int error = errno;
            why = error == ENOENT || error == ENOTDIR ? "has no " + name
                                                      : "has " + name + ", which cannot be read: " + std::strerror(error);
        } else if (!S_ISREG(info.st_mode)) {
            why = "has " + name + ", which is no file";
        } else if (info.st_size == 0) {
            why = "has " + name + " empty";
        } else {
            continue;
        }
        if (problem) *problem = "the game's resource folder " + root + " " + why + hint;
        return false;
    }
    return true;
}

const std::string& KTFileUtilsLinux::getResourceRootPath() {
    if (!m_resourceRootLooked) {
        m_resourceRootLooked = true;
        std::string problem;
        m_resourceRoot = resourceRoot(&problem);
        if (m_resourceRoot.empty()) {
            static std::once_flag said;
            std::call_once(said, [&] { engineLog("KTFileUtilsLinux: %s", problem.c_str()); });
        }
    }
    return m_resourceRoot;
}

std::string KTFileUtilsLinux::resourcePath(const std::string& relativePath) {
    std::string inside = relativePath;
    if (inside.compare(0, 4, "res/") == 0) inside.erase(0, 4);
    while (inside.compare(0, 2, "./") == 0) inside.erase(0, 2);
    if (!inside.empty() && !isContainedResourceName(inside)) {
        engineLog("KTFileUtilsLinux: refused resource name '%s': it leaves the resource folder", relativePath.c_str());
        return std::string();
    }
    const std::string& root = getResourceRootPath();
    return root.empty() ? std::string() : root + inside;
}

namespace {
// A folder the first look found fit, as it was then (or as the game made it anew since).
struct KnownFolder {
    bool known = false;  // what it is was seen (a folder that could not be made is not yet)
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool givenUp = false;  // it changed during the run: nothing more goes there
    int fd = -1;           // the folder itself, held open from the look that found it fit
    // The run holds the lock of one copy of the game per folder in it (claimWritableFolder): a
    // folder made anew at its name is used only once the run holds the lock there too (remadeLock).
    bool guarded = false;
    std::string lockFileName;  // the earlier versions' lock file, locked with it
    std::unique_ptr<KTFolderLock> remadeLock;
};

// Opens the game's folder at `directory` and holds it as `folder` from then on, looked at on the
// open folder itself: not another user's, closed to others' writes. The last component is opened
// without following a link unless the folder above it is closed to others (only the player or the
// administrator could have put a link there). False when it cannot be opened (errno set, *why
// empty: nothing there yet) or is not fit (*why says why: someone put another folder or a link at
// its name since it was looked at); the folder held before is kept then.
bool holdFolder(KnownFolder* folder, const std::string& directory, std::string* why) {
    why->clear();
    std::string name = directory;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash + 1 == name.size()) {
        errno = EINVAL;
        return false;
    }
    const std::string above = slash == 0 ? "/" : name.substr(0, slash);
    name.erase(0, slash + 1);
    const int parent = open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return false;
    struct stat info;
    const uid_t self = geteuid();
    const bool closed = fstat(parent, &info) == 0 && (info.st_uid == self || info.st_uid == 0) &&
                        !(info.st_mode & (S_IWGRP | S_IWOTH));
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (closed ? 0 : O_NOFOLLOW));
    const int error = errno;
    close(parent);
    if (fd < 0) {
        if (error == ELOOP || error == ENOTDIR) *why = "another user may have put a link at its name";
        errno = error;
        return false;
    }
    if (fstat(fd, &info) != 0) {
        *why = std::strerror(errno);
    } else if (info.st_uid != self && info.st_uid != 0) {
        *why = "it belongs to another user";
    } else if (info.st_mode & S_IWOTH) {
        *why = "other users can write in it";
    }
    if (!why->empty()) {
        close(fd);
        return false;
    }
    if (folder->fd >= 0) close(folder->fd);
    folder->fd = fd;
    folder->known = true;
    folder->device = info.st_dev;
    folder->inode = info.st_ino;
    folder->owner = info.st_uid;
    return true;
}

// Gives the folder up for the run, said once.
void giveUp(KnownFolder* folder, const std::string& directory, const std::string& why) {
    folder->givenUp = true;
    if (folder->fd >= 0) close(folder->fd);
    folder->fd = -1;
    sayOnce(directory + '\n' + "changed", "The folder '" + directory + "' changed during this run (" + why +
                                              "): nothing more is saved there during this run.");
}

// What the looks of the run decided. Never destroyed, for the writes at exit.
struct Decisions {
    std::mutex mutex;
    std::map<std::string, std::string> decided;  // by variables and home
    std::map<std::string, KnownFolder> folders;  // by folder: the data and cache folders may be one
};
Decisions& folderDecisions() {
    static auto* decisions = new Decisions();
    return *decisions;
}

// Takes the run's lock in `directory`, the folder `folder` just made anew at its name and holds,
// before anything is written there. False when another copy of the game got there first: the
// folder is then given up for the run, said once. One the system cannot lock is used, as at the
// start.
bool lockRemadeFolder(const std::string& directory, KnownFolder* folder) {
    if (!folder->remadeLock) folder->remadeLock = std::make_unique<KTFolderLock>();
    folder->remadeLock->release();  // of the folder made before, moved away since
    std::string problem;
    const char* fileName = folder->lockFileName.empty() ? nullptr : folder->lockFileName.c_str();
    switch (folder->remadeLock->take(folder->fd, directory, &problem, fileName)) {
        case KTFolderLock::Outcome::kTaken: return true;
        case KTFolderLock::Outcome::kUnavailable:
            engineLog("KTFileUtilsLinux: %s; saving on there without keeping other copies of the game out",
                      problem.c_str());
            return true;
        case KTFolderLock::Outcome::kHeldElsewhere: break;
    }
    giveUp(folder, directory, "another copy of the game holds it now");
    return false;
}

// Why the folder, as it is now (info; error when it cannot be looked at), is no longer the one the
// game decided on, or "" while it is.
std::string folderChange(const KnownFolder& folder, const struct stat& info, int error) {
    if (error != 0) return std::string("it cannot be looked at: ") + std::strerror(error);
    if (!S_ISDIR(info.st_mode) || info.st_dev != folder.device || info.st_ino != folder.inode) {
        return "another folder is at its name now";
    }
    if (info.st_uid != folder.owner) return "it belongs to another user now";
    if (info.st_mode & S_IWOTH) return "other users can write in it now";
    return "";
}

// Test seam: runs after each look that found the folder may be written, before the caller writes.
std::function<void()>& afterLookHook() {
    static auto* hook = new std::function<void()>();  // never destroyed, for the writes at exit
    return *hook;
}
}  // namespace

void KTFileUtilsLinux::setAfterLookHook(std::function<void()> hook) { afterLookHook() = std::move(hook); }

std::string KTFileUtilsLinux::xdgDirectory(const char* envName, const char* fallbackUnderHome, int* fd) {
    if (fd) *fd = -1;
    const std::string directory = lookAtXdgDirectory(envName, fallbackUnderHome, fd);
    if (!directory.empty() && afterLookHook()) afterLookHook()();
    return directory;
}

std::string KTFileUtilsLinux::lookAtXdgDirectory(const char* envName, const char* fallbackUnderHome, int* fd) {
    // One decision a run, and one owner of it: the first look decides where the folder is and
    // holds it open, and every later one (each write of the game's files asks) whether it may
    // still be written. The folder stays the game's while it is the folder found, or made, then:
    // its owner's and closed to others' writes, judged on the folder held and on what is at its
    // name. Swapped for another folder, handed to another user or opened to others, it is given
    // up for the rest of the run (said once), at exit too. Moved away or removed, it is looked for
    // anew as at the first look, and the folder the game makes then is the player's. Writers get
    // the folder held (*fd), never a path to look up again. Other variables or another home (a
    // test that moves the folders) are looked at anew.
    const char* base = std::getenv(envName);
    const char* home = std::getenv("HOME");
    const char* dataBase = std::getenv("XDG_DATA_HOME");
    const std::string key = std::string(envName) + '\n' + (base ? base : "") + '\n' + (home ? home : "") + '\n' +
                            (dataBase ? dataBase : "");
    Decisions& decisions = folderDecisions();
    std::lock_guard<std::mutex> lock(decisions.mutex);
    auto* decided = &decisions.decided;
    auto* folders = &decisions.folders;
    const auto handOut = [fd](const std::string& directory, const KnownFolder& folder) {
        if (fd && folder.fd >= 0) *fd = fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
        return directory;
    };
    const auto found = decided->find(key);
    bool made = false;
    std::string why;
    if (found == decided->end()) {
        const std::string directory = decideXdgDirectory(envName, fallbackUnderHome, &made);
        (*decided)[key] = directory;
        if (directory.empty()) return directory;
        KnownFolder& folder = (*folders)[directory];
        if (folder.givenUp) return std::string();
        if (!folder.known && !holdFolder(&folder, directory, &why) && !why.empty()) {
            giveUp(&folder, directory, why);  // changed since it was looked at
            return std::string();
        }
        return handOut(directory, folder);
    }
    const std::string& directory = found->second;
    if (directory.empty()) return directory;
    KnownFolder& folder = (*folders)[directory];
    if (folder.givenUp) return std::string();
    struct stat info;
    int error = stat(directory.c_str(), &info) == 0 ? 0 : errno;
    if (!folder.known || error == ENOENT) {
        // Not there (moved away, removed, or never made): looked for and made anew.
        if (decideXdgDirectory(envName, fallbackUnderHome, &made).empty()) {
            folder.givenUp = true;  // a folder on the way is refused now: said there
            if (folder.fd >= 0) close(folder.fd);
            folder.fd = -1;
            return std::string();
        }
        error = stat(directory.c_str(), &info) == 0 ? 0 : errno;
        if (error != 0 && !folder.known) return directory;  // each use fails as it comes
        if (error == 0 && S_ISDIR(info.st_mode) && (made || !folder.known)) {
            if (!holdFolder(&folder, directory, &why)) {
                giveUp(&folder, directory, why.empty() ? std::string("it cannot be opened: ") + std::strerror(errno) : why);
                return std::string();
            }
            if (folder.guarded && made && !lockRemadeFolder(directory, &folder)) return std::string();
            return handOut(directory, folder);
        }
    }
    std::string change = folderChange(folder, info, error);
    // The folder held itself, as it is now: the one written through.
    if (change.empty()) change = fstat(folder.fd, &info) == 0 ? folderChange(folder, info, 0) : std::strerror(errno);
    if (change.empty()) return handOut(directory, folder);
    giveUp(&folder, directory, change);
    return std::string();
}

KTFolderLock::Outcome KTFileUtilsLinux::claimWritableFolder(KTFolderLock* lock, const char* lockFileName,
                                                           std::string* folder, std::string* problem) {
    int fd = -1;
    const std::string directory = xdgDirectory("XDG_DATA_HOME", ".local/share", &fd);
    if (folder) *folder = directory;
    const KTFolderLock::Outcome outcome = lock->take(fd, directory, problem, lockFileName);
    struct stat locked;
    const bool held = fd >= 0 && fstat(fd, &locked) == 0;
    if (fd >= 0) close(fd);
    if (outcome == KTFolderLock::Outcome::kTaken && held) {
        Decisions& decisions = folderDecisions();
        std::lock_guard<std::mutex> guard(decisions.mutex);
        const auto known = decisions.folders.find(directory);
        if (known != decisions.folders.end() && known->second.known && known->second.device == locked.st_dev &&
            known->second.inode == locked.st_ino) {
            known->second.guarded = true;
            known->second.lockFileName = lockFileName ? lockFileName : "";
        }
    }
    return outcome;
}

void forgetPlatformFolderLooks() {
    Decisions& decisions = folderDecisions();
    std::lock_guard<std::mutex> lock(decisions.mutex);
    // A folder the run holds locked stays decided, its lock held, for what runs at exit.
    for (auto it = decisions.folders.begin(); it != decisions.folders.end();) {
        if (it->second.givenUp || it->second.guarded) {
            ++it;
            continue;
        }
        if (it->second.fd >= 0) close(it->second.fd);
        it = decisions.folders.erase(it);
    }
    for (auto it = decisions.decided.begin(); it != decisions.decided.end();) {
        it = decisions.folders.count(it->second) ? std::next(it) : decisions.decided.erase(it);
    }
}

std::string KTFileUtilsLinux::decideXdgDirectory(const char* envName, const char* fallbackUnderHome, bool* madeLast) {
    *madeLast = false;
    const char* base = std::getenv(envName);
    const bool fromHome = !base || base[0] != '/';
    // Where both folders would fall back to the home, one line says so for both: saving nothing
    // covers the caches.
    const char* dataBase = std::getenv("XDG_DATA_HOME");
    const bool dataElsewhere = dataBase && dataBase[0] == '/';
    const auto withoutHome = [&](const std::string& why) {
        sayOnce("no home", why + (dataElsewhere ? "the game keeps no caches" : "the game plays without saving anything") +
                               " during this run.");
        return std::string();
    };
    std::string root = fromHome ? homeDirectory() : std::string(base);
    if (root.empty()) {
        return withoutHome(std::string("No home folder (HOME is not an absolute path, and the account has none) and no "
                                       "absolute ") +
                           (dataElsewhere ? "XDG_CACHE_HOME: " : "XDG_DATA_HOME: "));
    }
    const std::string below = fromHome ? withTrailingSlash(fallbackUnderHome) + "tonvale/" : std::string("tonvale/");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string directory = withTrailingSlash(root) + below;

    // Each folder from the base down is looked at before anything is made in it, and one that is
    // missing is made only in a folder that passed: nothing lands where it would not be used.
    struct Level {
        std::string folder;
        FolderRule rule;
    };
    std::vector<Level> levels;
    struct stat rootInfo;
    if (fromHome && !(lstat(root.c_str(), &rootInfo) != 0 && errno == ENOENT)) {
        levels.push_back({root, FolderRule::kHome});
    } else {
        // A home that is not there yet is made as a missing base is: then it is the running user's.
        // A base that is not there yet is made, with the folders it needs, in the nearest one that is.
        std::vector<std::string> missing;
        std::string existing = root;
        struct stat info;
        while (!existing.empty() && lstat(existing.c_str(), &info) != 0 && errno == ENOENT) {
            missing.push_back(existing);
            existing = parentFolder(existing);
        }
        if (!existing.empty()) levels.push_back({existing, FolderRule::kBase});
        for (auto made = missing.rbegin(); made != missing.rend(); ++made) levels.push_back({*made, FolderRule::kBase});
    }
    for (size_t slash = below.find('/'); slash != std::string::npos; slash = below.find('/', slash + 1)) {
        levels.push_back({withTrailingSlash(root) + below.substr(0, slash), FolderRule::kGameFolder});
    }
    for (const Level& level : levels) {
        struct stat info;
        *madeLast = false;  // what is said of the last level, the game's folder itself
        if (level.rule != FolderRule::kHome && lstat(level.folder.c_str(), &info) != 0 && errno == ENOENT &&
            !makeFolder(level.folder, madeLast)) {
            return directory;  // said there; each use then fails as it comes
        }
        std::string why;
        const FolderCheck check = checkFolder(level.folder, level.rule, &why);
        if (check == FolderCheck::kFit) continue;
        if (level.rule == FolderRule::kHome) {
            return withoutHome("The home folder '" + level.folder + "' is not used for the game's files: " + why + "; ");
        }
        if (check == FolderCheck::kBroken) {
            sayCannotCreate(level.folder, why);
            return directory;  // each use fails as it comes
        }
        // The data and cache folders may be one: said once for both.
        sayOnce(directory, "The folder '" + level.folder + "' is not used for the game's files: " + why +
                               "; nothing is kept there during this run.");
        return std::string();
    }
    return directory;
}

std::string KTFileUtilsLinux::getWritablePath() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }

KTHeldFolder KTFileUtilsLinux::openWritableFolder() {
    int fd = -1;
    std::string directory = xdgDirectory("XDG_DATA_HOME", ".local/share", &fd);
    // A folder that could not be made keeps its path, for what is said of it.
    if (directory.empty() && fd >= 0) close(fd);
    return directory.empty() ? KTHeldFolder() : KTHeldFolder(fd, std::move(directory));
}

std::string KTFileUtilsLinux::getCachesPath() { return xdgDirectory("XDG_CACHE_HOME", ".cache"); }

bool KTFileUtilsLinux::isFileExist(const std::string& path) {
    if (path.empty()) return false;
    const std::string fullPath = isAbsolutePath(path) ? path : resourcePath(path);
    if (fullPath.empty()) return false;
    struct stat info;
    return stat(fullPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string KTFileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                                 const std::string& fileName) {
    const std::string joined = directory + fileName;
    const std::string fullPath = isAbsolutePath(directory) ? joined : resourcePath(joined);
    if (fullPath.empty() || !isFileExist(fullPath)) return std::string();
    return fullPath;
}

KTDictionary* KTFileUtilsLinux::createDictionaryFromFile(const std::string& fileName) {
    const std::string fullPath = fullPathForFilename(fileName.c_str());
    unsigned long size = 0;
    unsigned char* data = getFileData(fullPath.c_str(), "rb", &size);
    if (!data) return nullptr;
    KTDictionary* dict = KTPlist::createDictionaryFromData(reinterpret_cast<const char*>(data), size);
    delete[] data;
    if (!dict) engineLog("KTFileUtilsLinux: '%s' is not a property list holding a dictionary", fullPath.c_str());
    return dict;
}

KTArray* KTFileUtilsLinux::createArrayFromFile(const std::string& fileName) {
    const std::string fullPath = fullPathForFilename(fileName.c_str());
    unsigned long size = 0;
    unsigned char* data = getFileData(fullPath.c_str(), "rb", &size);
    KTArray* array = nullptr;
    if (data) {
        array = KTPlist::createArrayFromData(reinterpret_cast<const char*>(data), size);
        delete[] data;
        if (!array) engineLog("KTFileUtilsLinux: '%s' is not a property list holding an array", fullPath.c_str());
    }
    return array ? array : new KTArray();
}

bool KTFileUtilsLinux::writeDictionaryToFile(KTDictionary* dictionary, const std::string& fullPath) {
    return KTPlist::writeDictionaryToFile(dictionary, fullPath);
}

}  // namespace kite
