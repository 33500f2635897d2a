#pragma once
// The stencil buffer as the clipping nodes (and any other node that clips with the stencil)
// share it: each nesting level owns one bit, so the number of bits bounds the nesting, and
// the current layer says which bit the innermost running clip uses.

namespace kite {

// Bits of the current GL context's stencil buffer, read once (from the loaded GL table, so a
// recording table installed by a test does not hide it) and kept for the process. 0 without
// a stencil buffer or before a context exists (then it is read again on the next call).
int stencilBitCount();

// The nesting layer of the innermost clip being drawn; -1 outside every clip.
int& stencilCurrentLayer();

// Forgets the bit count so the next call reads it again; for tests.
void resetStencilBitCount();
// Overrides the bit count (a negative value forgets the override); for tests.
void setStencilBitCountForTesting(int bits);

}  // namespace kite
