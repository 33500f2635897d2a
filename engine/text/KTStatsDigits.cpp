#include "text/KTStatsDigits.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/KTImage.h"

namespace kite {

namespace {

constexpr int kImageWidth = kStatsDigitWidth * kStatsDigitCount;

// Segments a-g of each digit, bit 0 = a (top) ... bit 6 = g (middle).
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

class Canvas {
public:
    Canvas() : m_pixels(static_cast<size_t>(kImageWidth) * kStatsDigitHeight * 4, 0) {}

    // Fills the rectangle of cell `cell` from (x0, y0) to (x1, y1) inclusive, rows top down.
    void fill(int cell, int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(cell * kStatsDigitWidth + x, y);
    }

    void set(int x, int y) {
        if (x < 0 || x >= kImageWidth || y < 0 || y >= kStatsDigitHeight) return;
        uint8_t* p = &m_pixels[(static_cast<size_t>(y) * kImageWidth + x) * 4];
        p[0] = p[1] = p[2] = p[3] = 255;
    }

    const uint8_t* data() const { return m_pixels.data(); }

private:
    std::vector<uint8_t> m_pixels;
};

void drawDigit(Canvas& canvas, int cell, int digit) {
    const uint8_t segments = kDigitSegments[digit];
    const int left = 2, right = 9, top = 4, middle = 15, bottom = 27;
    if (segments & 0x01) canvas.fill(cell, left, top, right, top + 1);                 // a
    if (segments & 0x02) canvas.fill(cell, right - 1, top, right, middle);             // b
    if (segments & 0x04) canvas.fill(cell, right - 1, middle, right, bottom);          // c
    if (segments & 0x08) canvas.fill(cell, left, bottom - 1, right, bottom);           // d
    if (segments & 0x10) canvas.fill(cell, left, middle, left + 1, bottom);            // e
    if (segments & 0x20) canvas.fill(cell, left, top, left + 1, middle);               // f
    if (segments & 0x40) canvas.fill(cell, left, middle - 1, right, middle);           // g
}

}  // namespace

KTImage* createStatsDigitsImage() {
    Canvas canvas;
    // '.': a small square on the baseline.
    canvas.fill(0, 5, 25, 6, 27);
    // '/': a two-pixel diagonal from the top right to the bottom left.
    for (int y = 4; y <= 27; ++y) {
        const int x = 9 - (y - 4) * 7 / 23;
        canvas.fill(1, x - 1, y, x, y);
    }
    for (int digit = 0; digit <= 9; ++digit) drawDigit(canvas, digit + 2, digit);

    auto* image = new KTImage();
    if (!image->initWithRawData(canvas.data(), kImageWidth, kStatsDigitHeight, 8)) {
        image->release();
        return nullptr;
    }
    return image;
}

}  // namespace kite
