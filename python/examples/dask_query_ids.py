#!/usr/bin/python3
"""Query IDs with Dask over a NUL-separated file: one per record, or the
number of records per query ID, with the recipe of ov_query_id.dask.

    /usr/bin/python3 dask_query_ids.py queries.nul [--mode mysql] [--workers 2] [--count]
    /usr/bin/python3 dask_query_ids.py queries.nul --count --scheduler tcp://host1:8786

With --scheduler the same code runs on a cluster (dask scheduler on one
host, dask worker tcp://host1:8786 on the others); the file must then be
readable by every worker under the same path, or be a URL Dask can read.
"""

import argparse
import logging
import sys

import numpy

import ov_query_id
import ov_query_id.dask


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--mode", default="mysql")
    parser.add_argument("--count", action="store_true",
                        help="print each query ID with its number of records, most frequent first")
    parser.add_argument("--workers", type=int, default=2, help="local worker processes")
    parser.add_argument("--scheduler", help="address of a running dask scheduler")
    parser.add_argument("--blocksize", type=int, help="bytes per block (default: from the file size)")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    engine = ov_query_id.Engine(mode=args.mode)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None, silence_logs=logging.ERROR)
        client = Client(cluster)
    with client:
        if args.count:
            ids, counts = ov_query_id.dask.file_query_id_counts(client, args.path, engine, args.blocksize)
            for i in numpy.lexsort((ids, -counts)):
                sys.stdout.write("%016x\t%d\n" % (ids[i], counts[i]))
        else:
            for query_id in ov_query_id.dask.file_query_ids(client, args.path, engine, args.blocksize):
                sys.stdout.write("%016x\n" % query_id)
    if not args.scheduler:
        cluster.close()


if __name__ == "__main__":
    main()
