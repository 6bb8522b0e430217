#!/usr/bin/python3
"""The query shapes of a MySQL slow log that cost the most time: the log
read into pandas by the converter's reader, then grouped by query ID with
the count, the total and the 95th percentile of the durations, and one
example statement of each shape.

    /usr/bin/python3 slow_log_top_shapes.py slow.log [--top 10]
"""

import argparse

import ov_query_id


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--top", type=int, default=10)
    args = parser.parse_args()

    frame = ov_query_id.read_log(args.path, "mysql-slow")  # time, user, database, duration_us, query, line
    shapes = ov_query_id.top_query_shapes(frame, ov_query_id.Engine(mode="mysql"), top=args.top)
    shapes[["total_us", "p95_us"]] = shapes[["total_us", "p95_us"]].astype(float) / 1000  # ms; NaN where unknown
    print("query_id          count  total_ms  p95_ms  example")
    for query_id, row in shapes.iterrows():
        example = " ".join(row["example"].split())  # one line
        print("%016x %6d %9.1f %7.1f  %s" % (query_id, row["count"], row["total_us"], row["p95_us"], example[:50]))


if __name__ == "__main__":
    main()
