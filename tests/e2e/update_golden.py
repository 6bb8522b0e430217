#!/usr/bin/env python3
"""Rewrites the golden output files of the end-to-end cases.

Every case that keeps its expected standard output in a file (stdout_file)
is run with the given binary, exactly as run_e2e.py runs it, and its output
is written to that file. A case whose run does not end with exit status 0
and an empty standard error is reported and its file is left alone.
Review the result with git diff before committing it.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--root", required=True, help="source tree")
    parser.add_argument("case_files", nargs="+")
    opts = parser.parse_args()

    failures = 0
    for case_file in opts.case_files:
        with open(case_file, encoding="utf-8") as f:
            cases = json.load(f)
        for case in cases:
            if "stdout_file" not in case:
                continue
            out, err, status = run_e2e.run_case(case, opts.binary, opts.root)
            if status != case.get("status", 0) or err != run_e2e.as_bytes(case.get("stderr", "")):
                failures += 1
                print(f"not written: {case['name']}: exit status {status}, stderr {err[:200]!r}")
                continue
            path = os.path.join(opts.root, case["stdout_file"])
            old = open(path, "rb").read() if os.path.exists(path) else None
            if old != out:
                with open(path, "wb") as f:
                    f.write(out)
                print(f"{'updated' if old is not None else 'created'}: {case['stdout_file']}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
