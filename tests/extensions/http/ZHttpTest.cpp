#include <cjson/cJSON.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "extensions/KTHttpAddress.h"
#include "extensions/ZHttpLib.h"
#include "extensions/ZHttpRequest.h"
#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "platform/KTUserDefault.h"
#include "scene/KTDirector.h"
#include "support/HttpTestServer.h"

using namespace kite;
using namespace kite::extension;

namespace {

// The number of the frame running (or last run): a callback records the frame it came in, so
// "a later frame" holds even when a worker ends before the first frame after its start.
int g_frame = 0;

void frames(int n) {
    for (int i = 0; i < n; ++i) {
        ++g_frame;
        test::runFrames(1);
    }
}

bool pump(const std::function<bool()>& done, double seconds = 10.0) {
    ++g_frame;  // the first frame the pump runs
    return test::pumpFrames(
        [&] {
            if (done()) return true;
            ++g_frame;  // the next one
            return false;
        },
        seconds);
}

// The folder at path (made when missing) held open, as a file queue's owner gives it; none for "".
KTHeldFolder heldFolder(const std::string& path) {
    if (path.empty()) return KTHeldFolder();
    std::filesystem::create_directories(path);
    return KTHeldFolder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path + "/");
}

// Records what the queues and requests report.
class Recorder : public KTObject, public ZHttpRequestDelegate {
public:
    struct Call {
        std::string tag, path;
        int frame;
    };
    void onRequestFinished(ZHttpRequest* request) override {
        finished.push_back(request);
        finishedFrames.push_back(g_frame);
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    void onFile(const std::string& tag, const std::string& path) {
        files.push_back({tag, path, g_frame});
        if (queueOnFirst && files.size() == 1) {
            for (int i = 0; i < 3; ++i) queueOnFirst->download(queueUrl, "more" + std::to_string(i), this,
                                                               http_file_selector(Recorder::onFile));
        }
    }
    void onReply(ZHttpExtraInfo* info, KTDictionary* reply) {
        KTString* error = reply ? reply->valueForKey("error") : nullptr;
        replies.push_back({info->getTag(), error ? error->getString() : "?", g_frame});
    }

    std::vector<ZHttpRequest*> finished;  // not retained: compared, never used
    std::vector<int> finishedFrames;
    std::vector<Call> files, replies;
    bool onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();
    ZHttpFileLib* queueOnFirst = nullptr;
    std::string queueUrl;
};

// A small parser for the queue's replies: the body parsed on the worker, then the top-level
// members of the object as texts on the main thread.
std::shared_ptr<const void> parseTree(const char* text, size_t length) {
    cJSON* root = cJSON_ParseWithLength(text, length);
    if (!cJSON_IsObject(root)) {
        cJSON_Delete(root);
        return nullptr;
    }
    return std::shared_ptr<const void>(root, [](const void* tree) { cJSON_Delete(static_cast<cJSON*>(const_cast<void*>(tree))); });
}

const std::thread::id g_mainThread = std::this_thread::get_id();

KTDictionary* flatDictionary(const void* tree) {
    EXPECT_EQ(std::this_thread::get_id(), g_mainThread);  // engine objects only on the main thread
    KTDictionary* dict = KTDictionary::create();
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, static_cast<const cJSON*>(tree)) {
        char* printed = cJSON_IsString(item) ? nullptr : cJSON_PrintUnformatted(item);
        dict->setObject(KTString::create(printed ? printed : item->valuestring), item->string);
        cJSON_free(printed);
    }
    return dict;
}

// Queues a GET (or a POST) of url whose reply reaches recorder under tag.
bool queueReply(ZHttpLib& queue, const std::string& url, const std::string& tag, Recorder* recorder,
                int method = ZHttpRequest::kGet) {
    ZHttpRequest* request = queue.createRequest(url, method);
    ZHttpExtraInfo* info = ZHttpExtraInfo::create();
    info->setTag(tag);
    info->setReplyCallback(recorder, http_reply_selector(Recorder::onReply));
    request->setUserObject(info);
    return queue.addRequest(request);
}

class ZHttpTest : public test::HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        recorder = new Recorder();
    }
    // The recorder goes after the workers: a late callback would find it.
    void releaseFixtures() override { recorder->release(); }
    Recorder* recorder = nullptr;
};

TEST(HttpAddressTest, OnlyHttpsOrLoopbackHttp) {
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"games.example", "https://games.example"},
        {"games.example:8443/api", "https://games.example:8443/api"},
        {"https://games.example/g", "https://games.example/g"},
        {"HTTPS://games.example", "HTTPS://games.example"},
        {"http://games.example/g", ""},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"http://127.9.9.9/", "http://127.9.9.9/"},
        {"http://localhost/x", "http://localhost/x"},
        {"http://[::1]:99/x", "http://[::1]:99/x"},
        {"http://user@127.0.0.1@evil.example/", ""},
        {"http://128.0.0.1/", ""},
        {"file:///etc/passwd", ""},
        {"ftp://127.0.0.1/", ""},
        {"https://", ""},
        {"https://a b/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(checkedHttpUrl(c.address), c.expected) << c.address;
}

TEST(HttpAddressTest, LoggedAddressesKeepNoUserInformationOrQueryValues) {
    // Each row: the address, its logged form, and what of it the log must never show (its user
    // information and its secrets) whatever form it takes.
    const struct {
        const char* address;
        const char* logged;
        std::vector<const char*> never;
    } cases[] = {
        {"https://games.example/g", "https://games.example/g", {}},
        {"https://user:pw@games.example:8443/g", "https://games.example:8443/g", {"user", "pw"}},
        {"ftp://user:pw@a@games.example/", "ftp://games.example/", {"user", "pw", "a@"}},
        {"user:pw@games.example/x", "games.example/x", {"user", "pw"}},
        {"https://games.example/?a=1&b=2&secret&c=", "https://games.example/?a=&b=&c=", {"1", "2", "secret"}},
        {"https://games.example/?token", "https://games.example/?", {"token"}},
        {"http://[::1]:99/x?k=v", "http://[::1]:99/x?k=", {"v"}},
        {"https://user:pw%40x@games.example/", "https://games.example/", {"user", "pw", "%40"}},
        {"https://user:TOKEN-I\\@games.example", "https://games.example", {"user", "TOKEN"}},
        {"", "", {}},

        // User information holding a '/', '?' or '#' looks like a host (and port) with a path,
        // query or fragment after it; an '@' anywhere past that first '/', '?' or '#' may end
        // it, so nothing past the scheme shows, also where the '@' was only data.
        {"http://player:48151623/42SECRET@games.example/x", "http://", {"player", "48151623", "42", "SECRET"}},
        {"http://player:48151623?4SECRET@games.example/", "http://", {"player", "48151623", "SECRET"}},
        {"http://player:48151623#4SECRET@games.example/", "http://", {"player", "48151623", "SECRET"}},
        {"http://dXNlcjpwYXNz/ab+c=@api.example/v1", "http://", {"dXNl", "ab+c"}},
        {"player:48151623/42SECRET@games.example/x", "", {"player", "48151623", "SECRET"}},
        {"https://user:p/w@games.example/", "https://", {"user", "p/w"}},
        {"http://user:GS?TOKEN-A@192.0.2.7", "http://", {"user", "GS", "TOKEN"}},
        {"http://user:SW#TOKEN-B@192.0.2.7/g", "http://", {"user", "SW", "TOKEN"}},
        {"https://user:pw@?TOKEN-C@games.example/?a=1", "https://", {"user", "pw", "TOKEN"}},
        {"https://u:pw@games.example:8443/x?k=v@w#f@g", "https://", {"pw", "v@w", "f@g"}},
        {"http://games.example/ad?next=https://u@cdn.example/x&token=SECRET123", "http://", {"cdn", "SECRET"}},
        {"https://h/?user=bob&password=hunter@2024pass", "https://", {"bob", "hunter", "2024"}},
        {"https://h/#access_token=abc@SECRETFRAG", "https://", {"abc", "SECRET"}},
        {"https://games.example/?x=@y#frag=1", "https://", {"frag"}},
        {"https://games.example/#user:pw@z", "https://", {"user", "pw"}},
        {"https://games.example/p?mail=user@b.example&key=TOKEN-D", "https://", {"user", "TOKEN"}},
        {"https://games.example/a@b/c?d=e@f", "https://", {"e@f"}},

        // Where no host stands, nothing past the scheme; where no scheme stands, nothing.
        {"http:/user:TOKEN-E@games.example/", "", {"user", "TOKEN"}},  // one slash: "http:" no host
        {"1http://user:TOKEN-F@games.example", "", {"user", "TOKEN"}},
        {"://user:TOKEN-G@games.example", "", {"user", "TOKEN"}},
        {"https://user:TOKEN-H@", "https://", {"user", "TOKEN"}},
        {"https://games.example:/x?TOKEN-J", "https://", {"TOKEN"}},
        {"https://[::1/x?TOKEN-K", "https://", {"TOKEN"}},
    };
    for (const auto& c : cases) {
        const std::string logged = loggableUrl(c.address);
        EXPECT_EQ(logged, c.logged) << c.address;
        for (const char* secret : c.never) {
            EXPECT_EQ(logged.find(secret), std::string::npos) << c.address << " logs " << logged;
        }
    }
}

// Nothing in a logged address ends the line, starts another or drives the terminal.
TEST(HttpAddressTest, LoggedAddressesCarryNoControlCharacters) {
    const struct {
        const char* address;
        const char* logged;
    } cases[] = {
        {"https://games.example/a\r\nKite: forged line", "https://games.example/a\\x0d\\x0aKite: forged line"},
        {"https://games.example/\x1b[2J\x7f", "https://games.example/\\x1b[2J\\x7f"},
        {"https://games.example/\tx?a\nb=1", "https://games.example/\\x09x?a\\x0ab="},
        {"https://games.example/\xc2\x9b" "31m\xe2\x80\xa8\xe2\x80\xae",
         "https://games.example/\\xc2\\x9b31m\\xe2\\x80\\xa8\\xe2\\x80\\xae"},
        {"https://games.example/\xff\xc3", "https://games.example/\\xff\\xc3"},
        {"https://gam\x01" "es.example/", "https://"},
        {"https://bücher.example/straße", "https://bücher.example/straße"},
    };
    for (const auto& c : cases) EXPECT_EQ(loggableUrl(c.address), c.logged) << c.address;
}

TEST_F(ZHttpTest, RefusedAddressesMakeNoRequest) {
    EXPECT_EQ(ZHttpRequest::create(recorder, "ftp://127.0.0.1/x", ZHttpRequest::kGet), nullptr);
    EXPECT_EQ(ZHttpRequest::create(recorder, "http://games.example/", ZHttpRequest::kGet), nullptr);
    EXPECT_EQ(ZHttpRequest::create(recorder, "games.example", ZHttpRequest::kGet), nullptr);  // no scheme
    EXPECT_NE(ZHttpRequest::create(recorder, "https://games.example/", ZHttpRequest::kGet), nullptr);
    ZHttpLib queue(4);
    EXPECT_FALSE(queue.addRequest(nullptr));
    ZHttpLib other(4);
    EXPECT_FALSE(queue.addRequest(other.createRequest("http://127.0.0.1/", ZHttpRequest::kGet)));
}

TEST_F(ZHttpTest, FormFieldsMakeAPostBodyAndTheDelegateHearsOnceOnALaterFrame) {
    ASSERT_TRUE(server.start());
    std::string big(60000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    server.script("/form", R"({"body": "ok"})");
    server.script("/big", R"({"bytes": 60000})");

    ZHttpRequest* form = ZHttpRequest::create(recorder, server.base() + "/form", ZHttpRequest::kGet);
    form->setFormField("b", "x y");
    form->setFormField("a", "1&2");
    form->setFormField("a", "1&2");
    ZHttpRequest* big1 = ZHttpRequest::create(recorder, server.base() + "/big", ZHttpRequest::kPost);
    ASSERT_TRUE(form->startTransfer());
    EXPECT_FALSE(form->startTransfer());  // once
    ASSERT_TRUE(big1->startTransfer());
    const int startFrame = g_frame;
    // Keep the results for the checks below, then let go of everything but the workers' references.
    form->retain();
    big1->retain();
    frames(1);
    ASSERT_TRUE(pump([&] { return recorder->finished.size() == 2; }));
    frames(3);
    EXPECT_EQ(recorder->finished.size(), 2u);
    EXPECT_TRUE(recorder->onMainThread);
    for (int frame : recorder->finishedFrames) EXPECT_GT(frame, startFrame);

    EXPECT_TRUE(form->isSucceeded());
    EXPECT_EQ(form->getBody(), "ok");
    EXPECT_EQ(big1->bodyLength(), big.size());
    EXPECT_EQ(big1->getBody(), big);
    form->release();
    big1->release();

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& r : log) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.headers.at("user-agent"), "libcurl");
        EXPECT_EQ(r.body, r.path == "/form" ? "a=1%262&b=x%20y&" : "") << r.path;
    }
}

TEST_F(ZHttpTest, RequestOutlivesItsOwnerWhileTheWorkerRuns) {
    ASSERT_TRUE(server.start());
    server.script("/slow", R"({"hold": "go", "body": "late"})");
    {
        auto queue = std::make_unique<ZHttpLib>(2);
        ZHttpRequest* request = queue->createRequest(server.base() + "/slow", ZHttpRequest::kGet);
        ZHttpExtraInfo* info = ZHttpExtraInfo::create();
        info->setReplyCallback(recorder, http_reply_selector(Recorder::onReply));
        request->setUserObject(info);
        ASSERT_TRUE(queue->addRequest(request));
        frames(1);  // the pool lets go of the request; the queue goes too
    }
    ASSERT_TRUE(pump([&] { return server.count("/slow") == 1; }));
    server.release("go");
    ASSERT_TRUE(pump([] { return ZHttpRequest::liveWorkers() == 0; }));
    frames(3);
    EXPECT_TRUE(recorder->replies.empty());  // nobody to tell: the queue is gone
}

// The game's exit: the director goes first, the services' queues after it. A transfer still
// running then, and one taken but not yet let go of, are released all the same.
TEST_F(ZHttpTest, RequestsOfAQueueThatOutlivesTheDirectorAreReleased) {
    // The director ends as the game's does (its next frame purges it and the engine's
    // singletons); made again, it counts as the fixture's did.
    auto endDirector = [] {
        KTDirector::sharedDirector()->end();
        KTDirector::sharedDirector()->mainLoop();
    };
    const long before = KTObject::liveObjectCount();
    endDirector();
    KTDirector::sharedDirector();
    drainPool();
    m_liveAtStart += KTObject::liveObjectCount() - before;

    ASSERT_TRUE(server.start());
    server.script("/held", R"({"hold": "go", "body": "late"})");
    server.script("/quick", R"({"body": "soon"})");
    auto* queue = new ZHttpFileLib(2, [this] { return heldFolder(path("data/downloads")); });
    queue->download(server.base() + "/held", "held", recorder, http_file_selector(Recorder::onFile));
    queue->download(server.base() + "/quick", "quick", recorder, http_file_selector(Recorder::onFile));
    ASSERT_TRUE(pump([&] { return server.count("/held") == 1 && recorder->files.size() == 1; }));
    endDirector();
    ASSERT_FALSE(KTDirector::hasSharedDirector());
    delete queue;
    server.release("go");
    EXPECT_TRUE(ZHttpRequest::shutdown(10.0));
    EXPECT_EQ(recorder->files.size(), 1u);  // the held one tells nobody
    KTDirector::sharedDirector();
}

TEST_F(ZHttpTest, QueueRunsEightAndStartsTheLastQueuedFirst) {
    ASSERT_TRUE(server.start());
    ZHttpLib queue(8);
    queue.setJsonParser(parseTree, flatDictionary);
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/h" + std::to_string(i);
        server.script(path, R"({"hold": ")" + std::to_string(i) + R"(", "body": "{\"error\": 0}"})");
        ASSERT_TRUE(queueReply(queue, server.base() + path, path, recorder));
    }
    EXPECT_EQ(queue.activeRequests()->count(), 8u);
    EXPECT_EQ(queue.waitingRequests()->count(), 2u);
    ASSERT_TRUE(pump([&] { return server.requests().size() == 8; }));
    for (const auto& r : server.requests()) EXPECT_NE(r.path, "/h8");

    server.release("0");
    ASSERT_TRUE(pump([&] { return queue.waitingRequests()->count() == 1; }));
    auto* left = static_cast<ZHttpRequest*>(queue.waitingRequests()->objectAtIndex(0));
    EXPECT_EQ(left->getUrl(), server.base() + "/h8");  // the tenth went first
    for (int i = 1; i < 10; ++i) server.release(std::to_string(i));
    ASSERT_TRUE(pump([&] { return recorder->replies.size() == 10; }));
    for (const auto& reply : recorder->replies) EXPECT_EQ(reply.path, "0") << reply.tag;
    EXPECT_EQ(queue.activeRequests()->count(), 0u);
}

TEST_F(ZHttpTest, AFreedPlaceIsUsedAtOnceNotOnTheNextFrame) {
    ASSERT_TRUE(server.start());
    ZHttpLib queue(1);
    queue.setJsonParser(parseTree, flatDictionary);
    server.script("/a", R"({"hold": "a", "body": "{\"error\": 0}"})");
    server.script("/b", R"({"body": "{\"error\": 0}"})");
    for (const char* path : {"/a", "/b"}) {
        ASSERT_TRUE(queueReply(queue, server.base() + path, path, recorder));
    }
    ASSERT_TRUE(pump([&] { return server.count("/a") == 1; }));
    const int frame = g_frame;
    server.release("a");
    // No frame runs: the worker that ran /a starts /b itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.count("/b") == 0 && std::chrono::steady_clock::now() < deadline)
        ZHttpRequest::waitForWorkerEnd(0.002);
    EXPECT_EQ(server.count("/b"), 1);
    EXPECT_EQ(g_frame, frame);
    EXPECT_EQ(queue.waitingRequests()->count(), 1u);  // the queue hears of it on a frame
    ASSERT_TRUE(pump([&] { return recorder->replies.size() == 2; }));
    EXPECT_EQ(recorder->replies[0].tag, "/a");
    EXPECT_EQ(recorder->replies[1].tag, "/b");
    EXPECT_EQ(queue.waitingRequests()->count(), 0u);
    EXPECT_EQ(queue.activeRequests()->count(), 0u);
}

TEST_F(ZHttpTest, AWorkerKeepsItsConnectionButNoCookiesAndEachPostHasItsOwn) {
    ASSERT_TRUE(server.start());
    ZHttpLib queue(1);
    queue.setJsonParser(parseTree, flatDictionary);
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        const bool post = std::string(method) == "POST";
        const std::string first = std::string("/first-") + method;
        server.script(first, R"({"hold": ")" + std::string(method) +
                                 R"(", "body": "{\"error\": 0}", "headers": {"Set-Cookie": "seen=1"}})");
        ASSERT_TRUE(queueReply(queue, server.base() + first, first, recorder, post));
        ASSERT_TRUE(pump([&] { return server.count(first) == 1; }));
        for (int i = 0; i < 3; ++i) {  // the worker runs these after the first
            const std::string path = "/next-" + std::string(method) + std::to_string(i);
            server.script(path, R"({"body": "{\"error\": 0}"})");
            ASSERT_TRUE(queueReply(queue, server.base() + path, path, recorder, post));
        }
        server.release(method);
        ASSERT_TRUE(pump([&] { return recorder->replies.size() == (post ? 8u : 4u); }));
    }
    std::map<std::string, std::set<int>> ports;
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.headers.count("cookie"), 0u) << r.path;  // nothing kept from the first reply
        ports[r.method].insert(r.peerPort);
    }
    EXPECT_EQ(ports["GET"].size(), 1u);   // one connection for the worker's four transfers
    EXPECT_EQ(ports["POST"].size(), 4u);  // a POST is never sent on a kept connection
    for (const auto& reply : recorder->replies) EXPECT_EQ(reply.path, "0") << reply.tag;
}

TEST_F(ZHttpTest, SameDownloadTwiceIsFetchedOnceAndAnsweredInOneFrame) {
    ASSERT_TRUE(server.start());
    server.script("/pic", R"({"bytes": 70000, "delay_ms": [30, 30]})");
    server.script("/more", R"({"body": "more"})");
    ZHttpFileLib queue(4, [this] { return heldFolder(path("data/downloads")); });
    recorder->queueOnFirst = &queue;
    recorder->queueUrl = server.base() + "/more";
    for (int i = 0; i < 3; ++i)
        queue.download(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile));
    EXPECT_EQ(queue.activeRequests()->count(), 1u);
    EXPECT_EQ(queue.waitingRequests()->count(), 2u);
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 6; }));
    EXPECT_EQ(server.count("/pic"), 1);
    EXPECT_EQ(server.count("/more"), 3);  // the same address under three names: three transfers
    const std::string stored = path("data/downloads/pic");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder->files[i].tag, "pic");
        EXPECT_EQ(recorder->files[i].path, stored);
        EXPECT_EQ(recorder->files[i].frame, recorder->files[0].frame);
    }
    EXPECT_EQ(test::readFile(stored).size(), 70000u);
    EXPECT_EQ(queue.storedFile("pic", server.base() + "/pic"), stored);
    EXPECT_EQ(queue.storedFile("pic", server.base() + "/other"), "");
}

// A queue given no folder (the game has none for this run) keeps nothing: each file download is
// answered at once with no file and asks nothing of the server; nothing is written anywhere,
// the working folder included.
TEST_F(ZHttpTest, AFileQueueWithoutAFolderDownloadsNothing) {
    ASSERT_TRUE(server.start());
    server.script("/pic", R"({"body": "picture"})");
    std::filesystem::create_directories(path("cwd"));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(path("cwd"));
    {
        ZHttpFileLib queue(2, nullptr);
        EXPECT_EQ(queue.folder(), "");
        queue.download(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile));
        queue.getFile(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile), false);
        ASSERT_EQ(recorder->files.size(), 2u);
        EXPECT_EQ(recorder->files[0].path, "");
        EXPECT_EQ(recorder->files[1].path, "");
        EXPECT_EQ(queue.activeRequests()->count() + queue.waitingRequests()->count(), 0u);
        EXPECT_EQ(queue.storedFile("pic", server.base() + "/pic"), "");
        queue.forget("pic");
        frames(2);
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(server.count("/pic"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(path("cwd")));
}

// The folder a queue opened, once its owner gives another or none (the data folder given up
// during the run), gets nothing more: a download arriving then is not stored, nor any file moved
// or removed there, and a later one asks nothing of the server.
TEST_F(ZHttpTest, AFileQueueWritesNothingMoreInAFolderGivenUp) {
    ASSERT_TRUE(server.start());
    server.script("/held", R"({"hold": "go", "body": "late"})");
    server.script("/pic", R"({"body": "picture"})");
    std::string folder = path("data/downloads");
    ZHttpFileLib queue(2, [&folder] { return heldFolder(folder); });
    queue.download(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile));
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 1; }));
    EXPECT_EQ(recorder->files[0].path, path("data/downloads/pic"));
    queue.download(server.base() + "/held", "held", recorder, http_file_selector(Recorder::onFile));
    ASSERT_TRUE(pump([&] { return server.count("/held") == 1; }));
    folder = "";
    server.release("go");
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 2; }));
    queue.download(server.base() + "/pic", "again", recorder, http_file_selector(Recorder::onFile));
    queue.forget("pic");
    ASSERT_EQ(recorder->files.size(), 3u);
    EXPECT_EQ(recorder->files[1].path, "");
    EXPECT_EQ(recorder->files[2].path, "");
    EXPECT_EQ(server.count("/pic"), 1);
    EXPECT_TRUE(std::filesystem::exists(path("data/downloads/pic")));
    EXPECT_FALSE(std::filesystem::exists(path("data/downloads/held")));
}

// The folder is the one the queue opened, not its name: another folder at that name (the one
// opened moved away) gets nothing, and the folder moved away nothing more.
TEST_F(ZHttpTest, AFileQueueKeepsToTheFolderItOpenedNotToItsName) {
    ASSERT_TRUE(server.start());
    server.script("/pic", R"({"body": "picture"})");
    ZHttpFileLib queue(2, [this] { return heldFolder(path("data/downloads")); });
    queue.download(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile));
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 1; }));
    std::filesystem::rename(path("data/downloads"), path("data/away"));
    queue.download(server.base() + "/pic", "again", recorder, http_file_selector(Recorder::onFile));
    queue.forget("pic");
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 2; }));
    EXPECT_EQ(recorder->files[1].path, "");
    EXPECT_EQ(server.count("/pic"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(path("data/downloads")));
    EXPECT_EQ(test::readFile(path("data/away/pic")), "picture");
}

// A stored file is checked in the folder the queue holds; its path is handed out only while the
// folder at that name is still the one checked, never for a file put there since.
TEST_F(ZHttpTest, AStoredFilesPathNamesTheFolderItWasCheckedIn) {
    ASSERT_TRUE(server.start());
    server.script("/pic", R"({"body": "picture"})");
    ZHttpFileLib queue(2, [this] { return heldFolder(path("data/downloads")); });
    queue.download(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile));
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 1; }));
    std::filesystem::rename(path("data/downloads"), path("data/away"));
    std::filesystem::create_directories(path("data/downloads"));
    std::ofstream(path("data/downloads/pic")) << "OTHERBYTES";
    EXPECT_EQ(queue.storedFile("pic", server.base() + "/pic"), "");
    queue.getFile(server.base() + "/pic", "pic", recorder, http_file_selector(Recorder::onFile), false);
    ASSERT_TRUE(pump([&] { return recorder->files.size() == 2; }));
    EXPECT_EQ(recorder->files[1].path, "");
    EXPECT_EQ(test::readFile(path("data/downloads/pic")), "OTHERBYTES");
    EXPECT_EQ(test::readFile(path("data/away/pic")), "picture");
}

TEST_F(ZHttpTest, CertificatesAreVerified) {
    const struct {
        const char* certificate;
        const char* host;
        bool withCa;
        bool succeeds;
    } cases[] = {
        {"self", "localhost", false, false},  // self-signed
        {"self", "localhost", true, false},
        {"local", "localhost", false, false},  // the test CA is not trusted by default
        {"local", "localhost", true, true},
        {"local", "127.0.0.1", true, true},
        {"other", "localhost", true, false},  // a certificate for another host
        {"local", "other.invalid", true, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server.start(c.certificate));
        server.script("/tls", R"({"body": "secret"})");
        ZHttpRequest::setCaFile(c.withCa ? test::testCertificateFolder() + "/ca.pem" : "");
        const std::string url = std::string("https://") + c.host + ":" + std::to_string(server.port()) + "/tls";
        ZHttpRequest* request = ZHttpRequest::create(recorder, url, ZHttpRequest::kGet);
        ASSERT_NE(request, nullptr);
        request->retain();
        recorder->finished.clear();
        ASSERT_TRUE(request->startTransfer());
        ASSERT_TRUE(pump([&] { return recorder->finished.size() == 1; }));
        EXPECT_EQ(request->isSucceeded(), c.succeeds) << c.certificate << " " << c.host << " " << c.withCa;
        EXPECT_EQ(request->getBody(), c.succeeds ? "secret" : "") << request->getErrorText();
        EXPECT_EQ(request->getErrorCode() != 0, !c.succeeds);
        request->release();
        ASSERT_TRUE(pump([] { return ZHttpRequest::liveWorkers() == 0; }));
        frames(2);
    }
}

TEST_F(ZHttpTest, ShutdownStopsRunningTransfers) {
    ASSERT_TRUE(server.start());
    server.script("/stall", R"({"stall": 15, "body": "late"})");
    ZHttpRequest* request = ZHttpRequest::create(recorder, server.base() + "/stall", ZHttpRequest::kGet);
    request->retain();
    ASSERT_TRUE(request->startTransfer());
    ASSERT_TRUE(pump([&] { return server.count("/stall") == 1; }));
    EXPECT_TRUE(ZHttpRequest::shutdown(2.0));
    EXPECT_EQ(ZHttpRequest::liveWorkers(), 0);
    ASSERT_TRUE(pump([&] { return recorder->finished.size() == 1; }));
    EXPECT_EQ(request->getStatus(), ZHttpRequest::kFailed);
    EXPECT_EQ(request->getErrorCode(), 42);  // aborted by the progress callback
    request->release();
    // libcurl starts again for the next request.
    server.script("/after", R"({"body": "ok"})");
    ZHttpRequest* next = ZHttpRequest::create(recorder, server.base() + "/after", ZHttpRequest::kGet);
    next->retain();
    ASSERT_TRUE(next->startTransfer());
    ASSERT_TRUE(pump([&] { return recorder->finished.size() == 2; }));
    EXPECT_TRUE(next->isSucceeded());
    next->release();
}

// Many transfers at once against random server delays: every callback exactly once.
TEST_F(ZHttpTest, StressEveryCallbackOnce) {
    ASSERT_TRUE(server.start());
    for (int u = 0; u < 4; ++u) server.script("/file" + std::to_string(u), R"({"bytes": 3000, "delay_ms": [0, 20]})");
    server.script("/api", R"({"body": "{\"error\": 0}", "delay_ms": [0, 20]})");
    ZHttpLib requests(8);
    requests.setJsonParser(parseTree, flatDictionary);
    ZHttpFileLib downloads(4, [this] { return heldFolder(path("data/downloads")); });
    std::mt19937 random(35);
    for (int round = 0; round < 10; ++round) {
        recorder->files.clear();
        recorder->replies.clear();
        for (int i = 0; i < 64; ++i) {
            ZHttpRequest* request = requests.createRequest(server.base() + "/api", ZHttpRequest::kPost);
            request->setFormField("n", std::to_string(i));
            ZHttpExtraInfo* info = ZHttpExtraInfo::create();
            info->setTag(std::to_string(i));
            info->setReplyCallback(recorder, http_reply_selector(Recorder::onReply));
            request->setUserObject(info);
            ASSERT_TRUE(requests.addRequest(request));
        }
        for (int i = 0; i < 32; ++i) {
            const int u = static_cast<int>(random() % 4);
            downloads.download(server.base() + "/file" + std::to_string(u), "f" + std::to_string(i), recorder,
                               http_file_selector(Recorder::onFile));
        }
        ASSERT_TRUE(pump([&] { return recorder->replies.size() == 64 && recorder->files.size() == 32; }, 60.0))
            << "round " << round << ": " << recorder->replies.size() << " replies, " << recorder->files.size()
            << " files";
        frames(2);
        std::vector<int> seen(64, 0);
        for (const auto& reply : recorder->replies) {
            EXPECT_EQ(reply.path, "0");
            seen[std::stoi(reply.tag)] += 1;
        }
        for (int n : seen) EXPECT_EQ(n, 1);
        std::vector<int> seenFiles(32, 0);
        for (const auto& file : recorder->files) {
            EXPECT_EQ(file.path, path("data/downloads/" + file.tag));
            seenFiles[std::stoi(file.tag.substr(1))] += 1;
        }
        for (int n : seenFiles) EXPECT_EQ(n, 1);
    }
}

}  // namespace
