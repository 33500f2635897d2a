#!/usr/bin/env python3
"""The thanks shown by the about screen's credits: res/credits/thanks.txt, one name a line.

The people and groups named in the licences of the font and the sound font the game ships and of
the libraries it links, each with what they made.
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402

THANKS = [
    "Adobe (Source Sans Pro)",
    "Frank Wen (FluidR3_GM sound font)",
    "Sam Lantinga (SDL)",
    "Jean-loup Gailly & Mark Adler (zlib)",
    "Glenn Randers-Pehrson (libpng)",
    "Independent JPEG Group (libjpeg)",
    "David Turner, Robert Wilhelm & Werner Lemberg (FreeType)",
    "Behdad Esfahbod (HarfBuzz)",
    "Dov Grobgeld (GNU FriBidi)",
    "Keith Packard (Fontconfig)",
    "Lee Thomason (TinyXML-2)",
    "Milo Yip (RapidJSON)",
    "Dave Gamble (cJSON)",
    "Daniel Stenberg (curl)",
    "Fabrice Bellard (FFmpeg)",
]


def main():
    out = reslib.res_dir("credits")
    with open(os.path.join(out, "thanks.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(THANKS) + "\n")
    print("gen_credits: %d names" % len(THANKS))


if __name__ == "__main__":
    main()
