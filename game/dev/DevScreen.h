#pragma once
// Opening a developer screen (`tonvale --scene NAME`): the layer goes into the running scene
// once there is one (the first scene starts after the first frame's timers), above the
// screens there, which are hidden so that they neither show through nor take the touches.

namespace kite {
class KTNode;
}

// Retains `layer` until it is in the scene; nothing for null.
void openDevScreenAtNextFrame(kite::KTNode* layer);
