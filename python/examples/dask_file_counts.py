#!/usr/bin/python3
"""Dask over a NUL-separated file: the number of records of each query ID,
counted on the workers, most frequent first.

    /usr/bin/python3 dask_file_counts.py queries.nul
"""

import logging
import sys

import numpy
from distributed import Client, LocalCluster

import ov_query_id
import ov_query_id.dask


def main():
    engine = ov_query_id.Engine(mode="mysql")
    with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
         Client(cluster) as client:
        ids, counts = ov_query_id.dask.file_query_id_counts(client, sys.argv[1], engine)
    for i in numpy.lexsort((ids, -counts)):
        print("%016x %2d" % (ids[i], counts[i]))


if __name__ == "__main__":
    main()
