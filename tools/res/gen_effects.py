#!/usr/bin/env python3
"""Sound effects in res/sounds: the tap sounds of the non-piano sound settings, the error
sounds of each setting and the countdown's tick and beep.

  touch.m4a             default tap: a short, soft two-partial "tock" (E6)
  typewriter.wav        typewriter tap: a key strike (filtered noise over a low thump), PCM
  error_piano.m4a       piano error: a low cluster (C2 with C3 C#3 D3 D#3) on FluidR3_GM's piano
  error.m4a             default error: a falling two-step buzz
  error_typewriter.m4a  typewriter error: a key strike, then the carriage bell
  tick.m4a              countdown tick: a short wooden click
  beep.m4a              time up: a 0.6 s beep at A5
  camera.wav            a shared screenshot: a shutter's two clicks (open, close), PCM
  cheer.m4a             a new record: a rising major arpeggio over a swell of soft noise

All but error_piano are synthesized here from fixed formulas and seeded noise, so every run
writes the same samples.
"""
# packages: fluidsynth fluid-soundfont-gm ffmpeg
import math
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reslib  # noqa: E402

RATE = reslib.RATE
TAU = 2 * math.pi


def samples(seconds):
    return [i / RATE for i in range(int(seconds * RATE))]


def lowpass(xs, cutoff):
    """One-pole low-pass."""
    a = math.exp(-TAU * cutoff / RATE)
    y, out = 0.0, []
    for x in xs:
        y = (1 - a) * x + a * y
        out.append(y)
    return out


def highpass(xs, cutoff):
    lp = lowpass(xs, cutoff)
    return [x - l for x, l in zip(xs, lp)]


def normalise(xs, level):
    """Scales to the peak `level` and fades the last 20 ms out, so no sound ends in a click."""
    m = max(abs(x) for x in xs) or 1.0
    tail = int(0.02 * RATE)
    n = len(xs)
    return [x * level / m * min(1.0, (n - 1 - i) / tail) for i, x in enumerate(xs)]


def touch():
    out = []
    for t in samples(0.15):
        env = reslib.envelope(t, 0.002, 0.035)
        out.append(env * (math.sin(TAU * 1318.5 * t) + 0.35 * math.sin(TAU * 2637.0 * t)))
    return normalise(out, 0.6)


def key_strike(seed, seconds=0.12):
    r = reslib.rng(seed)
    noise = [r.uniform(-1, 1) for _ in range(int(seconds * RATE))]
    click = highpass(lowpass(noise, 4500), 900)
    out = []
    for i, t in enumerate(samples(seconds)):
        # the type bar hits (0 ms) and the key bottoms out (18 ms)
        hit = reslib.envelope(t, 0.0005, 0.006) + 0.5 * (reslib.envelope(t - 0.018, 0.0005, 0.008) if t > 0.018 else 0)
        thump = 0.6 * reslib.envelope(t, 0.001, 0.02) * math.sin(TAU * 140 * t)
        out.append(hit * click[i] * 3 + thump)
    return normalise(out, 0.7)


def buzz():
    out = []
    phase = 0.0
    for t in samples(0.5):
        f = 196.0 if t < 0.2 else 146.8
        phase += TAU * f / RATE                    # continuous through the step down
        tone = sum(math.sin(k * phase) / k for k in (1, 3, 5, 7))  # square-ish
        env = min(1.0, t / 0.005) * (1.0 if t < 0.4 else max(0.0, 1 - (t - 0.4) / 0.1))
        out.append(env * tone)
    return normalise(lowpass(out, 2500), 0.6)


def bell_after_strike():
    strike = key_strike(41, 0.12)
    out = []
    for i, t in enumerate(samples(1.3)):
        s = strike[i] * 0.6 if i < len(strike) else 0.0
        tb = t - 0.08
        if tb > 0:
            env = reslib.envelope(tb, 0.001, 0.3)
            s += 0.5 * env * (math.sin(TAU * 2093 * tb) + 0.5 * math.sin(TAU * 2093 * 2.76 * tb) * math.exp(-tb / 0.1)
                              + 0.25 * math.sin(TAU * 2093 * 5.40 * tb) * math.exp(-tb / 0.05))
        out.append(s)
    return normalise(out, 0.7)


def tick():
    r = reslib.rng(7)
    out = []
    for t in samples(0.08):
        env = reslib.envelope(t, 0.0005, 0.008)
        out.append(env * (math.sin(TAU * 1800 * t) + 0.4 * math.sin(TAU * 3100 * t) + 0.3 * r.uniform(-1, 1)))
    return normalise(lowpass(out, 6000), 0.6)


def beep():
    out = []
    for t in samples(0.6):
        env = min(1.0, t / 0.005) * min(1.0, (0.6 - t) / 0.05)
        out.append(env * (math.sin(TAU * 880 * t) + 0.2 * math.sin(TAU * 1760 * t)))
    return normalise(out, 0.6)


def shutter():
    r = reslib.rng(11)
    noise = highpass([r.uniform(-1, 1) for _ in range(int(0.22 * RATE))], 1200)
    out = []
    for i, t in enumerate(samples(0.22)):
        hit = reslib.envelope(t, 0.0005, 0.01)
        if t > 0.11:
            hit += 0.8 * reslib.envelope(t - 0.11, 0.0005, 0.012)
        body = 0.4 * hit * math.sin(TAU * 600 * t)
        out.append(hit * noise[i] * 2 + body)
    return normalise(out, 0.7)


def cheer():
    r = reslib.rng(23)
    seconds = 1.6
    crowd = lowpass(highpass([r.uniform(-1, 1) for _ in range(int(seconds * RATE))], 400), 3000)
    out = []
    notes = [(0.0, 523.25), (0.12, 659.25), (0.24, 783.99), (0.36, 1046.5)]
    for i, t in enumerate(samples(seconds)):
        swell = min(1.0, t / 0.4) * min(1.0, (seconds - t) / 0.6)
        s = 0.5 * swell * crowd[i]
        for start, f in notes:
            if t >= start:
                tt = t - start
                s += 0.35 * reslib.envelope(tt, 0.005, 0.35 if f > 1000 else 0.12) * (
                    math.sin(TAU * f * tt) + 0.3 * math.sin(TAU * 2 * f * tt))
        out.append(s)
    return normalise(out, 0.7)


def main():
    out = reslib.res_dir("sounds")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "fx.wav")
        for name, make in (("touch.m4a", touch), ("typewriter.wav", lambda: key_strike(3)),
                           ("error.m4a", buzz), ("error_typewriter.m4a", bell_after_strike),
                           ("tick.m4a", tick), ("beep.m4a", beep), ("camera.wav", shutter),
                           ("cheer.m4a", cheer)):
            reslib.write_wav(wav, make())
            reslib.encode(wav, os.path.join(out, name))

        reslib.render_midi(reslib.midi_file([(0.0, [36, 48, 49, 50, 51], 0.7)], 1.5), wav)
        gain = 0.7 / max(reslib.peak(wav, 0, 1.2), 1e-6)
        reslib.encode(wav, os.path.join(out, "error_piano.m4a"), seconds=1.2, fade=0.4, volume="%.4f" % gain)
    print("gen_effects: 9 effects")


if __name__ == "__main__":
    main()
