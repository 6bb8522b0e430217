#!/usr/bin/python3
"""Dask scaling of the NUL-separated file recipe: one local worker process
against two, counting query IDs per block on the workers (what a group-by
on the query ID gives), over a file of --size-mb megabytes made at run time
from the corpus.

    python/bench/dask_scaling.py --corpus ../shared/corpus [--size-mb 100] [--pairs 5]

--pairs pairs of runs, alternating which goes first: for each run a
LocalCluster of that many worker processes (one thread each, on 127.0.0.1)
starts, is warmed with one pass (the workers import the module and build
the engine), then --passes passes of file_query_id_counts over the whole
file are timed and the best is kept, and the cluster stops. Prints each
run's wall time and CPU time (the worker processes, and this process, where
LocalCluster runs the scheduler and the nannies beside the client), each
pair's ratio, the best and the median, and the load average before and
after.
"""

import argparse
import logging
import os
import resource
import statistics
import sys
import tempfile
import time

import numpy  # noqa: E402
import psutil  # noqa: E402
from distributed import Client, LocalCluster  # noqa: E402

import ov_query_id  # noqa: E402
import ov_query_id.dask as dask_query_ids  # noqa: E402

MiB = 1 << 20


def make_file(path, corpus, mode, size):
    """Corpus records of the mode, repeated up to size bytes; returns the
    number of records."""
    with open(os.path.join(corpus, mode + ".nul"), "rb") as f:
        records = [r for r in f.read().split(b"\0") if r]
    chunk = b"\0".join(records) + b"\0"
    written = count = 0
    with open(path, "wb") as f:
        while written < size:
            f.write(chunk)
            written += len(chunk)
            count += len(records)
    return count


def _own_cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def _cpu(process):
    t = process.cpu_times()
    return t.user + t.system


def timed_pass(client, workers, path, engine, blocksize):
    """One pass: wall seconds, CPU seconds of the workers and of this
    process, and the counts."""
    workers0 = sum(_cpu(w) for w in workers)
    own0 = _own_cpu()
    start = time.perf_counter()
    ids, counts = dask_query_ids.file_query_id_counts(client, path, engine, blocksize)
    wall = time.perf_counter() - start
    own = _own_cpu() - own0
    return {"wall": wall, "workers": sum(_cpu(w) for w in workers) - workers0, "here": own,
            "records": int(counts.sum()), "ids": len(ids)}


def one_run(n, path, engine, blocksize, passes, records):
    """The best of passes timed passes on a new cluster of n worker processes."""
    with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
         Client(cluster) as client:
        workers = [psutil.Process(pid) for pid in client.run(os.getpid).values()]
        warm = timed_pass(client, workers, path, engine, blocksize)
        if warm["records"] != records:
            raise SystemExit("%d workers counted %d records, not %d" % (n, warm["records"], records))
        return min((timed_pass(client, workers, path, engine, blocksize) for _ in range(passes)),
                   key=lambda r: r["wall"])


def load():
    return " ".join("%.2f" % x for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--mode", default="mysql")
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--blocksize-mib", type=float,
                        help="block size (default: the recipe's own for two workers, eight blocks each)")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--passes", type=int, default=2, help="timed passes per run; the best is kept")
    parser.add_argument("--work", help="folder for the generated file (default a temporary one)")
    args = parser.parse_args()

    engine = ov_query_id.Engine(mode=args.mode)
    with tempfile.TemporaryDirectory(dir=args.work) as tmp:
        path = os.path.join(tmp, "queries.nul")
        records = make_file(path, args.corpus, args.mode, int(args.size_mb * 1e6))
        size = os.path.getsize(path)
        # The same blocks for one worker and for two.
        blocksize = (int(args.blocksize_mib * MiB) if args.blocksize_mib
                     else dask_query_ids.block_size(size, workers=2))
        blocks = len(dask_query_ids.file_blocks(path, blocksize))
        print("file: %.1f MB, %d records (%s corpus, repeated); %d blocks of %.2f MiB"
              % (size / 1e6, records, args.mode, blocks, blocksize / MiB))
        print("load average before: %s" % load())
        runs = {1: [], 2: []}
        for pair in range(args.pairs):
            for n in ((1, 2) if pair % 2 == 0 else (2, 1)):
                r = one_run(n, path, engine, blocksize, args.passes, records)
                runs[n].append(r)
                print("  %d worker%s  wall %6.3f s  CPU: workers %6.3f s, client and scheduler %5.3f s"
                      % (n, "s" if n > 1 else " ", r["wall"], r["workers"], r["here"]))
            print("  pair %d: %.2fx  (load %s)" % (pair + 1, runs[1][-1]["wall"] / runs[2][-1]["wall"], load()))
        if len({r["ids"] for n in runs for r in runs[n]}) != 1:
            raise SystemExit("the runs counted different numbers of query IDs")
        print("load average after: %s" % load())
        best = {n: min(r["wall"] for r in runs[n]) for n in runs}
        median = {n: statistics.median(r["wall"] for r in runs[n]) for n in runs}
        cpu = {n: statistics.median(r["workers"] + r["here"] for r in runs[n]) for n in runs}
        ratios = [a["wall"] / b["wall"] for a, b in zip(runs[1], runs[2])]
        for n in (1, 2):
            print("%d worker%s: best %.3f s (%.0f MB/s, %.2f M records/s), median %.3f s, median CPU %.3f s"
                  % (n, "s" if n > 1 else " ", best[n], size / 1e6 / best[n], records / 1e6 / best[n],
                     median[n], cpu[n]))
        print("2 workers / 1 worker: pairs %s; %.2fx at the best, %.2fx at the median, for %.2fx the CPU time"
              " (goal >= 1.75x)" % (" ".join("%.2fx" % r for r in ratios), best[1] / best[2],
                                   median[1] / median[2], cpu[2] / cpu[1]))


if __name__ == "__main__":
    main()
