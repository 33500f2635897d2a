#pragma once
// KTFrameCapture: saves what the window shows as an image file without holding up the main
// thread. A request waits for the director's next frame; right after the running scene is drawn,
// before the statistics, that frame is read back, and a worker thread turns it upright, scales
// it to the requested size when the window's pixels differ, and writes the file
// (KTImage::savePixels: JPEG unless the name has ".png"). Nothing is drawn a second time and no
// new render target is made.
//
// Where the frame buffer keeps the frame after it is presented (the headless window's pbuffer)
// and no statistics are drawn over it, the frame is read at the start of the next frame instead,
// before anything draws: the driver finishes drawing it while the main thread goes on, instead
// of the read waiting for it (a software rasterizer can be a whole frame behind).
//
// Both callbacks run on the main thread: `captured` in the captured frame, right after its
// scene was drawn (what it adds to the scene shows from the next frame on, not in the picture);
// `saved` with the result in a later frame, at the start of the director's drawing, once the
// worker is done. All calls are main-thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/KTFileUtils.h"

namespace kite {

class KTFrameCapture {
public:
    struct Request {
        std::string path;
        // When set, `name` is written in this folder held open (KTHeldFolder), through it; `path`
        // then only names the file in messages.
        std::shared_ptr<const KTHeldFolder> folder;
        std::string name;
        // The picture's size in pixels; 0 x 0 keeps the window's.
        int width = 0, height = 0;
        std::function<void()> captured;
        std::function<void(bool saved)> saved;
    };
    // Main-thread seconds of the last read-back and worker seconds of the last file written.
    struct Times {
        double readBack = 0, write = 0;
    };

    // Queues a request for the next frame drawn.
    static void saveNextFrame(Request request);
    // Requests that wait for a frame, or whose file is still being written.
    static int pendingCount();
    // Reads a presented frame still unread, waits for every worker and delivers every finished
    // request (tests, shutdown). Requests still waiting for a frame stay queued.
    static void finishWrites();
    // Drops the queued requests (their `saved` gets false) after finishWrites.
    static void purge();
    static Times lastTimes();

    // The director's hooks. At the start of a frame: reads a frame kept from the last present
    // and delivers finished files. After the running scene is drawn: reads the frame back, or
    // with `readAfterPresent` (the frame buffer keeps it after the present and nothing else is
    // drawn over it) leaves it for the start of the next frame.
    static void deliverFinished();
    static void onSceneDrawn(bool readAfterPresent = false);
};

}  // namespace kite
