#include "ZHttpLib.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTString.h"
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

void ZHttpExtraInfo::callFile(const std::string& path) {
    if (m_fileTarget && m_fileCallback) (m_fileTarget->*m_fileCallback)(m_tag, path);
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
    for (ZHttpRequest* request : m_toDrop) {
        if (director) request->dropWorkerReferenceLater();
    }
    // Each running request now watches its own end, tells nobody and drops the worker's reference.
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_active, object) {
        auto* request = static_cast<ZHttpRequest*>(object);
        request->clearDelegate();
        if (director) request->watch();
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

ZHttpRequest* ZHttpLib::newDownload(const std::string& url, const std::string& tag, KTObject* target,
                                   HttpFileCallback callback, bool allowed) {
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setFileCallback(target, callback);
    ZHttpRequest* request = allowed ? createRequest(url, ZHttpRequest::kGet) : nullptr;
    if (!request) {
        engineLog("http: download of \"%s\" refused", tag.c_str());
        info->callFile("");
        return nullptr;
    }
    request->setTimeout(m_downloadTimeout);
    request->setUserObject(info);
    return request;
}

void ZHttpLib::download(const std::string& url, const std::string& tag, KTObject* target,
                        HttpFileCallback callback) {
    if (ZHttpRequest* request = newDownload(url, tag, target, callback, true)) addRequest(request);
}

void ZHttpLib::startWaitingRequests() {
    auto activate = [this](ZHttpRequest* request) {
        m_active->addObject(request);  // joins active before it leaves waiting
        m_waiting->removeObject(request);
        m_lookAgain = true;  // its end may already be counted in what was seen
    };
    for (ZHttpRequest* request : m_lanes->takeStartedByWorkers()) activate(request);
    for (ZHttpRequest* request : m_lanes->startWaiting()) activate(request);
    if (m_active->count() > 0 && !m_watching) {
        scheduler()->scheduleUpdateForTarget(m_watcher, 0, false);
        m_watching = true;
    }
}

void ZHttpLib::takeEndedRequests() {
    // A release or a callback below may delete this queue (say, a callback target that owns it):
    // its destructor clears the watcher's queue and hands the requests still listed to their own
    // per-frame watch, and nothing here touches the queue after that.
    auto* watcher = static_cast<EndWatcher*>(m_watcher);
    watcher->retain();
    // Requests taken on an earlier frame: the worker's reference goes once the worker is done.
    std::vector<ZHttpRequest*> done;
    size_t kept = 0;
    for (ZHttpRequest* request : m_toDrop) {
        if (request->getThreadState() == ZHttpRequest::kThreadRunning) {
            m_toDrop[kept++] = request;
        } else {
            done.push_back(request);
        }
    }
    m_toDrop.resize(kept);
    for (ZHttpRequest* request : done) request->release();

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
    if (watcher->queue) stopWatchingWhenIdle();
    watcher->release();
}

void ZHttpLib::stopWatchingWhenIdle() {
    if (m_watching && m_active->count() == 0 && m_toDrop.empty()) {
        scheduler()->unscheduleUpdateForTarget(m_watcher);
        m_watching = false;
    }
}

KTDictionary* ZHttpLib::makeReply(ZHttpRequest* request) {
    if (request->isSucceeded()) {
        const size_t length = request->bodyLength();
        const char* body = request->bodyData();
        if (length > 0 && body[0] == '{' && m_parser) {
            if (KTDictionary* reply = m_parser(body, length)) return reply;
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
bool fileCrc(const std::string& path, uint64_t expectedLength, uint32_t* crc) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uLong value = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    std::vector<unsigned char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        value = crc32(value, buffer.data(), static_cast<uInt>(n));
        total += n;
        if (total > expectedLength) break;
    }
    const bool ok = !std::ferror(file) && total == expectedLength;
    std::fclose(file);
    *crc = static_cast<uint32_t>(value);
    return ok;
}
}  // namespace

ZHttpFileLib::ZHttpFileLib(int limit, const std::string& folder) : ZHttpLib(limit), m_folder(folder) {
    if (m_folder.empty() || m_folder.back() != '/') m_folder += '/';
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0) {
            std::filesystem::remove(entry.path(), error);
        }
    }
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

bool ZHttpFileLib::parseRecord(const std::string& record, unsigned long long* length, unsigned int* crc,
                               size_t* urlStart) {
    int start = 0;
    if (std::sscanf(record.c_str(), "%llu %x %n", length, crc, &start) < 2 || start <= 0) return false;
    *urlStart = static_cast<size_t>(start);
    return true;
}

std::string ZHttpFileLib::storedFile(const std::string& name, const std::string& url) const {
    if (!isValidName(name)) return "";
    const std::string record =
        KTUserDefault::sharedUserDefault()->getStringForKey((kRecordPrefix + name).c_str(), "");
    unsigned long long length = 0;
    unsigned int crc = 0;
    size_t urlStart = 0;
    if (!parseRecord(record, &length, &crc, &urlStart)) return "";
    if (record.compare(urlStart, std::string::npos, url) != 0) return "";
    const std::string path = pathFor(name);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) != length) {
        return "";
    }
    uint32_t actual = 0;
    if (!fileCrc(path, length, &actual) || actual != crc) return "";
    return path;
}

void ZHttpFileLib::download(const std::string& url, const std::string& tag, KTObject* target,
                            HttpFileCallback callback) {
    ZHttpRequest* request = newDownload(url, tag, target, callback, isValidName(tag));
    if (!request) return;
    if (tag == kSwitchTag) {
        request->setMaxBodySize(ZHttpRequest::kSwitchCap);
    } else {
        request->setMaxBodySize(ZHttpRequest::kDownloadCap);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%" PRIu64 ".part", ++m_spoolCounter);
        request->setSpoolPath(m_folder + "." + tag + suffix);
    }
    addRequest(request);
}

void ZHttpFileLib::discard(const std::string& path) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%" PRIu64 ".old.part", ++m_spoolCounter);
    const size_t slash = path.rfind('/');
    const std::string aside = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + suffix;
    if (std::rename(path.c_str(), aside.c_str()) == 0) m_lanes->discard(aside);
}

std::string ZHttpFileLib::store(ZHttpRequest* request, const std::string& tag) {
    const std::string path = pathFor(tag);
    if (request->bodyLength() == 0) {
        discard(path);
        return "";
    }
    if (!request->isSpooled()) return "";
    // The old file goes first: a rename over it would free its blocks on this thread. Until the
    // new file is in place there is none, which its record's check treats as not stored.
    discard(path);
    if (std::rename(request->spoolPath().c_str(), path.c_str()) != 0) {
        discard(request->spoolPath());
        engineLog("http: could not store %s", path.c_str());
        return "";
    }
    KTUserDefault::sharedUserDefault()->setStringForKey(
        (kRecordPrefix + tag).c_str(), recordText(request->bodyLength(), request->spoolCrc(), request->getUrl()));
    return path;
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
            discard(request->spoolPath());
        }
        for (ZHttpRequest* other : answered) {
            infoOf(other)->callFile(result);
            other->release();
        }
        info->callFile(result);
    }
    finish(request);
    request->release();
}

}  // namespace kite::extension
