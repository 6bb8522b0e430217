"""Database logs into pandas, and the query shapes that cost the most.

    >>> import ov_query_id
    >>> frame = ov_query_id.read_log("slow.log", "mysql-slow")
    >>> ov_query_id.top_query_shapes(frame, ov_query_id.Engine(mode="mysql")).head()

The logs are read by the same compiled readers as the ov-query-records
converter, with the same formats and options.
"""

import warnings

from . import _core

#: The log formats: (name, summary) pairs.
LOG_FORMATS = tuple(tuple(f) for f in _core.LOG_FORMATS)

_SHOWN_PROBLEMS = 5


class LogError(ValueError):
    """Entries of a log that could not be read (read_log with errors="raise").
    problems holds (line, message) pairs."""

    def __init__(self, message, problems):
        super().__init__(message)
        self.problems = problems


def _problems_text(source, problems):
    name = source if isinstance(source, str) else "<data>"
    lines = ["%s:%d: %s" % (name, line, message) for line, message in problems[:_SHOWN_PROBLEMS]]
    more = len(problems) - _SHOWN_PROBLEMS
    if more > 0:
        lines.append("... and %d more" % more)
    return "%d entries of the log were skipped:\n%s" % (len(problems), "\n".join(lines))


def read_log(source, format, *, errors="warn", **options):
    """The statements of a log as a pandas DataFrame, one row each, with
    the columns time, user, database (str, empty where the log has none),
    duration_us (nullable Int64, microseconds), query (the statement) and
    line (where its entry starts in the log).

    source is a path (str or os.PathLike) or the log's bytes (bytes,
    bytearray, memoryview, mmap). format is one of the converter's formats
    (LOG_FORMATS: "mysql-slow", "pgsql-csvlog", "pgsql-jsonlog",
    "pgsql-stderr", "redis-monitor", "mssql-xe", "csv", "jsonl"); options are
    the converter's, with '_' for '-' (log_line_prefix="%m [%p] %q%u@%d ",
    query_field="sql", duration_unit="ms", max_statement_length=...).

    Entries that cannot be read are skipped, as the converter skips them,
    and listed in frame.attrs["problems"] as (line, message) pairs; errors
    says what else happens: "warn" (one warning), "raise" (LogError) or
    "ignore". The parsing runs without the GIL.
    """
    if errors not in ("warn", "raise", "ignore"):
        raise ValueError('errors must be "warn", "raise" or "ignore", not %r' % (errors,))
    import pandas

    columns, problems = _core._read_log(source, format, options)
    durations = columns["duration_us"]
    columns["duration_us"] = pandas.arrays.IntegerArray(durations, durations < 0)
    frame = pandas.DataFrame(columns)
    frame.attrs["problems"] = problems
    if problems and errors != "ignore":
        text = _problems_text(source, problems)
        if errors == "raise":
            raise LogError(text, problems)
        warnings.warn(text, stacklevel=2)
    return frame


def top_query_shapes(frame, engine, *, query="query", duration="duration_us", top=None):
    """Which query shapes cost the most: the rows of frame grouped by the
    query ID of their query column, most total duration first.

    Returns a DataFrame indexed by query_id (uint64) with the columns count
    (statements), total_us (their summed duration), p95_us (the 95th
    percentile of their durations, the nearest-rank one: the smallest
    duration that at least 95 in 100 of them do not exceed), digest and
    example (the first statement of the shape). Durations missing from the
    log count in count but not in total_us or p95_us (NA when none is
    known). top keeps that many rows.
    """
    import numpy
    import pandas

    ids = engine.query_ids(frame[query], as_array=True)
    n = len(ids)
    order = numpy.argsort(ids, kind="stable")  # file order within a shape
    sorted_ids = ids[order]
    starts = numpy.flatnonzero(numpy.r_[True, sorted_ids[1:] != sorted_ids[:-1]]) if n else numpy.empty(0, int)
    shape_ids = sorted_ids[starts]
    counts = numpy.diff(numpy.r_[starts, n])
    examples = frame[query].to_numpy()[order[starts]] if n else numpy.empty(0, object)

    # The known durations, sorted within each shape.
    durations = pandas.array(frame[duration], dtype="Int64")
    known = ~durations.isna()
    known_ids = ids[known]
    values = durations[known].to_numpy(dtype=numpy.int64)
    by = numpy.lexsort((values, known_ids))
    known_ids, values = known_ids[by], values[by]
    group = numpy.searchsorted(shape_ids, known_ids)
    known_counts = numpy.bincount(group, minlength=len(shape_ids))
    totals = numpy.bincount(group, weights=values, minlength=len(shape_ids)).astype(numpy.int64)
    first = numpy.r_[0, numpy.cumsum(known_counts)[:-1]] if len(shape_ids) else numpy.empty(0, int)
    rank = (known_counts * 95 + 99) // 100  # ceil(0.95 n), from 1
    has = known_counts > 0
    p95 = numpy.zeros(len(shape_ids), dtype=numpy.int64)
    p95[has] = values[first[has] + rank[has] - 1]

    digests = [engine.digest(text).digest for text in examples]
    table = pandas.DataFrame(
        {
            "count": counts,
            "total_us": pandas.arrays.IntegerArray(totals, ~has),
            "p95_us": pandas.arrays.IntegerArray(p95, ~has),
            "digest": digests,
            "example": examples,
        },
        index=pandas.Index(shape_ids, name="query_id"),
    )
    table["_total"] = totals  # missing totals sort as 0, after every known one
    table = table.sort_values(["_total", "count"], ascending=False, kind="stable").drop(columns="_total")
    return table if top is None else table.head(top)
