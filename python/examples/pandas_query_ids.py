#!/usr/bin/python3
"""pandas: a query ID column beside the query texts, then the queries
grouped by their ID, most frequent first.

    /usr/bin/python3 pandas_query_ids.py queries.nul [--mode mysql]
"""

import argparse

import pandas

import ov_query_id


def read_queries(path):
    """One row per non-empty NUL-separated record of the file."""
    with open(path, "rb") as f:
        records = [r.decode("utf-8", "replace") for r in f.read().split(b"\0") if r]
    return pandas.DataFrame({"query": records})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--mode", default="mysql")
    args = parser.parse_args()

    df = read_queries(args.path)
    engine = ov_query_id.Engine(mode=args.mode)
    df["query_id"] = engine.query_ids(df["query"], as_array=True)  # numpy uint64, no int per row

    groups = df.groupby("query_id").agg(count=("query", "size"), first=("query", "first"))
    groups = groups.sort_values("count", ascending=False, kind="stable")
    for query_id, row in groups.iterrows():
        print("%016x %2d  %s" % (query_id, row["count"], row["first"][:60].rstrip()))


if __name__ == "__main__":
    main()
