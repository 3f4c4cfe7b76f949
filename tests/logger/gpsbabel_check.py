#!/usr/bin/env python3
"""Downloads a memory image from the standalone fake logger with gpsbabel's MTK driver and
checks that what gpsbabel received is the image, byte for byte, and that it decoded every point.

usage: gpsbabel_check.py FAKELOGGER INPUT_OPTIONS [fake logger options...]
   e.g. gpsbabel_check.py build/bin/fakelogger mtk,erase=0 --split --chatter
"""
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile

POINTS = [  # (UTC seconds, latitude, longitude, height)
    (1700000000 + i * 5, 48.1 + i * 0.0001, 11.5 - i * 0.0002, 500.0 + i) for i in range(300)
]
FORMAT = 0x1F  # UTC, VALID, LATITUDE, LONGITUDE, HEIGHT


def record(t, lat, lon, h):
    body = struct.pack("<IHddf", t, 0x0002, lat, lon, h)
    chk = 0
    for b in body:
        chk ^= b
    return body + b"*" + bytes([chk])


def image():
    header = struct.pack("<HIHIII", len(POINTS), FORMAT, 0x0104, 50, 0, 0)
    header += b"\xff" * (0x200 - len(header))
    data = header + b"".join(record(*p) for p in POINTS)
    return data


def main():
    fake = sys.argv[1]
    in_opts = sys.argv[2]
    extra = sys.argv[3:]
    with tempfile.TemporaryDirectory() as work:
        img = image()
        img_path = os.path.join(work, "image.bin")
        with open(img_path, "wb") as f:
            f.write(img)
        log_path = os.path.join(work, "received.log")
        proc = subprocess.Popen([fake, "--log", log_path, *extra, img_path],
                                stdout=subprocess.PIPE, text=True)
        try:
            pty = proc.stdout.readline().strip()
            if not pty.startswith("/dev/"):
                print("fake logger gave no terminal:", pty)
                return 1
            env = dict(os.environ, TMPDIR=work)
            gpx = os.path.join(work, "out.gpx")
            run = subprocess.run(["gpsbabel", "-t", "-w", "-i", in_opts, "-f", pty,
                                  "-o", "gpx", "-F", gpx],
                                 env=env, cwd=work, capture_output=True, text=True, timeout=120)
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=10)
        with open(log_path) as f:
            print("gpsbabel sent:", " ".join(l.strip() for l in f))
        if run.returncode != 0:
            print("gpsbabel failed:", run.returncode, run.stdout, run.stderr)
            return 1
        with open(os.path.join(work, "data.bin"), "rb") as f:
            got = f.read()
        # gpsbabel reads whole blocks: past the memory in use a logger's flash reads erased (FF).
        if got[:len(img)] != img:
            first = next(i for i in range(min(len(got), len(img))) if got[i] != img[i]) \
                if len(got) >= len(img) else len(got)
            print("downloaded memory differs from the image at byte", first)
            return 1
        if got[len(img):] != b"\xff" * (len(got) - len(img)):
            print("bytes past the image are not erased flash")
            return 1
        with open(gpx) as f:
            text = f.read()
        count = len(re.findall(r"<trkpt ", text))
        if count != len(POINTS):
            print("gpsbabel decoded", count, "points, expected", len(POINTS))
            return 1
        first = re.search(r'<trkpt lat="([0-9.\-]+)" lon="([0-9.\-]+)"', text)
        if not first or abs(float(first.group(1)) - 48.1) > 1e-6 or abs(float(first.group(2)) - 11.5) > 1e-6:
            print("first point wrong:", first and first.group(0))
            return 1
    print("ok:", len(img), "bytes,", count, "points")
    return 0


if __name__ == "__main__":
    sys.exit(main())
