#!/usr/bin/env python3
"""Piano note samples: res/sounds/piano/sound<symbol>.m4a for the 42 note symbols.

Pitch table (the song scores rely on it): the symbols, in the order
A..Z, 0..9, [ ] _ - @ ^, are a chromatic run upwards from C3: symbol number i (0-based)
is MIDI note 48 + i. So A = C3 (48), M = C4 (60, middle C), Y = C5 (72), 0 = D5 (74),
[ = C6 (84), ^ = F6 (89). The C major scale from middle C is "MOQRTVXY".
docs/notes.md has the whole table.

Each note is struck on the General MIDI acoustic grand piano of FluidR3_GM (Debian's
fluid-soundfont-gm) by fluidsynth, held 1.2 s, trimmed to 1.5 s with a 0.4 s fade-out,
brought to a common peak level and encoded as mono AAC (96 kbit/s) in an .m4a file.
All 42 notes are rendered in one pass, SPACING seconds apart, and cut out of it.
"""
# packages: fluidsynth fluid-soundfont-gm ffmpeg
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402

NOTE_ALPHABET = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
                [chr(c) for c in range(ord("0"), ord("9") + 1)] + ["[", "]", "_", "-", "@", "^"]
FIRST_MIDI_NOTE = 48          # C3
LENGTH = 1.5                  # seconds kept
FADE = 0.4                    # fade-out at the end
TARGET_PEAK = 0.7             # common peak level of every sample
SPACING = 3.0                 # seconds between strikes: each has died away before the next
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def midi_note(symbol):
    return FIRST_MIDI_NOTE + NOTE_ALPHABET.index(symbol)


def note_name(n):
    return "%s%d" % (NAMES[n % 12], n // 12 - 1)


def write_licence(path):
    """The soundfont's licence (MIT), from the copyright file of Debian's package."""
    with open("/usr/share/doc/fluid-soundfont-gm/copyright") as f:
        text = f.read()
    body = text[text.index("Upstream Author:"):text.index("The Debian packaging")].rstrip()
    with open(path, "w") as f:
        f.write("The note samples in this folder, and res/sounds/error_piano.m4a, are recordings of the\n"
                "FluidR3_GM soundfont (Debian package fluid-soundfont-gm) played by fluidsynth.\n"
                "The soundfont's authors and licence:\n\n" + body + "\n")


def main():
    assert len(NOTE_ALPHABET) == 42
    out = reslib.res_dir("sounds", "piano")
    strikes = [(i * SPACING, [midi_note(c)], 1.2) for i, c in enumerate(NOTE_ALPHABET)]
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "notes.wav")
        reslib.render_midi(reslib.midi_file(strikes, len(strikes) * SPACING), wav)
        for i, symbol in enumerate(NOTE_ALPHABET):
            start = i * SPACING
            gain = TARGET_PEAK / max(reslib.peak(wav, start, LENGTH), 1e-6)
            reslib.encode(wav, os.path.join(out, "sound%s.m4a" % symbol), start=start,
                          seconds=LENGTH, fade=FADE, volume="%.4f" % gain)
    write_licence(os.path.join(out, "LICENSE-FluidR3_GM.txt"))
    print("gen_notes: 42 samples, %s (MIDI %d) .. %s (MIDI %d)"
          % (NOTE_ALPHABET[0], FIRST_MIDI_NOTE, NOTE_ALPHABET[-1], FIRST_MIDI_NOTE + 41))


if __name__ == "__main__":
    main()
