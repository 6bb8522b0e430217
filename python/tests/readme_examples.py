#!/usr/bin/env python3
"""The Python examples of the README and of docs/ are the files in
python/examples/, and print what the pages show.

    readme_examples.py --root SOURCE_DIR [PAGE...]

The pages are PAGE... or, by default, the README and every docs/*.md of
SOURCE_DIR, so that a chapter moved or added there stays checked.

A fenced python block of a page that starts with '#!/usr/bin/python3'
is a whole program: it must equal one of python/examples/*.py byte for
byte, so that the block runs as saved. A fenced block whose lines start
with '$ /usr/bin/python3 python/examples/...' shows a run: each such
command is run from the source folder (with this interpreter, the module
taken from PYTHONPATH) and its standard output must be the lines below it
up to the next '$ ' line or the end of the block. A command shown on
several pages is run once and its output compared with each.
"""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.S | re.M)


def default_pages(root):
    return [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    examples = {}
    for path in sorted(glob.glob(os.path.join(args.root, "python", "examples", "*.py"))):
        with open(path, encoding="utf-8") as f:
            examples[f.read()] = os.path.relpath(path, args.root)

    ok = True
    programs = runs = 0
    done = {}
    for page in args.pages or default_pages(args.root):
        name = os.path.relpath(page, args.root)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for block in FENCE.finditer(text):
            lang, body = block.group(1), block.group(2)
            if lang == "python" and body.startswith("#!/usr/bin/python3\n"):
                programs += 1
                if body in examples:
                    print("ok   %s: program is %s" % (name, examples[body]))
                else:
                    first = body.splitlines()[1] if body.count("\n") > 1 else body
                    print("FAIL %s: program equals no file in python/examples/: %s ..." % (name, first))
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
                if line not in done:
                    command = shlex.split(line[2:])
                    command[0] = sys.executable
                    done[line] = subprocess.run(command, cwd=args.root, stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE, text=True, timeout=300)
                run = done[line]
                got = run.stdout.splitlines()
                if run.returncode == 0 and got == want:
                    print("ok   %s: %s (%d lines)" % (name, line[2:], len(got)))
                else:
                    ok = False
                    print("FAIL %s: %s: exit %d\n  page:\n    %s\n  output:\n    %s\n  stderr:\n%s" % (
                        name, line[2:], run.returncode, "\n    ".join(want), "\n    ".join(got),
                        run.stderr[-3000:]))
    if programs == 0 or runs == 0:
        print("FAIL the pages show %d example programs and %d runs" % (programs, runs))
        ok = False
    print("%d programs and %d runs (%d commands) checked" % (programs, runs, len(done)))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
