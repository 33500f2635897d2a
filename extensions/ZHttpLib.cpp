#include "ZHttpLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "base/KTString.h"
#include "platform/KTImage.h"
#include "base/KTTextUtils.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

namespace kite::extension {

// ---- ZHttpExtraInfo

ZHttpExtraInfo* ZHttpExtraInfo::create() {
    auto* info = new ZHttpExtraInfo();
    info->autorelease();
    return info;
}

ZHttpExtraInfo::~ZHttpExtraInfo() {
    replaceTarget(m_fileTarget, nullptr);
    replaceTarget(m_replyTarget, nullptr);
    replaceTarget(m_callerTarget, nullptr);
    replaceTarget(m_pictureTarget, nullptr);
}

void ZHttpExtraInfo::replaceTarget(KTObject*& slot, KTObject* target) {
    if (slot == target) return;
    if (target) target->retain();
    if (slot) slot->release();
    slot = target;
}

void ZHttpExtraInfo::setFileCallback(KTObject* target, HttpFileCallback callback) {
    replaceTarget(m_fileTarget, target);
    m_fileCallback = callback;
}

void ZHttpExtraInfo::setReplyCallback(KTObject* target, HttpReplyCallback callback) {
    replaceTarget(m_replyTarget, target);
    m_replyCallback = callback;
}

void ZHttpExtraInfo::setCallerCallback(KTObject* target, HttpCallerCallback callback) {
    replaceTarget(m_callerTarget, target);
    m_callerCallback = callback;
}

void ZHttpExtraInfo::setPictureCallback(KTObject* target, HttpPictureCallback callback, unsigned long maxPixels) {
    replaceTarget(m_pictureTarget, target);
    m_pictureCallback = callback;
    m_pictureBudget = maxPixels;
}

void ZHttpExtraInfo::callFile(const std::string& path) {
    if (m_fileTarget && m_fileCallback) (m_fileTarget->*m_fileCallback)(m_tag, path);
    if (path.empty()) callPicture(nullptr);
}

void ZHttpExtraInfo::callPicture(KTImage* image) {
    if (m_pictureTarget && m_pictureCallback) (m_pictureTarget->*m_pictureCallback)(m_tag, image);
}

void ZHttpExtraInfo::callReply(KTDictionary* reply) {
    if (m_replyTarget && m_replyCallback) (m_replyTarget->*m_replyCallback)(this, reply);
}

void ZHttpExtraInfo::callCaller(KTDictionary* reply) {
    if (m_callerTarget && m_callerCallback) (m_callerTarget->*m_callerCallback)(m_tag, reply);
}

// ---- ZHttpLib

namespace {
ZHttpExtraInfo* infoOf(ZHttpRequest* request) { return dynamic_cast<ZHttpExtraInfo*>(request->getUserObject()); }

// A queue's per-frame look at its running requests.
class EndWatcher : public KTObject {
public:
    explicit EndWatcher(ZHttpLib* queue) : queue(queue) {}
    void update(float) override {
        if (queue) queue->takeEndedRequests();
    }
    ZHttpLib* queue;
};

KTScheduler* scheduler() { return KTDirector::sharedDirector()->getScheduler(); }

KTDictionary* errorReply(const char* error, const std::string& info) {
    KTDictionary* reply = KTDictionary::create();
    reply->setObject(KTString::create(error), "error");
    reply->setObject(KTString::create(info), "error_info");
    return reply;
}
}  // namespace

ZHttpLib::ZHttpLib(int limit)
    : m_lanes(std::make_shared<ZHttpLanes>(limit)),
      m_watcher(new EndWatcher(this)),
      m_active(KTArray::createWithCapacity(limit > 0 ? limit : 1)),
      m_waiting(KTArray::createWithCapacity(limit > 0 ? limit : 1)),
      m_limit(limit > 0 ? limit : 1) {
    m_active->retain();
    m_waiting->retain();
}

ZHttpLib::~ZHttpLib() {
    // Requests still running outlive the queue through their workers' references: they must
    // not call back into it. Requests not started are dropped.
    m_lanes->close();
    startWaitingRequests();  // only takes in what workers started: the lanes start nothing now
    // No director is made here just to unschedule (a queue may outlive it at exit).
    const bool director = KTDirector::hasSharedDirector();
    if (m_watching && director) scheduler()->unscheduleAllForTarget(m_watcher);
    static_cast<EndWatcher*>(m_watcher)->queue = nullptr;
    m_watcher->release();
    for (ZHttpRequest* request : m_toDrop) request->dropWorkerReferenceWhenDone();
    // Each running request now watches its own end, tells nobody and drops the worker's
    // reference; with no director (at exit) nobody watches and the reference goes once its
    // worker is done.
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_active, object) {
        auto* request = static_cast<ZHttpRequest*>(object);
        request->clearDelegate();
        if (director) {
            request->watch();
        } else {
            request->dropWorkerReferenceWhenDone();
        }
    }
    while (m_waiting->count() > 0) {
        if (!withdraw(static_cast<ZHttpRequest*>(m_waiting->lastObject()))) m_waiting->removeLastObject();
    }
    m_active->release();
    m_waiting->release();
}

ZHttpRequest* ZHttpLib::createRequest(const std::string& url, int method) {
    return ZHttpRequest::create(this, url, method);
}

bool ZHttpLib::addRequest(ZHttpRequest* request) {
    if (!request || request->getDelegate() != this) return false;
    if (m_parser) {
        request->setBodyParser([parser = m_parser](const char* body, size_t length) {
            return body[0] == '{' ? parser(body, length) : nullptr;
        });
    }
    if (!request->prepare()) return false;
    m_waiting->addObject(request);
    m_lanes->push(request);
    startWaitingRequests();
    return true;
}

bool ZHttpLib::withdraw(ZHttpRequest* request) {
    if (!m_lanes->withdraw(request)) return false;
    m_waiting->removeObject(request);
    request->release();  // the worker's reference: no worker will have it
    return true;
}

ZHttpRequest* ZHttpLib::newDownload(const std::string& url, ZHttpExtraInfo* info, bool allowed) {
    ZHttpRequest* request = allowed ? createRequest(url, ZHttpRequest::kGet) : nullptr;
    if (!request) {
        engineLog("http: download of \"%s\" refused", loggableText(info->getTag()).c_str());
        info->callFile("");
        return nullptr;
    }
    request->setTimeout(m_downloadTimeout);
    // Files (pictures) come compressed already; a compressed stream cut short would pass for whole.
    request->setCompressed(false);
    request->setUserObject(info);
    return request;
}

void ZHttpLib::download(const std::string& url, const std::string& tag, KTObject* target,
                        HttpFileCallback callback) {
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setFileCallback(target, callback);
    if (ZHttpRequest* request = newDownload(url, info, true)) addRequest(request);
}

void ZHttpLib::startWaitingRequests() {
    auto activate = [this](ZHttpRequest* request) {
        m_active->addObject(request);  // joins active before it leaves waiting
        m_waiting->removeObject(request);
        m_lookAgain = true;  // its end may already be counted in what was seen
    };
    for (ZHttpRequest* request : m_lanes->takeStartedByWorkers()) activate(request);
    for (ZHttpRequest* request : m_lanes->startWaiting()) activate(request);
    if (m_active->count() > 0) watch();
}

void ZHttpLib::watch() {
    // Without a director no frame comes to watch on (a queue going away at exit): none is made.
    if (m_watching || !KTDirector::hasSharedDirector()) return;
    scheduler()->scheduleUpdateForTarget(m_watcher, 0, false);
    m_watching = true;
}

void ZHttpLib::takeEndedRequests() {
    // A release or a callback below may delete this queue (say, a callback target that owns it):
    // its destructor clears the watcher's queue and hands the requests still listed to their own
    // per-frame watch, and nothing here touches the queue after that.
    auto* watcher = static_cast<EndWatcher*>(m_watcher);
    watcher->retain();
    // Requests taken on an earlier frame: the worker's reference goes once the worker is done.
    ZHttpRequest::releaseThoseDone(m_toDrop);

    const uint64_t ends = watcher->queue ? m_lanes->ends() : 0;
    if (watcher->queue && (ends != m_seenEnds || m_lookAgain)) {
        m_seenEnds = ends;
        m_lookAgain = false;
        std::vector<ZHttpRequest*> ended;
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(m_active, object) {
            auto* request = static_cast<ZHttpRequest*>(object);
            if (request->getStatus() == ZHttpRequest::kRunning) continue;
            request->retain();
            ended.push_back(request);
        }
        for (ZHttpRequest* request : ended) {
            if (watcher->queue) {
                m_toDrop.push_back(request);  // the worker's reference, dropped on a later frame
                onRequestFinished(request);   // once: the request leaves active
            }
            request->release();
        }
    }
    if (watcher->queue && hasPendingJobs()) takeEndedJobs([watcher] { return watcher->queue != nullptr; });
    if (watcher->queue) stopWatchingWhenIdle();
    watcher->release();
}

void ZHttpLib::stopWatchingWhenIdle() {
    if (m_watching && m_active->count() == 0 && m_toDrop.empty() && !hasPendingJobs()) {
        scheduler()->unscheduleUpdateForTarget(m_watcher);
        m_watching = false;
    }
}

KTDictionary* ZHttpLib::makeReply(ZHttpRequest* request) {
    if (request->isSucceeded()) {
        if (request->parsedBody() && m_wrapper) {
            if (KTDictionary* reply = m_wrapper(request->parsedBody().get())) return reply;
        }
        return errorReply("-2", "error json format");
    }
    char text[512];
    std::snprintf(text, sizeof text, "error_buffer is %s, error code = %d.", request->getErrorText().c_str(),
                  request->getErrorCode());
    return errorReply("-1", text);
}

void ZHttpLib::onRequestFinished(ZHttpRequest* request) {
    request->retain();
    if (ZHttpExtraInfo* info = infoOf(request)) {
        KTDictionary* reply = makeReply(request);
        const bool fromBody = request->isSucceeded() && request->parsedBody() && m_wrapper;
        info->setReplyText(fromBody ? std::string(request->bodyData(), request->bodyLength()) : std::string());
        if (!(m_maintenance && m_maintenance(reply))) info->callReply(reply);
    }
    finish(request);
    request->release();
}

void ZHttpLib::finish(ZHttpRequest* request) {
    m_lanes->taken(request);
    m_active->removeObject(request);
    startWaitingRequests();
}

// ---- ZHttpFileLib

namespace {
// Opens the file name of the folder dirFd for reading (a link there, the player's, followed).
FILE* openStored(int dirFd, const std::string& name) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file && fd >= 0) ::close(fd);
    return file;
}

// Streams the file's CRC-32; false unless it holds exactly expectedLength bytes.
bool fileCrc(FILE* file, uint64_t expectedLength, uint32_t* crc) {
    uLong value = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    std::vector<unsigned char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        value = crc32(value, buffer.data(), static_cast<uInt>(n));
        total += n;
        if (total > expectedLength) break;
    }
    *crc = static_cast<uint32_t>(value);
    return !std::ferror(file) && total == expectedLength;
}

// The whole file when it holds exactly length bytes.
bool readExactly(FILE* file, uint64_t length, std::vector<unsigned char>* bytes) {
    bytes->resize(static_cast<size_t>(length) + 1);  // one more: a longer file shows
    const size_t n = std::fread(bytes->data(), 1, bytes->size(), file);
    bytes->resize(n);
    return !std::ferror(file) && n == length;
}

int64_t nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The times that set a file's modification time (its last use) and leave its access time.
struct UseTimes {
    explicit UseTimes(const struct timespec& used) : times{{0, UTIME_OMIT}, used} {}
    struct timespec times[2];
};
}  // namespace

// Runs on a worker: touches only its own fields.
struct ZHttpFileLib::Check : ZHttpJob {
    std::shared_ptr<const KTHeldFolder> folder;  // the file's, held while the worker reads
    std::string name;
    std::string path;  // for the callback
    Record record;
    unsigned long maxPixels = 0;  // 0: a file, not decoded
    struct timespec used {};      // the file's use time when it is intact
    bool intact = false;
    bool decoded = false;
    KTImagePixels pixels;

    void run() override {
        FILE* file = openStored(folder->fd(), name);
        if (!file) return;
        uint32_t actual = 0;
        std::vector<unsigned char> bytes;
        if (maxPixels == 0) {
            intact = fileCrc(file, record.length, &actual) && actual == record.crc;
        } else if (readExactly(file, record.length, &bytes)) {
            actual = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
            intact = actual == record.crc;
        }
        // The very file read is stamped.
        if (intact) ::futimens(fileno(file), UseTimes(used).times);
        std::fclose(file);
        if (intact && maxPixels > 0) decoded = KTImage::decodeDetached(bytes.data(), bytes.size(), maxPixels, &pixels);
    }
};

ZHttpFileLib::ZHttpFileLib(int limit, std::function<KTHeldFolder()> folder,
                           std::function<bool(const std::string& name)> isOwnName)
    : ZHttpLib(limit), m_where(std::move(folder)) {
    KTHeldFolder held = m_where ? m_where() : KTHeldFolder();
    if (!held) return;
    m_path = held.path();
    m_folder = std::make_shared<const KTHeldFolder>(std::move(held));
    openFolder(isOwnName);
    keepWithinBound("");
}

void ZHttpFileLib::openFolder(const std::function<bool(const std::string& name)>& isOwnName) {
    KTUserDefault* settings = KTUserDefault::sharedUserDefault();
    // The names first: what is removed below is renamed within the folder. A read error ends the
    // list.
    std::vector<std::string> names;
    m_folder->names(&names);
    for (const std::string& name : names) {
        const std::string path = pathFor(name);
        struct stat file;
        // Only the cache's own regular files: a link is never followed, nor taken away.
        if (::fstatat(m_folder->fd(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) {
            continue;
        }
        if (name[0] == '.') {
            if (isTemporaryName(name)) {
                engineLog("http: removing %s, left by a download that did not finish", loggableText(path).c_str());
                discard(name);
            }
            continue;
        }
        if (!isValidName(name)) continue;
        Record record;
        const bool recorded = parseRecord(settings->getStringForKey((kRecordPrefix + name).c_str(), ""), &record);
        if (!recorded) {
            // A download stored just before the process ended, its record not yet saved; a
            // file of any other name is not the cache's.
            if (isOwnName && isOwnName(name)) {
                engineLog("http: removing %s, a download without its record", loggableText(path).c_str());
                discard(name);
            }
            continue;
        }
        if (record.length != static_cast<uint64_t>(file.st_size)) {
            engineLog("http: removing %s, of %lld bytes where its record says %llu", loggableText(path).c_str(),
                      static_cast<long long>(file.st_size), static_cast<unsigned long long>(record.length));
            settings->setStringForKey((kRecordPrefix + name).c_str(), "");
            discard(name);
            continue;
        }
        const int64_t usedNs = nanoseconds(file.st_mtim);
        m_lastUseNs = std::max(m_lastUseNs, usedNs);
        m_stored[name] = {record.length, usedNs};
        m_storedBytes += record.length;
    }
}

void ZHttpFileLib::keepWithinBound(const std::string& keep) {
    if (m_storedBytes <= m_sizeBound) return;
    std::vector<std::pair<int64_t, std::string>> byUse;
    for (const auto& [name, file] : m_stored) byUse.emplace_back(file.usedNs, name);
    std::sort(byUse.begin(), byUse.end());
    for (const auto& use : byUse) {
        if (m_storedBytes <= m_sizeBound) break;
        const std::string& name = use.second;
        const bool checking = std::any_of(m_checks.begin(), m_checks.end(),
                                          [&](const Pending& pending) { return pending.info->getTag() == name; });
        if (name != keep && !checking) forget(name);
    }
}

struct timespec ZHttpFileLib::nextUseTime() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ns = std::max(nanoseconds(now), m_lastUseNs + 1);
    m_lastUseNs = ns;
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

ZHttpFileLib::~ZHttpFileLib() {
    // A running check keeps its job alive on its worker; its answer goes to nobody.
    for (Pending& pending : m_checks) pending.info->release();
}

bool ZHttpFileLib::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool ZHttpFileLib::isTemporaryName(const std::string& name) {
    // Takes "." and a number off the end of *stem, when it ends so.
    auto takeNumber = [](std::string* stem) {
        const size_t dot = stem->rfind('.');
        if (dot == std::string::npos || dot + 1 == stem->size()) return false;
        for (size_t i = dot + 1; i < stem->size(); ++i) {
            if ((*stem)[i] < '0' || (*stem)[i] > '9') return false;
        }
        stem->resize(dot);
        return true;
    };
    auto endsWith = [](const std::string& text, const char* end) {
        const size_t length = std::strlen(end);
        return text.size() > length && text.compare(text.size() - length, length, end) == 0;
    };
    if (name.size() < 2 || name[0] != '.') return false;
    std::string stem = name.substr(1);
    if (endsWith(stem, ".old.part")) {
        stem.resize(stem.size() - 9);
        return takeNumber(&stem) && (isValidName(stem) || isTemporaryName(stem));
    }
    if (!endsWith(stem, ".part")) return false;
    stem.resize(stem.size() - 5);
    return takeNumber(&stem) && isValidName(stem);
}

bool ZHttpFileLib::parseRecord(const std::string& text, Record* record) {
    unsigned long long length = 0;
    unsigned int crc = 0;
    int urlStart = 0;
    if (std::sscanf(text.c_str(), "%llu %x %n", &length, &crc, &urlStart) < 2 || urlStart <= 0) return false;
    if (static_cast<size_t>(urlStart) > text.size() || text.find('\0') != std::string::npos) return false;
    record->length = length;
    record->crc = crc;
    record->url = text.substr(static_cast<size_t>(urlStart));
    return true;
}

bool ZHttpFileLib::isPlainText(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    }
    return utf8Sanitized(bytes, length).compare(0, std::string::npos, bytes, length) == 0;
}

std::string ZHttpFileLib::recordText(unsigned long long length, unsigned int crc, const std::string& url) {
    char head[64];
    std::snprintf(head, sizeof head, "%llu %08x ", length, crc);
    return head + url;
}

std::string ZHttpFileLib::storedFile(const std::string& name, const std::string& url) const {
    if (!m_folder || !isValidName(name)) return "";
    Record record;
    if (!parseRecord(KTUserDefault::sharedUserDefault()->getStringForKey((kRecordPrefix + name).c_str(), ""), &record) ||
        record.url != url) {
        return "";
    }
    FILE* file = openStored(m_folder->fd(), name);
    if (!file) return "";
    uint32_t actual = 0;
    const bool intact = fileCrc(file, record.length, &actual) && actual == record.crc;
    std::fclose(file);
    // The path names what is at the folder's name now: only while that is the folder checked.
    return intact && mayWrite() ? pathFor(name) : "";
}

void ZHttpFileLib::forget(const std::string& name) {
    if (!m_folder || !isValidName(name)) return;
    KTUserDefault::sharedUserDefault()->setStringForKey((kRecordPrefix + name).c_str(), "");
    discard(name);
    unlist(name);
}

bool ZHttpFileLib::mayWrite() const {
    if (!m_folder) return false;
    // The owner's folder now is the one held: the same folder, not the same name.
    const KTHeldFolder now = m_where();
    struct stat given;
    struct stat held;
    return now && ::fstat(now.fd(), &given) == 0 && ::fstat(m_folder->fd(), &held) == 0 &&
           given.st_dev == held.st_dev && given.st_ino == held.st_ino;
}

void ZHttpFileLib::unlist(const std::string& name) {
    const auto stored = m_stored.find(name);
    if (stored == m_stored.end()) return;
    m_storedBytes -= stored->second.length;
    m_stored.erase(stored);
}

void ZHttpFileLib::forgetIfStill(const std::string& name, const Record& record) {
    Record now;
    if (parseRecord(KTUserDefault::sharedUserDefault()->getStringForKey((kRecordPrefix + name).c_str(), ""), &now) &&
        (now.length != record.length || now.crc != record.crc || now.url != record.url)) {
        return;
    }
    forget(name);
}

void ZHttpFileLib::getFile(const std::string& url, const std::string& tag, KTObject* target,
                           HttpFileCallback callback, bool force) {
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setFileCallback(target, callback);
    fetch(url, info, force);
}

void ZHttpFileLib::getPicture(const std::string& url, const std::string& tag, KTObject* target,
                              HttpPictureCallback callback, unsigned long maxPixels, bool force) {
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setPictureCallback(target, callback, maxPixels > 0 ? maxPixels : KTImage::kMaxPixelsWithoutGL);
    fetch(url, info, force);
}

void ZHttpFileLib::fetch(const std::string& url, ZHttpExtraInfo* info, bool force) {
    const std::string& tag = info->getTag();
    Record record;
    struct stat file;
    if (!force && m_folder && isValidName(tag) &&
        parseRecord(KTUserDefault::sharedUserDefault()->getStringForKey((kRecordPrefix + tag).c_str(), ""), &record) &&
        record.url == url && ::fstatat(m_folder->fd(), tag.c_str(), &file, 0) == 0 && S_ISREG(file.st_mode) &&
        static_cast<uint64_t>(file.st_size) == record.length) {
        startCheck(info, record, url);
        return;
    }
    startDownload(url, info);
}

void ZHttpFileLib::startCheck(ZHttpExtraInfo* info, const Record& record, const std::string& refetch) {
    auto check = std::make_shared<Check>();
    check->folder = m_folder;
    check->name = info->getTag();
    check->path = pathFor(info->getTag());
    check->record = record;
    check->maxPixels = info->pictureBudget();
    check->used = nextUseTime();
    const auto stored = m_stored.find(info->getTag());
    if (stored != m_stored.end()) {
        stored->second.usedNs = nanoseconds(check->used);
    }
    info->retain();
    m_checks.push_back({check, info, refetch});
    ZHttpJob::start(check);
    watch();
}

void ZHttpFileLib::takeEndedJobs(const std::function<bool()>& alive) {
    std::vector<Pending> ended;
    size_t kept = 0;
    for (size_t i = 0; i < m_checks.size(); ++i) {
        if (m_checks[i].check->isDone()) {
            ended.push_back(std::move(m_checks[i]));
        } else {
            if (kept != i) m_checks[kept] = std::move(m_checks[i]);  // never onto itself: that empties a string
            ++kept;
        }
    }
    m_checks.resize(kept);
    // A callback may delete this queue: nothing of it is touched once alive() says so.
    for (Pending& pending : ended) {
        ZHttpExtraInfo* info = pending.info;
        Check& check = *pending.check;
        if (!alive()) {
        } else if (!check.intact) {
            // Not what its record says: neither counts any more.
            forgetIfStill(info->getTag(), check.record);
            if (pending.refetch.empty()) {
                info->callFile("");
            } else {
                startDownload(pending.refetch, info);
            }
        } else if (info->wantsPicture()) {
            KTImage* image = nullptr;
            if (check.decoded) {
                image = new KTImage();
                if (image->initWithPixels(std::move(check.pixels))) {
                    image->autorelease();
                } else {
                    image->release();
                    image = nullptr;
                }
            }
            if (!image) {
                engineLog("http: stored picture \"%s\" cannot be used; it will be fetched again",
                          loggableText(info->getTag()).c_str());
                forgetIfStill(info->getTag(), check.record);
            }
            info->callPicture(image);
        } else {
            // Checked in the folder held; its name may stand for another folder by now.
            info->callFile(mayWrite() ? check.path : "");
        }
        info->release();
    }
}

void ZHttpFileLib::download(const std::string& url, const std::string& tag, KTObject* target,
                            HttpFileCallback callback) {
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setFileCallback(target, callback);
    startDownload(url, info);
}

void ZHttpFileLib::startDownload(const std::string& url, ZHttpExtraInfo* info) {
    const std::string& tag = info->getTag();
    ZHttpRequest* request = newDownload(url, info, mayWrite() && isValidName(tag));
    if (!request) return;
    if (tag == kSwitchTag) {
        request->setMaxBodySize(ZHttpRequest::kSwitchCap);
    } else {
        request->setMaxBodySize(ZHttpRequest::kDownloadCap);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%" PRIu64 ".part", ++m_spoolCounter);
        request->setSpoolFile(m_folder, "." + tag + suffix);
    }
    addRequest(request);
}

void ZHttpFileLib::discard(const std::string& name) {
    if (mayWrite()) setAside(name);  // a folder no longer the game's: nothing there is touched
}

void ZHttpFileLib::setAside(const std::string& name) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%" PRIu64 ".old.part", ++m_spoolCounter);
    const std::string aside = "." + name + suffix;
    if (::renameat(m_folder->fd(), name.c_str(), m_folder->fd(), aside.c_str()) == 0) m_lanes->discard(m_folder, aside);
}

std::string ZHttpFileLib::store(ZHttpRequest* request, const std::string& tag) {
    // One look for the whole store: it then goes on in the folder held, whatever is at its name.
    if (!mayWrite()) return "";
    if (request->bodyLength() == 0) {
        setAside(tag);
        unlist(tag);
        return "";
    }
    if (!request->isSpooled()) return "";
    // The old file goes first: a rename over it would free its blocks on this thread. Until the
    // new file is in place there is none, which its record's check treats as not stored.
    setAside(tag);
    unlist(tag);
    const int folder = m_folder->fd();
    if (::renameat(folder, request->spoolName().c_str(), folder, tag.c_str()) != 0) {
        setAside(request->spoolName());
        engineLog("http: could not store %s", loggableText(pathFor(tag)).c_str());
        return "";
    }
    const struct timespec used = nextUseTime();
    ::utimensat(folder, tag.c_str(), UseTimes(used).times, AT_SYMLINK_NOFOLLOW);
    KTUserDefault::sharedUserDefault()->setStringForKey(
        (kRecordPrefix + tag).c_str(), recordText(request->bodyLength(), request->spoolCrc(), request->getUrl()));
    m_stored[tag] = {request->bodyLength(), nanoseconds(used)};
    m_storedBytes += request->bodyLength();
    keepWithinBound(tag);
    return pathFor(tag);
}

void ZHttpFileLib::onRequestFinished(ZHttpRequest* request) {
    request->retain();
    ZHttpExtraInfo* info = infoOf(request);
    if (info && info->getTag() == kSwitchTag) {
        // A body that is not plain text counts as a failed download: the last text stays.
        if (request->isSucceeded() && isPlainText(request->bodyData(), request->bodyLength())) {
            KTUserDefault::sharedUserDefault()->setStringForKey(kSwitchKey, request->getBody());
        } else if (request->isSucceeded()) {
            engineLog("http: the switch reply (%zu bytes) is not plain text; nothing stored", request->bodyLength());
        }
    } else if (info) {
        std::string result;
        std::vector<ZHttpRequest*> answered;
        if (request->isSucceeded()) result = store(request, info->getTag());
        if (!result.empty()) {
            // Collect the held-back downloads of the same URL and name, take them out of
            // waiting, and only then call anybody: a callback may queue more downloads.
            for (uint32_t i = m_waiting->count(); i-- > 0;) {
                auto* other = static_cast<ZHttpRequest*>(m_waiting->objectAtIndex(i));
                ZHttpExtraInfo* otherInfo = infoOf(other);
                if (other->isSameRequest(request) && otherInfo && otherInfo->getTag() == info->getTag()) {
                    other->retain();
                    if (withdraw(other)) {
                        answered.push_back(other);
                    } else {
                        other->release();
                    }
                }
            }
        } else if (request->isSpooled()) {
            discard(request->spoolName());
        }
        // A picture is decoded on a worker first (as it is checked), and answers on a later frame.
        const Record record{request->bodyLength(), request->spoolCrc(), request->getUrl()};
        auto answer = [&](ZHttpExtraInfo* answered) {
            if (!result.empty() && answered->wantsPicture()) {
                startCheck(answered, record, "");
            } else {
                answered->callFile(result);
            }
        };
        for (ZHttpRequest* other : answered) {
            answer(infoOf(other));
            other->release();
        }
        answer(info);
    }
    finish(request);
    request->release();
}

}  // namespace kite::extension
