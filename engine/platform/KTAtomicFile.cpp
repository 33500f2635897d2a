#include "platform/KTAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "base/KTLog.h"

namespace kite {

namespace {

constexpr size_t kRandomLength = 6;  // the X's of mkstemp's pattern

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

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

KTAtomicFile::KTAtomicFile(const std::string& path, bool shareable) : m_path(path) {
    if (path.empty()) {
        engineLog("KTAtomicFile: no file name to save to");
        m_failed = true;
        return;
    }
    std::string pattern = path + "." + std::string(kRandomLength, 'X');
    OpenTemporaries& open = openTemporaries();
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(open.mutex);
        m_fd = mkostemp(&pattern[0], O_CLOEXEC);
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
        fail("making a temporary file", error);
        return;
    }
    if (!m_registered) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(pattern.c_str());
        fail("fstat of its temporary", error);
        return;
    }
    if (shareable && fchmod(m_fd, 0644) != 0) fail("fchmod", errno);
}

KTAtomicFile::~KTAtomicFile() { discard(); }

bool KTAtomicFile::fail(const char* step, int error) {
    engineLog("KTAtomicFile: %s for '%s' failed: %s", step, m_path.c_str(), std::strerror(error));
    m_failed = true;
    return false;
}

void KTAtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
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
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(m_fd, data + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("write", n < 0 ? errno : EIO);
        written += static_cast<size_t>(n);
    }
    return true;
}

bool KTAtomicFile::commit() {
    if (m_failed || m_fd < 0) {
        discard();
        return false;
    }
    // The data must be on disk before the rename makes it the file, or a crash could leave a
    // complete-looking name with missing contents.
    bool ok = fsync(m_fd) == 0 || fail("fsync", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) ok = fail("close", errno);
    if (ok && std::rename(m_temporary.c_str(), m_path.c_str()) != 0) ok = fail("rename", errno);
    if (!ok) {
        discard();
        return false;
    }
    m_temporary.clear();  // it is the file now
    discard();

    // Make the rename itself durable.
    const std::string folder = folderOf(m_path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        if (fsync(folderFd) != 0) {
            engineLog("KTAtomicFile: fsync of folder '%s' failed: %s", folder.c_str(), std::strerror(errno));
        }
        ::close(folderFd);
    }
    return true;
}

bool KTAtomicFile::write(const std::string& path, const void* bytes, size_t length, bool shareable) {
    KTAtomicFile file(path, shareable);
    return file.append(bytes, length) && file.commit();
}

bool KTAtomicFile::isTemporaryName(const std::string& name, std::string* finalName) {
    if (name.size() < kRandomLength + 2) return false;
    const size_t dot = name.size() - kRandomLength - 1;
    if (name[dot] != '.') return false;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), isRandomCharacter)) return false;
    if (finalName) *finalName = name.substr(0, dot);
    return true;
}

int KTAtomicFile::removeStaleTemporaries(const std::string& folder,
                                         const std::function<bool(const std::string& finalName)>& isOwnName) {
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return 0;  // no folder yet: nothing was saved there
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(directory)) {
        std::string finalName;
        if (isTemporaryName(entry->d_name, &finalName) && isOwnName && isOwnName(finalName)) {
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
    return removeStaleTemporaries(folder, [&finalNames](const std::string& finalName) {
        return std::find(finalNames.begin(), finalNames.end(), finalName) != finalNames.end();
    });
}

}  // namespace kite
