"""Query IDs with Dask: over NUL-separated files, and as a column of a
Dask DataFrame.

    >>> from distributed import Client
    >>> import ov_query_id, ov_query_id.dask
    >>> engine = ov_query_id.Engine(mode="mysql")
    >>> with Client() as client:
    ...     ids, counts = ov_query_id.dask.file_query_id_counts(client, "queries.nul", engine)
    >>> ddf = ddf.map_partitions(ov_query_id.dask.with_query_ids, engine,
    ...                          meta={"query": object, "query_id": "uint64"})

How it scales:
- One task per block of the file: it reads the block (cut at NUL bytes, so
  no record is split) and digests its records with Engine.record_query_ids,
  which splits and digests without the GIL and without a Python object per
  record, and gives one numpy uint64 array, sent back as one buffer.
- The engine goes with every task by its options; unpickling it in a
  worker gives that process's one engine of those options, so each worker
  process builds it once, not once per task.
- Counting (what a group-by on the query ID gives) happens on the workers:
  each task counts its block, and a tree of merge tasks adds the counts up,
  so the client receives one small table, not an ID per record.
- Blocks are sized from the file and the number of workers (eight blocks a
  worker, 1 to 64 MiB each): a task's scheduling costs a millisecond or two,
  a block of a few MiB takes tens of milliseconds to digest.

Needs dask, distributed, fsspec and numpy (Debian: python3-dask,
python3-distributed, python3-fsspec, python3-numpy).
"""

import math

import fsspec
import fsspec.utils
import numpy
from dask import delayed

MiB = 1 << 20

__all__ = ["block_size", "file_blocks", "read_block", "block_query_ids", "block_counts", "merge_counts",
           "file_query_ids", "file_query_id_counts", "with_query_ids"]


def block_size(total, workers, per_worker=8, least=MiB, most=64 * MiB):
    """Bytes per block: per_worker blocks for each worker, within [least, most]."""
    return max(least, min(most, math.ceil(total / max(1, workers * per_worker))))


def file_blocks(path, blocksize):
    """(offset, length) of each block of the file."""
    with fsspec.open(path, "rb") as f:
        total = f.size
    return [(offset, min(blocksize, total - offset)) for offset in range(0, total, blocksize)]


def read_block(path, offset, length):
    """The NUL-separated records that start in [offset, offset + length),
    as one bytes object."""
    with fsspec.open(path, "rb") as f:
        return fsspec.utils.read_block(f, offset, length, delimiter=b"\0")


def block_query_ids(path, offset, length, engine):
    """The query IDs of the non-empty records of one block, as a numpy
    uint64 array."""
    return engine.record_query_ids(read_block(path, offset, length))


def block_counts(path, offset, length, engine):
    """(IDs, counts) of one block: its distinct query IDs, sorted, and how
    many records have each."""
    return numpy.unique(block_query_ids(path, offset, length, engine), return_counts=True)


def merge_counts(*parts):
    """(IDs, counts) of several (IDs, counts) pairs added up."""
    ids = numpy.concatenate([p[0] for p in parts])
    counts = numpy.concatenate([p[1] for p in parts])
    order = numpy.argsort(ids, kind="stable")
    ids, counts = ids[order], counts[order]
    if len(ids) == 0:
        return ids, counts
    starts = numpy.flatnonzero(numpy.r_[True, ids[1:] != ids[:-1]])
    return ids[starts], numpy.add.reduceat(counts, starts)


def _workers(client):
    return max(1, len(client.scheduler_info()["workers"]))


def file_query_ids(client, path, engine, blocksize=None):
    """The query ID of every non-empty record of a NUL-separated file, in
    file order, as a numpy uint64 array."""
    with fsspec.open(path, "rb") as f:
        total = f.size
    blocksize = blocksize or block_size(total, _workers(client))
    tasks = [delayed(block_query_ids, pure=False)(path, offset, length, engine)
             for offset, length in file_blocks(path, blocksize)]
    parts = client.compute(tasks, sync=True)
    return numpy.concatenate(parts) if parts else numpy.empty(0, dtype=numpy.uint64)


def file_query_id_counts(client, path, engine, blocksize=None, fan_in=16):
    """(IDs, counts): the distinct query IDs of a NUL-separated file, sorted,
    and the number of records of each, counted on the workers."""
    with fsspec.open(path, "rb") as f:
        total = f.size
    blocksize = blocksize or block_size(total, _workers(client))
    parts = [delayed(block_counts, pure=False)(path, offset, length, engine)
             for offset, length in file_blocks(path, blocksize)]
    if not parts:
        return numpy.empty(0, dtype=numpy.uint64), numpy.empty(0, dtype=numpy.int64)
    while len(parts) > 1:
        parts = [delayed(merge_counts, pure=False)(*parts[i:i + fan_in])
                 for i in range(0, len(parts), fan_in)]
    return client.compute(parts[0], sync=True)


def with_query_ids(part, engine, query="query", column="query_id"):
    """A pandas partition with a query ID column (uint64) beside its query
    column, for Dask DataFrame's map_partitions. The engine travels with
    each task by its options; each worker process builds it once."""
    return part.assign(**{column: engine.query_ids(part[query], as_array=True)})
