#!/usr/bin/env python3
"""Hostile-input end-to-end tests of the ov-query-id binary.

Each case streams a generated input into the binary (never holding the
whole input in memory), reads the output as it comes, and checks the exit
status, the output lines and, where it matters, that the peak memory of the
process does not grow with the number of records.

Usage: run_hostile.py --binary PATH CASE
"""
import argparse
import hashlib
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import threading
import time

MODES = ("mssql", "mysql", "pgsql", "redis")
SQL_MODES = ("mssql", "mysql", "pgsql")
CHUNK = 1 << 20


def query_id(digest: bytes) -> bytes:
    """The query ID of a digest as the tool prints it."""
    return hashlib.md5(digest).hexdigest()[:16].encode()


class Result:
    def __init__(self):
        self.status = None
        self.lines = 0
        self.first_lines = []      # the first few lines, whole
        self.distinct = set()      # distinct lines, kept only while few
        self.longest = 0
        self.stderr = b""
        self.seconds = 0.0
        self.peak_kb = 0


def run(binary, args, chunks, env_extra=None, keep_lines=8, timeout=3600):
    """Runs the binary with the chunks on standard input; returns a Result.
    The peak RSS is the child's own (one child per test process)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("OV_")}
    env["AWS_EC2_METADATA_DISABLED"] = "true"
    env.update(env_extra or {})
    res = Result()
    start = time.monotonic()
    proc = subprocess.Popen([binary] + list(args), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def feed():
        try:
            for chunk in chunks:
                proc.stdin.write(chunk)
        except BrokenPipeError:
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass

    def drain_err():
        res.stderr = proc.stderr.read()

    feeder = threading.Thread(target=feed, daemon=True)
    errs = threading.Thread(target=drain_err, daemon=True)
    feeder.start()
    errs.start()
    partial = b""
    while True:
        block = proc.stdout.read1(CHUNK) if hasattr(proc.stdout, "read1") else proc.stdout.read(CHUNK)
        if not block:
            break
        parts = (partial + block).split(b"\n")
        partial = parts.pop()
        for line in parts:
            res.lines += 1
            res.longest = max(res.longest, len(line))
            if len(res.first_lines) < keep_lines:
                res.first_lines.append(line)
            if len(res.distinct) < 64:
                res.distinct.add(line)
    res.status = proc.wait(timeout=timeout)
    feeder.join()
    errs.join()
    res.seconds = time.monotonic() - start
    res.peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if partial:
        raise AssertionError("output ends without a line feed: %r" % partial[:80])
    return res


def check(cond, what, res=None):
    if not cond:
        detail = ""
        if res is not None:
            detail = " (status %s, %d lines, first %r, stderr %r)" % (
                res.status, res.lines, res.first_lines[:2], res.stderr[:300])
        raise AssertionError(what + detail)


def repeat(unit: bytes, count: int):
    """count copies of unit, in chunks of about a megabyte."""
    per = max(1, CHUNK // max(1, len(unit)))
    block = unit * per
    while count >= per:
        yield block
        count -= per
    if count:
        yield unit * count


# ---------------------------------------------------------------- cases

def case_nul_only(binary):
    for mode in MODES:
        res = run(binary, ["--mode=" + mode], repeat(b"\0", 16 << 20))
        check(res.status == 0 and res.lines == 0 and res.stderr == b"", "NUL-only input, " + mode, res)


def random_records(seed, total):
    rng = random.Random(seed)
    left = total
    while left > 0:
        n = min(CHUNK, left)
        yield rng.randbytes(n)
        left -= n


def count_records(seed, total, sep=0):
    """Records that are not empty once their separator is removed."""
    count = 0
    tail = 0
    for chunk in random_records(seed, total):
        pieces = chunk.split(bytes([sep]))
        for i, piece in enumerate(pieces):
            tail += len(piece)
            if i < len(pieces) - 1:
                count += tail > 0
                tail = 0
    return count + (tail > 0)


def case_random_binary(binary):
    total = 8 << 20
    for i, mode in enumerate(MODES):
        expected = count_records(i, total)
        res = run(binary, ["--mode=" + mode], random_records(i, total))
        errors = res.stderr.count(b"\n")
        check(res.status == 0, "random binary, " + mode, res)
        check(res.lines + errors == expected,
              "random binary, %s: %d lines + %d errors for %d records" % (mode, res.lines, errors, expected), res)
        check(all(re.fullmatch(rb"[0-9a-f]{16}", l) for l in res.first_lines), "ID lines, " + mode, res)


def single(binary, mode, chunks, extra=()):
    res = run(binary, ["--mode=" + mode, "--show-digest", "--max-digest-length=65000"] + list(extra), chunks)
    check(res.status == 0, "exit status, " + mode, res)
    check(res.lines == 1 and res.stderr == b"", "one line and no error, " + mode, res)
    line = res.first_lines[0]
    check(re.match(rb"^[0-9a-f]{16}\t", line) is not None, "line starts with an ID, " + mode, res)
    digest = line[17:]
    # The word that crosses the limit is trimmed back only over letters,
    # '_' and '?', so up to 62 bytes of the read margin can remain.
    check(len(digest) <= 65000 + 62, "digest within the limit, " + mode, res)
    check(line[:16] == query_id(digest), "ID is the MD5 of the digest, " + mode, res)
    return digest


def case_nested_parens(binary):
    depth = 100_000
    for mode in SQL_MODES:
        single(binary, mode, [b"select " + b"(" * depth + b"1" + b")" * depth + b" from t"])
        single(binary, mode, [b"select * from t where a in " + b"(select b from u where c in " * depth + b"1" + b")" * depth])
        single(binary, mode, [b"(" * depth])
        single(binary, mode, [b")" * depth + b"(" * depth])


RUNS = [b"'", b"\\", b"\"", b"`", b"[", b"]", b"/*", b"*/", b"--", b"#", b"$$", b"/*!", b"\\'", b"''",
        b"e'", b"$a$", b"\n", b"?", b";", b"(", b"0x", b"1.", b"-", b"@", b":"]


def case_runs(binary):
    for mode in MODES:
        for unit in RUNS:
            count = 70_000 // len(unit)
            single(binary, mode, [b"select " + unit * count + b" from t"])
            single(binary, mode, [unit * count])


def long_query(size):
    """An ordinary SQL text of about size bytes."""
    cols = b", ".join(b"col_%d" % i for i in range(400))
    body = b"SELECT " + cols + b" FROM orders o JOIN customers c ON o.cid = c.id WHERE o.id IN ("
    tail = b") AND c.name = 'x' ORDER BY o.id"
    numbers = []
    length = len(body) + len(tail)
    i = 0
    while length + len(str(i)) + 2 <= size:
        numbers.append(str(i).encode())
        length += len(numbers[-1]) + 2
        i += 1
    return body + b", ".join(numbers) + tail


def case_max_length_65000(binary):
    query = long_query(65000)
    check(len(query) <= 65000 and len(query) > 64000, "query size")
    for mode in SQL_MODES:
        digest = single(binary, mode, [query])
        check(digest.startswith(b"select col_"), "digest of a long query, " + mode)
        single(binary, mode, [query + b" " + query])


def config_case(binary, content_chunks, args=("--mode=redis",), want_status=0, want_err=None):
    with tempfile.NamedTemporaryFile(prefix="ov-hostile-", suffix=".json") as f:
        for chunk in content_chunks:
            f.write(chunk)
        f.flush()
        res = run(binary, ["--config-file=" + f.name] + list(args), [b"GET user:1000\0"])
    check(res.status == want_status, "config file exit status %d" % want_status, res)
    if want_status == 0:
        check(res.lines == 1 and res.first_lines[0] == b"0afb06133cc99d5c", "config file run output", res)
    else:
        check(res.lines == 0 and res.stderr.endswith(b"\n") and res.stderr.count(b"\n") == 1, "one error line", res)
        if want_err:
            check(want_err in res.stderr, "error text %r" % want_err, res)
    return res


def case_config_files(binary):
    # Deeply nested arrays: refused, no crash.
    depth = 1_000_000
    config_case(binary, [b'{"x": ', b"[" * depth, b"]" * depth, b"}"], want_status=1)
    config_case(binary, [b"[" * depth], want_status=1)
    config_case(binary, [b'{"a":' * depth], want_status=1)
    # Just under the old limit of 10000 levels: rendering the value
    # recursed that deep and overflowed small or sanitizer-sized stacks.
    config_case(binary, [b'{"x": ', b"[" * 9998, b"]" * 9998, b"}"], want_status=1)
    # Huge: an unknown member of 24 MB is read and ignored, a list of a
    # million words is taken; past the size cap of 64 MiB the file is refused.
    config_case(binary, [b'{"unknown": "', b"x" * (24 << 20), b'", "decimal": false}'])
    config_case(binary, [b'{"digest-stopwords": [', b'"w", ' * (1 << 20), b'"w"]}'])
    config_case(binary, [b'{"unknown": "'] + list(repeat(b"y", 65 << 20)) + [b'"}'], want_status=1,
                want_err=b"larger than 64 MiB")
    # Not UTF-8: invalid bytes do not crash; a mode name with them is refused.
    config_case(binary, [b'{"digest-stopwords": "\xff\xfe", "unknown\xc0": 1}'])
    config_case(binary, [b'{"mode": "redis\xff"}'], args=(), want_status=1)
    # Every file value is tried in the preparatory pass, so the file fails
    # even though the command line sets the mode.
    config_case(binary, [b'{"mode": "redis\xff"}'], want_status=1)
    config_case(binary, [b"\xff\xfe{\x00\"\x00"], want_status=1)
    config_case(binary, [b"\x00" * 4096], want_status=1)


def tiny_records(count, unit=b"GET user:1000\0"):
    return repeat(unit, count)


def case_many_records(binary):
    """A million tiny records give a million identical lines; ten times
    fewer use about as much memory."""
    peaks = {}
    # A sanitizer's quarantine of freed memory would hide the comparison.
    no_quarantine = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"}
    for count in (100_000, 1_000_000):
        res = run(binary, ["--mode=redis"], tiny_records(count), env_extra=no_quarantine)
        check(res.status == 0 and res.lines == count and res.stderr == b"", "tiny records", res)
        check(res.distinct == {b"0afb06133cc99d5c"}, "all lines equal", res)
        peaks[count] = res.peak_kb
    print("peak RSS: %s KiB" % peaks)
    check(peaks[1_000_000] <= peaks[100_000] + 4096, "memory grows with the record count: %s" % peaks)
    for mode in SQL_MODES:
        res = run(binary, ["--mode=" + mode, "--show-digest"], tiny_records(200_000, b"SELECT 1\0"))
        check(res.status == 0 and res.lines == 200_000, "tiny SQL records, " + mode, res)
        check(len(res.distinct) == 1, "tiny SQL records give one line, " + mode, res)


def case_ten_million_records(binary):
    count = 10_000_000
    res = run(binary, ["--mode=redis"], tiny_records(count, b"GET user:1000\0"))
    check(res.status == 0 and res.lines == count and res.distinct == {b"0afb06133cc99d5c"}, "ten million", res)
    print("10M records: %.1f s, peak RSS %d KiB" % (res.seconds, res.peak_kb))
    res = run(binary, ["--mode=mysql"], tiny_records(count, b"select 1\0"))
    check(res.status == 0 and res.lines == count and len(res.distinct) == 1, "ten million SQL", res)
    print("10M SQL records: %.1f s, peak RSS %d KiB" % (res.seconds, res.peak_kb))


def case_one_gb_record(binary):
    size = 1 << 30
    unit = b"SELECT a, b, c FROM t WHERE id = 42 AND name = 'xyz'; "
    for mode in ("mysql",):
        res = run(binary, ["--mode=" + mode, "--show-digest"], repeat(unit, size // len(unit)))
        check(res.status == 0 and res.lines == 1 and res.stderr == b"", "1 GB record, " + mode, res)
        digest = res.first_lines[0][17:]
        check(digest.startswith(b"select a, b, c from t where id=? and name=?"), "1 GB digest", res)
        print("1 GB record (%s): %.1f s, peak RSS %d KiB" % (mode, res.seconds, res.peak_kb))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("case", choices=sorted(CASES))
    args = ap.parse_args()
    start = time.monotonic()
    CASES[args.case](args.binary)
    print("%s passed in %.1f s" % (args.case, time.monotonic() - start))


if __name__ == "__main__":
    main()
