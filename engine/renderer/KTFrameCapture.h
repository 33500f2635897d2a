#pragma once
// KTFrameCapture: saves what the window shows as an image file without holding up the main
// thread. A request waits for the director's next frame; right after the running scene is drawn,
// before the frame is presented, the director reads that frame back (the statistics are not in
// it), and a worker thread turns it upright, scales it to the requested size when the window's
// pixels differ, and writes the file (KTImage::savePixels: JPEG unless the name has ".png").
// Nothing is drawn a second time and no new render target is made.
//
// Both callbacks run on the main thread: `captured` in the frame that was read back, right after
// the read-back (what it adds to the scene shows from the next frame on, not in the picture);
// `saved` with the result in a later frame, at the start of the director's drawing, once the
// worker is done. All calls are main-thread only.

#include <functional>
#include <string>

namespace kite {

class KTFrameCapture {
public:
    struct Request {
        std::string path;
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
    // Waits for every worker and delivers every finished request (tests, shutdown). Requests
    // still waiting for a frame stay queued.
    static void finishWrites();
    // Drops the queued requests (their `saved` gets false) after finishWrites.
    static void purge();
    static Times lastTimes();

    // The director's hooks: after the running scene is drawn, and at the start of a frame.
    static void onSceneDrawn();
    static void deliverFinished();
};

}  // namespace kite
