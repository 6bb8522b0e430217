#!/usr/bin/python3
"""Dask DataFrame: a query ID column added partition by partition with
map_partitions (ov_query_id.dask.with_query_ids), then the number of
queries of each ID with groupby(...).size().

    /usr/bin/python3 dask_dataframe_query_ids.py queries.nul [--mode mysql] [--workers 2]
"""

import argparse
import logging

import dask.dataframe as dd
import numpy
import pandas
from distributed import Client, LocalCluster

import ov_query_id
import ov_query_id.dask


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--mode", default="mysql")
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()

    with open(args.path, "rb") as f:
        queries = [r.decode("utf-8", "replace") for r in f.read().split(b"\0") if r]
    engine = ov_query_id.Engine(mode=args.mode)

    with LocalCluster(n_workers=args.workers, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
         Client(cluster):
        # Or dd.read_csv / dd.read_parquet with a query column.
        ddf = dd.from_pandas(pandas.DataFrame({"query": queries}), npartitions=4)
        # The engine travels with each task by its options; each worker
        # process builds it once.
        ddf = ddf.map_partitions(ov_query_id.dask.with_query_ids, engine,
                                 meta={"query": object, "query_id": numpy.uint64})
        sizes = ddf.groupby("query_id").size().compute()

    sizes = sizes.sort_index().sort_values(ascending=False, kind="stable")
    for query_id, n in sizes.items():
        print("%016x %2d" % (query_id, n))


if __name__ == "__main__":
    main()
