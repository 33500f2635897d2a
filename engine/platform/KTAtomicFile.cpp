#include "platform/KTAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "base/KTLog.h"
#include "platform/KTSettingsFile.h"

namespace kite {

namespace {

constexpr size_t kRandomLength = 6;  // the X's of mkstemp's pattern
// What a temporary's name adds to its final name before the random letters: a mark of this
// program's own, so that a sweep never mistakes a file a person named for one of its saves.
constexpr char kTemporaryMark[] = ".kite-tmp-";
constexpr size_t kTemporaryMarkLength = sizeof kTemporaryMark - 1;
// The most links followed from the name saved to the file written, as the kernel allows.
constexpr int kMaxLinks = 40;
// A write cut short by a kill ends at a page's end: the kernel copies page by page.
constexpr size_t kPageSize = 4096;

// The temporaries open in this process, by device and inode, so that a sweep never takes one
// whatever path spelling led to it. A temporary is added in the same locked step that creates
// it and leaves only once it is renamed or removed, so a sweep (which checks under the same
// lock) sees every file of this process as open.
struct OpenTemporaries {
    std::mutex mutex;
    std::set<std::pair<unsigned long long, unsigned long long>> files;
};

OpenTemporaries& openTemporaries() {
    // Never destroyed: saves may still run while the process exits.
    static auto* open = [] {
        auto* made = new OpenTemporaries();
        // A child forked while another thread held the lock would wait for it forever: fork
        // takes it (it is held for a few calls at most, never across a write) and both sides
        // release it.
        pthread_atfork([] { openTemporaries().mutex.lock(); }, [] { openTemporaries().mutex.unlock(); },
                       [] { openTemporaries().mutex.unlock(); });
        return made;
    }();
    return *open;
}

bool isRandomCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isMarked(const std::string& name) {
    return name.size() > kTemporaryMarkLength + kRandomLength &&
           name.compare(name.size() - kRandomLength - kTemporaryMarkLength, kTemporaryMarkLength, kTemporaryMark) == 0;
}

// Earlier versions named a temporary only "." and six random characters after its final name,
// which a person's "name.backup", "name.orig12" or "name.myCopy" matches too. Such a suffix
// counts as one of those temporaries only when it looks drawn at random: upper- and lower-case
// letters and digits all in it, and the kind of character changing at least four times in its
// five steps ("Ab12Yz", never "Copy01", "orig12", "v1Copy" or "copyV2"). Those that do not stay:
// a file of the player's is never taken for one.
bool isRandomLookingSuffix(const char* text) {
    auto kind = [](char c) { return (c >= '0' && c <= '9') ? 0 : (c >= 'A' && c <= 'Z') ? 1 : 2; };
    bool seen[3] = {false, false, false};
    int changes = 0;
    for (size_t i = 0; i < kRandomLength; ++i) {
        if (!isRandomCharacter(text[i])) return false;
        seen[kind(text[i])] = true;
        if (i > 0 && kind(text[i]) != kind(text[i - 1])) ++changes;
    }
    return seen[0] && seen[1] && seen[2] && changes >= 4;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Reads the whole file from its start; false (errno set) on a read error.
bool readWhole(int fd, std::string* bytes) {
    bytes->clear();
    char buffer[16384];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

// The file a save of `path` (relative to the folder `at`, or absolute) writes: its links followed,
// a relative one from the folder it is in. "" (errno in *error) when they cannot be.
std::string resolveLinksAt(int at, const std::string& path, int* error) {
    std::string current = path;
    for (int followed = 0;; ++followed) {
        struct stat info;
        // Nothing there yet (or a link pointing nowhere): this is the name to write. When its
        // folder is missing or closed, making the temporary fails and says why.
        if (fstatat(at, current.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return current;
        if (!S_ISLNK(info.st_mode)) return current;
        if (followed == kMaxLinks) {
            *error = ELOOP;
            return "";
        }
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlinkat(at, current.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            *error = length < 0 ? errno : ENAMETOOLONG;  // changed while read: try no further
            return "";
        }
        target.resize(static_cast<size_t>(length));
        current = target[0] == '/' ? target : current.find('/') == std::string::npos
                                                  ? target
                                                  : joined(folderOf(current), target);
    }
}

// Makes the temporary `pattern` (ending in kRandomLength X's, replaced) in the folder `at`, as
// mkostemp does: new, the owner's alone. -1 (errno set) when it cannot.
int makeTemporaryAt(int at, std::string* pattern) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    unsigned long long seed = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ULL;
    seed ^= static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int tries = 0; tries < 100; ++tries) {
        unsigned long long value = seed + 0x2545F4914F6CDD1DULL * ++counter;
        for (size_t i = pattern->size() - kRandomLength; i < pattern->size(); ++i) {
            value ^= value >> 29;
            value *= 0xBF58476D1CE4E5B9ULL;
            (*pattern)[i] = kAlphabet[(value >> 32) % (sizeof kAlphabet - 1)];
        }
        const int fd = openat(at, pattern->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string KTAtomicFile::resolveLinks(const std::string& path, int* error) {
    return resolveLinksAt(AT_FDCWD, path, error);
}

KTAtomicFile::KTAtomicFile(const std::string& path, bool shareable, ExistingMode existing)
    : m_folder(AT_FDCWD), m_path(path) {
    begin(shareable, existing);
}

KTAtomicFile::KTAtomicFile(int folderFd, const std::string& name, bool shareable, ExistingMode existing)
    : m_path(name) {
    // A copy of the descriptor, for as long as the save lasts: every step goes to that folder.
    m_folder = folderFd >= 0 ? fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (m_folder < 0) {
        fail("opening its folder", folderFd >= 0 ? errno : EBADF);
        return;
    }
    begin(shareable, existing);
}

void KTAtomicFile::begin(bool shareable, ExistingMode existing) {
    const std::string& path = m_path;
    if (path.empty()) {
        engineLog("KTAtomicFile: no file name to save to");
        m_failed = true;
        return;
    }
    // A link stays a link: the file it leads to is the one replaced, in its own folder.
    int linkError = 0;
    m_target = resolveLinksAt(m_folder, path, &linkError);
    if (m_target.empty()) {
        fail("following the link", linkError);
        return;
    }
    // The file gets the mode asked for, never wider than an existing file's; an existing file
    // keeps its own when the caller asks so, or when it is reached through a link: a file a
    // person linked in is theirs to set.
    mode_t mode = shareable ? 0644 : 0600;
    struct stat current;
    const bool targetIsRegular = fstatat(m_folder, m_target.c_str(), &current, 0) == 0 && S_ISREG(current.st_mode);
    if (targetIsRegular) {
        if (existing == ExistingMode::Keep || m_target != path) {
            mode = current.st_mode & 0777;
        } else {
            mode &= current.st_mode & 0777;
        }
    }
    std::string pattern = m_target + kTemporaryMark + std::string(kRandomLength, 'X');
    OpenTemporaries& open = openTemporaries();
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(open.mutex);
        m_fd = makeTemporaryAt(m_folder, &pattern);
        struct stat info;
        if (m_fd < 0 || fstat(m_fd, &info) != 0) {
            error = errno;
        } else {
            m_temporary = pattern;
            m_device = static_cast<unsigned long long>(info.st_dev);
            m_inode = static_cast<unsigned long long>(info.st_ino);
            open.files.emplace(m_device, m_inode);
            m_registered = true;
        }
    }
    if (m_fd < 0) {
        // Only a regular file is written in place: opening anything else to look at it already
        // acts on it (a pipe's reader would see its end).
        if (targetIsRegular && openInPlace("making a temporary file", error)) return;
        fail("making a temporary file", error);
        return;
    }
    if (!m_registered) {
        ::close(m_fd);
        m_fd = -1;
        ::unlinkat(m_folder, pattern.c_str(), 0);
        fail("fstat of its temporary", error);
        return;
    }
    if (mode != 0600 && fchmod(m_fd, mode) != 0) fail("fchmod", errno);
}

bool KTAtomicFile::openInPlace(const char* step, int error) {
    // Without waiting on a pipe, and only a regular file. Read too: its old bytes are read before
    // the new ones go over them, to be put back when the write fails.
    const int fd = ::openat(m_folder, m_target.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0) return false;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_inPlace = true;
    // Said once per file and run: a settings file saved so is saved so at every flush.
    static auto* said = new std::set<std::string>();  // never destroyed: saves may run at exit
    static auto* saidMutex = new std::mutex();
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(*saidMutex);
        first = said->insert(m_target).second;
    }
    if (first) {
        const std::string through = m_target == m_path ? "" : " (the file '" + m_path + "' leads to)";
        engineLog("KTAtomicFile: %s for '%s'%s failed: %s; it is written in place (said once)", step,
                  m_target.c_str(), through.c_str(), std::strerror(error));
    }
    return true;
}

bool KTAtomicFile::writeInPlaceInstead(const char* step, int error) {
    // The bytes so far, read back from the temporary, which then goes.
    std::string bytes;
    if (!readWhole(m_fd, &bytes)) return false;
    struct stat info;
    if (fstatat(m_folder, m_target.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return false;
    discard();
    if (!openInPlace(step, error)) return false;
    m_inPlaceBytes = std::move(bytes);
    return true;
}

KTAtomicFile::~KTAtomicFile() {
    discard();
    if (m_folder >= 0) ::close(m_folder);
}

bool KTAtomicFile::fail(const char* step, int error) {
    if (!m_target.empty() && m_target != m_path) {
        engineLog("KTAtomicFile: %s for '%s' (a link to '%s') failed: %s", step, m_path.c_str(), m_target.c_str(),
                  std::strerror(error));
    } else {
        engineLog("KTAtomicFile: %s for '%s' failed: %s", step, m_path.c_str(), std::strerror(error));
    }
    m_failed = true;
    return false;
}

void KTAtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
        m_temporary.clear();
    }
    if (m_registered) {
        OpenTemporaries& open = openTemporaries();
        std::lock_guard<std::mutex> lock(open.mutex);
        open.files.erase({m_device, m_inode});
        m_registered = false;
    }
}

bool KTAtomicFile::append(const void* bytes, size_t length) {
    if (m_failed || m_fd < 0) return false;
    const auto* data = static_cast<const char*>(bytes);
    if (m_inPlace) {
        // Written whole at the commit: the file stays as it was until then.
        m_inPlaceBytes.append(data, length);
        return true;
    }
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(m_fd, data + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A temporary that takes no more (a full disk, a file-size limit): the file itself
            // may still take its new bytes over its old ones.
            const int error = n < 0 ? errno : EIO;
            if (!writeInPlaceInstead("writing the temporary file", error)) return fail("write", error);
            m_inPlaceBytes.append(data + written, length - written);
            return true;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool KTAtomicFile::commit() {
    if (m_failed || m_fd < 0) {
        discard();
        return false;
    }
    if (m_inPlace) return commitInPlace();
    // The data must be on disk before the rename makes it the file, or a crash could leave a
    // complete-looking name with missing contents. Where the temporary cannot be flushed or the
    // rename is refused (a shared folder whose sticky bit keeps another's file there), the file
    // is written in place instead, when it can be.
    const char* step = nullptr;
    int error = 0;
    if (fsync(m_fd) != 0) {
        step = "fsync of the temporary file";
        error = errno;
    } else if (::renameat(m_folder, m_temporary.c_str(), m_folder, m_target.c_str()) != 0) {
        step = "rename";
        error = errno;
    }
    if (step) {
        if (writeInPlaceInstead(step, error)) return commitInPlace();
        fail(step, error);
        discard();
        return false;
    }
    m_temporary.clear();  // it is the file now
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) engineLog("KTAtomicFile: close of '%s' failed: %s", m_target.c_str(), std::strerror(errno));
    discard();

    // Make the rename itself durable.
    const std::string folder = folderOf(m_target);
    const int folderFd = ::openat(m_folder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        if (fsync(folderFd) != 0) {
            engineLog("KTAtomicFile: fsync of folder '%s' failed: %s", folder.c_str(), std::strerror(errno));
        }
        ::close(folderFd);
    }
    return true;
}

namespace {
KTAtomicFile::InPlaceStepHook& inPlaceStepHook() {
    static auto* hook = new KTAtomicFile::InPlaceStepHook();  // never destroyed: saves may run at exit
    return *hook;
}

// Whether text[from, to) holds "->", or "--" too with dashes: a comment opened before it could end
// inside it, or inside it and what follows.
bool mayEndAComment(const std::string& text, size_t from, size_t to, bool dashes) {
    for (size_t i = from; i + 1 < to; ++i) {
        if (text[i] == '-' && (text[i + 1] == '>' || (dashes && text[i + 1] == '-'))) return true;
    }
    return false;
}
}  // namespace

void KTAtomicFile::setInPlaceStepHook(InPlaceStepHook hook) { inPlaceStepHook() = std::move(hook); }

bool KTAtomicFile::commitInPlace() {
    const std::string& bytes = m_inPlaceBytes;
    // The old bytes, put back when the pass fails.
    std::string old;
    bool ok = readWhole(m_fd, &old) || fail("reading the file before writing it in place", errno);
    const bool touched = ok;  // from here on the file may change
    const size_t a = old.size(), b = bytes.size();
    int lastError = 0;
    size_t overwritten = 0;  // old bytes in [0, overwritten) may have been written over (a failed call writes none)
    // quiet: a failure is the caller's to tell (the copy that finds no room).
    const auto step = [&](InPlaceStep::Kind kind, size_t at, const char* data, size_t length, bool quiet = false) {
        if (inPlaceStepHook()) inPlaceStepHook()(InPlaceStep{kind, m_fd, at, data, length});
        int result = 0;
        if (kind == InPlaceStep::Kind::Fsync) {
            result = fsync(m_fd);
        } else if (kind == InPlaceStep::Kind::Truncate) {
            result = ftruncate(m_fd, static_cast<off_t>(at));
        } else {
            while (length > 0) {
                const ssize_t n = ::pwrite(m_fd, data, length, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n == 0) errno = EIO;
                    result = -1;
                    break;
                }
                if (at < a) overwritten = std::max(overwritten, std::min(a, at + static_cast<size_t>(n)));
                data += n;
                at += static_cast<size_t>(n);
                length -= static_cast<size_t>(n);
            }
        }
        if (result == 0) return true;
        lastError = errno;
        if (quiet) return false;
        return fail(kind == InPlaceStep::Kind::Fsync ? "fsync" : kind == InPlaceStep::Kind::Truncate ? "ftruncate"
                                                                                                 : "writing in place",
                    lastError);
    };
    using Kind = InPlaceStep::Kind;
    // Readers take the first whole document of a file that begins with an XML declaration, and
    // nothing after it. The new bytes go in so that such a file reads as the old or the new
    // document at every instant, a write cut anywhere (a kill, a crash, between two pages of one
    // write) included: the old document is hidden in a comment that opens after the declaration
    // the two share and closes before a copy of the new one. In five steps, each flushed:
    //   1. past the old document and past where the new bytes will end (what follows the old
    //      document is never read): spaces, "-->", the new document after its declaration;
    //   2. the comment opens: "<!--" over the four bytes after the declaration, or, where the old
    //      document begins with a comment (a save cut after this step), that comment's '>' turns
    //      into a space, so that it runs on to the "-->" of step 1;
    //   3. the new bytes after those four in their place, inside that comment;
    //   4. the new four bytes, which close the comment: the new document is the first;
    //   5. the file cut to the new length.
    // A comment ends at the first "->" after a '-': this needs the old document free of "->" after
    // those four but for its own first comment's end, the new one free of "--" and "->" (what the
    // property-list printer writes), and room for the copy. Any other file (no declaration, one
    // edited by hand, a full disk) is written in the plain order: the new bytes past the old end
    // first, so that a file that cannot grow fails before any old byte goes, then those over the
    // old ones in one write, then the cut.
    size_t h = 0;
    if (bytes.compare(0, 2, "<?") == 0 && bytes.find("?>") != std::string::npos) {
        h = bytes.find("?>") + 2;
        if (h < b && bytes[h] == '\n') ++h;
    }
    size_t d = a;  // the old document's end
    size_t leading = std::string::npos;  // where the '>' of the old document's first comment is
    bool plain = h == 0 || b < h + 4 || a < h + 4 || old.compare(0, h, bytes, 0, h) != 0 ||
                 h / kPageSize != (h + 3) / kPageSize || mayEndAComment(bytes, h + 4, b, true);
    if (!plain) {
        const size_t first = firstDocumentLength(old);
        if (first >= h + 4) d = first;
        if (old.compare(h, 4, "<!--") == 0) {
            const size_t end = old.find("-->", h + 4);
            if (end != std::string::npos && end + 3 <= d) leading = end + 2;
        }
        plain = leading == std::string::npos ? mayEndAComment(old, h + 4, d, false)
                                             : mayEndAComment(old, h + 4, leading, false) ||
                                                   mayEndAComment(old, leading + 1, d, false);
    }
    if (ok && !plain) {
        const size_t c = std::max(d, b);  // where the "-->" goes
        std::string tail(c - d, ' ');
        tail += "-->";
        tail.append(bytes, h, std::string::npos);
        if (!step(Kind::Write, d, tail.data(), tail.size(), true) || !step(Kind::Fsync, 0, nullptr, 0, true)) {
            // No room for the copy (a full disk, a size limit): cut back, then the plain order,
            // which needs no more room than the new bytes.
            const int error = lastError;
            const bool noRoom = error == ENOSPC || error == EFBIG || error == EDQUOT;
            ok = noRoom && ftruncate(m_fd, static_cast<off_t>(a)) == 0;
            if (ok) {
                plain = true;
            } else {
                fail(noRoom ? "cutting back a copy that found no room" : "writing in place", noRoom ? errno : error);
            }
        } else {
            ok = (leading == std::string::npos ? step(Kind::Write, h, "<!--", 4) : step(Kind::Write, leading, " ", 1)) &&
                 step(Kind::Fsync, 0, nullptr, 0) && step(Kind::Write, h + 4, bytes.data() + h + 4, b - h - 4) &&
                 step(Kind::Fsync, 0, nullptr, 0) && step(Kind::Write, h, bytes.data() + h, 4) &&
                 step(Kind::Truncate, b, nullptr, 0) && step(Kind::Fsync, 0, nullptr, 0);
        }
    }
    if (ok && plain) {
        if (b > a) ok = step(Kind::Write, a, bytes.data() + a, b - a);
        if (ok) ok = step(Kind::Write, 0, bytes.data(), std::min(a, b));
        if (ok && b < a) ok = step(Kind::Truncate, b, nullptr, 0);
        if (ok) ok = step(Kind::Fsync, 0, nullptr, 0);
    }
    if (!ok && touched) {
        // Any failure leaves the old bytes with the old length: those that may have been written
        // over go back, the four after the declaration last (they close any comment the pass
        // opened).
        const size_t head = plain ? 0 : std::min(a, h + 4);
        bool restored = true;
        for (size_t at = head; restored && at < overwritten;) {
            const ssize_t n = ::pwrite(m_fd, old.data() + at, overwritten - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            restored = n > 0;
            if (restored) at += static_cast<size_t>(n);
        }
        if (restored && head > h && overwritten > h) {
            restored = ::pwrite(m_fd, old.data() + h, head - h, static_cast<off_t>(h)) == static_cast<ssize_t>(head - h);
        }
        restored = restored && ftruncate(m_fd, static_cast<off_t>(a)) == 0 && fsync(m_fd) == 0;
        if (!restored) {
            engineLog("KTAtomicFile: cannot put the old bytes of '%s' back: %s", m_target.c_str(), std::strerror(errno));
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) ok = fail("close", errno);
    m_inPlaceBytes.clear();
    return ok;
}

bool KTAtomicFile::write(const std::string& path, const void* bytes, size_t length, bool shareable,
                         ExistingMode existing) {
    KTAtomicFile file(path, shareable, existing);
    return file.append(bytes, length) && file.commit();
}

bool KTAtomicFile::write(int folderFd, const std::string& name, const void* bytes, size_t length, bool shareable,
                         ExistingMode existing) {
    KTAtomicFile file(folderFd, name, shareable, existing);
    return file.append(bytes, length) && file.commit();
}

bool KTAtomicFile::isTemporaryName(const std::string& name, std::string* finalName) {
    if (name.size() < kRandomLength + 2) return false;
    const size_t random = name.size() - kRandomLength;
    const char* suffix = name.c_str() + random;
    size_t end = 0;  // of the final name
    if (random > kTemporaryMarkLength && name.compare(random - kTemporaryMarkLength, kTemporaryMarkLength,
                                                      kTemporaryMark) == 0) {
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(random), name.end(), isRandomCharacter)) return false;
        end = random - kTemporaryMarkLength;
    } else if (name[random - 1] == '.' && isRandomLookingSuffix(suffix)) {
        end = random - 1;
    } else {
        return false;
    }
    if (end == 0) return false;
    if (finalName) *finalName = name.substr(0, end);
    return true;
}

int KTAtomicFile::removeStaleTemporaries(const std::string& folder,
                                         const std::function<bool(const std::string& finalName)>& isOwnName) {
    return sweep(AT_FDCWD, folder, isOwnName, false);
}

int KTAtomicFile::removeStaleTemporaries(int folderFd, const std::string& folder,
                                         const std::function<bool(const std::string& finalName)>& isOwnName) {
    return folderFd >= 0 ? sweep(folderFd, folder, isOwnName, false) : 0;
}

int KTAtomicFile::sweep(int at, const std::string& folder,
                        const std::function<bool(const std::string& finalName)>& isOwnName, bool markedOnly) {
    const char* name = at != AT_FDCWD || folder.empty() ? "." : folder.c_str();
    const int opened = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = opened >= 0 ? fdopendir(opened) : nullptr;
    if (!directory) {
        if (opened >= 0) ::close(opened);
        return 0;  // no folder yet: nothing was saved there
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(directory)) {
        std::string finalName;
        if (isTemporaryName(entry->d_name, &finalName) && isOwnName && isOwnName(finalName) &&
            (!markedOnly || isMarked(entry->d_name))) {
            candidates.emplace_back(entry->d_name);
        }
    }
    // By name within the listed folder: a symlink in the path leading here changes nothing.
    const int folderFd = dirfd(directory);
    int removed = 0;
    OpenTemporaries& open = openTemporaries();
    for (const std::string& name : candidates) {
        std::lock_guard<std::mutex> lock(open.mutex);
        struct stat info;
        if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::pair<unsigned long long, unsigned long long> id(static_cast<unsigned long long>(info.st_dev),
                                                                 static_cast<unsigned long long>(info.st_ino));
        if (open.files.count(id) != 0) continue;  // a save of this process is writing it
        const std::string path = joined(folder, name);
        if (unlinkat(folderFd, name.c_str(), 0) == 0) {
            ++removed;
            engineLog("KTAtomicFile: removed '%s', left by a save that did not finish", path.c_str());
        } else {
            engineLog("KTAtomicFile: cannot remove the unfinished save '%s': %s", path.c_str(), std::strerror(errno));
        }
    }
    closedir(directory);
    return removed;
}

int KTAtomicFile::removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& finalNames) {
    int removed = sweep(AT_FDCWD, folder, [&finalNames](const std::string& finalName) {
        return std::find(finalNames.begin(), finalNames.end(), finalName) != finalNames.end();
    }, false);
    // A final name that is a link was saved in the folder of the file it leads to; only this
    // version's temporaries can be there, as earlier ones replaced the link itself.
    for (const std::string& name : finalNames) {
        int error = 0;
        const std::string path = joined(folder, name);
        const std::string target = resolveLinks(path, &error);
        if (target.empty() || target == path) continue;
        const size_t slash = target.rfind('/');
        const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
        removed += sweep(AT_FDCWD, folderOf(target), [&targetName](const std::string& finalName) { return finalName == targetName; },
                         true);
    }
    return removed;
}

}  // namespace kite
