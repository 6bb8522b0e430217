#!/usr/bin/env python3
"""The IDs, verbs, digests and tags of the corpus through the C library,
the Python module or Dask equal the tool's output, byte for byte, for every
mode and the main option sets.

    corpus_equality.py SURFACE --tool PATH --corpus DIR [--dump PATH]

SURFACE is c (the C program ovqid-dump, one process per mode and option
set), python (one Python process per option set), dask (query IDs on a
LocalCluster of two worker processes, one cluster per option set) or arrays
(query_ids over each kind of input numpy and pandas users pass,
record_query_ids over the file, and digest_many's DataFrame, for every mode
with the default options). Exits 77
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
        # The SQL options leave the redis mode alone: this set runs it with
        # the current command table, the default set with the classic one.
        "redis-commands": "current",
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
    """Runs in a process of its own, with its own cluster: the file recipe
    (IDs in file order, and counts per ID made on the workers) and the Dask
    DataFrame example (a query_id column, then a group-by)."""
    import dask.dataframe as dd
    import numpy
    import pandas
    import ov_query_id
    import ov_query_id.dask as dask_query_ids
    from distributed import Client, LocalCluster

    kwargs = {name.replace("-", "_"): value for name, value in options.items()}
    ok = True
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=logging.ERROR)
    meta = {"query": object, "query_id": numpy.uint64}
    with cluster, Client(cluster) as client:
        for mode in MODES:
            engine = ov_query_id.Engine(mode=mode, **kwargs)
            path = os.path.join(corpus, mode + ".nul")
            expected = tool_ids(tool, mode, options, read_corpus(corpus, mode))
            want = numpy.array([int(line, 16) for line in expected.split()], dtype=numpy.uint64)
            ids = dask_query_ids.file_query_ids(client, path, engine, blocksize=256 * 1024)
            got = b"".join(b"%016x\n" % i for i in ids)
            ok &= compare("dask file %s" % mode, expected, got)

            # Counted on the workers, merged three at a time.
            got_ids, got_counts = dask_query_ids.file_query_id_counts(client, path, engine,
                                                                      blocksize=256 * 1024, fan_in=3)
            want_ids, want_counts = numpy.unique(want, return_counts=True)
            good = numpy.array_equal(got_ids, want_ids) and numpy.array_equal(got_counts, want_counts)
            print("%s dask counts %s (%d IDs)" % ("ok  " if good else "FAIL", mode, len(want_ids)))
            ok &= good

            texts = records(read_corpus(corpus, mode))[:3000]
            frame = pandas.DataFrame({"query": [_text(t) for t in texts]})
            ddf = dd.from_pandas(frame, npartitions=6).map_partitions(
                dask_query_ids.with_query_ids, engine, meta=meta)
            column = ddf["query_id"].compute()
            sizes = ddf.groupby("query_id").size().compute().sort_index()
            first_ids, first_counts = numpy.unique(want[:3000], return_counts=True)
            good = (numpy.array_equal(column.to_numpy(), want[:3000])
                    and numpy.array_equal(sizes.index.to_numpy(dtype=numpy.uint64), first_ids)
                    and numpy.array_equal(sizes.to_numpy(), first_counts))
            print("%s dask DataFrame %s (%d rows)" % ("ok  " if good else "FAIL", mode, len(texts)))
            ok &= good
        # Every task carried its engine, and each worker process built each
        # configuration (one per mode) once.
        built = client.run(lambda: ov_query_id._engines_built)
        good = all(0 < n <= len(MODES) for n in built.values())
        print("%s dask engines built per worker process: %s" % ("ok  " if good else "FAIL",
                                                               sorted(built.values())))
        ok &= good
        # A bad text fails its task, and the client sees the module's error.
        bad = dd.from_pandas(pandas.DataFrame({"query": ["select 1", None, "select 2"]}), npartitions=2)
        try:
            bad.map_partitions(dask_query_ids.with_query_ids, engine, meta=meta).compute()
            print("FAIL dask: a missing text gave no error")
            ok = False
        except TypeError as e:
            print("ok   dask missing text: %s" % e)
    return ok


def _text(record):
    """str where the record is UTF-8, else the bytes."""
    try:
        return record.decode("utf-8")
    except UnicodeDecodeError:
        return record


# Fixed-width numpy arrays are as wide as their longest text (four bytes a
# character for str): they are built from the texts up to this length.
FIXED_WIDTH_LIMIT = 1024


def arrays_check(tool, corpus):
    """query_ids over each kind of input, as a list and as a uint64 array,
    against the tool's IDs; digest_many(as_frame=True) against the tool's
    lines; the refusal of a lone text."""
    import numpy
    import pandas
    import ov_query_id

    ok = True
    for mode in MODES:
        data = read_corpus(corpus, mode)
        expected = numpy.array([int(line, 16) for line in tool_ids(tool, mode, {}, data).split()],
                               dtype=numpy.uint64)
        texts = records(data)
        decoded = []
        for t in texts:
            try:
                decoded.append(t.decode("utf-8"))
            except UnicodeDecodeError:
                decoded.append(t)  # no str form: stays bytes
        strs = [i for i, t in enumerate(decoded) if isinstance(t, str)]
        narrow = [i for i, t in enumerate(texts) if len(t) <= FIXED_WIDTH_LIMIT]
        narrow_strs = sorted(set(narrow) & set(strs))
        kinds = [
            ("list of bytes", lambda: texts, None),
            ("list of str", lambda: [decoded[i] for i in strs], strs),
            ("numpy object array", lambda: numpy.array(decoded, dtype=object), None),
            ("pandas Series", lambda: pandas.Series(decoded), None),
            ("pandas Series, string dtype", lambda: pandas.Series([decoded[i] for i in strs], dtype="string"),
             strs),
            ("numpy U, texts <= %d bytes" % FIXED_WIDTH_LIMIT,
             lambda: numpy.array([decoded[i] for i in narrow_strs]), narrow_strs),
            ("numpy S, texts <= %d bytes" % FIXED_WIDTH_LIMIT,
             lambda: numpy.array([texts[i] for i in narrow]), narrow),
        ]
        engine = ov_query_id.Engine(mode=mode)
        for label, make, subset in kinds:
            want = expected if subset is None else expected[subset]
            kind = make()
            ids = engine.query_ids(kind, as_array=True)
            listed = engine.query_ids(kind)
            good = (isinstance(ids, numpy.ndarray) and ids.dtype == numpy.uint64
                    and numpy.array_equal(ids, want) and listed == want.tolist())
            print("%s %s %s: %d of %d texts" % ("ok  " if good else "FAIL", mode, label, len(want),
                                                len(texts)))
            ok &= good
            del kind
        ids = engine.record_query_ids(data)
        good = ids.dtype == numpy.uint64 and numpy.array_equal(ids, expected)
        print("%s %s record_query_ids over the file: %d records" % ("ok  " if good else "FAIL", mode, len(ids)))
        ok &= good
        frame = engine.digest_many(pandas.Series(decoded), as_frame=True)
        got = b"".join(b"%016x\t%s\t%s\t%s\n" % (i, column(v), column(d), column(t))
                       for i, v, d, t in zip(frame["id"], frame["verb"], frame["digest"], frame["tags"]))
        ok &= compare("%s digest_many as_frame" % mode, tool_output(tool, mode, {}, data), got)
        for lone in [decoded[0], texts[0], bytearray(texts[0])]:
            try:
                engine.query_ids(lone, as_array=True)
                print("FAIL %s: a lone %s was digested" % (mode, type(lone).__name__))
                ok = False
            except TypeError as e:
                print("ok   %s lone %s refused: %s" % (mode, type(lone).__name__, e))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("surface", choices=["c", "python", "dask", "arrays", "python-child", "dask-child"])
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

    if args.surface == "arrays":
        return 0 if arrays_check(args.tool, args.corpus) else 1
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
