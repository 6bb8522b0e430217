"""Query texts to 64-bit query IDs, as the ov-query-id tool computes them.

    >>> import ov_query_id
    >>> engine = ov_query_id.Engine(mode="mysql", strip_select_columns="always")
    >>> engine.query_id("SELECT a FROM t WHERE id = 42")
    >>> engine.query_ids([b"SELECT 1", "SELECT 2"])
    >>> df["query_id"] = engine.query_ids(df["query"], as_array=True)   # numpy uint64

A database log into pandas, and the query shapes that cost the most:

    >>> frame = ov_query_id.read_log("slow.log", "mysql-slow")
    >>> ov_query_id.top_query_shapes(frame, ov_query_id.Engine(mode="mysql"))

See Engine for the options; ov_query_id.dask holds the Dask recipe.
"""

import collections
import threading

from ._core import Digest, DigestError, Engine, OptionError, __version__
from .logs import LOG_FORMATS, LogError, read_log, top_query_shapes

__all__ = ["Digest", "DigestError", "Engine", "LOG_FORMATS", "LogError", "OptionError", "__version__",
           "read_log", "top_query_shapes"]

# The engines that unpickling gave in this process, by their options: a
# Dask worker that runs many tasks, each carrying an engine, builds each
# configuration once. The least recently used go first past the limit.
_ENGINES_KEPT = 32
_engines = collections.OrderedDict()
_engines_lock = threading.Lock()
_engines_built = 0  # how many _shared_engine built, for tests


def _shared_engine(options):
    """The engine of these (name, value) option pairs in this process."""
    key = tuple((str(name), str(value)) for name, value in options)
    with _engines_lock:
        engine = _engines.get(key)
        if engine is not None:
            _engines.move_to_end(key)
            return engine
    engine = Engine._from_options(key)  # built outside the lock: regular expressions take a while
    global _engines_built
    with _engines_lock:
        _engines_built += 1
        engine = _engines.setdefault(key, engine)
        _engines.move_to_end(key)
        while len(_engines) > _ENGINES_KEPT:
            _engines.popitem(last=False)
    return engine
