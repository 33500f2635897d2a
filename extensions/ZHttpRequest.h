#pragma once
// ZHttpRequest: one HTTP transfer with libcurl's easy interface on a worker thread.
//
// The main thread creates the request, sets its options and starts it (alone with startTransfer,
// or through a queue's ZHttpLanes); a worker puts the options on a libcurl handle (the request's
// own, or the one a queue's worker keeps for all its transfers so that they can reuse its open
// connections), performs the transfer and writes the results only into the request; the request's per-frame update (on the director's scheduler) notices the
// end, tells its delegate once and drops the worker's reference after the worker is done with
// it. The main thread never waits on the network.
//
// Every transfer speaks http or https only (redirects are not followed), verifies the peer's
// certificate and host name with TLS 1.2 or later, keeps cookies in memory for the one transfer
// only, sends a POST only on a connection of its own, never sends loopback
// traffic through a proxy, and stops receiving once the decoded body passes its size cap.
// Plain http is allowed only to loopback addresses (see KTHttpAddress.h).
//
// status and threadState are atomics: the worker stores them last (status, then threadState)
// with release order; the main thread loads them with acquire order, so the body and the error
// fields are complete once status says the transfer ended.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/KTObject.h"

namespace kite {
class KTHeldFolder;
}

namespace kite::extension {

class ZHttpRequest;
class ZHttpLanes;

// Work done on a worker thread that is no transfer (reading and checking a stored file). run()
// touches only the job's own plain data; the main thread reads the results once isDone().
class ZHttpJob {
public:
    virtual ~ZHttpJob() = default;
    virtual void run() = 0;
    bool isDone() const { return m_done.load(std::memory_order_acquire); }

    // Runs the job on a thread of its own (a worker as the transfers' are: liveWorkers counts
    // it and shutdown waits for it); without a thread it runs here. Main thread.
    static void start(std::shared_ptr<ZHttpJob> job);

private:
    std::atomic<bool> m_done{false};
};

class ZHttpRequestDelegate {
public:
    virtual ~ZHttpRequestDelegate() = default;
    // Called on the main thread, once, when the request's transfer has ended.
    virtual void onRequestFinished(ZHttpRequest* request) = 0;
};

class ZHttpRequest : public KTObject {
public:
    enum Method { kGet = 0, kPost = 1 };
    enum Status { kNotStarted = 0, kRunning = 2, kCompleted = 3, kFailed = 5 };
    enum ThreadState { kNoThread = 0, kThreadRunning = 1, kThreadDone = 2 };

    // Body caps: replies of the game server (a few KB expected), the remote switch text,
    // downloaded files. A request is created with kDownloadCap; callers that expect less set
    // their own.
    static constexpr size_t kReplyCap = 32u << 10;
    static constexpr size_t kSwitchCap = 64u << 10;
    static constexpr size_t kDownloadCap = 16u << 20;

    // A new autoreleased request (user agent "libcurl", 20 s connect and total time-out); method
    // kPost makes it a POST with an empty body. Null when the address is refused (not http or
    // https, plain http to a host that is not loopback) or libcurl gives no handle.
    static ZHttpRequest* create(ZHttpRequestDelegate* delegate, const std::string& url, int method);
    ~ZHttpRequest() override;

    // Connect and total time-out in seconds.
    void setTimeout(long seconds);
    // A form field of the POST body; the same key again replaces the value. Form fields make a
    // GET request a POST.
    void setFormField(const std::string& key, const std::string& value);
    // The largest decoded body accepted (kDownloadCap unless set); a larger one fails the transfer.
    void setMaxBodySize(size_t bytes);
    // Makes the worker write the body of a 200 reply into the new file `name` of the held folder
    // as it arrives (made there through the folder's descriptor, never through a link; every
    // write checked; not synced: the caller checks length and CRC-32 before trusting the file)
    // and compute its CRC-32, so the main thread only renames it. Such a body is not kept in
    // memory (bodyLength() still counts it); the file is removed again when the transfer fails.
    // The request holds the folder until it goes.
    void setSpoolFile(std::shared_ptr<const KTHeldFolder> folder, const std::string& name);
    // Whether to ask for a compressed body (true unless set). Without it the body arrives as
    // stored, and a body whose length differs from the announced Content-Length fails the
    // transfer: libcurl takes a compressed stream that ends early for a complete one.
    void setCompressed(bool compressed);
    // Run by the worker on the body of a 200 reply, after the transfer and before its end is
    // published, so that the main thread only wraps the result (parsedBody). It must touch no
    // engine object. Not run for a spooled body.
    using BodyParser = std::function<std::shared_ptr<const void>(const char* body, size_t length)>;
    void setBodyParser(BodyParser parser);
    // What the body parser made (null when none ran or it gave null). Read after the end.
    const std::shared_ptr<const void>& parsedBody() const { return m_parsed; }
    // The option setters above take effect only before the request is started or queued.

    // Starts the transfer on a thread of its own; called once. False when already started or
    // queued.
    bool startTransfer();
    // Readies the transfer for a queue's lanes: sets the handle's options and takes the worker's
    // reference (released once a worker is done with the request, or by whoever takes the
    // request back unstarted). Later option setters are ignored. False when already done.
    bool prepare();
    // Checks every frame for the end of a started transfer (see update).
    void watch();

    // The transfer completed and the server answered 200.
    bool isSucceeded() const;
    // Same address, byte for byte, and neither request has form fields.
    bool isSameRequest(const ZHttpRequest* other) const;

    // The body as text ("" when nothing arrived). Read only after the transfer ended.
    std::string getBody() const;
    const char* bodyData() const { return m_body ? m_body : ""; }
    size_t bodyLength() const { return m_length; }

    // The spooled file is complete (setSpoolFile), with its length and CRC-32.
    bool isSpooled() const { return m_spooled; }
    uint32_t spoolCrc() const { return m_spoolCrc; }
    const std::string& spoolName() const { return m_spoolName; }

    int getStatus() const { return m_status.load(std::memory_order_acquire); }
    int getThreadState() const { return m_threadState.load(std::memory_order_acquire); }
    int getErrorCode() const { return m_errorCode; }
    std::string getErrorText() const { return m_errorText; }
    std::string getUrl() const { return m_url; }
    long getResponseCode() const { return m_responseCode; }
    bool hasFormFields() const { return !m_formFields.empty(); }
    // The POST body the worker builds from the form fields (a=1&b=2&).
    std::string encodedFormFields() const;

    ZHttpRequestDelegate* getDelegate() const { return m_delegate; }
    // The queue that owned the request went away: it tells nobody.
    void clearDelegate() { m_delegate = nullptr; }
    KTObject* getUserObject() const { return m_userObject; }
    void setUserObject(KTObject* object);

    void update(float dt) override;
    void releaseWhenThreadDone(float dt);
    // Schedules releaseWhenThreadDone every frame (the worker's reference is dropped then).
    void dropWorkerReferenceLater();
    // The same where no frame may come (the director is gone): the worker's reference goes at
    // once when the worker is done with the request, else at shutdown once every worker has
    // ended. Through dropWorkerReferenceLater while a director exists.
    void dropWorkerReferenceWhenDone();
    // Drops the worker's reference of each listed request whose worker is done with it and takes
    // it off the list; the others stay listed. Main thread.
    static void releaseThoseDone(std::vector<ZHttpRequest*>& requests);

    // Process-wide settings, made before requests are created.
    // The CA bundle used to verify servers ("" for the system's).
    static void setCaFile(const std::string& path);
    static const std::string& caFile();
    // A libcurl connect-to rule put on every handle ("::127.0.0.1:8080" sends every transfer to
    // that address, whatever its host); "" for none. The tests use it.
    static void setConnectTo(const std::string& rule);

    // Worker threads alive now, and the most alive at once since the last resetPeakWorkers.
    static int liveWorkers();
    static int peakWorkers();
    static void resetPeakWorkers();
    // At exit: aborts running transfers, waits up to maxWaitSeconds for their workers, drops
    // the references still held for them (dropWorkerReferenceWhenDone) and then ends libcurl's
    // global state. False (and libcurl and those references left as they are) when workers remain.
    static bool shutdown(double maxWaitSeconds = 2.0);
    // Waits up to maxSeconds for any worker to end (for frame loops with nothing else to do).
    static void waitForWorkerEnd(double maxSeconds);

private:
    ZHttpRequest() = default;
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long, long long, long long, long long);
    // Sets every option of the transfer on a handle (fresh, or reset after an earlier transfer).
    void applyOptions(void* handle) const;
    // The transfer on the worker, on the request's own handle (then freed), or on laneHandle (a
    // queue worker's, reset afterwards and kept with its connections); publishEnd then tells the
    // main thread it has ended.
    void performTransfer(void* laneHandle);
    void publishEnd();
    void markStarted();
    void failToStart();
    bool appendBody(const char* data, size_t n);
    bool spoolOpen();
    void spoolClose(bool keep);
    friend class ZHttpLanes;

    std::string m_url;
    void* m_handle = nullptr;  // CURL*: the request's own until started, then the worker's
    bool m_post = false;
    long m_timeout = 20;  // connect and total, seconds
    std::string m_caFile;
    ZHttpRequestDelegate* m_delegate = nullptr;
    std::atomic<int> m_threadState{kNoThread};
    std::atomic<int> m_status{kNotStarted};
    int m_errorCode = 0;
    std::string m_errorText;
    KTObject* m_userObject = nullptr;
    std::map<std::string, std::string> m_formFields;
    long m_responseCode = 0;
    char* m_body = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
    size_t m_maxBody = kDownloadCap;
    bool m_prepared = false;  // main thread only
    std::shared_ptr<const KTHeldFolder> m_spoolFolder;  // set with m_spoolName, before the start
    std::string m_spoolName;
    int m_spoolFd = -1;          // worker only, while the body arrives
    bool m_spoolDecided = false; // worker only: the reply's status was looked at
    bool m_spooled = false;
    uint32_t m_spoolCrc = 0;
    bool m_compressed = true;
    BodyParser m_parser;
    std::shared_ptr<const void> m_parsed;  // written by the worker before the end is published
    std::string m_postBody;  // kept alive for the handle while it runs
    void* m_connectTo = nullptr;  // curl_slist*, freed with the request
};

// The transfers of one queue, shared by the queue (main thread) and its workers. At most `limit`
// transfers run at once, each on a worker thread. When a transfer ends, its worker goes on with
// the most recently queued request that may start (none with the same address started and not
// yet taken back by the queue), so a free place is used again at once rather than on the next
// frame. The queue keeps every request alive while it is listed here; workers never retain or
// release anything.
class ZHttpLanes : public std::enable_shared_from_this<ZHttpLanes> {
public:
    explicit ZHttpLanes(int limit) : m_limit(limit > 0 ? limit : 1) {}

    // Main thread only, all of them.
    // A prepared request (ZHttpRequest::prepare) waits for a place.
    void push(ZHttpRequest* request);
    // Takes a waiting request back; false when it has been started.
    bool withdraw(ZHttpRequest* request);
    // Starts waiting requests, the most recently queued first, while fewer than limit run, each on
    // a new worker; returns them in the order started.
    std::vector<ZHttpRequest*> startWaiting();
    // The requests that workers started since the last call, in the order started.
    std::vector<ZHttpRequest*> takeStartedByWorkers();
    // The queue has taken the request's result: requests for the same address may start again.
    void taken(ZHttpRequest* request);
    // Workers start nothing more (the queue is going away).
    void close();
    // Removes the file `name` of the held folder on a worker: freeing a large file's blocks and
    // cached pages takes milliseconds, too long for a frame.
    void discard(std::shared_ptr<const KTHeldFolder> folder, const std::string& name);
    // How many transfers have ended so far: it changes only after an end is published, so a
    // queue that sees it unchanged since its last look knows that nothing has ended since.
    uint64_t ends() const { return m_ends.load(std::memory_order_acquire); }

private:
    ZHttpRequest* claimLocked();  // with m_mutex held; counts the claimed request as running
    static void work(std::shared_ptr<ZHttpLanes> lanes, ZHttpRequest* first);
    void spawn(ZHttpRequest* first);  // a worker for first (null: only for the files to remove)

    std::mutex m_mutex;
    const int m_limit;
    int m_running = 0;  // transfers
    int m_threads = 0;  // workers alive
    bool m_closed = false;
    struct Discarded {
        std::shared_ptr<const KTHeldFolder> folder;
        std::string name;
        void remove() const;
    };
    std::vector<Discarded> m_discarded;      // files for a worker to remove
    std::vector<ZHttpRequest*> m_waiting;    // in queue order; the last starts first
    std::vector<ZHttpRequest*> m_started;    // started, not yet taken back by the queue
    std::vector<ZHttpRequest*> m_byWorkers;  // started by workers, not yet told to the queue
    std::atomic<uint64_t> m_ends{0};
};

}  // namespace kite::extension
