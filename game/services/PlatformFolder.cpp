#include "game/services/PlatformFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "base/KTLog.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {
bool makeFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error && !fs::is_directory(folder)) {
        engineLog("platform: cannot make the folder '%s': %s", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// The item number of a file named prefix + digits + "." + an extension without a further dot;
// -1 for other names. The temporary of an item being saved ("IMG_3.jpg.a8Kq2Z") is no item.
long itemNumber(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    const char* digits = name.c_str() + prefix.size();
    if (*digits < '0' || *digits > '9') return -1;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    if (errno != 0 || *end != '.' || end[1] == '\0' || std::strchr(end + 1, '.')) return -1;
    return number;
}

// Sweeps a folder of the temporaries of its own files the first time this process uses it,
// before anything is saved there.
void removeStaleTemporariesOnce(const std::string& folder, const std::function<bool(const std::string&)>& isOwnName) {
    // Never destroyed, for the writes at exit.
    static auto* mutex = new std::mutex();
    static auto* swept = new std::set<std::string>();
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (!swept->insert(folder).second) return;
    }
    KTAtomicFile::removeStaleTemporaries(folder, isOwnName);
}
}  // namespace

std::string PlatformFolder::path() {
    // Records are still written at exit, after the engine's file utilities are gone.
    const std::string folder = KTFileUtils::currentWritablePath() + "platform/";
    makeFolder(folder);
    removeStaleTemporariesOnce(folder, [](const std::string& name) {
        return name == kDefaultsFile || name == "leaderboard.tsv" || name == "leaderboard.tsv.1";
    });
    return folder;
}

bool PlatformFolder::appendLine(const std::string& name, const std::string& line) {
    const std::string file = path() + name;
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && info.st_size >= kRotateBytes) {
        if (std::rename(file.c_str(), (file + ".1").c_str()) != 0) {
            engineLog("platform: cannot rotate '%s': %s", file.c_str(), std::strerror(errno));
        }
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        engineLog("platform: cannot open '%s': %s", file.c_str(), std::strerror(errno));
        return false;
    }
    const std::string text = line + "\n";
    // One write per line, so lines of a log never interleave.
    bool ok = false;
    for (;;) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n == static_cast<ssize_t>(text.size());
        break;
    }
    const int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) engineLog("platform: cannot write to '%s': %s", file.c_str(), std::strerror(savedErrno));
    return ok;
}

std::string PlatformFolder::newItem(const std::string& folder, const std::string& prefix, long* number) {
    const std::string dir = path() + folder + "/";
    if (!makeFolder(dir)) return "";
    removeStaleTemporariesOnce(dir, [&prefix](const std::string& name) { return itemNumber(name, prefix) >= 0; });
    long highest = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const long n = itemNumber(entry.path().filename().string(), prefix);
        if (n > highest) highest = n;
    }
    *number = highest + 1;
    return dir + prefix + std::to_string(*number);
}

void PlatformFolder::pruneItems(const std::string& folder, const std::string& prefix) {
    const std::string dir = path() + folder + "/";
    std::vector<std::pair<long, fs::path>> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const long n = itemNumber(entry.path().filename().string(), prefix);
        if (n >= 0) items.emplace_back(n, entry.path());
    }
    long highest = 0;
    for (const auto& item : items) highest = std::max(highest, item.first);
    for (const auto& item : items) {
        if (item.first > highest - kKeptItems) continue;
        std::error_code ignored;
        fs::remove(item.second, ignored);
    }
}

bool PlatformFolder::writeFile(const std::string& file, const std::string& bytes) {
    if (KTAtomicFile::write(file, bytes.data(), bytes.size(), true)) return true;
    engineLog("platform: cannot write '%s'", file.c_str());
    return false;
}
