#!/usr/bin/env python3
"""Kills a writing operation with SIGKILL at random moments and checks that every file it writes
is either the old or the new version, never a broken one.

usage: crash_safety.py CHILD OPERATION ROUNDS
"""
import os
import plistlib
import random
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

CHILD, OPERATION, ROUNDS = sys.argv[1], sys.argv[2], int(sys.argv[3])
READY_TIMEOUT = 120


def run_and_kill(folder, rng):
    """Starts the child, waits until its first round is on disk, kills it at a random moment."""
    home = os.path.join(os.path.dirname(folder), "home")
    os.makedirs(home, mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_DATA_HOME=home + "/.local/share",
               XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home)
    child = subprocess.Popen([CHILD, OPERATION, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    start = time.monotonic()
    line = child.stdout.readline()
    if line.strip() != b"ready":
        child.kill()
        _, err = child.communicate()
        sys.exit(f"{OPERATION}: the child did not get ready ({line!r}, exit {child.returncode}):\n"
                 f"{err.decode(errors='replace')[-3000:]}")
    first_round = time.monotonic() - start
    # Somewhere inside the next round or two: the kill lands mid-write in most rounds.
    time.sleep(rng.uniform(0.0, max(0.2, first_round)))
    child.send_signal(signal.SIGKILL)
    child.communicate()


def check_download(folder):
    expected = set()
    for i in (0, 1):
        with open(os.path.join(folder, f"expected-{i}.hex"), "rb") as f:
            expected.add(f.read())
    with open(os.path.join(folder, "LogData.hex"), "rb") as f:
        hex_text = f.read()
    if hex_text not in expected:
        return f"LogData.hex is neither memory ({len(hex_text)} characters)"
    binary = os.path.join(folder, "LogData.bin")
    if os.path.exists(binary):
        with open(binary, "rb") as f:
            raw = f.read()
        if raw.hex().upper().encode() not in expected:
            return f"LogData.bin is neither memory ({len(raw)} bytes)"
    return None


def check_prefs(folder):
    path = os.path.join(folder, "Mac Wayloom.plist")
    try:
        with open(path, "rb") as f:
            values = plistlib.load(f)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        return f"the preferences file does not read: {e}"
    if not 1 <= values.get("TimeGap", 0) <= 1000:
        return f"TimeGap is {values.get('TimeGap')!r}"
    widths = values.get("ColWidths3", "")
    if not widths or widths != widths[: len(widths) // 200] * 200:
        return "ColWidths3 is not one round's value"
    return None


def check_exports(folder):
    found = 0
    for sub, ext in (("Google Earth", ".kmz"), ("Google Maps", ".html"), ("GPX", ".gpx"), ("CSV", ".csv")):
        d = os.path.join(folder, sub)
        for name in os.listdir(d):
            path = os.path.join(d, name)
            lower = name.lower()
            if lower.endswith(".kml"):
                # Killed between writing the KML and packing it: the KML may stay, but whole.
                if subprocess.run(["xmllint", "--noout", path], capture_output=True).returncode != 0:
                    return f"{sub}/{name}: a broken KML file"
                continue
            if not lower.endswith(ext):
                continue
            found += 1
            if ext == ".kmz":
                try:
                    with zipfile.ZipFile(path) as z:
                        bad = z.testzip()
                        names = z.namelist()
                except Exception as e:  # noqa: BLE001
                    return f"{sub}/{name}: not a readable archive: {e}"
                if bad is not None or not any(n.endswith(".kml") for n in names):
                    return f"{sub}/{name}: damaged archive ({bad})"
                continue
            with open(path, "rb") as f:
                text = f.read()
            ref = REFERENCE.setdefault(path, text)
            if text != ref:
                return f"{sub}/{name}: differs from the complete file ({len(text)} against {len(ref)} bytes)"
    if found < 4:
        return f"only {found} export files"
    return None


REFERENCE = {}
CHECKS = {"download": check_download, "prefs": check_prefs, "export": check_exports}


def main():
    rng = random.Random(int(os.environ.get("CRASH_SEED", "0")) or None)
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "LogData")
        for round_number in range(1, ROUNDS + 1):
            run_and_kill(folder, rng)
            problem = CHECKS[OPERATION](folder)
            if problem:
                sys.exit(f"{OPERATION}, round {round_number}: {problem}")
    print(f"{OPERATION}: {ROUNDS} kills, every file whole")


if __name__ == "__main__":
    main()
