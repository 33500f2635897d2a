// HTTP benchmark: downloads through the game's download queue (ZHttpFileLib, 4 at a time on up
// to 4 workers, each going on with the next waiting download) under a 60 Hz frame loop, beside a
// plain libcurl multi loop (4 connections) fetching the same files from the same local server.
//
// Run (from the repository root, in the benchmark folder, configured once as the README says:
// `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release`):
//   cmake --build build-bench --target bench_http && ./build-bench/tools/bench_http [--rounds N] [--engine-only]
//       [--server-rows | --no-server-rows]
// (--engine-only skips the reference, for profiling the engine's side alone; --server-rows runs
// only the second table, --no-server-rows only the first.)
// The server is tests/support/http_test_server.py on 127.0.0.1. For 4, 16 and 64 downloads of
// 256 KiB and of 4 MiB it prints: throughput (MB/s) of both sides and their ratio; the main
// thread's CPU time per frame while transfers run (mean, 99th percentile, worst), separately for
// frames that only poll and for frames that finish a download (less the clock's own cost, see
// clockPairMs), with how many frames each figure comes from (rows whose paired rounds leave fewer
// than 200 polling frames get more rounds of the engine alone); and the most threads alive.
// Goals: polling frames <= 0.05 ms; a frame finishing a 4 MiB file <= 4 ms; throughput >= 0.8x.
//
// A second table takes what a server may send through the game's own services, from the frame
// that asks to the frame whose callback has it in hand (a picture as textures, uploaded a strip a
// frame as the ads do): the largest
// reply the game server may send (a JSON object of many small members, the costliest to
// convert), the largest ad-settings reply (taken, stored and saved as the game does), an ad picture at the largest size accepted, a picture whose header is far over it
// (16384 x 16384, a 260 KB file), and a cache hit of the largest file a download may store. For
// each it prints the main thread's CPU time per frame (median and worst of every frame of every
// round) and the peak resident memory the row added (the high-water mark, reset before each
// round, less the resident size at its start). Goals: no frame above 4 ms; memory within the
// picture budget (16 MiB) plus its texture. The heap is set up first as the game sets it up
// (useHugePagesForHeap): where a large block comes from decides what touching it first costs;
// each picture round starts on a fresh heap top (freshenHeapTop). The picture rows also model a
// GL driver's staging buffer, mapped and unmapped each frame (stageBuffer), and print the wall
// time of each of the main thread's mmap, mprotect, munmap and brk calls there (median / worst),
// and apart the worst of those in which it slept, waiting on a lock rather than on a busy
// processor: a thread preparing the heap must hold none that these wait for. Goal: none over 1 ms.
//
// Both sides' throughput is timed from the moment the downloads are asked for to the moment the
// last body is complete in its file: for the reference when its loop has written the last file,
// for the engine when its last worker has written its last body and ended. The game hears of a
// finished download on the next frame; that time is shown on its own, as the engine's MB/s up to
// the frame that ran the last callback ("to the callback"), which a sub-frame batch cannot bring
// below one frame (4 x 256 KiB on a quiet machine takes the reference under one 16.7 ms frame).

#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include <fstream>

#include "base/KTAutoreleasePool.h"
#include "base/KTDictionary.h"
#include "game/core/Sharer.h"
#include "game/services/AdSetting.h"
#include "game/services/FileGetter.h"
#include "game/services/GameServices.h"
#include "game/services/HttpNetwork.h"
#include "platform/KTImage.h"
#include "support/GLTestContext.h"
#include "extensions/ZHttpLib.h"
#include "extensions/ZHttpRequest.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTHeapPages.h"
#include "scene/KTDirector.h"
#include "scene/KTPictureUpload.h"
#include "scene/KTScheduler.h"
#include "support/HttpTestServer.h"

using namespace kite;
using namespace kite::extension;
using Clock = std::chrono::steady_clock;

namespace {

double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// What reading the thread's CPU clock twice costs by itself (a system call; some microseconds in
// a virtual machine): the least of many back-to-back pairs. A frame's figure is its reading minus
// this, so the clock's own cost is not charged to the frame; being the least, it never takes off
// more than the reading itself cost.
double clockPairMs() {
    double least = 1e9;
    for (int i = 0; i < 2000; ++i) {
        const double a = threadCpuMs();
        least = std::min(least, threadCpuMs() - a);
    }
    return least;
}
double g_clockPairMs = 0;

constexpr size_t kFramesForPercentile = 200;
constexpr int kMaxExtraRounds = 60;

struct Stats {
    double mean = 0, p99 = 0, worst = 0;
    size_t n = 0;
};

Stats stats(std::vector<double> v) {
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    for (double x : v) s.mean += x;
    s.mean /= v.size();
    // Nearest rank: the smallest value that at least 99 % of the frames do not exceed.
    const size_t rank = static_cast<size_t>(std::ceil(v.size() * 0.99));
    s.p99 = v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
    s.worst = v.back();
    return s;
}

class Counter : public KTObject {
public:
    void onFile(const std::string&, const std::string& path) {
        ++done;
        failed += path.empty() ? 1 : 0;
    }
    int done = 0, failed = 0;
};

struct EngineResult {
    double seconds = 0;          // to the end of the last transfer
    double callbackSeconds = 0;  // to the frame that ran the last callback
    std::vector<double> pollFrames, finishFrames;
    int peakThreads = 0, failed = 0;
};

EngineResult runEngine(const std::string& base, const std::string& folder, const std::string& prefix, int count) {
    EngineResult result;
    auto* counter = new Counter();
    ZHttpRequest::resetPeakWorkers();
    {
        ZHttpFileLib queue(4, [&folder] {
            return KTHeldFolder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder + "/");
        });
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            queue.download(base + prefix + std::to_string(i), "f" + std::to_string(i), counter,
                           http_file_selector(Counter::onFile));
        }
        // The downloads are started by now; the queue's workers go on with the waiting ones
        // themselves, and the last of them ends once every transfer has ended.
        Clock::time_point transfersEnd = start;
        std::thread watcher([&transfersEnd] {
            while (ZHttpRequest::liveWorkers() > 0) ZHttpRequest::waitForWorkerEnd(0.05);
            transfersEnd = Clock::now();
        });
        KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
        // The downloads were asked for in the frame that began at start: the next one runs a
        // frame after that, as it would in the game.
        auto nextFrame = start;
        while (counter->done < count) {
            nextFrame += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(nextFrame);
            const int before = counter->done;
            const double cpu0 = threadCpuMs();
            scheduler->update(1.0f / 60.0f);
            if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
            const double cpu = std::max(0.0, threadCpuMs() - cpu0 - g_clockPairMs);
            (counter->done > before ? result.finishFrames : result.pollFrames).push_back(cpu);
            if (Clock::now() - start > std::chrono::seconds(120)) break;
        }
        result.callbackSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        watcher.join();
        result.seconds = std::chrono::duration<double>(transfersEnd - start).count();
        while (ZHttpRequest::liveWorkers() > 0) ZHttpRequest::waitForWorkerEnd(0.01);
        for (int i = 0; i < 3; ++i) scheduler->update(1.0f / 60.0f);
    }
    result.peakThreads = ZHttpRequest::peakWorkers() + 1;  // the workers and the main thread
    result.failed = counter->failed + (count - counter->done);
    counter->release();
    return result;
}

size_t sinkWrite(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    body->append(data, size * n);
    return size * n;
}

// The reference: one libcurl multi handle, 4 connections at most, bodies kept in memory and
// written to files as each ends.
double runReference(const std::string& base, const std::string& folder, const std::string& prefix, int count) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 4L);
    std::vector<std::string> bodies(count);
    std::vector<CURL*> handles(count);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        CURL* h = curl_easy_init();
        handles[i] = h;
        const std::string url = base + prefix + std::to_string(i);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sinkWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bodies[i]);
        curl_easy_setopt(h, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<intptr_t>(i)));
        curl_multi_add_handle(multi, h);
    }
    int running = 1;
    while (running) {
        curl_multi_perform(multi, &running);
        CURLMsg* msg;
        int left;
        while ((msg = curl_multi_info_read(multi, &left))) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* p = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
            const int i = static_cast<int>(reinterpret_cast<intptr_t>(p));
            FILE* f = std::fopen((folder + "/r" + std::to_string(i)).c_str(), "wb");
            if (f) {
                std::fwrite(bodies[i].data(), 1, bodies[i].size(), f);
                std::fclose(f);
            }
            bodies[i].clear();
        }
        if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (CURL* h : handles) {
        curl_multi_remove_handle(multi, h);
        curl_easy_cleanup(h);
    }
    curl_multi_cleanup(multi);
    return seconds;
}

// ---- What a server may send

// Writes a grey PNG of width x height (one colour row repeated) to path, compressed as it goes.
bool writeGreyPng(const std::string& path, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    auto chunk = [&out](const char* kind, const std::string& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        const unsigned char size[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                       static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        out.write(reinterpret_cast<const char*>(size), 4);
        std::string body = std::string(kind, 4) + data;
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        const unsigned char sum[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                      static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
        out.write(reinterpret_cast<const char*>(sum), 4);
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::string header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<char>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    header[8] = 8;  // bits; colour type 0 (grey)
    chunk("IHDR", header);
    std::string row(width + 1, '\0');
    for (uint32_t x = 0; x < width; ++x) row[x + 1] = static_cast<char>(x * 7);
    z_stream z{};
    deflateInit(&z, 1);
    std::string compressed;
    std::vector<unsigned char> buffer(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", compressed);
    chunk("IEND", "");
    return static_cast<bool>(out);
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    }
    return 0;
}

// Resets the resident high-water mark (Linux 4.0 and later); the resident size now, in KiB.
long resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS");
}

class Taker : public KTObject {
public:
    void onReply(ZHttpExtraInfo*, KTDictionary* reply) { got = reply && reply->count() > 1; done = true; }
    // The ad settings go on to the game's own handler, as AdSetting::requestSettings sends them.
    void onSettings(const std::string& tag, KTDictionary* settings) {
        Sharer::sharedSharer()->getAdSetting()->onSettingsReply(tag, settings);
        got = settings != nullptr;
        done = true;
    }
    void onFile(const std::string&, const std::string& path) { got = !path.empty(); done = true; }
    void onPicture(const std::string&, KTImage* image) {
        // The textures are made on the main thread from the next frame on, as the ads do.
        upload = KTPictureUpload::create(image);
        if (!upload) {
            done = true;
            return;
        }
        upload->retain();
        upload->start(this, callfuncO_selector(Taker::onUploaded));
    }
    void onUploaded(KTObject*) {
        got = upload->isComplete();
        upload->release();
        upload = nullptr;
        done = true;
    }
    bool done = false, got = false;
    KTPictureUpload* upload = nullptr;
};

struct RowResult {
    std::vector<double> frames;
    std::vector<double> memoryCalls;  // ms of wall time, each (picture rows)
    std::vector<double> sleptCalls;  // those of them in which the thread slept
    double peakMb = 0;
    int failures = 0;
};

double wallMs(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// How often this thread has given up its processor to wait (getrusage's voluntary switches).
long waitsSoFar() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A GL driver may take a staging buffer of its own for a texture upload: mapped, written, made
// read-only for the transfer, unmapped. Each frame of a picture row does the same with a mapping
// of a strip's size (of which it writes one page: the calls are what this is about, and the
// strip's own copy is in the frame already), then asks for the program break (brk takes the
// address-space lock for writing, as a malloc growing the heap does). Each call's wall time goes
// into result: its own work plus whatever it waited for, which the frame's CPU time does not show
// (a thread waiting on that lock sleeps); the calls in which the thread slept also go apart, as
// waits, from those only held up by other work on a busy processor.
void stageBuffer(RowResult* result) {
    constexpr size_t bytes = KTPictureUpload::kStripBytes;
    void* buffer = nullptr;
    auto timed = [result](auto&& call) {
        const long waits = waitsSoFar();
        const auto from = Clock::now();
        call();
        const double ms = wallMs(from, Clock::now());
        result->memoryCalls.push_back(ms);
        if (waitsSoFar() != waits) result->sleptCalls.push_back(ms);
    };
    timed([&] { buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); });
    if (buffer == MAP_FAILED) return;
    std::memset(buffer, 1, 4096);
    timed([&] { mprotect(buffer, bytes, PROT_READ); });
    timed([&] { munmap(buffer, bytes); });
    timed([] { syscall(SYS_brk, 0); });
}

// Gives the main heap's free top back to the kernel (all but its first page, where malloc keeps
// the chunk's header), so that each picture round finds the heap as fresh as the first upload of a
// game does, and its first touch costs as much, instead of reusing what the round before it touched.
void freshenHeapTop() {
    const struct mallinfo2 info = mallinfo2();
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (end == static_cast<std::uintptr_t>(-1) || info.keepcost + page > end) return;
    const std::uintptr_t from = (end - info.keepcost + 2 * page - 1) & ~(page - 1);
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
}

// Runs frames at 60 Hz from the one that asks (ask) until taker is done; every frame's CPU time
// goes into result (with a staging buffer, stageBuffer's work included).
void runRow(const std::function<void(Taker*)>& ask, RowResult* result, bool expectGot, bool staging = false) {
    auto* taker = new Taker();
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    if (staging) freshenHeapTop();
    const long before = resetPeak();
    auto nextFrame = Clock::now();
    const auto start = nextFrame;
    bool first = true;
    while (!taker->done && Clock::now() - start < std::chrono::seconds(120)) {
        const double cpu0 = threadCpuMs();
        if (first) ask(taker);
        first = false;
        scheduler->update(1.0f / 60.0f);
        if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
        if (staging) stageBuffer(result);
        result->frames.push_back(std::max(0.0, threadCpuMs() - cpu0 - g_clockPairMs));
        nextFrame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame);
    }
    result->peakMb = std::max(result->peakMb, (statusKb("VmHWM") - before) / 1024.0);
    if (taker->got != expectGot || !taker->done) result->failures += 1;
    taker->release();
    while (ZHttpRequest::liveWorkers() > 0) ZHttpRequest::waitForWorkerEnd(0.05);
    for (int i = 0; i < 3; ++i) scheduler->update(1.0f / 60.0f);
}

void printRow(const char* name, RowResult result) {
    std::sort(result.frames.begin(), result.frames.end());
    const double median = result.frames.empty() ? 0 : result.frames[result.frames.size() / 2];
    const double worst = result.frames.empty() ? 0 : result.frames.back();
    std::vector<double>& calls = result.memoryCalls;
    std::sort(calls.begin(), calls.end());
    const std::vector<double>& slept = result.sleptCalls;
    char callFigures[96] = "-";
    if (!calls.empty()) {
        std::snprintf(callFigures, sizeof callFigures, "%.3f / %.3f (%zu) | %.3f (%zu)", calls[calls.size() / 2],
                      calls.back(), calls.size(), slept.empty() ? 0 : *std::max_element(slept.begin(), slept.end()),
                      slept.size());
    } else {
        std::snprintf(callFigures, sizeof callFigures, "- | -");
    }
    std::printf("| %s | %.3f | %.3f | %zu | %.1f | %s |%s\n", name, median, worst, result.frames.size(), result.peakMb,
                callFigures, result.failures ? " (unexpected result!)" : "");
    std::fflush(stdout);
}

void runServerRows(test::HttpTestServer& server, const std::string& folder, int rounds) {
    if (!test::GLTestContext::ensure()) {
        std::fprintf(stderr, "bench_http: no GL context: %s\n", test::GLTestContext::error().c_str());
        return;
    }
    // The largest reply: {"error": 0, "a": [0,0,...]} of exactly the cap.
    std::string reply = "{\"error\": 0, \"a\": [0";
    while (reply.size() + 4 <= ZHttpRequest::kReplyCap) reply += ",0";
    reply += "]}";
    reply.insert(reply.size() - 2, std::string(ZHttpRequest::kReplyCap - reply.size(), ' '));
    std::ofstream(folder + "/reply.json") << reply;
    server.script("/reply/", "{\"file\": \"" + folder + "/reply.json\"}");
    // The largest ad-settings reply: its six entries, then the costliest rest to convert and to
    // store, many small members ("a": [0,0,...]), up to the cap; the reply is taken, stored and
    // saved whole.
    std::string adset = "{\"error\": 0, \"list\": [";
    for (int i = 0; i < 6; ++i) adset += std::string(i ? ", " : "") + "{\"plays\": 3, \"time\": 90, \"aao\": false}";
    adset += "], \"a\": [0";
    while (adset.size() + 4 <= ZHttpRequest::kReplyCap) adset += ",0";
    adset += "]}";
    adset.insert(adset.size() - 2, std::string(ZHttpRequest::kReplyCap - adset.size(), ' '));
    std::ofstream(folder + "/adset.json") << adset;
    server.script("/adset/", "{\"file\": \"" + folder + "/adset.json\"}");
    writeGreyPng(folder + "/largest.png", 2048, 2048);
    writeGreyPng(folder + "/huge.png", 16384, 16384);
    server.script("/largest.png", "{\"file\": \"" + folder + "/largest.png\"}");
    server.script("/huge.png", "{\"file\": \"" + folder + "/huge.png\"}");
    server.script("/file", "{\"bytes\": " + std::to_string(ZHttpRequest::kDownloadCap) + "}");

    GameServices::install();
    HttpNetwork* network = Sharer::sharedSharer()->getHttpNetwork();
    FileGetter* files = Sharer::sharedSharer()->getFileGetter();
    network->setServerAddress(server.base() + "/reply");
    // The cache hit's file, stored once.
    RowResult warm;
    runRow([&](Taker* t) { files->getFile(server.base() + "/file", "file", t, http_file_selector(Taker::onFile), true); },
           &warm, true);

    std::printf("\n| what the server sends | frame ms median | worst | frames | peak MB added |"
                " memory calls ms median / worst (calls) | slept in: worst ms (calls) |\n|---|---|---|---|---|---|---|\n");
    RowResult replyRow, adsetRow, pictureRow, hugeRow, hitRow;
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    for (int r = 0; r < rounds; ++r) {
        network->setServerAddress(server.base() + "/reply");
        runRow([&](Taker* t) {
            network->sendRequest("bench", {{"r", "bench"}}, t, http_reply_selector(Taker::onReply));
        }, &replyRow, true);
        network->setServerAddress(server.base() + "/adset");
        store->setIntegerForKey("lastGetAdDay", -1);  // not fetched today
        store->setStringForKey(AdSetting::kSettingsKey, "");
        runRow([&](Taker* t) {
            network->requestAdSettings(t, http_caller_selector(Taker::onSettings));
        }, &adsetRow, true);
        if (store->getStringForKey(AdSetting::kSettingsKey, "").size() < ZHttpRequest::kReplyCap / 2) adsetRow.failures += 1;
        runRow([&](Taker* t) {
            files->getPicture(server.base() + "/largest.png", "largest" + std::to_string(r), t,
                              http_picture_selector(Taker::onPicture));
        }, &pictureRow, true, true);
        runRow([&](Taker* t) { files->getFile(server.base() + "/file", "file", t, http_file_selector(Taker::onFile), false); },
               &hitRow, true);
    }
    const int hugeRounds = std::max(1, rounds / 3);
    for (int r = 0; r < hugeRounds; ++r) {
        runRow([&](Taker* t) {
            files->getPicture(server.base() + "/huge.png", "huge" + std::to_string(r), t,
                              http_picture_selector(Taker::onPicture));
        }, &hugeRow, false, true);
    }
    printRow(("reply of " + std::to_string(ZHttpRequest::kReplyCap) + " bytes").c_str(), replyRow);
    printRow(("ad settings of " + std::to_string(ZHttpRequest::kReplyCap) + " bytes").c_str(), adsetRow);
    printRow("picture 2048 x 2048", pictureRow);
    printRow("picture 16384 x 16384", hugeRow);
    printRow(("cache hit of " + std::to_string(ZHttpRequest::kDownloadCap) + " bytes").c_str(), hitRow);
    Sharer::purgeSharer();
}

}  // namespace

int main(int argc, char** argv) {
    // The heap as the game sets it up before anything else (AppController::launch): where a
    // large block comes from decides what its first touch costs.
    useHugePagesForHeap();
    int rounds = 3;
    bool engineOnly = false, downloadRows = true, serverRows = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--engine-only") == 0) engineOnly = true;
        if (std::strcmp(argv[i], "--server-rows") == 0) downloadRows = false;
        if (std::strcmp(argv[i], "--no-server-rows") == 0) serverRows = false;
    }
    KTAutoreleasePoolManager::sharedManager()->push();
    KTDirector::sharedDirector();
    const std::string folder = std::filesystem::temp_directory_path() / "kite-bench-http";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/engine");
    std::filesystem::create_directories(folder + "/reference");
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);

    test::HttpTestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_http: the local server did not start\n");
        return 1;
    }
    const struct {
        const char* name;
        size_t bytes;
    } sizes[] = {{"256 KiB", 256u << 10}, {"4 MiB", 4u << 20}};
    const int counts[] = {4, 16, 64};
    for (const auto& size : sizes) {
        for (int i = 0; i < 64; ++i) {
            server.script("/" + std::to_string(size.bytes) + "/" + std::to_string(i),
                          "{\"bytes\": " + std::to_string(size.bytes) + "}");
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_clockPairMs = clockPairMs();
    if (downloadRows) {
        std::printf("| files | size | engine MB/s | reference MB/s | ratio | engine MB/s to the callback |"
                    " polling frame ms mean / p99 / worst (frames) | finishing frame ms mean / p99 / worst (frames) |"
                    " peak threads |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
    }
    for (const auto& size : sizes) {
        if (!downloadRows) break;
        for (int count : counts) {
            const std::string prefix = "/" + std::to_string(size.bytes) + "/";
            std::vector<double> engineRates, callbackRates, referenceRates, poll, finish;
            int peak = 0, failed = 0;
            for (int r = 0; r < rounds; ++r) {
                // Alternate which side goes first so that load on the machine weighs on both.
                double referenceSeconds = 0;
                EngineResult e;
                if (engineOnly) {
                    e = runEngine(server.base(), folder + "/engine", prefix, count);
                    referenceSeconds = e.seconds;
                } else if (r % 2 == 0) {
                    referenceSeconds = runReference(server.base(), folder + "/reference", prefix, count);
                    e = runEngine(server.base(), folder + "/engine", prefix, count);
                } else {
                    e = runEngine(server.base(), folder + "/engine", prefix, count);
                    referenceSeconds = runReference(server.base(), folder + "/reference", prefix, count);
                }
                const double mb = count * static_cast<double>(size.bytes) / 1e6;
                engineRates.push_back(mb / e.seconds);
                callbackRates.push_back(mb / e.callbackSeconds);
                referenceRates.push_back(mb / referenceSeconds);
                poll.insert(poll.end(), e.pollFrames.begin(), e.pollFrames.end());
                finish.insert(finish.end(), e.finishFrames.begin(), e.finishFrames.end());
                peak = std::max(peak, e.peakThreads);
                failed += e.failed;
            }
            // Large files leave only a few polling frames per round, and a 99th percentile of fewer
            // than a hundred frames is only the worst one: more rounds of the engine alone gather
            // frames until there are enough (throughput stays the paired rounds' figure).
            for (int extra = 0; !poll.empty() && poll.size() < kFramesForPercentile && extra < kMaxExtraRounds;
                 ++extra) {
                const EngineResult e = runEngine(server.base(), folder + "/engine", prefix, count);
                poll.insert(poll.end(), e.pollFrames.begin(), e.pollFrames.end());
                finish.insert(finish.end(), e.finishFrames.begin(), e.finishFrames.end());
                peak = std::max(peak, e.peakThreads);
                failed += e.failed;
            }
            std::sort(engineRates.begin(), engineRates.end());
            std::sort(callbackRates.begin(), callbackRates.end());
            std::sort(referenceRates.begin(), referenceRates.end());
            const double engine = engineRates[engineRates.size() / 2];
            const double toCallback = callbackRates[callbackRates.size() / 2];
            const double reference = referenceRates[referenceRates.size() / 2];
            const Stats p = stats(poll), f = stats(finish);
            std::printf("| %d | %s | %.0f | %.0f | %.2f | %.0f | %.3f / %.3f / %.3f (%zu) | %.3f / %.3f / %.3f (%zu) | %d |%s\n",
                        count, size.name, engine, reference, engine / reference, toCallback, p.mean, p.p99, p.worst,
                        p.n, f.mean, f.p99, f.worst, f.n, peak, failed ? " (failures!)" : "");
            std::fflush(stdout);
        }
    }
    if (serverRows) runServerRows(server, folder, rounds);
    std::printf("\nFrame figures are the main thread's CPU time less %.4f ms, the least that reading its clock"
                " twice took.\n", g_clockPairMs);
    curl_global_cleanup();
    server.stop();
    ZHttpRequest::shutdown(2.0);
    KTUserDefault::purgeSharedUserDefault();
    std::filesystem::remove_all(folder);
    return 0;
}
