#pragma once
// The frame recorder: stands between the engine and the GL driver from the moment the GL
// functions are loaded, and lets the director leave out a frame whose picture is the one on
// screen already.
//
// During a frame (beginFrame .. endFrame) every GL call the engine makes is recorded, with a
// copy of the memory it reads (vertex and index data from client memory, uniform values,
// buffer and texture uploads), instead of reaching the driver. Each frame also gets a key, its
// picture: every draw and clear with the GL state it draws with, the buffers and textures it
// reads by version (one that every upload, copy and draw into it changes; a buffer's only when
// the bytes it holds change, a texture's not when given the image it holds) and a digest of the
// client memory it reads. When the key equals the last presented frame's, nothing is
// presented: the frame is dropped (one whose draws already reached the driver is flushed), or,
// when it got there with other calls (the frame after a change no longer makes the change's
// uploads), the driver gets all of it but its draws.
// Otherwise it is sent to the driver as it was recorded. Nothing has to say that it changed:
// what the frame would draw is the picture.
//
// When the recording cannot hold a call (one that returns something or whose effect the
// recorder does not keep: creating objects, compiling programs, reading pixels, a query it
// cannot answer from the state it follows) or vertex data it cannot size, what was recorded
// goes to the driver at once and the rest of the frame goes straight through, still keyed. A
// frame that draws into an offscreen target (render textures: drawing there builds on what it
// holds) or reads pixels is always presented. Any GL call between frames (or after a frame is
// sent, before frameDone) that may change what the next frame shows (an upload, a viewport
// after a resize, a test drawing into the window) has the next frame presented too.
//
// Recording costs a frame that changes some of its time; a picture that keeps changing (several
// recorded frames in a row sent because they differed) is let through unrecorded for a number
// of frames, still keyed: one with the picture on screen is not presented and ends the run, and
// recording is tried again.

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
    // Ends the recording. Sends the frame to the driver and returns true (present it) when its
    // picture differs from the last frame presented, when it drew offscreen or read pixels, when
    // GL was touched between frames or when `redraw`; otherwise returns false (the picture on
    // screen is the frame's). Calls after this go straight to the driver.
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
