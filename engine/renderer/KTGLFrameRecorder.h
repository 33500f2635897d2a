#pragma once
// The frame recorder: stands between the engine and the GL driver from the moment the GL
// functions are loaded, and lets the director leave out a frame whose picture is the one on
// screen already.
//
// During a frame (beginFrame .. endFrame) every GL call the engine makes is recorded, with a
// copy of the memory it reads (vertex and index data from client memory, uniform values,
// buffer and texture uploads), instead of reaching the driver. At the end of the frame the
// recording is compared with the last frame sent: when it is the same, byte for byte, and so
// are the contents of the buffers and textures its draws read (each has a version that every
// upload, copy and draw into it changes; a buffer's only when the bytes it holds change), the
// frame is dropped; otherwise it is sent to the driver as it was recorded. Nothing has to say
// that it changed: what the frame would send to GL is the picture.
//
// A frame is always sent when the recording cannot hold it: a call that returns something or
// whose effect the recorder does not keep (creating objects, compiling programs, reading
// pixels, a query it cannot answer from the state it follows), a draw into an offscreen target
// (render textures: drawing there builds on what it holds), or vertex data it cannot size.
// Then what was recorded goes to the driver at once and the rest of the frame goes straight
// through. Any GL call between frames (or after a frame is sent, before frameDone) that may
// change what the next frame shows (an upload, a viewport after a resize, a test drawing into
// the window) has the next frame sent too.
//
// Recording costs a frame that changes some of its time; a picture that keeps changing (several
// recorded frames in a row sent because they differed) is let through unrecorded for a number
// of frames while a cheap digest of each watches for it to settle, and then recording is tried
// again.

#include <cstdint>

#include "renderer/KTGL.h"

namespace kite {

class KTGLFrameRecorder {
public:
    // The table the engine calls when the recorder is in front of `driver`: every entry the
    // driver has, none it lacks. The recorder forwards to `driver`, read at each call.
    static const GLFunctions& frontTable(const GLFunctions& driver);
    // A new context: everything the recorder knew of the old one is dropped.
    static void contextChanged();

    // From here to endFrame, GL calls are recorded instead of sent.
    static void beginFrame();
    // Ends the recording. Sends the frame to the driver and returns true when it differs from
    // the last frame sent, when it could not be recorded whole, when GL was touched between
    // frames or when `redraw`; otherwise drops it and returns false (the picture on screen is
    // the frame's). Calls after this go straight to the driver.
    static bool endFrame(bool redraw);
    // The frame is over (after the present and what the frame left to release): later calls
    // are between frames.
    static void frameDone();
    // True while a frame is being recorded.
    static bool isRecording();

    struct Counts {
        uint64_t sent = 0;     // frames sent as recorded
        uint64_t flushed = 0;  // frames sent as they went (the recording could not hold them)
        uint64_t dropped = 0;  // frames left out: the picture was the one on screen
        uint64_t passed = 0;   // frames sent straight through, not recorded: the picture kept changing
    };
    static Counts counts();
};

}  // namespace kite
