"""Query IDs with Dask: over a NUL-separated file or a list of texts.

The recipe: each task builds (or reuses) one ov_query_id.Engine in its
worker process and maps Engine.query_ids over one partition. Engines
pickle by their options, so the same engine can be handed to every task.

    python3 dask_query_ids.py queries.nul [--mode mysql] [--workers 2]
    python3 dask_query_ids.py queries.nul --scheduler tcp://host:8786

With --scheduler the same code runs on a real cluster (dask scheduler on
one host, dask worker tcp://host:8786 on several); the file must then be
readable by every worker under the same path (or be an URL that dask can
read, such as s3://...).
"""

import argparse
import array
import logging
import sys

import dask.bag
import dask.bytes
from dask import delayed
from distributed import Client, LocalCluster

import ov_query_id


def _split_records(block):
    """The non-empty NUL-separated records of one block of the file."""
    return [record for record in block.split(b"\0") if record]


def _ids_of_block(engine, block):
    return _packed(engine.query_ids(_split_records(block)))


def _packed(ids):
    """IDs as one array of unsigned 64-bit numbers: distributed sends a
    list element by element, which costs far more than the digests."""
    return array.array("Q", ids)


def file_query_ids(client, path, engine, blocksize="16MiB"):
    """The query IDs of every non-empty record of a NUL-separated file, in
    file order. Blocks are cut at NUL bytes, so no record is split."""
    _, blocks = dask.bytes.read_bytes(path, delimiter=b"\0", blocksize=blocksize)
    parts = [delayed(_ids_of_block)(engine, block) for block in blocks[0]]
    ids = []
    for part in client.compute(parts, sync=True):
        ids.extend(part)
    return ids


def texts_query_ids(client, texts, engine, npartitions=8):
    """The query IDs of a list of texts (str or bytes), in order."""
    bag = dask.bag.from_sequence(texts, npartitions=npartitions)
    ids = bag.map_partitions(lambda part: _packed(engine.query_ids(part)))
    return ids.compute(scheduler=client.get)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--mode", default="mysql")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--scheduler", help="address of a running dask scheduler")
    parser.add_argument("--blocksize", default="16MiB")
    args = parser.parse_args(argv)

    engine = ov_query_id.Engine(mode=args.mode)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None,
                               silence_logs=logging.ERROR)
        client = Client(cluster)
    with client:
        for query_id in file_query_ids(client, args.path, engine, args.blocksize):
            sys.stdout.write("%016x\n" % query_id)


if __name__ == "__main__":
    main()
