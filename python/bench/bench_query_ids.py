#!/usr/bin/env python3
"""Throughput of the Python module and of the Dask recipe.

1. query_ids on short OLTP texts (corpus records of at most --short bytes,
   repeated to --records) against the tool on the same records, both as
   records per CPU second (per core).
2. The Dask recipe on a NUL-separated file on a LocalCluster of one worker
   process and of two, wall time of the mapping (cluster start excluded).

    python/bench/bench_query_ids.py --tool build/tools/ov-query-id/ov-query-id --corpus ../shared/corpus
"""

import argparse
import logging
import os
import resource
import subprocess
import sys
import tempfile
import time


def short_records(corpus, mode, limit, count):
    with open(os.path.join(corpus, mode + ".nul"), "rb") as f:
        short = [r for r in f.read().split(b"\0") if 0 < len(r) <= limit]
    out = []
    while len(out) < count:
        out.extend(short)
    return out[:count]


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def tool_rate(tool, mode, path, n, runs):
    best = None
    for _ in range(runs):
        before = children_cpu()
        with open(path, "rb") as f:
            subprocess.run([tool, "--mode=" + mode, "--config-file="], stdin=f,
                           stdout=subprocess.DEVNULL, check=True)
        cpu = children_cpu() - before
        best = cpu if best is None else min(best, cpu)
    return n / best


def module_rate(engine, texts, runs):
    best = None
    for _ in range(runs):
        start = time.process_time()
        engine.query_ids(texts)
        cpu = time.process_time() - start
        best = cpu if best is None else min(best, cpu)
    return len(texts) / best


def dask_seconds(path, mode, workers, runs, blocksize):
    import ov_query_id
    import ov_query_id.dask as dask_query_ids
    from distributed import Client, LocalCluster

    engine = ov_query_id.Engine(mode=mode)
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                           host="127.0.0.1", dashboard_address=None, silence_logs=logging.ERROR)
    with cluster, Client(cluster) as client:
        dask_query_ids.file_query_ids(client, path, engine, blocksize)  # warm the workers
        best = None
        for _ in range(runs):
            start = time.perf_counter()
            dask_query_ids.file_query_ids(client, path, engine, blocksize)
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--mode", default="mysql")
    parser.add_argument("--short", type=int, default=120, help="longest short text, bytes")
    parser.add_argument("--records", type=int, default=300000)
    parser.add_argument("--dask-records", type=int, default=600000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    import ov_query_id

    texts = short_records(args.corpus, args.mode, args.short, args.records)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "short.nul")
        with open(path, "wb") as f:
            f.write(b"\0".join(texts) + b"\0")
        tool = tool_rate(args.tool, args.mode, path, len(texts), args.runs)
        engine = ov_query_id.Engine(mode=args.mode)
        module = module_rate(engine, texts, args.runs)
        del engine
        print("short OLTP texts (<= %d bytes, %d records, mode %s), records per CPU second:"
              % (args.short, len(texts), args.mode))
        print("  tool        %12.0f" % tool)
        print("  query_ids   %12.0f   %.2f of the tool (goal >= 0.5)" % (module, module / tool))

        big = os.path.join(tmp, "big.nul")
        with open(big, "wb") as f:
            written = 0
            while written < args.dask_records:
                f.write(b"\0".join(texts) + b"\0")
                written += len(texts)
        blocksize = max(1, os.path.getsize(big) // 16)
        one = dask_seconds(big, args.mode, 1, args.runs, blocksize)
        two = dask_seconds(big, args.mode, 2, args.runs, blocksize)
        print("Dask recipe, %d records in 16 blocks, wall seconds:" % written)
        print("  1 worker    %8.2f   (%.0f records/s)" % (one, written / one))
        print("  2 workers   %8.2f   (%.0f records/s)   %.2fx one worker (goal >= 1.5)"
              % (two, written / two, one / two))
        print("cores: %d; load average: %s" % (os.cpu_count(), " ".join("%.1f" % x for x in os.getloadavg())))


if __name__ == "__main__":
    main()
