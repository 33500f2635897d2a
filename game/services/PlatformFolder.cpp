#include "game/services/PlatformFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "base/KTLog.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"

using namespace kite;

namespace {
// The folders that could not be made, each said once per run: every record the stand-ins write
// asks for its folder again. Never destroyed, for the writes at exit.
struct MissingFolders {
    std::mutex mutex;
    std::set<std::string> folders;
};
MissingFolders& missingFolders() {
    static auto* missing = new MissingFolders();
    return *missing;
}

// The folder `name` in the held folder `in`, made when missing; empty when it cannot be (said once).
KTHeldFolder madeFolder(const KTHeldFolder& in, const std::string& name) {
    KTHeldFolder folder = in.subfolder(name);
    if (folder) return folder;
    const std::string path = in.path() + name + "/";
    const int error = errno;
    MissingFolders& missing = missingFolders();
    std::lock_guard<std::mutex> lock(missing.mutex);
    if (missing.folders.insert(path).second) {
        engineLog("platform: cannot make the folder '%s': %s; nothing is saved there (said once)", path.c_str(),
                  std::strerror(error));
    }
    return folder;
}

// A number as the game writes it: decimal digits, no sign and no leading zero, 1 to LONG_MAX.
// Returns the number and sets *end past it; -1 when text does not start with one.
long leadingNumber(const char* text, const char** end) {
    if (*text < '1' || *text > '9') return -1;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        if (value > (LONG_MAX - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    *end = text;
    return value;
}

// The number a name of an item folder starts with: prefix, the number as the game writes it, then
// a dot; -1 for other names. A file so named stands where an item of that number would go.
long stemNumber(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    const char* end = nullptr;
    const long number = leadingNumber(name.c_str() + prefix.size(), &end);
    return number > 0 && *end == '.' ? number : -1;
}

// What a file that is neither a regular file nor a character device is, in words.
const char* kindInWords(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "something else";
}

// Sweeps a folder of the temporaries of its own files the first time this process uses it,
// before anything is saved there.
void removeStaleTemporariesOnce(const KTHeldFolder& folder, const std::function<bool(const std::string&)>& isOwnName) {
    // Never destroyed, for the writes at exit.
    static auto* mutex = new std::mutex();
    static auto* swept = new std::set<std::string>();
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (!swept->insert(folder.path()).second) return;
    }
    KTAtomicFile::removeStaleTemporaries(folder.fd(), folder.path(), isOwnName);
}

// ---- the items the game saved -----------------------------------------------------------------
//
// An item folder may hold files of the player's own (or be a link to a folder of pictures), so the
// cap deletes only what the game saved there: "<folder>.saved" beside the folder lists the game's
// items, oldest first, each with the files saved under its number and what identifies each one
// (name, size, modification time; not device and inode, which a copy or a restore of the data
// folder changes). A file is deleted only while it is still that file; one the player replaced or
// changed is theirs. The numbers follow the game's newest item, skipping any that a file in the
// folder already stands for; a folder without a list yet (kept by an earlier version) goes on after
// the highest item number in it, and its files are left alone.

constexpr char kSavedListSuffix[] = ".saved";

using SavedFile = PlatformFolder::SavedFile;
using SavedItem = PlatformFolder::SavedItem;

// Guards the lists and the numbers handed out. Never destroyed, for the writes at exit.
std::mutex& itemsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// The numbers newItem handed out for each item folder that pruneItems has not recorded yet.
std::map<std::string, std::vector<long>>& handedOut() {
    static auto* numbers = new std::map<std::string, std::vector<long>>();
    return *numbers;
}

bool identify(const KTHeldFolder& folder, const std::string& name, SavedFile* saved) {
    struct stat info;
    if (fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    saved->size = static_cast<unsigned long long>(info.st_size);
    saved->modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return true;
}

bool unsignedField(const std::string& text, unsigned long long* value) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (result > (ULLONG_MAX - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

// One line of a list: the number, then name, size and modification time of each file, separated by
// spaces. Lists written before also have each file's device and inode between its name and size;
// those are read over. A name always has a dot and a number never, so the two forms tell apart.
// False for a damaged line.
bool parseItem(const std::string& line, const std::string& prefix, SavedItem* item) {
    std::vector<std::string> fields;
    for (size_t start = 0; start < line.size();) {
        const size_t space = line.find(' ', start);
        const size_t end = space == std::string::npos ? line.size() : space;
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (fields.empty()) return false;
    const char* end = nullptr;
    item->number = leadingNumber(fields[0].c_str(), &end);
    if (item->number <= 0 || *end != '\0') return false;
    for (size_t i = 1; i < fields.size();) {
        SavedFile file;
        file.name = fields[i++];
        if (PlatformFolder::itemNumber(file.name, prefix) != item->number) return false;
        std::vector<unsigned long long> numbers;
        unsigned long long value = 0;
        for (; i < fields.size() && unsignedField(fields[i], &value); ++i) numbers.push_back(value);
        if (numbers.size() != 2 && numbers.size() != 4) return false;
        file.size = numbers[numbers.size() - 2];
        const unsigned long long modified = numbers.back();
        if (modified > static_cast<unsigned long long>(LLONG_MAX)) return false;
        file.modified = static_cast<long long>(modified);
        item->files.push_back(file);
    }
    return true;
}

// The list of the game's items of a folder, oldest first; empty when there is none yet. A list
// that cannot be read or is damaged counts for what it still says (logged): whatever it no
// longer names is left alone. *kept (when given) is false when the list is there but is not one
// the game may write over (not a regular file, over 1 MiB, or unreadable): it is left as it is.
std::vector<SavedItem> readList(const KTHeldFolder& folder, const std::string& name, const std::string& prefix,
                                bool* kept = nullptr) {
    std::vector<SavedItem> items;
    if (kept) *kept = true;
    const std::string file = folder.path() + name;
    // Without blocking on a pipe of that name; only a regular file is read.
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            engineLog("platform: cannot read '%s': %s; it is left as it is", file.c_str(), std::strerror(errno));
            if (kept) *kept = false;
        }
        return items;
    }
    std::string text;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (1 << 20)) {
        engineLog("platform: '%s' is not a list of saved items; it is left as it is", file.c_str());
        if (kept) *kept = false;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    bool damaged = false;
    items = PlatformFolder::parseSavedList(text, prefix, &damaged);
    if (damaged) engineLog("platform: '%s' has damaged lines; the items they named are left alone", file.c_str());
    return items;
}

bool writeList(const KTHeldFolder& folder, const std::string& name, const std::vector<SavedItem>& items) {
    const std::string text = PlatformFolder::savedListText(items);
    const std::string file = folder.path() + name;
    if (KTAtomicFile::write(folder.fd(), name, text.data(), text.size())) return true;
    engineLog("platform: cannot write '%s'; the items saved meanwhile stay when the cap is reached", file.c_str());
    return false;
}

// The number after last, skipping those taken; never one that cannot grow (LONG_MAX): past the
// largest it starts again at 1. 0 when none is free.
long freeNumber(long last, const std::set<long>& taken) {
    long candidate = last;
    for (size_t tries = 0; tries <= taken.size(); ++tries) {
        candidate = candidate >= 1 && candidate < LONG_MAX - 1 ? candidate + 1 : 1;
        if (!taken.count(candidate)) return candidate;
    }
    return 0;
}

// The platform folder held open, made when missing; empty when it is not there (said once). Held
// through the data folder its owner looked at, whatever is at their paths meanwhile.
KTHeldFolder platformFolder() {
    // Records are still written at exit, after the engine's file utilities are gone.
    const KTHeldFolder data = KTFileUtils::currentWritableFolder();
    if (data.path().empty()) return KTHeldFolder();  // none for this run: said where it was looked for
    KTHeldFolder folder = madeFolder(data, "platform");
    if (!folder) return folder;
    removeStaleTemporariesOnce(folder, [](const std::string& name) {
        const size_t suffix = sizeof kSavedListSuffix - 1;
        return name == PlatformFolder::kDefaultsFile || name == "leaderboard.tsv" || name == "leaderboard.tsv.1" ||
               (name.size() > suffix && name.compare(name.size() - suffix, suffix, kSavedListSuffix) == 0);
    });
    return folder;
}
}  // namespace

long PlatformFolder::itemNumber(const std::string& name, const std::string& prefix) {
    const long number = stemNumber(name, prefix);
    if (number < 0) return -1;
    // The temporary of an item being saved ("IMG_3.jpg.a8Kq2Z") is no item. A space or a line break
    // would not read back from the list, and a name with a NUL is not the file's.
    const size_t dot = name.find('.', prefix.size());
    if (dot + 1 == name.size()) return -1;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '.' || c == '/' || c <= ' ' || c == 0x7f) return -1;
    }
    return number;
}

std::vector<SavedItem> PlatformFolder::parseSavedList(const std::string& text, const std::string& prefix,
                                                      bool* damaged) {
    std::vector<SavedItem> items;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        SavedItem item;
        if (parseItem(line, prefix, &item)) {
            items.push_back(std::move(item));
        } else {
            *damaged = true;
        }
    }
    return items;
}

std::string PlatformFolder::savedListText(const std::vector<SavedItem>& items) {
    std::string text = "# The items the game saved, oldest first: number, then each file's name, size and "
                       "modification time (ns).\n";
    for (const SavedItem& item : items) {
        text += std::to_string(item.number);
        for (const SavedFile& saved : item.files) {
            text += ' ' + saved.name + ' ' + std::to_string(saved.size) + ' ' + std::to_string(saved.modified);
        }
        text += '\n';
    }
    return text;
}

std::string PlatformFolder::filePath(const std::string& name) {
    const KTHeldFolder folder = platformFolder();
    return folder ? folder.path() + name : std::string();
}

bool PlatformFolder::readFile(const std::string& name, std::string* contents) {
    contents->clear();
    const KTHeldFolder folder = platformFolder();
    // Without blocking on a pipe of that name; only a regular file is read.
    const int fd = folder ? ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<unsigned long>(info.st_size) <= KTFileUtils::kMaxFileDataSize;
    char buffer[16384];
    while (ok && contents->size() <= KTFileUtils::kMaxFileDataSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        contents->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok || contents->size() > KTFileUtils::kMaxFileDataSize) contents->clear();
    return ok && !contents->empty();
}

std::string PlatformFolder::readLastLines(const std::string& name, long bytes, bool* whole) {
    *whole = true;
    std::string text;
    const KTHeldFolder folder = platformFolder();
    const int fd = folder ? ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) return text;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const off_t from = info.st_size > bytes ? info.st_size - bytes : 0;
        text.resize(static_cast<size_t>(info.st_size - from));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, &text[got], text.size() - got, from + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        *whole = from == 0;
        if (!*whole) {  // a cut first line
            const size_t newline = text.find('\n');
            text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
        }
    }
    ::close(fd);
    return text;
}

bool PlatformFolder::appendLine(const std::string& name, const std::string& line) {
    const KTHeldFolder folder = platformFolder();
    if (!folder) return false;
    const int at = folder.fd();
    const std::string file = folder.path() + name;
    // One append at a time in this process: a torn line is cut back before anything follows it.
    static auto* appending = new std::mutex();  // never destroyed, for the writes at exit
    std::lock_guard<std::mutex> lock(*appending);
    // Looked at before anything is opened: a named pipe in the file's place is never opened (a
    // reader waiting on it would be let go and see its end), nor is a folder, a socket or a block
    // device. A character device (a log linked to /dev/null to turn it off, a terminal) is
    // written as it is, with nothing to rotate, read or cut back.
    struct stat info;
    const bool there = fstatat(at, name.c_str(), &info, 0) == 0;
    if (!there && errno != ENOENT) {
        engineLog("platform: cannot look at '%s': %s", file.c_str(), std::strerror(errno));
        return false;
    }
    if (there && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
        engineLog("platform: '%s' is %s, not a regular file; the line is not written", file.c_str(),
                  kindInWords(info.st_mode));
        return false;
    }
    if (there && S_ISREG(info.st_mode) && info.st_size >= kRotateBytes) {
        if (::renameat(at, name.c_str(), at, (name + ".1").c_str()) != 0) {
            engineLog("platform: cannot rotate '%s': %s", file.c_str(), std::strerror(errno));
        }
    }
    // Never waiting (a terminal held by flow control refuses the line). A file is opened for
    // reading too, to see how it ends; a device only for writing.
    const bool device = there && S_ISCHR(info.st_mode);
    int fd = device ? -1 : ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (device || (fd < 0 && errno == EACCES)) {
        fd = ::openat(at, name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // No such file, and none can be made: the folder is closed to the game.
        if (fd < 0 && errno == ENOENT && !device) errno = EACCES;
    }
    if (fd < 0) {
        engineLog("platform: cannot open '%s': %s", file.c_str(), std::strerror(errno));
        return false;
    }
    // Put in the file's place since it was looked at: refused all the same.
    if (fstat(fd, &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode))) {
        engineLog("platform: '%s' is %s, not a regular file; the line is not written", file.c_str(),
                  kindInWords(info.st_mode));
        ::close(fd);
        return false;
    }
    const bool regular = S_ISREG(info.st_mode);
    // A line written whole or not at all: what a write ended early left (a full disk) is cut
    // back, so the next line starts on a line of its own. A last line without its end, as a
    // crash of an earlier version could leave it, is ended first.
    const off_t before = regular ? info.st_size : 0;
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) != 1) last = '\n';  // write-only: as it is
    const std::string text = (last == '\n' ? "" : "\n") + line + "\n";
    size_t written = 0;
    off_t start = -1;  // where the line's first bytes landed (appended: another writer may have come first)
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        if (start < 0 && regular) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            start = end >= n ? end - n : before;
        }
        written += static_cast<size_t>(n);
    }
    // Only the game's own part goes, and only while nothing follows it: a line another writer
    // appended meanwhile stays.
    struct stat now;
    if (error != 0 && regular && written > 0 && fstat(fd, &now) == 0 && now.st_size == start + static_cast<off_t>(written) &&
        ::ftruncate(fd, start) != 0) {
        engineLog("platform: cannot cut the part of a line written to '%s': %s", file.c_str(), std::strerror(errno));
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) engineLog("platform: cannot write to '%s': %s", file.c_str(), std::strerror(error));
    return error == 0;
}

std::string PlatformFolder::newItem(const std::string& folder, const std::string& prefix, long* number) {
    const KTHeldFolder platform = platformFolder();
    if (!platform) return "";
    const KTHeldFolder items = madeFolder(platform, folder);
    if (!items) return "";
    const std::string& dir = items.path();
    removeStaleTemporariesOnce(items, [&prefix](const std::string& name) { return itemNumber(name, prefix) >= 0; });
    std::lock_guard<std::mutex> lock(itemsMutex());
    // Every number a file in the folder already stands for is taken, whoever wrote it.
    std::vector<std::string> names;
    if (!items.names(&names)) {
        engineLog("platform: cannot read the folder '%s': %s; nothing saved", dir.c_str(), std::strerror(errno));
        return "";
    }
    std::set<long> taken;
    long highest = 0;
    for (const std::string& name : names) {
        const long n = stemNumber(name, prefix);
        if (n > 0) taken.insert(n);
        highest = std::max(highest, itemNumber(name, prefix));
    }
    long last = 0;
    for (const SavedItem& item : readList(platform, folder + kSavedListSuffix, prefix)) {
        taken.insert(item.number);
        last = item.number;
    }
    for (const long n : handedOut()[dir]) {
        taken.insert(n);
        last = n;
    }
    // No item of the game's known yet: the folder is new, or an earlier version numbered it after
    // its highest item.
    if (last == 0) last = highest;
    const long found = freeNumber(last, taken);
    if (found <= 0) {
        engineLog("platform: no free item number in '%s'; nothing saved", dir.c_str());
        return "";
    }
    handedOut()[dir].push_back(found);
    *number = found;
    return dir + prefix + std::to_string(found);
}

void PlatformFolder::pruneItems(const std::string& folder, const std::string& prefix) {
    const KTHeldFolder platform = platformFolder();
    if (!platform) return;
    const KTHeldFolder held = platform.subfolder(folder);
    const std::string dir = platform.path() + folder + "/";
    const std::string listFile = folder + kSavedListSuffix;
    std::lock_guard<std::mutex> lock(itemsMutex());
    bool writable = true;
    std::vector<SavedItem> items = readList(platform, listFile, prefix, &writable);
    // The items saved since the last call: the files now there under their numbers are the game's.
    std::vector<long>& handed = handedOut()[dir];
    if (!writable) {
        // A list that is not the game's to write over stays as it is, and so does every item:
        // none is known to be the game's to remove.
        handed.clear();
        return;
    }
    const bool added = !handed.empty();
    if (added) {
        std::vector<std::string> names;
        if (held) held.names(&names);
        for (const long n : handed) {
            SavedItem item;
            item.number = n;
            for (const std::string& name : names) {
                SavedFile saved;
                saved.name = name;
                if (itemNumber(name, prefix) == n && identify(held, name, &saved)) item.files.push_back(saved);
            }
            // A save that wrote nothing takes no place among those kept.
            if (!item.files.empty()) items.push_back(std::move(item));
        }
        handed.clear();
    }
    const size_t excess = items.size() > static_cast<size_t>(kKeptItems) ? items.size() - kKeptItems : 0;
    for (size_t i = 0; i < excess; ++i) {
        for (const SavedFile& saved : items[i].files) {
            const std::string file = dir + saved.name;
            SavedFile now;
            if (!held || !identify(held, saved.name, &now)) continue;  // gone, or no longer a regular file
            if (now.size != saved.size || now.modified != saved.modified) {
                engineLog("platform: '%s' changed since the game saved it; it stays", file.c_str());
                continue;
            }
            if (::unlinkat(held.fd(), saved.name.c_str(), 0) != 0) {
                engineLog("platform: cannot remove '%s': %s", file.c_str(), std::strerror(errno));
            }
        }
    }
    if (!added && excess == 0) return;
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(excess));
    (void)writeList(platform, listFile, items);
}

namespace {
// Writes the file `path` of the platform folder with `write` (its name below the folder, the
// folder held), the folder as it is now: a name handed out before the data folder was given up, or
// one outside the folder (a relative name), gets nothing. Never the path looked up again.
bool writeInFolder(const std::string& file, const std::function<bool(int folderFd, const std::string& name)>& write) {
    const KTHeldFolder folder = platformFolder();
    if (!folder) return false;  // said there, or where the data folder was looked for
    if (file.compare(0, folder.path().size(), folder.path()) != 0 || file.size() == folder.path().size()) {
        engineLog("platform: '%s' is not written: it is not in the data folder now", file.c_str());
        return false;
    }
    return write(folder.fd(), file.substr(folder.path().size()));
}
}  // namespace

bool PlatformFolder::saveImage(const std::string& file, KTImage* image) {
    return writeInFolder(file, [image](int folderFd, const std::string& name) {
        return image->saveToFile(name.c_str(), true, folderFd);
    });
}

bool PlatformFolder::writeFile(const std::string& file, const std::string& bytes) {
    return writeInFolder(file, [&file, &bytes](int folderFd, const std::string& name) {
        if (KTAtomicFile::write(folderFd, name, bytes.data(), bytes.size(), true)) return true;
        engineLog("platform: cannot write '%s'", file.c_str());
        return false;
    });
}
