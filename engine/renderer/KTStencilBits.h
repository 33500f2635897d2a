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

// The stencil state a clip changes, read back before and put back after it.
struct KTSavedStencilState {
    unsigned char testEnabled = 0;
    int writeMask = 0;
    int func = 0x0207;  // GL_ALWAYS
    int ref = 0;
    int valueMask = 0;
    int fail = 0x1E00;  // GL_KEEP
    int passDepthFail = 0x1E00;
    int passDepthPass = 0x1E00;
    unsigned char depthWriteMask = 1;

    // Reads the stencil test, write mask, function, operations and the depth write mask.
    void read();
    // Puts back the function, operations and write mask, and disables the test when it was
    // disabled (the depth write mask is the caller's).
    void restore() const;
};

// Draws a white rectangle over the whole viewport whatever the current transform (identity
// projection and model-view, (-1, -1)-(1, 1) in clip space): a clip's layer clear.
void stencilFillViewport();

// Starts the clip of nesting layer `layer` (its bit is 1 << layer): enables the stencil test,
// writes only that bit and no depth, clears the bit over the whole viewport (sets it when
// `inverted`) and leaves the stencil writing the shape drawn next (setting the bit where it
// draws; clearing it when `inverted`).
void stencilBeginShape(int layer, bool inverted);
// After the shape: depth writes as `saved` had them, and drawing only where this layer's bit
// and every outer layer's bit are set.
void stencilBeginContent(int layer, const KTSavedStencilState& saved);

}  // namespace kite
