#!/usr/bin/env python3
"""Scale-out check: the tool run under GNU parallel, which cuts the
NUL-separated stream into blocks on record boundaries and keeps their order,
must print exactly what one run over the whole stream prints.

    parallel_split.py BINARY SAMPLES_DIR MODE

The input is the mode's bundled samples repeated with a running number as a
pass-through field (so a line out of order shows), plus empty records and a
last record without its separator. Exit status 77 (skipped) when GNU
parallel is not installed or the binary has no digestor for the mode.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def build_input(samples_path):
    with open(samples_path, "rb") as f:
        queries = [q for q in f.read().split(b"\0") if q]
    records = []
    number = 0
    while len(records) < 40000:
        for q in queries:
            number += 1
            records.append(b"%d\t%s" % (number, q))
            if number % 97 == 0:
                records.append(b"")  # empty records are skipped by both
    return b"\0".join(records) + b"\0" + b"%d\tlast" % (number + 1)


def main():
    binary, samples_dir, mode = sys.argv[1:4]
    parallel = shutil.which("parallel")
    if parallel is None:
        print("GNU parallel is not installed")
        return SKIP
    args = [binary, "--mode", mode, "--extra-fields", "1",
            "--show-verb", "--show-digest", "--show-tags"]
    data = build_input(os.path.join(samples_dir, f"queries-{mode}.nul"))
    single = subprocess.run(args, input=data, capture_output=True)
    if single.returncode != 0 and b"no digestor for mode" in single.stderr:
        print(f"the binary has no digestor for {mode}")
        return SKIP
    if single.returncode != 0 or single.stderr:
        print("single run failed:", single.returncode, single.stderr.decode(errors="replace"))
        return 1

    with tempfile.TemporaryDirectory() as home:
        # parallel keeps a small state folder in HOME; the block size makes
        # dozens of blocks, so records meet block ends everywhere.
        env = dict(os.environ, HOME=home)
        split = subprocess.run(
            [parallel, "--will-cite", "--pipe", "--recend", "\\0", "--keep-order",
             "--block", "32k", "-j", "4"] + args,
            input=data, capture_output=True, env=env)
    if split.returncode != 0:
        print("parallel run failed:", split.returncode, split.stderr.decode(errors="replace"))
        return 1
    lines = single.stdout.count(b"\n")
    if split.stdout != single.stdout:
        a, b = single.stdout.split(b"\n"), split.stdout.split(b"\n")
        first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        print(f"outputs differ: {len(a)} and {len(b)} lines, first difference at line {first + 1}")
        print(" single:  ", a[first][:200] if first < len(a) else b"<end>")
        print(" parallel:", b[first][:200] if first < len(b) else b"<end>")
        return 1
    if lines < 30000 or len(data) < 4 * 32 * 1024:
        print(f"input too small to cross blocks: {lines} lines, {len(data)} bytes")
        return 1
    print(f"{mode}: {lines} lines, {len(data)} bytes, same output byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())
