/*
 * Saves drawn frames to image files without making the game wait for the encoding. A request waits
 * until onSceneDrawn, which reads the pixels at once or, when told to read after presenting, parks
 * the request for the next deliverFinished or finishWrites. Reading starts a worker per request,
 * and a later delivery joins it and reports the result. The lists have no lock, so the public
 * calls belong on one thread, the one with the GL context; a worker touches just its own Write and
 * the shared, read-only pixels.
 */
#include "renderer/KTFrameCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/KTLog.h"
#include "platform/KTImage.h"
#include "renderer/KTGL.h"

namespace kite {

namespace {

// The steady clock never steps back, so a change of the system time cannot spoil a measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One request whose frame was read back: its worker writes the file.
struct Write {
    KTFrameCapture::Request request;
    std::thread worker;
    std::atomic<bool> done{false};
    bool saved = false;   // written by the worker before `done`
    double seconds = 0;   // likewise
};

std::vector<KTFrameCapture::Request> g_waiting;
// Requests whose frame was presented before it was read: read at the start of the next frame,
// before anything draws over it.
std::vector<KTFrameCapture::Request> g_presented;
// The viewport as it was when the frame was drawn, since it may have changed by the time the frame
// is read.
GLint g_presentedViewport[4] = {0, 0, 0, 0};
// Held by pointer, so that growing or erasing the list leaves the address a worker uses unchanged.
std::vector<std::unique_ptr<Write>> g_writing;
KTFrameCapture::Times g_times;

// The frame's bottom-up rows, upright and resampled (bilinear) to width x height.
std::vector<unsigned char> uprightRows(const std::vector<unsigned char>& frame, int frameWidth, int frameHeight,
                                       int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> out(rowBytes * static_cast<size_t>(height));
    // At equal size the rows are just copied in reverse: with a height of 3, output row 0 is frame
    // row 2.
    if (width == frameWidth && height == frameHeight) {
        for (int row = 0; row < height; ++row) {
            std::copy_n(frame.data() + static_cast<size_t>(height - 1 - row) * rowBytes, rowBytes,
                        out.data() + static_cast<size_t>(row) * rowBytes);
        }
        return out;
    }
    const float sx = static_cast<float>(frameWidth) / static_cast<float>(width);
    const float sy = static_cast<float>(frameHeight) / static_cast<float>(height);
    auto at = [&](int x, int y, int c) {
        return static_cast<float>(frame[(static_cast<size_t>(y) * frameWidth + x) * 4 + c]);
    };
    // Samples at pixel centres. Shrinking height 4 to 2 gives sy = 2, so row 0 lands at 1.5 * 2 -
    // 0.5 = 2.5, halfway between frame rows 2 and 3, the top two. Enlarging 2 to 4 puts the last
    // row at -0.25, which the clamp brings to 0.
    for (int row = 0; row < height; ++row) {
        // Output row 0 is the top: the frame's last row.
        const float fy = std::clamp((static_cast<float>(height - 1 - row) + 0.5f) * sy - 0.5f, 0.0f,
                                    static_cast<float>(frameHeight - 1));
        const int y0 = static_cast<int>(fy);
        // On the last row both samples are the same row, so nothing is read past the end.
        const int y1 = std::min(y0 + 1, frameHeight - 1);
        const float wy = fy - static_cast<float>(y0);
        for (int col = 0; col < width; ++col) {
            const float fx = std::clamp((static_cast<float>(col) + 0.5f) * sx - 0.5f, 0.0f,
                                        static_cast<float>(frameWidth - 1));
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, frameWidth - 1);
            const float wx = fx - static_cast<float>(x0);
            unsigned char* dst = out.data() + static_cast<size_t>(row) * rowBytes + static_cast<size_t>(col) * 4;
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0, c) * (1 - wx) + at(x1, y0, c) * wx;
                const float bottom = at(x0, y1, c) * (1 - wx) + at(x1, y1, c) * wx;
                // The weights add up to 1, so the rounded result stays within 0..255.
                dst[c] = static_cast<unsigned char>(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
    }
    return out;
}

// As uprightRows, in RGBA order whichever order the frame was read in.
std::vector<unsigned char> upright(const std::vector<unsigned char>& frame, bool bgra, int frameWidth,
                                   int frameHeight, int width, int height) {
    std::vector<unsigned char> out = uprightRows(frame, frameWidth, frameHeight, width, height);
    if (bgra) {
        // Swaps blue and red; green and alpha sit in the same place in both orders.
        for (size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
    }
    return out;
}

void startWrite(KTFrameCapture::Request request, std::shared_ptr<const std::vector<unsigned char>> frame, bool bgra,
                int frameWidth, int frameHeight) {
    auto write = std::make_unique<Write>();
    write->request = std::move(request);
    // Stays valid while the owning pointer moves between lists, and deliver joins the worker
    // before the Write is destroyed.
    Write* job = write.get();
    // A width or height that is not positive means the frame's own; the two are decided
    // separately, so setting one alone stretches the image.
    const int width = job->request.width > 0 ? job->request.width : frameWidth;
    const int height = job->request.height > 0 ? job->request.height : frameHeight;
    const std::string path = job->request.path;
    // Captures the shared pointer by value, which keeps the pixels alive until the last worker
    // using them ends.
    auto body = [job, frame, bgra, frameWidth, frameHeight, width, height, path] {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<unsigned char> pixels = upright(*frame, bgra, frameWidth, frameHeight, width, height);
        const KTHeldFolder* folder = job->request.folder.get();
        // With a folder given, the file is named relative to its descriptor. A folder that tests
        // false makes the save fail; it does not fall back to the path.
        job->saved = folder ? *folder && KTImage::savePixels(pixels.data(), width, height, false,
                                                             job->request.name.c_str(), true, folder->fd())
                            : KTImage::savePixels(pixels.data(), width, height, false, path.c_str(), true);
        job->seconds = secondsSince(start);
        // Must be the last write: the release pairs with the acquire in deliver, making saved and
        // seconds visible to whoever sees done set.
        job->done.store(true, std::memory_order_release);
    };
    try {
        // The thread gets a copy of body, so the original can still be run below if starting
        // fails.
        job->worker = std::thread(body);
    } catch (const std::system_error& error) {
        // No thread (a limit on threads or processes reached, say): written here, delivered as
        // one a worker wrote.
        static bool said = false;
        if (!said) {
            engineLog("KTFrameCapture: cannot start a thread to write a captured frame (%s); writing it while the "
                      "game waits (said once)",
                      error.what());
        }
        said = true;
        body();
    }
    g_writing.push_back(std::move(write));
}

void deliver(bool waitForWorkers) {
    // Taken out first: a callback may queue a new request.
    std::vector<std::unique_ptr<Write>> finished;
    for (auto it = g_writing.begin(); it != g_writing.end();) {
        // When waiting, unfinished jobs are taken too, and the join below supplies both the wait
        // and the ordering that done otherwise gives.
        if (waitForWorkers || (*it)->done.load(std::memory_order_acquire)) {
            finished.push_back(std::move(*it));
            it = g_writing.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& write : finished) {
        // A job written without a thread has nothing to join.
        if (write->worker.joinable()) write->worker.join();
        if (write->saved) g_times.write = write->seconds;
        if (write->request.saved) write->request.saved(write->saved);
    }
}

void failRequests(std::vector<KTFrameCapture::Request>& requests, bool tellCaptured) {
    std::vector<KTFrameCapture::Request> failed;
    // Emptied before the callbacks run, so a request queued by one of them goes into the list for
    // later and is not failed here.
    failed.swap(requests);
    for (KTFrameCapture::Request& request : failed) {
        if (tellCaptured && request.captured) request.captured();
        if (request.saved) request.saved(false);
    }
}

// Reads the viewport of the bound frame buffer and hands the frame to a worker per request.
void readBack(std::vector<KTFrameCapture::Request>& requests, const GLint* viewport, bool tellCaptured) {
    std::vector<KTFrameCapture::Request> taken;
    taken.swap(requests);
    const int width = viewport[2], height = viewport[3];
    const auto start = std::chrono::steady_clock::now();
    // Read in the frame buffer's own order where the driver names BGRA as its fast one: an RGBA
    // read makes it convert every pixel first, while the main thread waits.
    GLint readFormat = 0, readType = 0;
    KT_GL(GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat));
    KT_GL(GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType));
    // Both must match: BGRA with another component type would not give the four bytes per pixel
    // that the buffer is sized for.
    const bool bgra = readFormat == GL_BGRA_EXT && readType == GL_UNSIGNED_BYTE;
    auto frame = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(width) * height * 4);
    // Rows must follow one another without padding, as uprightRows assumes. An alignment of 8
    // would pad a row of 3 pixels from 12 bytes to 16.
    KT_GL(PixelStorei(GL_PACK_ALIGNMENT, 1));
    KT_GL(ReadPixels(viewport[0], viewport[1], width, height, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
                     frame->data()));
    g_times.readBack = secondsSince(start);
    for (KTFrameCapture::Request& request : taken) {
        // Copied out first, because the request is moved away on the next line.
        std::function<void()> captured = tellCaptured ? request.captured : nullptr;
        startWrite(std::move(request), frame, bgra, width, height);
        if (captured) captured();
    }
}

void readPresented() {
    if (g_presented.empty()) return;
    if (!glFunctionsLoaded()) {
        // The captured callbacks already ran when these requests were parked, so only the failure
        // is reported.
        failRequests(g_presented, false);
        return;
    }
    readBack(g_presented, g_presentedViewport, false);
}

}  // namespace

void KTFrameCapture::saveNextFrame(Request request) { g_waiting.push_back(std::move(request)); }

int KTFrameCapture::pendingCount() {
    return static_cast<int>(g_waiting.size() + g_presented.size() + g_writing.size());
}

void KTFrameCapture::finishWrites() {
    // Turns parked requests into jobs first, so that the wait covers them too. Requests still
    // waiting for a frame are left alone.
    readPresented();
    deliver(true);
}

void KTFrameCapture::purge() {
    // Delivery comes before the failing, so a request queued by one of its callbacks is failed as
    // well.
    finishWrites();
    failRequests(g_waiting, false);
}

KTFrameCapture::Times KTFrameCapture::lastTimes() { return g_times; }

void KTFrameCapture::deliverFinished() {
    readPresented();
    // Does not block: jobs still being written stay listed for a later call.
    if (!g_writing.empty()) deliver(false);
}

void KTFrameCapture::onSceneDrawn(bool readAfterPresent) {
    if (g_waiting.empty()) return;
    std::vector<Request> requests;
    requests.swap(g_waiting);
    GLint viewport[4] = {0, 0, 0, 0};
    // Without GL functions the viewport stays zero and the size check below fails the requests.
    if (glFunctionsLoaded()) KT_GL(GetIntegerv(GL_VIEWPORT, viewport));
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        engineLog("KTFrameCapture: no frame to read back (viewport %d x %d)", viewport[2], viewport[3]);
        failRequests(requests, true);
        return;
    }
    if (!readAfterPresent) {
        readBack(requests, viewport, true);
        return;
    }
    std::copy_n(viewport, 4, g_presentedViewport);
    // Called after the loop, so every request is parked before a callback can run code that reads
    // or changes that list.
    std::vector<std::function<void()>> captured;
    for (Request& request : requests) {
        if (request.captured) captured.push_back(request.captured);
        g_presented.push_back(std::move(request));
    }
    for (auto& callback : captured) callback();
}

}  // namespace kite
