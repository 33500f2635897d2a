#include "platform/KTFileUtils.h"

#include <memory>

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <typeinfo>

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
    unzFile zip = nullptr;
    bool memberOpen = false;
    ~ZipCloser() {
        if (memberOpen) unzCloseCurrentFile(zip);
        if (zip) unzClose(zip);
    }
};

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

}  // namespace

bool KTFileUtils::s_notifyOnError = true;

KTFileUtils* KTFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = createPlatformFileUtils();
        if (!s_sharedFileUtils->init()) {
            engineLog("KTFileUtils: init of the platform file utilities failed");
        }
        registerSharedPurge(KTPurgeStage::FileUtils, &KTFileUtils::purgeFileUtils);
        registerCachedDataPurge(KTCachePurgeStage::FilePaths, [] {
            if (s_sharedFileUtils) s_sharedFileUtils->purgeCachedEntries();
        });
    }
    return s_sharedFileUtils;
}

void KTFileUtils::purgeFileUtils() { KT_SAFE_DELETE(s_sharedFileUtils); }

bool KTFileUtils::hasSharedFileUtils() { return s_sharedFileUtils != nullptr; }

std::string KTFileUtils::currentWritablePath() {
    if (s_sharedFileUtils) return s_sharedFileUtils->getWritablePath();
    std::unique_ptr<KTFileUtils> passing(createPlatformFileUtils());
    return passing->getWritablePath();
}

std::string KTFileUtils::currentCachesPath() {
    if (s_sharedFileUtils) return s_sharedFileUtils->getCachesPath();
    std::unique_ptr<KTFileUtils> passing(createPlatformFileUtils());
    return passing->getCachesPath();
}

KTFileUtils::KTFileUtils() = default;

KTFileUtils::~KTFileUtils() { KT_SAFE_RELEASE_NULL(m_filenameLookupDict); }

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

bool KTFileUtils::init() {
    m_searchPaths.push_back(m_defaultResRootPath);
    m_searchResolutionsOrder.push_back("");
    return true;
}

void KTFileUtils::purgeCachedEntries() { m_fullPathCache.clear(); }

unsigned char* KTFileUtils::getFileData(const char* fileName, const char* mode, unsigned long* size) {
    if (size) *size = 0;
    if (!fileName || !mode || !size) {
        engineLog("KTFileUtils::getFileData: missing argument (file %p, mode %p, size %p)",
                  static_cast<const void*>(fileName), static_cast<const void*>(mode), static_cast<void*>(size));
        return nullptr;
    }
    const std::string fullPath = fullPathForFilename(fileName);
    FileCloser closer{std::fopen(fullPath.c_str(), mode)};
    if (!closer.file) {
        // A missing file is an ordinary answer (callers probe optional files); other
        // failures are worth a line.
        if (errno != ENOENT) {
            engineLog("KTFileUtils::getFileData: cannot open '%s': %s", fullPath.c_str(), std::strerror(errno));
        }
        return nullptr;
    }
    // Ask the open file, not the name, so the answer is about what will be read. Only a
    // regular file has a meaningful length: a directory opens fine on Linux and seeking
    // to its end reports a nonsense size.
    struct stat info;
    if (fstat(fileno(closer.file), &info) != 0) {
        engineLog("KTFileUtils::getFileData: cannot stat '%s': %s", fullPath.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        engineLog("KTFileUtils::getFileData: '%s' is not a regular file", fullPath.c_str());
        return nullptr;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > kMaxFileDataSize) {
        engineLog("KTFileUtils::getFileData: '%s' has %lld bytes, more than the limit of %lu", fullPath.c_str(),
                  static_cast<long long>(info.st_size), kMaxFileDataSize);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    auto* buffer = new (std::nothrow) unsigned char[length + 1];
    if (!buffer) {
        engineLog("KTFileUtils::getFileData: no memory for %zu bytes of '%s'", length, fullPath.c_str());
        return nullptr;
    }
    const size_t read = length > 0 ? std::fread(buffer, 1, length, closer.file) : 0;
    if (read < length && std::ferror(closer.file)) {
        engineLog("KTFileUtils::getFileData: read error in '%s' after %zu of %zu bytes", fullPath.c_str(), read,
                  length);
        delete[] buffer;
        return nullptr;
    }
    // A file that shrank since fstat gives what it still holds.
    buffer[read] = 0;
    *size = read;
    return buffer;
}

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
        const int got = unzReadCurrentFile(zip.zip, buffer + total, static_cast<unsigned>(length - total));
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    // Closing the member verifies the checksum once all declared bytes were read.
    zip.memberOpen = false;
    const int closeResult = unzCloseCurrentFile(zip.zip);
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
    return isFileExist(path) ? path : std::string();
}

std::string KTFileUtils::fullPathForFilename(const char* fileName) {
    if (!fileName) return std::string();
    if (isAbsolutePath(fileName)) return fileName;
    // Relative names are resources; one that climbs out of the resource folders is refused
    // rather than handed on, where opening it would read whatever it points at.
    if (fileName[0] != '\0' && !isContainedResourceName(fileName)) {
        engineLog("KTFileUtils::fullPathForFilename: refused '%s': it leaves the resource folders", fileName);
        return std::string();
    }

    auto cached = m_fullPathCache.find(fileName);
    if (cached != m_fullPathCache.end()) return cached->second;

    const std::string newName = getNewFilename(fileName);
    for (const std::string& searchPath : m_searchPaths) {
        for (const std::string& resolution : m_searchResolutionsOrder) {
            std::string fullPath = getPathForFilename(newName, resolution, searchPath);
            if (!fullPath.empty()) {
                m_fullPathCache[fileName] = fullPath;
                return fullPath;
            }
        }
    }
    return fileName;
}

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
    if (!hasEmpty) m_searchResolutionsOrder.push_back("");
}

void KTFileUtils::addSearchResolutionsOrder(const char* order) {
    if (order) m_searchResolutionsOrder.push_back(order);
}

const std::vector<std::string>& KTFileUtils::getSearchResolutionsOrder() const { return m_searchResolutionsOrder; }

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
        if (entry == m_defaultResRootPath) hasRoot = true;
        m_searchPaths.push_back(entry);
    }
    if (!hasRoot) m_searchPaths.push_back(m_defaultResRootPath);
}

void KTFileUtils::addSearchPath(const char* path) {
    if (path) m_searchPaths.push_back(makeSearchPathEntry(path));
}

void KTFileUtils::removeSearchPath(const char* path) {
    if (!path) return;
    const std::string entry = makeSearchPathEntry(path);
    for (auto it = m_searchPaths.begin(); it != m_searchPaths.end(); ++it) {
        if (*it == entry) {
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
    KT_SAFE_RETAIN(dictionary);
    KT_SAFE_RELEASE(m_filenameLookupDict);
    m_filenameLookupDict = dictionary;
}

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
        setFilenameLookupDictionary(dynamic_cast<KTDictionary*>(dict->objectForKey("filenames")));
    } else {
        engineLog("KTFileUtils::loadFilenameLookupFile: '%s' has no version 1 metadata, ignored", fullPath.c_str());
    }
    dict->release();
}

KTDictionary* KTFileUtils::createDictionaryFromFile(const std::string&) { return nullptr; }

KTArray* KTFileUtils::createArrayFromFile(const std::string&) { return nullptr; }

bool KTFileUtils::writeDictionaryToFile(KTDictionary*, const std::string&) { return false; }

bool KTFileUtils::isContainedResourceName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace kite
