#!/usr/bin/env python3
"""The shell pipelines of the README and of docs/ run as written and print
what the pages show.

    doc_pipelines.py --root SOURCE_DIR --path DIR [--path DIR ...] [PAGE...]

A fenced sh block whose first line starts with "ov-query-records " is a
pipeline; the fenced text block right after it (only blank lines between)
is its standard output. Each pipeline runs with bash from the source
folder, the --path folders (where the built ov-query-records and
ov-query-id are) first on PATH. The pages are PAGE... or the README and
every docs/*.md.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

BLOCKS = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)


def pipelines(text):
    """(command, expected output) pairs of a page."""
    blocks = list(BLOCKS.finditer(text))
    for block, after in zip(blocks, blocks[1:]):
        lang, body = block.group(1), block.group(2)
        if lang != "sh" or not body.startswith("ov-query-records "):
            continue
        between = text[block.end():after.start()]
        if after.group(1) == "text" and not between.strip():
            yield body, after.group(2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--path", action="append", default=[])
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    pages = args.pages or [os.path.join(args.root, "README.md")] + sorted(
        glob.glob(os.path.join(args.root, "docs", "*.md")))
    env = {k: v for k, v in os.environ.items() if not k.startswith("OV_")}
    env["PATH"] = os.pathsep.join([os.path.abspath(p) for p in args.path] + [env.get("PATH", "/usr/bin:/bin")])
    env["LC_ALL"] = "C"
    ok, runs = True, 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for command, want in pipelines(text):
            runs += 1
            run = subprocess.run(["bash", "-c", "set -o pipefail\n" + command], cwd=args.root, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
            name = "%s: %s" % (os.path.relpath(page, args.root), command.splitlines()[0])
            if run.returncode == 0 and run.stdout == want:
                print("ok   %s (%d lines)" % (name, want.count("\n")))
            else:
                ok = False
                print("FAIL %s: exit %d\n  page:\n%s  output:\n%s  stderr:\n%s" % (
                    name, run.returncode, want, run.stdout, run.stderr[-3000:]))
    if runs == 0:
        print("FAIL no pipeline found")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
