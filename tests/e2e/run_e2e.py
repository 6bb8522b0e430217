#!/usr/bin/env python3
"""End-to-end runner for the ov-query-id binary.

Runs the binary once per case and compares standard output, standard error
and the exit status byte for byte. Cases are kept as data in JSON files
(a list of objects per file). Byte strings are JSON strings in which every
character stands for the byte of the same value (U+0000..U+00FF), so NUL is
"\\u0000" and the two UTF-8 bytes C2 A7 are "\\u00c2\\u00a7".

Case fields (all optional except name):
  name          text shown in reports
  args          list of arguments; "{dir}" is replaced by the case's
                temporary directory and "{root}" by the source tree
  env           extra environment variables (values get the same
                replacements); the environment otherwise holds only PATH,
                HOME (the temporary directory), LC_ALL=C and
                AWS_EC2_METADATA_DISABLED=true
  files         {relative name: byte string} written into the temporary
                directory before the run
  stdin         byte string
  stdin_file    path relative to the source tree (or absolute, e.g. /dev/zero);
                "{root}" is replaced by the source tree and "{corpus}" by
                the real-world corpus folder (CORPUS, default
                shared/corpus beside the tree)
  stdin_optional  true: the case is skipped when stdin_file does not exist
                (inputs kept outside the tree, such as the real-world corpus)
  stdin_random  {"seed": N, "bytes": M}: M pseudo-random bytes from seed N
  stdin_parts   list of [byte string, repeat count]; concatenated
  stdin_directory  true: standard input is a directory (reads fail)
  stdout        expected byte string
  stdout_file   expected output kept in a file relative to the source tree
  stdout_parts  expected output as [byte string, repeat count] pairs
  stdout_lines  expected number of lines, with every line matching
                stdout_line_regex (a Python regular expression) when given
  stderr        expected byte string (default: empty); "{dir}" stands for
                the case's temporary directory and "{root}" for the source
                tree
  status        expected exit status (default 0)
  stdout_gone   "before": the reader of standard output is gone before
                the start; "after-first-line": it reads one line, then goes
  stdout_target "full": standard output is /dev/full (writes fail with
                ENOSPC); "closed": the process starts without descriptor 1
  in_dir        true: the binary runs in the temporary directory, so
                files can be named relative to it
  timeout       seconds (default 120)
  memory_limit_mb  address-space limit of the process
  same_output_for  list of argument lists: the case runs once with each
                put before args, and every run's stdout, stderr and exit
                status must equal the first run's (the expectations above
                are checked too when given)
  dialogue      list of [bytes to write, bytes to read]: each write is
                followed by reading exactly the bytes expected, as a
                co-process does, before the next write; then standard input
                is closed and stdout (default empty) is what follows
"""

import argparse
import json
import os
import random
import select
import resource
import re
import subprocess
import sys
import tempfile
import threading


def as_bytes(text):
    return text.encode("latin-1")


def parts_bytes(parts):
    return b"".join(as_bytes(text) * count for text, count in parts)


def corpus_dir(root):
    """The real-world corpus: CORPUS, else shared/corpus beside the tree."""
    return os.environ.get("CORPUS") or os.path.join(root, "..", "shared", "corpus")


def substitute(text, tmpdir, root):
    text = text.replace("{corpus}", corpus_dir(root))
    return text.replace("{dir}", tmpdir).replace("{root}", root)


def describe_difference(label, want, got):
    if want == got:
        return None
    at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    lo = max(0, at - 40)
    return (f"{label} differs at byte {at} (want {len(want)} bytes, got {len(got)}):\n"
            f"  want ...{want[lo:at + 60]!r}\n"
            f"  got  ...{got[lo:at + 60]!r}")


def open_input(case, root, tmpdir):
    """Standard input for the case as an open file descriptor."""
    if case.get("stdin_directory"):
        return os.open("/", os.O_RDONLY | os.O_DIRECTORY)
    if "stdin_file" in case:
        path = substitute(case["stdin_file"], tmpdir, root)
        return os.open(os.path.join(root, path), os.O_RDONLY)
    data = b""
    if "stdin_random" in case:
        wanted = case["stdin_random"]
        data = random.Random(wanted["seed"]).randbytes(wanted["bytes"])
    elif "stdin" in case:
        data = as_bytes(case["stdin"])
    elif "stdin_parts" in case:
        data = parts_bytes(case["stdin_parts"])
    path = os.path.join(tmpdir, ".stdin")
    with open(path, "wb") as f:
        f.write(data)
    return os.open(path, os.O_RDONLY)


def input_missing(case, root):
    """True when the case's optional input file is not there."""
    if not case.get("stdin_optional") or "stdin_file" not in case:
        return False
    path = os.path.join(root, substitute(case["stdin_file"], "", root))
    return not os.path.exists(path)


def run_case(case, binary, root, extra_args=()):
    with tempfile.TemporaryDirectory(prefix="ov-e2e-") as tmpdir:
        out, err, status = run_in(case, binary, root, tmpdir, extra_args)
        return out, err.replace(tmpdir.encode(), b"{dir}").replace(root.encode(), b"{root}"), status


def run_in(case, binary, root, tmpdir, extra_args=()):
    for name, content in case.get("files", {}).items():
        path = os.path.join(tmpdir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(as_bytes(content))
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": tmpdir,
        "LC_ALL": "C",
        "AWS_EC2_METADATA_DISABLED": "true",
    }
    for key, value in case.get("env", {}).items():
        env[key] = substitute(value, tmpdir, root)
    # The extra arguments go first: options stop at the first file name.
    args = [binary] + list(extra_args) + [substitute(a, tmpdir, root) for a in case.get("args", [])]
    timeout = case.get("timeout", 120)
    gone = case.get("stdout_gone")
    limit = case.get("memory_limit_mb")
    preexec = None
    if limit:
        size = limit * 1024 * 1024
        preexec = lambda: resource.setrlimit(resource.RLIMIT_AS, (size, size))
    cwd = tmpdir if case.get("in_dir") else None
    if "dialogue" in case:
        return run_dialogue(args, env, case["dialogue"], timeout)
    stdin = open_input(case, root, tmpdir)
    try:
        if gone:
            return run_with_vanishing_reader(args, env, stdin, gone, timeout)
        if "stdout_target" in case:
            return run_with_stdout_target(args, env, stdin, case["stdout_target"], timeout, cwd)
        proc = subprocess.run(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env, timeout=timeout, preexec_fn=preexec, cwd=cwd)
        return proc.stdout, proc.stderr, proc.returncode
    finally:
        os.close(stdin)


def run_with_stdout_target(args, env, stdin, target, timeout, cwd=None):
    if target == "full":
        with open("/dev/full", "wb") as full:
            proc = subprocess.run(args, stdin=stdin, stdout=full, stderr=subprocess.PIPE,
                                  env=env, timeout=timeout, cwd=cwd)
    elif target == "closed":
        proc = subprocess.run(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=env, timeout=timeout, cwd=cwd, preexec_fn=lambda: os.close(1))
    else:
        raise ValueError(f"unknown stdout_target {target!r}")
    return b"", proc.stderr, proc.returncode


def read_exactly(fd, want, timeout):
    """Reads want bytes from fd, or what came before timeout seconds."""
    got = b""
    while len(got) < want:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            break
        block = os.read(fd, want - len(got))
        if not block:
            break
        got += block
    return got


def run_dialogue(args, env, steps, timeout):
    """Writes each step's bytes and reads its answer before the next write.
    A step whose answer does not come in 10 s stops the dialogue: its
    output so far is returned with a note on standard error."""
    proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    out = proc.stdout.fileno()
    transcript = b""
    note = b""
    for i, (send, answer) in enumerate(steps):
        proc.stdin.write(as_bytes(send))
        proc.stdin.flush()
        want = as_bytes(answer)
        got = read_exactly(out, len(want), 10)
        transcript += got
        if got != want:
            note = f"[dialogue step {i + 1}: no answer in time]\n".encode()
            break
    proc.stdin.close()
    rest = b""
    while True:
        block = os.read(out, 65536)
        if not block:
            break
        rest += block
    err = proc.stderr.read()
    status = proc.wait(timeout=timeout)
    return (rest if not note else transcript + rest), err + note, status


def run_with_vanishing_reader(args, env, stdin, gone, timeout):
    read_end, write_end = os.pipe()
    if gone == "before":
        os.close(read_end)
        read_end = None
    proc = subprocess.Popen(args, stdin=stdin, stdout=write_end, stderr=subprocess.PIPE, env=env)
    os.close(write_end)
    got = b""
    if read_end is not None:
        with open(read_end, "rb", buffering=0) as reader:
            while b"\n" not in got:
                block = reader.read(1)
                if not block:
                    break
                got += block
    err = [b""]
    drain = threading.Thread(target=lambda: err.__setitem__(0, proc.stderr.read()))
    drain.start()
    status = proc.wait(timeout=timeout)
    drain.join()
    return got, err[0], status


def check_case(case, got_out, got_err, status, root, compared=False):
    """Problems with one run. A run of a same_output_for case is checked
    against the streams and status it names only."""
    problems = []
    if "stdout" in case:
        want_out = as_bytes(case["stdout"])
    elif "stdout_file" in case:
        with open(os.path.join(root, case["stdout_file"]), "rb") as f:
            want_out = f.read()
    elif "stdout_parts" in case:
        want_out = parts_bytes(case["stdout_parts"])
    else:
        want_out = None
    if want_out is not None:
        problems.append(describe_difference("stdout", want_out, got_out))
    if "stdout_lines" in case:
        lines = got_out.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        else:
            problems.append("stdout does not end with a line feed")
        if len(lines) != case["stdout_lines"]:
            problems.append(f"stdout has {len(lines)} lines, want {case['stdout_lines']}")
        pattern = case.get("stdout_line_regex")
        if pattern:
            for i, line in enumerate(lines):
                if not re.fullmatch(as_bytes(pattern), line):
                    problems.append(f"stdout line {i + 1} {line[:200]!r} does not match {pattern!r}")
                    break
    if not compared or "stderr" in case:
        problems.append(describe_difference("stderr", as_bytes(case.get("stderr", "")), got_err))
    want_status = case.get("status", 0)
    if (not compared or "status" in case) and status != want_status:
        problems.append(f"exit status {status}, want {want_status}")
    return [p for p in problems if p]


def run_and_check(case, binary, root):
    """Runs a case (once per argument list of same_output_for) and returns
    its problems."""
    variants = case.get("same_output_for")
    if not variants:
        out, err, status = run_case(case, binary, root)
        return check_case(case, out, err, status, root)
    problems = []
    first = None
    for extra in variants:
        label = " ".join(extra)
        out, err, status = run_case(case, binary, root, extra)
        problems += [f"[{label}] {p}" for p in check_case(case, out, err, status, root, True)]
        if first is None:
            first = (label, out, err, status)
            continue
        base, want_out, want_err, want_status = first
        for name, want, got in (("stdout", want_out, out), ("stderr", want_err, err)):
            diff = describe_difference(f"{name} of [{label}] against [{base}]", want, got)
            if diff:
                problems.append(diff)
        if status != want_status:
            problems.append(f"exit status of [{label}] is {status}, of [{base}] {want_status}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--root", required=True, help="source tree")
    parser.add_argument("case_files", nargs="+")
    opts = parser.parse_args()

    failures = 0
    total = 0
    for case_file in opts.case_files:
        with open(case_file, encoding="utf-8") as f:
            cases = json.load(f)
        for case in cases:
            total += 1
            if input_missing(case, opts.root):
                print(f"skip {os.path.basename(case_file)}: {case['name']} (no input file)")
                continue
            try:
                problems = run_and_check(case, opts.binary, opts.root)
            except subprocess.TimeoutExpired:
                problems = ["timed out"]
            if problems:
                failures += 1
                print(f"FAIL {os.path.basename(case_file)}: {case['name']}")
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                print(f"ok   {os.path.basename(case_file)}: {case['name']}")
    print(f"{total - failures} of {total} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
