#!/usr/bin/env python3
"""Images in res/textures, drawn from simple shapes.

  whiteBlock.png        opaque white, 256 x 512. Every tile, background, bar and finish line
                        is a tinted region of it; the tile of a 4 x 4 board (160 x 284 design
                        units on a 640-wide design) fits inside it, larger regions stretch the
                        edge (textures clamp to their edges).
  scroll_indicator.png  17 x 20, a black capsule with soft edges on a clear ground, for the
                        nine-slice scroll indicators: their cap insets (8, 9, 1, 2) leave an
                        8-pixel left, 8-pixel right, 9-pixel top and 9-pixel bottom cap, so
                        the rounded ends stay round while the middle stretches.

PNGs are written without timestamps or other metadata, so every run gives the same bytes.
Modes added later put their pictures here too (one function and one line in IMAGES).
"""
# packages: python3-pil
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402

SUPERSAMPLE = 8


def white_block():
    return Image.new("RGB", (256, 512), (255, 255, 255))


def capsule(size, inset, colour):
    """A rounded bar filling `size` less `inset` pixels on each side, drawn large and
    scaled down for smooth edges."""
    w, h = size
    s = SUPERSAMPLE
    big = Image.new("L", (w * s, h * s), 0)
    box = (inset * s, inset * s, (w - inset) * s - 1, (h - inset) * s - 1)
    radius = (min(w, h) - 2 * inset) * s // 2
    ImageDraw.Draw(big).rounded_rectangle(box, radius=radius, fill=255)
    alpha = big.resize((w, h), Image.BOX)
    image = Image.new("RGBA", (w, h), colour + (255,))
    image.putalpha(alpha)
    return image


def scroll_indicator():
    return capsule((17, 20), 2, (0, 0, 0))


IMAGES = [
    ("whiteBlock.png", white_block),
    ("scroll_indicator.png", scroll_indicator),
]


def main():
    out = reslib.res_dir("textures")
    for name, draw in IMAGES:
        draw().save(os.path.join(out, name), optimize=True)
    print("gen_images: %d images" % len(IMAGES))


if __name__ == "__main__":
    main()
