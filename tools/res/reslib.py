"""Shared helpers of the resource generators (tools/res/gen_*).

Everything here is deterministic: the same inputs give the same files, so that running
tools/generate_resources.sh twice leaves the committed resources unchanged (AAC output
included, as long as the same ffmpeg version encodes it).
"""
import math
import os
import random
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100


def res_dir(*parts):
    """The output folder under the resource root ($RES_DIR, else <repo>/res), created."""
    root = os.environ.get("RES_DIR") or os.path.join(REPO, "res")
    path = os.path.join(root, *parts)
    os.makedirs(path, exist_ok=True)
    return path


# ---------------------------------------------------------------- MIDI and fluidsynth

def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(strikes, length_seconds, program=0, velocity=100):
    """A one-track format-0 MIDI file on channel 0 with `program`. `strikes` lists
    (start seconds, [MIDI notes], hold seconds): the notes are struck together at the
    start and released after the hold. The track ends at `length_seconds` so the renderer
    keeps the release tails. 480 ticks per quarter at the default 120 beats a minute, so
    960 ticks a second."""
    events = []
    for start, notes, hold in strikes:
        events += [(start, 1, bytes([0x90, n, velocity])) for n in notes]
        events += [(start + hold, 0, bytes([0x80, n, 0])) for n in notes]
    events.sort(key=lambda e: (e[0], e[1]))
    ev = bytearray(_vlq(0) + bytes([0xC0, program & 0x7F]))
    now = 0
    for at, _, data in events:
        tick = int(round(at * 960))
        ev += _vlq(tick - now) + data
        now = tick
    ev += _vlq(max(0, int(round(length_seconds * 960)) - now)) + bytes([0xFF, 0x2F, 0x00])
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    return header + b"MTrk" + struct.pack(">I", len(ev)) + bytes(ev)


def render_midi(midi_bytes, wav_path, gain=0.6):
    """Renders MIDI bytes to a stereo 44.1 kHz WAV with FluidR3_GM (reverb and chorus off,
    so the result depends on the notes alone)."""
    with tempfile.NamedTemporaryFile(suffix=".mid", delete=False) as f:
        f.write(midi_bytes)
        mid = f.name
    try:
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", str(gain),
                        "-r", str(RATE), "-T", "wav", "-F", wav_path, SOUNDFONT, mid],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        os.unlink(mid)


# ---------------------------------------------------------------- synthesis

def write_wav(path, samples, rate=RATE):
    """Mono 16-bit PCM from floats in -1..1 (clipped)."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def rng(seed):
    return random.Random(seed)


def envelope(t, attack, decay):
    """A linear attack then an exponential decay with time constant `decay`."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


# ---------------------------------------------------------------- encoding

BITEXACT = ["-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1"]


def encode(src_wav, dst, seconds=None, fade=0.0, bitrate="96k", volume=None, start=0.0):
    """Encodes a WAV to mono 44.1 kHz: AAC in an .m4a container, or 16-bit PCM for .wav.
    `start` and `seconds` cut out a piece, `fade` fades its last seconds out, `volume` scales
    (dB string or factor)."""
    with wave.open(src_wav, "rb") as w:
        stereo = w.getnchannels() == 2
    # Mono as the mean of both channels, first, so that `volume` acts on what is kept.
    filters = ["pan=mono|c0=0.5*c0+0.5*c1"] if stereo else []
    if seconds is not None:
        filters.append("atrim=%g:%g,asetpts=PTS-STARTPTS" % (start, start + seconds))
        if fade > 0:
            filters.append("afade=t=out:st=%g:d=%g" % (seconds - fade, fade))
    if volume is not None:
        filters.append("volume=%s" % volume)
    cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", src_wav]
    if filters:
        cmd += ["-af", ",".join(filters)]
    cmd += ["-ac", "1", "-ar", str(RATE)] + BITEXACT
    if dst.endswith(".m4a"):
        # The "fast" coder: the default one overshoots badly on some low, buzzy tones.
        cmd += ["-c:a", "aac", "-aac_coder", "fast", "-b:a", bitrate, "-movflags", "+faststart"]
    else:
        cmd += ["-c:a", "pcm_s16le"]
    subprocess.run(cmd + [dst], check=True)


def peak(wav_path, start=0.0, seconds=None):
    """The largest absolute sample of a 16-bit WAV (or of a piece of it) mixed down to
    mono as encode() does, 0..1."""
    with wave.open(wav_path, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        w.setpos(min(w.getnframes(), int(start * rate)))
        count = w.getnframes() - w.tell() if seconds is None else int(seconds * rate)
        data = w.readframes(count)
    vals = struct.unpack("<%dh" % (len(data) // 2), data)
    mono = [sum(vals[i:i + channels]) / channels for i in range(0, len(vals), channels)]
    return max(abs(v) for v in mono) / 32768.0 if mono else 0.0


def encode_klb(json_path, klb_path):
    """The binary twin (.klb) of a JSON file, written by tools/klb_encode (compiled into a
    temporary folder: needs g++, zlib and rapidjson)."""
    import subprocess
    import tempfile
    src = os.path.join(REPO, "tools", "klb_encode")
    with tempfile.TemporaryDirectory() as tmp:
        encoder = os.path.join(tmp, "klb_encode")
        subprocess.run(["g++", "-std=c++17", "-O1", "-o", encoder, os.path.join(src, "main.cpp"),
                        os.path.join(src, "KlbEncoder.cpp"), "-I", src, "-lz"], check=True)
        subprocess.run([encoder, json_path, klb_path], check=True)
