#!/usr/bin/env python3
"""Pairs of tracks that share the low end, made from recordings in Debian's packages, for trying
`veerline align` as an engineer would (none of it is ours):

  kick-l / kick-r      hydrogen-drumkits, Colombo kit: a stereo kick taken from four microphones, one
                       side against the other, as a pattern of three hits every half second
  snare-l / snare-r    the same kit's two-microphone snare, one side against the other
  bass-di / bass-amp   a bass line played by fluidsynth from timgm6mb-soundfont (Fingered Bass), and the
                       same through guitarix-lv2's GxTiltTone preamp and tone stack, lightly driven
                       (lv2apply, from lilv-utils; guitarix's cabinet has ports lv2apply cannot drive)
  gtr-di / gtr-amp     a guitar line (Clean Guitar) from the same sound font, through GxTiltTone driven harder
  kick / kick-amp      the kick pattern (both sides summed), and the same through GxTiltTone with its body up,
                       as a second, coloured microphone on the kick
  kick / bass          the kick pattern against the bass line: two sources

Usage: make-align-pairs.py VEERLINE OUT_FOLDER (needs fluidsynth, lilv-utils, guitarix-lv2,
timgm6mb-soundfont, hydrogen-drumkits)."""
import os
import struct
import subprocess
import sys

RATE = 44100
KIT = "/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit"


def read_wav(path):
    data = open(path, "rb").read()
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    code, channels, rate, bits = fmt
    if code == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(frames) // 4), frames)
    elif code in (1, 0xFFFE) and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(frames) // 2), frames)]
    elif code in (1, 0xFFFE) and bits == 24:
        values = [int.from_bytes(frames[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(frames) - 2, 3)]
    else:
        raise SystemExit("%s: unsupported WAV (%s)" % (path, fmt))
    return [list(values[c::channels]) for c in range(channels)], rate


def write_wav(path, channels, rate=RATE):
    n = len(channels[0])
    out = bytearray()
    for i in range(n):
        for ch in channels:
            out += struct.pack("<f", ch[i])
    head = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(out), b"WAVE", b"fmt ", 16, 3, len(channels), rate,
                       rate * 4 * len(channels), 4 * len(channels), 32, b"data", len(out))
    open(path, "wb").write(head + bytes(out))


def as_float_wav(veerline, source, path):
    # The tool reads FLAC and passes it through bit for bit with --bypass.
    subprocess.run([veerline, "render", source, path, "--bypass", "--quiet", "--force"], check=True)
    return read_wav(path)


def pattern(hits, seconds=10.0, every=0.5):
    n = int(seconds * RATE)
    out = [[0.0] * n for _ in hits[0]]
    step, k = int(every * RATE), 0
    for start in range(0, n, step):
        hit = hits[k % len(hits)]
        k += 1
        for c, ch in enumerate(hit):
            for i, v in enumerate(ch[: n - start]):
                out[c][start + i] += v
    return out


def midi_line(path, program, roots):
    # One track, 120 bpm: eighth notes on a root-fifth line.
    events = bytearray()
    events += b"\x00\xc0" + bytes([program])
    for bar in range(5):
        root = roots[bar % 4]
        for step in range(8):
            note = root + (7 if step in (3, 6) else 0)
            events += b"\x00\x90" + bytes([note, 100])
            events += b"\x83\x60\x80" + bytes([note, 0])  # 480 ticks = an eighth at 960 per quarter
    events += b"\x00\xff\x2f\x00"
    track = b"MTrk" + struct.pack(">I", len(events)) + bytes(events)
    open(path, "wb").write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 960) + track)


def main():
    veerline, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    tmp = os.path.join(out, "tmp.wav")

    kicks = [as_float_wav(veerline, os.path.join(KIT, "bassdrum-4mics-br-stereo-%s.flac" % n), tmp)[0] for n in ("normal3", "soft2", "soft4")]
    kick = pattern(kicks)
    write_wav(os.path.join(out, "kick-l.wav"), [kick[0]])
    write_wav(os.path.join(out, "kick-r.wav"), [kick[1]])

    snares = [as_float_wav(veerline, os.path.join(KIT, "snare-opaque-2mics_normal-shot1.flac"), tmp)[0]]
    snare = pattern(snares, every=1.0)
    write_wav(os.path.join(out, "snare-l.wav"), [snare[0]])
    write_wav(os.path.join(out, "snare-r.wav"), [snare[1]])

    def played(name, program, roots):
        midi = os.path.join(out, name + ".mid")
        midi_line(midi, program, roots)
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.8", "-r", str(RATE), "-F", tmp, "/usr/share/sounds/sf2/TimGM6mb.sf2", midi], check=True)
        os.remove(midi)
        stereo, _ = read_wav(tmp)
        return [[(a + b) * 0.5 for a, b in zip(stereo[0], stereo[1])][: 10 * RATE]]

    def through_amp(source, target, controls):
        args = ["lv2apply", "-i", source, "-o", tmp]
        for symbol, value in controls:
            args += ["-c", symbol, str(value)]
        subprocess.run(args + ["http://guitarix.sourceforge.net/plugins/gxtilttone#tilttone"], check=True, stdout=subprocess.DEVNULL)
        write_wav(target, [read_wav(tmp)[0][0]])

    bass = played("bass", 33, [28, 33, 26, 35])  # GM Electric Bass (finger), E A D B
    write_wav(os.path.join(out, "bass-di.wav"), bass)
    write_wav(os.path.join(out, "bass.wav"), bass)
    through_amp(os.path.join(out, "bass-di.wav"), os.path.join(out, "bass-amp.wav"), [("drive", 0.2)])

    gtr = played("gtr", 27, [40, 45, 38, 47])  # GM Electric Guitar (clean), an octave above
    write_wav(os.path.join(out, "gtr-di.wav"), gtr)
    through_amp(os.path.join(out, "gtr-di.wav"), os.path.join(out, "gtr-amp.wav"), [("drive", 0.6), ("tone", 0.7)])

    write_wav(os.path.join(out, "kick.wav"), [[(a + b) * 0.5 for a, b in zip(kick[0], kick[1])]])
    through_amp(os.path.join(out, "kick.wav"), os.path.join(out, "kick-amp.wav"), [("drive", 0.1), ("body", 0.9), ("tone", 0.3)])
    os.remove(tmp)


main()
