#include "platform/KTSettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "base/KTLog.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"

namespace kite {

namespace {

// Never destroyed: stores are read and saved at exit too.
SettingsFileReader& fileReader() {
    static auto* reader = new SettingsFileReader();
    return *reader;
}

SettingsFileRead unreadable(std::string reason) {
    SettingsFileRead read;
    read.state = SettingsFileRead::State::Unreadable;
    read.reason = std::move(reason);
    return read;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string("?") : std::string(target, static_cast<size_t>(n));
}

// Renames from to to unless something is at to already.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0;
    if (errno == EEXIST) return false;
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Whether the parsed text is one document: a single element, with nothing but a declaration,
// comments or a document type around it. The parser reads on past the end of the first element,
// so a second document there shows as a second element.
bool holdsOneDocument(const tinyxml2::XMLDocument& document) {
    int elements = 0;
    for (const tinyxml2::XMLNode* node = document.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToElement()) {
            ++elements;
        } else if (!node->ToComment() && !node->ToDeclaration() && !node->ToUnknown()) {
            return false;  // text outside the element
        }
    }
    return elements == 1;
}

bool isOneDocument(const char* bytes, size_t length) {
    tinyxml2::XMLDocument document;
    return document.Parse(bytes, length) == tinyxml2::XML_SUCCESS && holdsOneDocument(document);
}

// Where the first element of the text, the root, ends: tags are counted as the parser nests them,
// passing over comments, CDATA sections, declarations and other markup (inside which a tag is text),
// and quoted attribute values. npos when it does not end.
size_t rootEnd(const std::string& bytes) {
    const auto past = [&bytes](size_t from, const char* close) {
        const size_t at = bytes.find(close, from);
        return at == std::string::npos ? at : at + std::strlen(close);
    };
    int depth = 0;
    for (size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at)) {
        if (bytes.compare(at, 4, "<!--") == 0) {
            at = past(at + 4, "-->");
        } else if (bytes.compare(at, 9, "<![CDATA[") == 0) {
            at = past(at + 9, "]]>");
        } else if (bytes.compare(at, 2, "<?") == 0) {
            at = past(at + 2, "?>");
        } else if (bytes.compare(at, 2, "<!") == 0) {
            at = past(at + 2, ">");
        } else {
            // A start, end or empty tag: to its '>' outside quotes.
            const bool endTag = bytes.compare(at, 2, "</") == 0;
            char quote = 0;
            size_t close = at + 1;
            for (; close < bytes.size(); ++close) {
                const char c = bytes[close];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (close >= bytes.size()) return std::string::npos;
            if (endTag) {
                --depth;
            } else if (bytes[close - 1] != '/') {
                ++depth;
            }
            at = close + 1;
            if (depth <= 0) return at;
        }
    }
    return std::string::npos;
}

}  // namespace

size_t firstDocumentLength(const std::string& bytes, int* parses) {
    if (parses) *parses = 1;
    if (isOneDocument(bytes.data(), bytes.size())) return bytes.size();
    // More follows, or the whole does not parse: the first document ends where its root does, and
    // is whole when the text up to there parses as one document. One pass over the bytes and one
    // parse more, whatever follows.
    const size_t end = rootEnd(bytes);
    if (end == std::string::npos) return 0;
    if (parses) *parses = 2;
    return isOneDocument(bytes.data(), end) ? end : 0;
}

std::string keepCopyAside(const std::string& name, const std::string& bytes) {
    int linkError = 0;
    const std::string resolved = KTAtomicFile::resolveLinks(name, &linkError);
    const std::string& path = resolved.empty() ? name : resolved;
    int error = 0;
    for (int copy = 1; copy <= kDamagedCopiesKept; ++copy) {
        const std::string aside = path + ".damaged" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST) continue;
            break;
        }
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        error = written == bytes.size() && fsync(fd) == 0 ? 0 : (errno ? errno : EIO);
        ::close(fd);
        if (error == 0) return aside;
        ::unlink(aside.c_str());
        break;
    }
    engineLog("cannot keep a copy of '%s' aside: %s", path.c_str(), std::strerror(error ? error : EEXIST));
    return "";
}

SettingsFileRead readSettingsFile(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return SettingsFileRead();
        return unreadable(std::string("it cannot be looked at: ") + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            // A link to a file not made yet is a first run too, when the file's folder is there:
            // the first save makes the file through the link. With the folder gone (a drive not
            // mounted) the file may well exist, out of reach.
            int linkError = 0;
            const std::string target = KTAtomicFile::resolveLinks(path, &linkError);
            struct stat folder;
            if (!target.empty() && stat(folderOf(target).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
                return SettingsFileRead();
            }
            return unreadable("it is a link to '" + linkTarget(path) + "', which is not there, nor its folder");
        }
        return unreadable("it is a link to '" + linkTarget(path) + "', which cannot be followed: " + std::strerror(error));
    }
    // The kind is asked of the open file, which is opened without blocking: a pipe or a device
    // in its place never stalls the caller. No more than any file the engine reads whole.
    SettingsFileRead read;
    if (fileReader()) {
        if (const int error = fileReader()(path, &read.bytes)) {
            return unreadable(std::string("it cannot be read: ") + std::strerror(error));
        }
    } else {
        std::string problem;
        bool missing = false;
        if (!KTFileUtils::readRegularFile(path, KTFileUtils::kMaxFileDataSize, &read.bytes, &problem, &missing)) {
            if (missing) return SettingsFileRead();  // gone since the look above
            return unreadable("it " + problem);
        }
    }
    read.state = SettingsFileRead::State::Read;
    return read;
}

std::string keepDamagedFileAside(const std::string& name) {
    // A link stays a link: the file it leads to is kept aside, beside itself, and the next save
    // makes it anew through the link.
    int linkError = 0;
    const std::string resolved = KTAtomicFile::resolveLinks(name, &linkError);
    const std::string& path = resolved.empty() ? name : resolved;
    for (int copy = 1; copy <= kDamagedCopiesKept; ++copy) {
        const std::string aside = path + ".damaged" + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        if (renameWithoutReplacing(path, aside)) return aside;
        if (errno != EEXIST) {
            engineLog("cannot keep the damaged file '%s' aside as '%s': %s", path.c_str(), aside.c_str(),
                      std::strerror(errno));
            return "";
        }
    }
    // Every name is taken: the newest copy takes the last name, so that the oldest stay and the
    // store can save again.
    const std::string last = path + ".damaged-" + std::to_string(kDamagedCopiesKept);
    if (std::rename(path.c_str(), last.c_str()) != 0) {
        engineLog("cannot keep the damaged file '%s' aside as '%s': %s", path.c_str(), last.c_str(),
                  std::strerror(errno));
        return "";
    }
    engineLog("the damaged file '%s' replaced the newest of the %d damaged copies kept beside it, '%s'", path.c_str(),
              kDamagedCopiesKept, last.c_str());
    return last;
}

void setSettingsFileReader(SettingsFileReader reader) { fileReader() = std::move(reader); }

}  // namespace kite
