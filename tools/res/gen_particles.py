#!/usr/bin/env python3
"""Particle property lists in res/particles and the images they name in res/textures.

  ExplodingRing.plist   a short burst thrown out in every direction and slowing down: 0.2 s
                        of emission at 250 particles a second (about 50), each living about
                        a second, fading out. Its texture is boom0.png; the award screen sets
                        one of the six boom images on each of six rings.
  boom0.png .. boom5.png 32 x 32 sparks on a clear ground, white in the middle: a soft dot
                        (0), a four-point star (1), a six-point star (2), a ring (3), a
                        diamond (4) and a cross (5), each tinted towards its own colour.

The keys are the 53 of the particle loader; numbers are written as <real> or <integer>.
PNGs are written without metadata, so every run gives the same bytes.
"""
# packages: python3-pil
import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402
from PIL import Image, ImageDraw, ImageFilter  # noqa: E402

SIZE = 32
SUPERSAMPLE = 8

TINTS = [
    (255, 236, 160),  # warm yellow
    (160, 220, 255),  # sky blue
    (255, 170, 200),  # pink
    (190, 255, 180),  # light green
    (220, 190, 255),  # lilac
    (255, 200, 150),  # orange
]


def star_points(cx, cy, points, outer, inner, turn=-math.pi / 2):
    out = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = turn + i * math.pi / points
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def spark(kind, tint):
    s = SUPERSAMPLE
    big = SIZE * s
    c = big / 2 - 0.5
    mask = Image.new("L", (big, big), 0)
    draw = ImageDraw.Draw(mask)
    if kind == 0:
        draw.ellipse((c - 11 * s, c - 11 * s, c + 11 * s, c + 11 * s), fill=255)
    elif kind == 1:
        draw.polygon(star_points(c, c, 4, 15 * s, 4 * s), fill=255)
    elif kind == 2:
        draw.polygon(star_points(c, c, 6, 15 * s, 6 * s), fill=255)
    elif kind == 3:
        draw.ellipse((c - 13 * s, c - 13 * s, c + 13 * s, c + 13 * s), fill=255)
        draw.ellipse((c - 8 * s, c - 8 * s, c + 8 * s, c + 8 * s), fill=0)
    elif kind == 4:
        draw.polygon([(c, c - 15 * s), (c + 9 * s, c), (c, c + 15 * s), (c - 9 * s, c)], fill=255)
    else:
        w = 3 * s
        draw.rectangle((c - w, c - 14 * s, c + w, c + 14 * s), fill=255)
        draw.rectangle((c - 14 * s, c - w, c + 14 * s, c + w), fill=255)
    alpha = mask.resize((SIZE, SIZE), Image.BOX).filter(ImageFilter.GaussianBlur(0.8))
    image = Image.new("RGBA", (SIZE, SIZE))
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            # White at the centre, the tint towards the edge.
            d = min(1.0, math.hypot(x - 15.5, y - 15.5) / 15.0)
            colour = tuple(int(round(255 + (t - 255) * d)) for t in tint)
            pixels.append(colour + (alpha.getpixel((x, y)),))
    image.putdata(pixels)
    return image


EXPLODING_RING = [
    ("maxParticles", 250),
    ("duration", 0.2),
    ("emitterType", 0),
    ("angle", 90.0), ("angleVariance", 180.0),
    ("blendFuncSource", 770), ("blendFuncDestination", 1),
    ("startColorRed", 1.0), ("startColorGreen", 1.0), ("startColorBlue", 1.0), ("startColorAlpha", 1.0),
    ("startColorVarianceRed", 0.0), ("startColorVarianceGreen", 0.0), ("startColorVarianceBlue", 0.0),
    ("startColorVarianceAlpha", 0.0),
    ("finishColorRed", 1.0), ("finishColorGreen", 1.0), ("finishColorBlue", 1.0), ("finishColorAlpha", 0.0),
    ("finishColorVarianceRed", 0.0), ("finishColorVarianceGreen", 0.0), ("finishColorVarianceBlue", 0.0),
    ("finishColorVarianceAlpha", 0.0),
    ("startParticleSize", 24.0), ("startParticleSizeVariance", 6.0),
    ("finishParticleSize", 8.0), ("finishParticleSizeVariance", 2.0),
    ("sourcePositionx", 0.0), ("sourcePositiony", 0.0),
    ("sourcePositionVariancex", 4.0), ("sourcePositionVariancey", 4.0),
    ("rotationStart", 0.0), ("rotationStartVariance", 0.0),
    ("rotationEnd", 90.0), ("rotationEndVariance", 360.0),
    ("gravityx", 0.0), ("gravityy", -40.0),
    ("speed", 260.0), ("speedVariance", 30.0),
    ("radialAcceleration", -220.0), ("radialAccelVariance", 20.0),
    ("tangentialAcceleration", 0.0), ("tangentialAccelVariance", 0.0),
    ("rotationIsDir", False),
    ("maxRadius", 0.0), ("maxRadiusVariance", 0.0), ("minRadius", 0.0),
    ("rotatePerSecond", 0.0), ("rotatePerSecondVariance", 0.0),
    ("particleLifespan", 1.0), ("particleLifespanVariance", 0.25),
    ("textureFileName", "boom0.png"),
    ("textureImageData", ""),
]


def plist_text(entries):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
        '<plist version="1.0">',
        "<dict>",
    ]
    for key, value in entries:
        lines.append("\t<key>%s</key>" % key)
        if isinstance(value, bool):
            lines.append("\t<%s/>" % ("true" if value else "false"))
        elif isinstance(value, int):
            lines.append("\t<integer>%d</integer>" % value)
        elif isinstance(value, float):
            lines.append("\t<real>%s</real>" % repr(value))
        else:
            lines.append("\t<string>%s</string>" % value)
    lines += ["</dict>", "</plist>", ""]
    return "\n".join(lines)


def main():
    textures = reslib.res_dir("textures")
    for i, tint in enumerate(TINTS):
        spark(i, tint).save(os.path.join(textures, "boom%d.png" % i), optimize=True)
    particles = reslib.res_dir("particles")
    with open(os.path.join(particles, "ExplodingRing.plist"), "w", encoding="utf-8") as out:
        out.write(plist_text(EXPLODING_RING))
    print("gen_particles: 1 particle list, %d images" % len(TINTS))


if __name__ == "__main__":
    main()
