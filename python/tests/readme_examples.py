#!/usr/bin/env python3
"""The README's Python examples are the files in python/examples/, and
print what the README shows.

    readme_examples.py --readme README.md --root SOURCE_DIR

A fenced python block of the README that starts with '#!/usr/bin/python3'
is a whole program: it must equal one of python/examples/*.py byte for
byte, so that the block runs as saved. A fenced block whose lines start
with '$ /usr/bin/python3 python/examples/...' shows a run: each such
command is run from the source folder (with this interpreter, the module
taken from PYTHONPATH) and its standard output must be the lines below it
up to the next '$ ' line or the end of the block.
"""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as f:
        readme = f.read()
    examples = {}
    for path in sorted(glob.glob(os.path.join(args.root, "python", "examples", "*.py"))):
        with open(path, encoding="utf-8") as f:
            examples[f.read()] = os.path.relpath(path, args.root)

    ok = True
    programs = runs = 0
    shown = set()
    for block in FENCE.finditer(readme):
        lang, body = block.group(1), block.group(2)
        if lang == "python" and body.startswith("#!/usr/bin/python3\n"):
            programs += 1
            if body in examples:
                shown.add(examples[body])
                print("ok   README program is %s" % examples[body])
            else:
                first = body.splitlines()[1] if body.count("\n") > 1 else body
                print("FAIL README program equals no file in python/examples/: %s ..." % first)
                ok = False
            continue
        lines = body.splitlines()
        for i, line in enumerate(lines):
            if not line.startswith("$ /usr/bin/python3 python/examples/"):
                continue
            runs += 1
            want = []
            for later in lines[i + 1:]:
                if later.startswith("$ "):
                    break
                want.append(later)
            command = shlex.split(line[2:])
            command[0] = sys.executable
            run = subprocess.run(command, cwd=args.root, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, timeout=300)
            got = run.stdout.splitlines()
            if run.returncode == 0 and got == want:
                print("ok   %s (%d lines)" % (line[2:], len(got)))
            else:
                ok = False
                print("FAIL %s: exit %d\n  README:\n    %s\n  output:\n    %s\n  stderr:\n%s" % (
                    line[2:], run.returncode, "\n    ".join(want), "\n    ".join(got), run.stderr[-3000:]))
    if programs == 0 or runs == 0:
        print("FAIL the README shows %d example programs and %d runs" % (programs, runs))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
