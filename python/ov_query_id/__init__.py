"""Query texts to 64-bit query IDs, as the ov-query-id tool computes them.

    >>> import ov_query_id
    >>> engine = ov_query_id.Engine(mode="mysql", strip_select_columns="always")
    >>> engine.query_id("SELECT a FROM t WHERE id = 42")
    >>> engine.query_ids([b"SELECT 1", "SELECT 2"])

See Engine for the options.
"""

from ._core import Digest, DigestError, Engine, OptionError, __version__

__all__ = ["Digest", "DigestError", "Engine", "OptionError", "__version__"]
