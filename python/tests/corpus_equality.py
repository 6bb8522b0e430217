#!/usr/bin/env python3
"""The IDs, verbs, digests and tags of the corpus through the C library,
the Python module or Dask equal the tool's output, byte for byte, for every
mode and the main option sets.

    corpus_equality.py SURFACE --tool PATH --corpus DIR [--dump PATH]

SURFACE is c (the C program ovqid-dump, one process per mode and option
set), python (one Python process per option set) or dask (query IDs on a
LocalCluster of two worker processes, one cluster per option set). Exits 77
when the corpus is missing.
"""

import argparse
import logging
import json
import os
import subprocess
import sys

MODES = ["mssql", "mysql", "pgsql", "redis"]

# The main option sets; the process-wide ones differ between sets, so each
# set runs in processes of its own.
OPTION_SETS = {
    "defaults": {},
    "strip-and-collapse": {
        "strip-select-columns": "always",
        "strip-update-columns": "always",
        "strip-insert-columns": "always",
        "strip-case": "always",
        "collapse-select-tables": "always",
        "collapse-where-conditions": "always",
        "truncate-multi-statements": "always",
        "digest-tags": "both",
    },
    "on-truncate": {
        "max-digest-length": "80",
        "strip-select-columns": "on-truncate",
        "strip-update-columns": "on-truncate",
        "collapse-select-tables": "on-truncate",
        "collapse-where-conditions": "on-truncate",
        "digest-hex-in-object-names": "false",
        "digest-stopwords": "limit,order",
        "digest-pfx-collapse": "tmp,temp,stage_",
        "digest-tags": "name",
    },
    "regexps-and-triggers": {
        "max-digest-length": "-1",
        "digest-protect-regexp": "^'?[A-Z]{2}[0-9]+",
        "strip-columns-regexp": "(?i)insert into",
        "strip-columns-regexp-select": "(?i)from users",
        "collapse-tables-regexp-select": "(?i)join",
        "collapse-where-cond-regexp": "(?i)where .* in ",
        "digest-flag-triggers": "information_schema,pg_catalog",
        "trigger-flags": "both",
        "digest-tags": "value",
    },
}


def tool_output(tool, mode, options, data):
    args = [tool, "--mode=" + mode, "--show-verb", "--show-digest", "--show-tags",
            "--config-file="]
    args += ["--%s=%s" % item for item in options.items()]
    env = {k: v for k, v in os.environ.items() if not k.startswith("OV_")}
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True, env=env).stdout


def records(data):
    return [r for r in data.split(b"\0") if r]


# The tool prints line feeds, carriage returns and tabs in its columns as
# spaces, so that one record stays one line of the same columns; the module
# gives the digest as it is.
_ONE_LINE = bytes.maketrans(b"\n\r\t", b"   ")


def column(text):
    return text.encode("utf-8", "surrogateescape").translate(_ONE_LINE)


def lines_of(results):
    out = bytearray()
    for r in results:
        out += b"%016x\t%s\t%s\t%s\n" % (
            r.id, column(r.verb), column(r.digest), column(r.tags_text))
    return bytes(out)


def python_child(corpus, options):
    """Runs in a process of its own: the module's lines for every mode."""
    import ov_query_id
    kwargs = {name.replace("-", "_"): value for name, value in options.items()}
    out = {}
    for mode in MODES:
        engine = ov_query_id.Engine(mode=mode, **kwargs)
        texts = records(read_corpus(corpus, mode))
        # str where the text is UTF-8, bytes elsewhere: both must give the
        # same as the raw bytes.
        mixed = []
        for i, t in enumerate(texts):
            try:
                mixed.append(t.decode("utf-8") if i % 2 else t)
            except UnicodeDecodeError:
                mixed.append(t)
        results = engine.digest_many(mixed)
        ids = engine.query_ids(texts)
        if ids != [r.id for r in results]:
            raise SystemExit("query_ids and digest_many disagree in mode " + mode)
        singles = [engine.digest(t) for t in texts[:200]]
        if singles != results[:200]:
            raise SystemExit("digest and digest_many disagree in mode " + mode)
        out[mode] = lines_of(results).decode("latin-1")
        del engine
    json.dump(out, sys.stdout)


def read_corpus(corpus, mode):
    with open(os.path.join(corpus, mode + ".nul"), "rb") as f:
        return f.read()


def compare(label, expected, got):
    if expected == got:
        print("ok   %s (%d lines)" % (label, expected.count(b"\n")))
        return True
    exp_lines, got_lines = expected.split(b"\n"), got.split(b"\n")
    for i, (a, b) in enumerate(zip(exp_lines, got_lines)):
        if a != b:
            print("FAIL %s line %d:\n  tool: %r\n  got:  %r" % (label, i + 1, a[:300], b[:300]))
            break
    else:
        print("FAIL %s: %d lines from the tool, %d here" % (label, len(exp_lines), len(got_lines)))
    return False


def tool_ids(tool, mode, options, data):
    args = [tool, "--mode=" + mode, "--config-file="]
    args += ["--%s=%s" % item for item in options.items()]
    env = {k: v for k, v in os.environ.items() if not k.startswith("OV_")}
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True, env=env).stdout


def dask_child(corpus, options, tool):
    """Runs in a process of its own, with its own cluster."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
    import dask_query_ids
    import ov_query_id
    from distributed import Client, LocalCluster

    kwargs = {name.replace("-", "_"): value for name, value in options.items()}
    ok = True
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=logging.ERROR)
    with cluster, Client(cluster) as client:
        for mode in MODES:
            engine = ov_query_id.Engine(mode=mode, **kwargs)
            path = os.path.join(corpus, mode + ".nul")
            expected = tool_ids(tool, mode, options, read_corpus(corpus, mode))
            ids = dask_query_ids.file_query_ids(client, path, engine, blocksize=256 * 1024)
            got = b"".join(b"%016x\n" % i for i in ids)
            ok &= compare("dask file %s" % mode, expected, got)
            texts = records(read_corpus(corpus, mode))[:3000]
            ids = dask_query_ids.texts_query_ids(client, texts, engine, npartitions=6)
            got = b"".join(b"%016x\n" % i for i in ids)
            first = b"".join(line + b"\n" for line in expected.split(b"\n")[:3000])
            ok &= compare("dask texts %s" % mode, first, got)
        # A bad text fails its task, and the client sees the module's error.
        try:
            dask_query_ids.texts_query_ids(client, ["select 1", 5], engine, npartitions=2)
            print("FAIL dask: a text of the wrong type gave no error")
            ok = False
        except TypeError as e:
            print("ok   dask bad text: %s" % e)
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("surface", choices=["c", "python", "dask", "python-child", "dask-child"])
    parser.add_argument("--tool")
    parser.add_argument("--dump")
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--options", help="JSON options (python-child)")
    parser.add_argument("--sets", help="comma-separated option set names (default all)")
    args = parser.parse_args()

    if args.surface == "python-child":
        python_child(args.corpus, json.loads(args.options))
        return 0
    if args.surface == "dask-child":
        return 0 if dask_child(args.corpus, json.loads(args.options), args.tool) else 1
    if not all(os.path.exists(os.path.join(args.corpus, m + ".nul")) for m in MODES):
        print("corpus not found in %s" % args.corpus)
        return 77

    sets = args.sets.split(",") if args.sets else list(OPTION_SETS)
    ok = True
    for set_name in sets:
        options = OPTION_SETS[set_name]
        if args.surface == "dask":
            child = subprocess.run(
                [sys.executable, os.path.abspath(__file__), "dask-child", "--corpus", args.corpus,
                 "--tool", args.tool, "--options", json.dumps(options)])
            ok &= child.returncode == 0
            continue
        expected = {m: tool_output(args.tool, m, options, read_corpus(args.corpus, m)) for m in MODES}
        if args.surface == "c":
            for mode in MODES:
                cmd = [args.dump, "mode=" + mode] + ["%s=%s" % kv for kv in options.items()]
                got = subprocess.run(cmd, input=read_corpus(args.corpus, mode),
                                     stdout=subprocess.PIPE, check=True).stdout
                ok &= compare("c %s %s" % (set_name, mode), expected[mode], got)
        elif args.surface == "python":
            child = subprocess.run(
                [sys.executable, os.path.abspath(__file__), "python-child", "--corpus", args.corpus,
                 "--options", json.dumps(options)], stdout=subprocess.PIPE, check=True)
            got = json.loads(child.stdout)
            for mode in MODES:
                ok &= compare("python %s %s" % (set_name, mode), expected[mode],
                              got[mode].encode("latin-1"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
