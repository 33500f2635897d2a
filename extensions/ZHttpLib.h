#pragma once
// ZHttpLib: a queue of HTTP transfers that runs at most `limit` at once, holds back a request
// while the same request runs, and turns each finished transfer into a reply dictionary for the
// caller's callback. ZHttpFileLib: the same queue for downloads, storing each body as a file.
// ZHttpExtraInfo: the caller's tag and callbacks, travelling with a request as its user object.
//
// Reply dictionary: the body parsed as a JSON object when the transfer succeeded (200) and the
// body starts with "{"; {"error": "-2", "error_info": "error json format"} when it succeeded
// otherwise; {"error": "-1", "error_info": "error_buffer is <text>, error code = <n>."} for a
// transport failure or any other HTTP status.
//
// Main thread only. The requests' starts go through the queue's ZHttpLanes: when a transfer ends,
// its worker starts the next waiting request that may start; the queue learns of such starts
// when it next takes a finished request and moves them from waiting to active then. While
// requests are active the queue looks once a frame at its lanes' count of ended transfers and
// walks its active requests only when that count has moved (or a request joined them).

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZHttpRequest.h"
#include "base/KTObject.h"
#include "platform/KTFileUtils.h"

namespace kite {
class KTArray;
class KTDictionary;
class KTImage;
}  // namespace kite

namespace kite::extension {

class ZHttpExtraInfo;
typedef void (KTObject::*HttpFileCallback)(const std::string& tag, const std::string& path);
typedef void (KTObject::*HttpReplyCallback)(ZHttpExtraInfo* info, KTDictionary* reply);
typedef void (KTObject::*HttpCallerCallback)(const std::string& tag, KTDictionary* reply);
typedef void (KTObject::*HttpPictureCallback)(const std::string& tag, KTImage* image);
#define http_file_selector(SELECTOR) static_cast<kite::extension::HttpFileCallback>(&SELECTOR)
#define http_reply_selector(SELECTOR) static_cast<kite::extension::HttpReplyCallback>(&SELECTOR)
#define http_caller_selector(SELECTOR) static_cast<kite::extension::HttpCallerCallback>(&SELECTOR)
#define http_picture_selector(SELECTOR) static_cast<kite::extension::HttpPictureCallback>(&SELECTOR)

class ZHttpExtraInfo : public KTObject {
public:
    static ZHttpExtraInfo* create();
    ~ZHttpExtraInfo() override;

    // Each target is retained; a callback runs only when both its target and function are set.
    void setFileCallback(KTObject* target, HttpFileCallback callback);
    void setReplyCallback(KTObject* target, HttpReplyCallback callback);
    void setCallerCallback(KTObject* target, HttpCallerCallback callback);
    // A download that ends as a picture decoded within maxPixels (see ZHttpFileLib::getPicture).
    void setPictureCallback(KTObject* target, HttpPictureCallback callback, unsigned long maxPixels);
    bool wantsPicture() const { return m_pictureBudget > 0; }
    unsigned long pictureBudget() const { return m_pictureBudget; }
    // A picture download's failure (an empty path) reaches its picture callback as null.
    void callFile(const std::string& path);
    void callPicture(KTImage* image);
    void callReply(KTDictionary* reply);
    void callCaller(KTDictionary* reply);

    // The text a JSON reply was read from, as the server sent it ("" for a reply made by the
    // queue, such as an error); set before the reply callback runs.
    const std::string& getReplyText() const { return m_replyText; }
    void setReplyText(std::string text) { m_replyText = std::move(text); }

    virtual std::time_t getCreationTime() const { return m_creationTime; }
    virtual void setCreationTime(std::time_t time) { m_creationTime = time; }
    virtual const std::string& getTag() const { return m_tag; }
    virtual void setTag(const std::string& tag) { m_tag = tag; }

private:
    ZHttpExtraInfo() = default;
    static void replaceTarget(KTObject*& slot, KTObject* target);

    KTObject* m_fileTarget = nullptr;
    HttpFileCallback m_fileCallback = nullptr;
    KTObject* m_replyTarget = nullptr;
    HttpReplyCallback m_replyCallback = nullptr;
    KTObject* m_callerTarget = nullptr;
    HttpCallerCallback m_callerCallback = nullptr;
    KTObject* m_pictureTarget = nullptr;
    HttpPictureCallback m_pictureCallback = nullptr;
    unsigned long m_pictureBudget = 0;
    std::time_t m_creationTime = std::time(nullptr);
    std::string m_tag;
    std::string m_replyText;
};

class ZHttpLib : public ZHttpRequestDelegate {
public:
    // Parses a body that starts with "{" on the transfer's worker, into plain data (no engine
    // object): null when it is not one JSON object. The wrapper turns that data into a new
    // autoreleased dictionary on the main thread. Without a parser every body counts as not JSON.
    using JsonParser = ZHttpRequest::BodyParser;
    using JsonWrapper = std::function<KTDictionary*(const void* parsed)>;
    // Sees every reply first; true when it took the reply (maintenance) and the request's own
    // callback must not run.
    using MaintenanceHandler = std::function<bool(KTDictionary* reply)>;

    explicit ZHttpLib(int limit);
    ~ZHttpLib() override;
    ZHttpLib(const ZHttpLib&) = delete;
    ZHttpLib& operator=(const ZHttpLib&) = delete;

    // A request of this queue (its delegate); null when the address is refused.
    ZHttpRequest* createRequest(const std::string& url, int method);
    // Runs the request now, or holds it back while `limit` run or the same request runs. False
    // for null, another queue's request, or one already started or queued.
    bool addRequest(ZHttpRequest* request);
    // A GET with a 60 s time-out whose body is stored as a file (see ZHttpFileLib); the callback
    // gets the file's path, or "" when nothing was stored.
    virtual void download(const std::string& url, const std::string& tag, KTObject* target,
                          HttpFileCallback callback);
    void onRequestFinished(ZHttpRequest* request) override;
    KTDictionary* makeReply(ZHttpRequest* request);
    // Starts held-back requests, the most recently queued first, while fewer than limit run, and
    // moves the requests that workers started from waiting to active.
    void startWaitingRequests();
    // Once a frame while requests are active: drops the worker's references of requests taken
    // on earlier frames (once their workers are done), then the ended ones tell this queue
    // (onRequestFinished), in the order they became active.
    void takeEndedRequests();

    // The time-out of downloads (60 s unless set).
    void setDownloadTimeout(long seconds) { m_downloadTimeout = seconds; }
    void setJsonParser(JsonParser parser, JsonWrapper wrapper) {
        m_parser = std::move(parser);
        m_wrapper = std::move(wrapper);
    }
    void setMaintenanceHandler(MaintenanceHandler handler) { m_maintenance = std::move(handler); }

    // Work besides the transfers (a stored file being checked) whose callback is still to come.
    virtual bool hasPendingJobs() const { return false; }
    KTArray* activeRequests() const { return m_active; }
    KTArray* waitingRequests() const { return m_waiting; }
    int limit() const { return m_limit; }

protected:
    // A GET request with the download time-out carrying info (its tag and callback), asking for
    // no compression; when not allowed or refused, the callback gets "" at once and the result
    // is null.
    ZHttpRequest* newDownload(const std::string& url, ZHttpExtraInfo* info, bool allowed);
    // Schedules the per-frame look (takeEndedRequests) unless it runs already.
    void watch();
    // Work of a subclass besides its transfers, looked at once a frame: takes what has ended
    // (`alive` turns false once a callback has deleted the queue).
    virtual void takeEndedJobs(const std::function<bool()>& alive) { (void)alive; }
    void finish(ZHttpRequest* request);
    // Unschedules the per-frame look once nothing is active and no reference is left to drop.
    void stopWatchingWhenIdle();
    // Takes a waiting request back unstarted: out of waiting and the lanes, the worker's reference
    // dropped. False when a worker has started it meanwhile.
    bool withdraw(ZHttpRequest* request);

    std::shared_ptr<ZHttpLanes> m_lanes;
    KTObject* m_watcher;  // calls takeEndedRequests every frame while scheduled
    bool m_watching = false;
    bool m_lookAgain = false;  // a request joined active: walk them on the next look
    // Taken requests whose worker's reference this queue drops on a later frame, once their
    // worker is done with them (no per-request timer).
    std::vector<ZHttpRequest*> m_toDrop;
    uint64_t m_seenEnds = 0;
    KTArray* m_active;
    KTArray* m_waiting;
    int m_limit;
    long m_downloadTimeout = 60;
    JsonParser m_parser;
    JsonWrapper m_wrapper;
    MaintenanceHandler m_maintenance;
};

// Downloads into one folder, held open for the queue's life: every file is made, renamed, stamped
// and removed through it (never through a path looked up again), so nothing lands in what is put
// at its name meanwhile. Each finished download is written by its worker to a temporary file
// (a name starting with ".", never a stored name), renamed over `folder/tag`, and recorded in the
// settings store under kRecordPrefix + tag as "<length> <crc32> <url>". A stored file counts
// only while its record's URL, length and CRC-32 all match; its bytes are read and checked on a
// worker, never on the main thread. The tag kSwitchTag is the remote switch: its text is stored
// as the setting kSwitchKey when it is plain text (isPlainText), no file is written and nobody
// is called.
//
// A file goes with its record: a file that fails its check or cannot be decoded loses both, and
// when the cache opens, every file in the folder without a record of its length is removed.
// The stored files together stay within a size bound: after each download is stored (and when
// the cache opens), the least recently used go first, the one just stored never. A file's last
// use (stored, or answered from the folder) is its modification time, so the order survives a
// restart; while the cache is open it keeps the stored files' lengths and uses in memory, and
// looks at the folder only when it opens. Files are removed on a worker (ZHttpLanes::discard).
class ZHttpFileLib : public ZHttpLib {
public:
    static constexpr const char* kRecordPrefix = "download:";
    static constexpr const char* kSwitchTag = "100";
    static constexpr const char* kSwitchKey = "kx2_swith";
    // The stored files' size bound unless set: twice the largest download the queue accepts
    // (16 MiB), so that a picture of the largest size can replace another without either going,
    // while the usual pictures of a few hundred KiB are kept by the dozen.
    static constexpr uint64_t kDefaultSizeBound = uint64_t{32} << 20;

    // A download record: what the stored file of a name must be.
    struct Record {
        uint64_t length = 0;
        uint32_t crc = 0;
        std::string url;
    };
    // Reads "<length> <crc32 in hex> <url>"; false for anything else.
    static bool parseRecord(const std::string& text, Record* record);

    // Removes from the folder only what the cache made: its leftover
    // temporary files (isTemporaryName), stored files whose record gives another length, files
    // without a record whose name isOwnName accepts (the names the owner gives its downloads;
    // none when null), and the least recently used over the size bound. Every other file stays,
    // so a folder of the player's linked in as the download folder loses nothing; entries
    // that are links are never followed or removed. Each removal is logged. An empty folder is
    // none (the game has nowhere to keep files): every file download is refused, nothing stored.
    // folder gives the folder held open (made when missing) when the cache opens, and is asked
    // again at each write (a download started, stored or removed): once it gives another folder,
    // or none (the data folder given up during the run), nothing more is written or removed in
    // the folder the cache opened.
    ZHttpFileLib(int limit, std::function<KTHeldFolder()> folder,
                 std::function<bool(const std::string& name)> isOwnName = nullptr);
    ~ZHttpFileLib() override;

    // Local names: [A-Za-z0-9._-]{1,64}, not starting with ".".
    static bool isValidName(const std::string& name);
    // Whether name is that of a temporary file of the cache: "." + a local name + "." + a number
    // + ".part" (a download arriving), or "." + a local name or such a temporary + "." + a
    // number + ".old.part" (a file set aside to be removed).
    static bool isTemporaryName(const std::string& name);
    // Well-formed UTF-8 without control characters other than tab, line feed and carriage return.
    static bool isPlainText(const char* bytes, size_t length);
    const std::string& folder() const { return m_path; }  // empty when none
    // Where the file of name is, for readers (what the callbacks get).
    std::string pathFor(const std::string& name) const { return m_path + name; }
    // The stored file of name when its record names url and the file matches its length and
    // CRC-32; "" otherwise. Reads the whole file on the calling thread: for tools and tests.
    std::string storedFile(const std::string& name, const std::string& url) const;
    // Drops the record of name and its file.
    void forget(const std::string& name);
    // The stored files' size bound (kDefaultSizeBound unless set); it applies from the next
    // stored download.
    void setSizeBound(uint64_t bytes) { m_sizeBound = bytes; }
    uint64_t sizeBound() const { return m_sizeBound; }

    // The file of url stored as tag: the callback gets its path, or "" when there is none. The
    // stored file (unless force) is checked on a worker and answers on a later frame; when it
    // is missing or does not match its record, url is downloaded.
    void getFile(const std::string& url, const std::string& tag, KTObject* target, HttpFileCallback callback,
                 bool force);
    // The same for a picture: read, checked and decoded on a worker, refused from its header when
    // it has more than maxPixels pixels; the callback gets a new autoreleased image, or null. A
    // stored picture that cannot be decoded loses its record and its file, so the next request
    // fetches it.
    void getPicture(const std::string& url, const std::string& tag, KTObject* target, HttpPictureCallback callback,
                    unsigned long maxPixels, bool force);
    // A record as the cache writes it (parseRecord reads it back).
    static std::string recordText(unsigned long long length, unsigned int crc, const std::string& url);

    void download(const std::string& url, const std::string& tag, KTObject* target,
                  HttpFileCallback callback) override;
    void onRequestFinished(ZHttpRequest* request) override;

    bool hasPendingJobs() const override { return !m_checks.empty(); }

protected:
    void takeEndedJobs(const std::function<bool()>& alive) override;

private:
    struct Check;
    // A stored file (or one just downloaded) checked, and perhaps decoded, on a worker for info;
    // with refetch set, a file that fails the check is downloaded from refetch.
    void startCheck(ZHttpExtraInfo* info, const Record& record, const std::string& refetch);
    void fetch(const std::string& url, ZHttpExtraInfo* info, bool force);
    void startDownload(const std::string& url, ZHttpExtraInfo* info);
    std::string store(ZHttpRequest* request, const std::string& tag);
    // While the folder is the owner's: moves its file name out of the way (so it is gone at once)
    // and has a worker remove it.
    void discard(const std::string& name);
    // The same without asking the owner (a write that asked already).
    void setAside(const std::string& name);
    // Forgets name unless its record has changed since `record` was read (a newer download
    // stored under the same name stays).
    void forgetIfStill(const std::string& name, const Record& record);
    // When the cache opens: removes its leftover temporary files and its files without a record
    // of their length, and learns the others' lengths and last uses.
    void openFolder(const std::function<bool(const std::string& name)>& isOwnName);
    // Forgets the least recently used files while the stored files exceed the size bound; `keep`
    // (the file just stored) and files being checked stay.
    void keepWithinBound(const std::string& keep);
    // A modification time for a file used now, later than any given before.
    struct timespec nextUseTime();
    // Takes name out of the stored files' lengths (its file is gone).
    void unlist(const std::string& name);
    // Whether the folder the cache opened is still the one its owner gives.
    bool mayWrite() const;

    std::function<KTHeldFolder()> m_where;
    std::shared_ptr<const KTHeldFolder> m_folder;  // null when none; shared with the workers
    std::string m_path;                            // its path, ending with "/"; empty when none
    uint64_t m_spoolCounter = 0;
    uint64_t m_sizeBound = kDefaultSizeBound;
    int64_t m_lastUseNs = 0;  // the latest use time given, in ns since the epoch
    struct StoredFile {
        uint64_t length = 0;
        int64_t usedNs = 0;  // last use, in ns since the epoch
    };
    std::map<std::string, StoredFile> m_stored;  // by name
    uint64_t m_storedBytes = 0;
    struct Pending {
        std::shared_ptr<Check> check;
        ZHttpExtraInfo* info;  // retained
        std::string refetch;
    };
    std::vector<Pending> m_checks;
};

}  // namespace kite::extension
