#include "ZHttpRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "KTHttpAddress.h"
#include "ZCurl.h"
#include "base/KTLog.h"
#include "platform/KTFileUtils.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"

namespace kite::extension {

namespace {

constexpr size_t kGrowStep = 32768;
// libcurl's receive buffer for downloads written to a file: fewer, larger reads and writes.
constexpr long kSpoolBufferSize = 128 * 1024;

// Process-wide state shared with the workers.
struct Workers {
    std::mutex mutex;
    std::condition_variable done;
    int alive = 0;
    int peak = 0;
};
Workers& workers() {
    static Workers* w = new Workers();  // outlives detached workers at exit
    return *w;
}
std::atomic<bool> g_stop{false};
const ZCurl* g_curl = nullptr;  // set on the main thread before the first request; never unset
bool g_curlReady = false;       // main thread only
std::string g_caFile;
std::string g_connectTo;

// libcurl reads an option's value as a long, a curl_off_t or a pointer (data, text or a
// callback), whatever its declared type: anything else (an int, a double) would be read wrongly.
template <typename T>
CURLcode setOption(CURL* handle, CURLoption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T>,
                  "libcurl options take a long, a curl_off_t or a pointer");
    return g_curl->easy_setopt(handle, option, value);
}

CURLcode getInfo(CURL* handle, CURLINFO info, long* value) { return g_curl->easy_getinfo(handle, info, value); }
CURLcode getSizeInfo(CURL* handle, CURLINFO info, curl_off_t* value) { return g_curl->easy_getinfo(handle, info, value); }

bool ensureCurl() {
    if (g_curlReady) return true;
    if (!g_curl) {
        std::string error;
        g_curl = loadCurl(&error);
        if (!g_curl) {
            engineLog("http: %s", error.c_str());
            return false;
        }
    }
    // Transfers run with libcurl's signals off, so a peer closing a TLS connection must not be
    // able to end the process with SIGPIPE: it is ignored unless the program handles it itself.
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    if (g_curl->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        engineLog("http: libcurl could not start");
        return false;
    }
    g_curlReady = true;
    g_stop.store(false);
    return true;
}

// Writes all of data to fd, retrying short writes; false on any error.
bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Opens `name` of the folder dirFd for writing as a new file, never through what is at the name:
// a regular file left there or a symbolic link (planted to a file of the player's) is removed
// first, so the bytes reach only a file of this name; a named pipe, or anything else, is refused
// (logged, as `shown`) and left as it is. -1 when refused.
int openRegularForWriting(int dirFd, const std::string& name, const std::string& shown) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), flags, 0644);
    struct stat there;
    if (fd < 0 && errno == EEXIST && fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISLNK(there.st_mode) || S_ISREG(there.st_mode)) && ::unlinkat(dirFd, name.c_str(), 0) == 0) {
        fd = ::openat(dirFd, name.c_str(), flags, 0644);
    }
    if (fd < 0) {
        if (errno == EEXIST && fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISFIFO(there.st_mode)) {
            errno = ENXIO;
        }
        engineLog("http: cannot write '%s': %s", shown.c_str(), errno == ENXIO ? "it is a named pipe" : std::strerror(errno));
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        engineLog("http: cannot write '%s': it is not a regular file", shown.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ZHttpRequest* ZHttpRequest::create(ZHttpRequestDelegate* delegate, const std::string& url, int method) {
    if (checkedHttpUrl(url).empty() || url.find("://") == std::string::npos) {
        engineLog("http: address refused: %s", loggableUrl(url).c_str());
        return nullptr;
    }
    if (!ensureCurl()) return nullptr;
    CURL* handle = g_curl->easy_init();
    if (!handle) {
        engineLog("http: no transfer handle for %s", loggableUrl(url).c_str());
        return nullptr;
    }
    auto* request = new ZHttpRequest();
    request->m_url = url;
    request->m_handle = handle;
    request->m_delegate = delegate;
    request->m_post = method == kPost;
    request->m_caFile = g_caFile;
    if (!g_connectTo.empty()) request->m_connectTo = g_curl->slist_append(nullptr, g_connectTo.c_str());
    request->autorelease();
    return request;
}

void ZHttpRequest::applyOptions(void* curl) const {
    CURL* handle = static_cast<CURL*>(curl);
    setOption(handle, CURLOPT_URL, m_url.c_str());
    setOption(handle, CURLOPT_USERAGENT, "libcurl");
    setOption(handle, CURLOPT_CONNECTTIMEOUT, m_timeout);
    setOption(handle, CURLOPT_TIMEOUT, m_timeout);
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!m_caFile.empty()) setOption(handle, CURLOPT_CAINFO, m_caFile.c_str());
    setOption(handle, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
    if (m_connectTo) setOption(handle, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(m_connectTo));
    if (m_post || !m_formFields.empty()) {
        setOption(handle, CURLOPT_POST, 1L);
        setOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_postBody.size()));
        setOption(handle, CURLOPT_POSTFIELDS, m_postBody.c_str());
        // A POST never goes out on a connection kept from an earlier transfer: libcurl would send
        // it again on a new connection if the kept one turned out closed, and a POST must not be
        // sent twice.
        setOption(handle, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (m_compressed) setOption(handle, CURLOPT_ACCEPT_ENCODING, "");
    setOption(handle, CURLOPT_WRITEFUNCTION, &ZHttpRequest::onWrite);
    setOption(handle, CURLOPT_WRITEDATA, this);
    // Cookies live in memory for one transfer: a handle used before forgets what it was sent.
    setOption(handle, CURLOPT_COOKIELIST, "ALL");
    setOption(handle, CURLOPT_COOKIEFILE, "");
    setOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBody));
    setOption(handle, CURLOPT_NOPROGRESS, 0L);
    setOption(handle, CURLOPT_XFERINFOFUNCTION, &ZHttpRequest::onProgress);
    setOption(handle, CURLOPT_XFERINFODATA, const_cast<ZHttpRequest*>(this));
    if (m_spoolFolder) setOption(handle, CURLOPT_BUFFERSIZE, kSpoolBufferSize);
}

ZHttpRequest::~ZHttpRequest() {
    if (m_userObject) m_userObject->release();
    std::free(m_body);
    if (m_handle) g_curl->easy_cleanup(static_cast<CURL*>(m_handle));
    if (m_connectTo) g_curl->slist_free_all(static_cast<curl_slist*>(m_connectTo));
}

void ZHttpRequest::setTimeout(long seconds) {
    if (!m_prepared) m_timeout = seconds;
}

void ZHttpRequest::setFormField(const std::string& key, const std::string& value) {
    if (m_prepared) return;
    m_formFields[key] = value;
}

void ZHttpRequest::setMaxBodySize(size_t bytes) {
    if (!m_prepared) m_maxBody = bytes;
}

void ZHttpRequest::setSpoolFile(std::shared_ptr<const KTHeldFolder> folder, const std::string& name) {
    if (m_prepared) return;
    m_spoolFolder = std::move(folder);
    m_spoolName = name;
}

void ZHttpRequest::setCompressed(bool compressed) {
    if (!m_prepared) m_compressed = compressed;
}

void ZHttpRequest::setBodyParser(BodyParser parser) {
    if (!m_prepared) m_parser = std::move(parser);
}

void ZHttpRequest::setUserObject(KTObject* object) {
    if (object == m_userObject) return;
    if (object) object->retain();
    if (m_userObject) m_userObject->release();
    m_userObject = object;
}

std::string ZHttpRequest::encodedFormFields() const {
    std::string body;
    for (const auto& field : m_formFields) {
        char* key = g_curl->easy_escape(nullptr, field.first.c_str(), static_cast<int>(field.first.size()));
        char* value = g_curl->easy_escape(nullptr, field.second.c_str(), static_cast<int>(field.second.size()));
        if (key) body += key;
        body += '=';
        if (value) body += value;
        body += '&';
        g_curl->free(key);
        g_curl->free(value);
    }
    return body;
}

namespace {
// Runs body on a new detached worker thread, counted among the live workers until body has
// returned; false when no thread could be made.
bool spawnWorker(std::function<void()> body) {
    {
        std::lock_guard<std::mutex> lock(workers().mutex);
        Workers& w = workers();
        w.alive += 1;
        if (w.alive > w.peak) w.peak = w.alive;
    }
    try {
        std::thread([body = std::move(body)]() mutable {
            body();
            body = nullptr;  // what it holds goes before the worker counts as ended
            Workers& w = workers();
            std::lock_guard<std::mutex> lock(w.mutex);
            w.alive -= 1;
            w.done.notify_all();
        }).detach();
        return true;
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(workers().mutex);
        workers().alive -= 1;
        return false;
    }
}
}  // namespace

bool ZHttpRequest::prepare() {
    if (m_prepared || !m_handle) return false;  // the handle is the worker's once started
    m_prepared = true;
    retain();  // the worker's reference, dropped once the worker is done with the request
    // The form body is built here so the worker touches only its transfer.
    if (!m_formFields.empty()) m_postBody = encodedFormFields();
    return true;
}

void ZHttpRequest::markStarted() {
    m_threadState.store(kThreadRunning, std::memory_order_relaxed);
    m_status.store(kRunning, std::memory_order_release);
}

void ZHttpRequest::failToStart() {
    // No thread: the transfer fails at once, seen by the next update.
    g_curl->easy_cleanup(static_cast<CURL*>(m_handle));
    m_handle = nullptr;
    m_errorCode = CURLE_FAILED_INIT;
    m_errorText = "no worker thread";
    m_status.store(kFailed, std::memory_order_release);
    m_threadState.store(kThreadDone, std::memory_order_release);
}

void ZHttpRequest::watch() {
    KTDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
}

bool ZHttpRequest::startTransfer() {
    if (!prepare()) return false;
    markStarted();
    auto alone = [this] {
        performTransfer(nullptr);
        publishEnd();
    };
    if (!spawnWorker(alone)) failToStart();
    watch();
    return true;
}

size_t ZHttpRequest::onWrite(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<ZHttpRequest*>(self)->appendBody(data, n) ? n : 0;
}

int ZHttpRequest::onProgress(void*, long long, long long, long long, long long) {
    return g_stop.load(std::memory_order_relaxed) ? 1 : 0;
}

bool ZHttpRequest::appendBody(const char* data, size_t n) {
    if (n > m_maxBody || m_length > m_maxBody - n) return false;  // decoded size over the cap
    if (m_spoolFolder && !m_spoolDecided) {
        m_spoolDecided = true;
        long code = 0;
        getInfo(static_cast<CURL*>(m_handle), CURLINFO_RESPONSE_CODE, &code);
        if (code == 200 && !spoolOpen()) return false;
    }
    if (m_spoolFd >= 0) {
        if (!writeAll(m_spoolFd, data, n)) return false;
        m_spoolCrc = static_cast<uint32_t>(crc32(m_spoolCrc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
        m_length += n;
        return true;
    }
    if (m_length + n + 1 > m_capacity) {
        // Whole steps, at least half again the present size, so large bodies copy little.
        size_t wanted = m_length + n + 1;
        wanted = std::max(wanted, m_capacity + m_capacity / 2);
        wanted = (wanted + kGrowStep - 1) / kGrowStep * kGrowStep;
        char* grown = static_cast<char*>(std::realloc(m_body, wanted));
        if (!grown) return false;
        m_body = grown;
        m_capacity = wanted;
    }
    std::memcpy(m_body + m_length, data, n);
    m_length += n;
    m_body[m_length] = '\0';
    return true;
}

bool ZHttpRequest::spoolOpen() {
    m_spoolFd = openRegularForWriting(m_spoolFolder->fd(), m_spoolName, m_spoolFolder->path() + m_spoolName);
    if (m_spoolFd < 0) return false;
    m_spoolCrc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    return true;
}

void ZHttpRequest::spoolClose(bool keep) {
    if (m_spoolFd < 0) return;
    // No fsync: a stored file counts only while its record's length and CRC-32 match, so one
    // that did not reach the disk before a crash is fetched again, never served. Syncing each
    // file cost some 10 ms of the worker's time per download.
    bool ok = keep;
    ok = (::close(m_spoolFd) == 0) && ok;
    m_spoolFd = -1;
    if (!ok) {
        if (keep) engineLog("http: could not write %s", (m_spoolFolder->path() + m_spoolName).c_str());
        ::unlinkat(m_spoolFolder->fd(), m_spoolName.c_str(), 0);
    }
    m_spooled = ok;
}

void ZHttpRequest::performTransfer(void* laneHandle) {
    if (laneHandle && laneHandle != m_handle) {
        // The lane's handle keeps its open connections; the request's own is not needed.
        g_curl->easy_cleanup(static_cast<CURL*>(m_handle));
        m_handle = laneHandle;
    }
    CURL* handle = static_cast<CURL*>(m_handle);
    applyOptions(handle);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    setOption(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    CURLcode result = g_curl->easy_perform(handle);
    long code = 0;
    getInfo(handle, CURLINFO_RESPONSE_CODE, &code);
    m_responseCode = code;
    curl_off_t announced = -1;
    if (result == CURLE_OK && !m_compressed && getSizeInfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0 && static_cast<uint64_t>(announced) != m_length) {
        std::snprintf(errorBuffer, sizeof errorBuffer, "body of %zu bytes, %lld announced", m_length,
                      static_cast<long long>(announced));
        result = CURLE_PARTIAL_FILE;
    }
    if (laneHandle) {
        // Drops the cookies and the cookie engine's list of files, which easy_reset would leave
        // allocated; then nothing of this request stays set, and the connections stay open.
        setOption(handle, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
        g_curl->easy_reset(handle);
    } else {
        g_curl->easy_cleanup(handle);
    }
    m_handle = nullptr;
    m_errorCode = static_cast<int>(result);
    if (result != CURLE_OK) {
        m_errorText = errorBuffer[0] ? errorBuffer : g_curl->easy_strerror(result);
    }
    spoolClose(result == CURLE_OK && code == 200 && m_length > 0);
    if (result == CURLE_OK && code == 200 && m_parser && !m_spoolFolder && m_length > 0) {
        m_parsed = m_parser(m_body, m_length);
    }
}

void ZHttpRequest::publishEnd() {
    m_status.store(m_errorCode != CURLE_OK ? kFailed : kCompleted, std::memory_order_release);
    m_threadState.store(kThreadDone, std::memory_order_release);
    // From here on the request may be gone.
}

void ZHttpRequest::update(float) {
    if (getStatus() == kRunning) return;
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    scheduler->unscheduleAllForTarget(this);
    if (getThreadState() != kNoThread) dropWorkerReferenceLater();
    if (m_delegate) m_delegate->onRequestFinished(this);
}

void ZHttpRequest::dropWorkerReferenceLater() {
    KTDirector::sharedDirector()->getScheduler()->scheduleSelector(
        schedule_selector(ZHttpRequest::releaseWhenThreadDone), this, 0.0f, false);
}

namespace {
// Requests whose worker's reference waits for their worker with no director to look every
// frame (main thread only).
std::vector<ZHttpRequest*>& orphans() {
    static std::vector<ZHttpRequest*> requests;
    return requests;
}
}  // namespace

void ZHttpRequest::releaseThoseDone(std::vector<ZHttpRequest*>& requests) {
    std::vector<ZHttpRequest*> done;
    size_t kept = 0;
    for (ZHttpRequest* request : requests) {
        if (request->getThreadState() == kThreadRunning) {
            requests[kept++] = request;
        } else {
            done.push_back(request);
        }
    }
    requests.resize(kept);
    // Last: a release may run code that lists more requests.
    for (ZHttpRequest* request : done) request->release();
}

void ZHttpRequest::dropWorkerReferenceWhenDone() {
    if (KTDirector::hasSharedDirector()) {
        dropWorkerReferenceLater();
        return;
    }
    orphans().push_back(this);
    releaseThoseDone(orphans());
}

void ZHttpRequest::releaseWhenThreadDone(float) {
    if (getThreadState() == kThreadRunning) return;
    KTDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(this);
    release();
}

bool ZHttpRequest::isSucceeded() const { return getStatus() == kCompleted && m_responseCode == 200; }

bool ZHttpRequest::isSameRequest(const ZHttpRequest* other) const {
    return other && other->m_url == m_url && m_formFields.empty() && other->m_formFields.empty();
}

std::string ZHttpRequest::getBody() const {
    if (getStatus() == kRunning || !m_body) return "";
    return std::string(m_body, m_length);
}

void ZHttpRequest::setCaFile(const std::string& path) { g_caFile = path; }
const std::string& ZHttpRequest::caFile() { return g_caFile; }
void ZHttpRequest::setConnectTo(const std::string& rule) { g_connectTo = rule; }

int ZHttpRequest::liveWorkers() {
    std::lock_guard<std::mutex> lock(workers().mutex);
    return workers().alive;
}

int ZHttpRequest::peakWorkers() {
    std::lock_guard<std::mutex> lock(workers().mutex);
    return workers().peak;
}

void ZHttpRequest::resetPeakWorkers() {
    std::lock_guard<std::mutex> lock(workers().mutex);
    workers().peak = workers().alive;
}

void ZHttpRequest::waitForWorkerEnd(double maxSeconds) {
    Workers& w = workers();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.alive == 0) return;
    w.done.wait_for(lock, std::chrono::duration<double>(maxSeconds));
}

bool ZHttpRequest::shutdown(double maxWaitSeconds) {
    g_stop.store(true);
    Workers& w = workers();
    std::unique_lock<std::mutex> lock(w.mutex);
    const bool allDone = w.done.wait_for(lock, std::chrono::duration<double>(maxWaitSeconds),
                                         [&w] { return w.alive == 0; });
    lock.unlock();
    if (!allDone) {
        engineLog("http: transfers still running at exit; libcurl left as it is");
        return false;
    }
    releaseThoseDone(orphans());
    if (g_curlReady) g_curl->global_cleanup();
    g_curlReady = false;
    return true;
}

// ---- ZHttpJob

void ZHttpJob::start(std::shared_ptr<ZHttpJob> job) {
    auto body = [job] {
        job->run();
        job->m_done.store(true, std::memory_order_release);
    };
    if (!spawnWorker(body)) body();
}

// ---- ZHttpLanes

void ZHttpLanes::push(ZHttpRequest* request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.push_back(request);
}

bool ZHttpLanes::withdraw(ZHttpRequest* request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_waiting.begin(), m_waiting.end(), request);
    if (it == m_waiting.end()) return false;
    m_waiting.erase(it);
    return true;
}

ZHttpRequest* ZHttpLanes::claimLocked() {
    if (m_closed || m_running >= m_limit || g_stop.load(std::memory_order_relaxed)) return nullptr;
    for (size_t i = m_waiting.size(); i-- > 0;) {
        ZHttpRequest* candidate = m_waiting[i];
        bool held = false;
        for (ZHttpRequest* started : m_started) held = held || started->isSameRequest(candidate);
        if (held) continue;
        m_waiting.erase(m_waiting.begin() + static_cast<std::ptrdiff_t>(i));
        m_started.push_back(candidate);
        m_running += 1;
        candidate->markStarted();
        return candidate;
    }
    return nullptr;
}

std::vector<ZHttpRequest*> ZHttpLanes::startWaiting() {
    std::vector<ZHttpRequest*> started;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (ZHttpRequest* request = claimLocked()) started.push_back(request);
    }
    for (ZHttpRequest* request : started) spawn(request);
    return started;
}

void ZHttpLanes::spawn(ZHttpRequest* first) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads += 1;
    }
    if (spawnWorker([lanes = shared_from_this(), first]() mutable { work(std::move(lanes), first); })) return;
    if (first) first->failToStart();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads -= 1;
    if (first) m_running -= 1;
}

void ZHttpLanes::Discarded::remove() const { ::unlinkat(folder->fd(), name.c_str(), 0); }

void ZHttpLanes::discard(std::shared_ptr<const KTHeldFolder> folder, const std::string& name) {
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_discarded.push_back({std::move(folder), name});
        idle = m_threads == 0;  // else a worker takes it when its transfer ends
    }
    if (!idle) return;
    spawn(nullptr);
    std::vector<Discarded> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_threads == 0) left.swap(m_discarded);
    }
    for (const Discarded& file : left) file.remove();  // no thread: removed here after all
}

std::vector<ZHttpRequest*> ZHttpLanes::takeStartedByWorkers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ZHttpRequest*> started;
    started.swap(m_byWorkers);
    return started;
}

void ZHttpLanes::taken(ZHttpRequest* request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_started.begin(), m_started.end(), request);
    if (it != m_started.end()) m_started.erase(it);
}

void ZHttpLanes::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

void ZHttpLanes::work(std::shared_ptr<ZHttpLanes> lanes, ZHttpRequest* request) {
    // The worker runs its transfers on one handle, made from its first request's, so a transfer
    // may go out on a connection an earlier one left open (libcurl reuses one only for the same
    // scheme, host, port, connect-to rule and TLS settings).
    CURL* lane = nullptr;
    for (;;) {
        // The next request is claimed before the end of this one is published: the main thread
        // learns of a worker's start when it takes the finished request, so a start published
        // after that taking would never be watched. A worker that ran no transfer (one spawned for
        // files to remove) therefore claims nothing.
        if (request) {
            if (!lane) lane = static_cast<CURL*>(request->m_handle);
            request->performTransfer(lane);
        }
        ZHttpRequest* next = nullptr;
        std::vector<Discarded> discarded;
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(lanes->m_mutex);
            if (request) {
                lanes->m_running -= 1;
                next = lanes->claimLocked();
                if (next) lanes->m_byWorkers.push_back(next);
            }
            discarded.swap(lanes->m_discarded);
            if (!next && discarded.empty()) {
                lanes->m_threads -= 1;
                done = true;
            }
        }
        if (request) {
            request->publishEnd();  // the request may be gone after this
            lanes->m_ends.fetch_add(1, std::memory_order_release);
        }
        for (const Discarded& file : discarded) file.remove();
        if (done) break;
        request = next;
    }
    if (lane) g_curl->easy_cleanup(lane);
    lanes.reset();
}

}  // namespace kite::extension
