"""Logs into pandas: read_log reads what the converter reads, field for
field; top_query_shapes counts, sums and ranks as defined; the Dask module's
recipe gives the IDs of the records."""

import os
import subprocess
import tempfile
import unittest
import warnings

import numpy
import pandas

import ov_query_id
import ov_query_id.dask
from ov_query_id import Engine, LogError, OptionError, read_log, top_query_shapes

ROOT = os.environ.get("OV_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FIXTURES = os.path.join(ROOT, "logs", "fixtures")
CONVERTER = os.environ.get("OV_QUERY_RECORDS")

# Each fixture with the converter's options it is read with.
FIXTURE_OPTIONS = [
    ("mysql-slow", "mysql-slow.log", {}),
    ("pgsql-csvlog", "pgsql-csvlog.csv", {}),
    ("pgsql-jsonlog", "pgsql-jsonlog.json", {}),
    ("pgsql-stderr", "pgsql-stderr.log", {"log_line_prefix": "%m [%p] %q%u@%d "}),
    ("redis-monitor", "redis-monitor.log", {}),
    ("mssql-xe", "mssql-xe.xml", {}),
    ("csv", "queries.csv", {"time_field": "time", "user_field": "user", "database_field": "db",
                            "duration_field": "duration_ms", "duration_unit": "ms"}),
    ("jsonl", "queries.jsonl", {"time_field": "ts", "user_field": "user", "database_field": "db",
                                "duration_field": "took_ms", "duration_unit": "ms"}),
]


def converter_records(fmt, path, options):
    """The converter's records of a log, split into their five parts."""
    args = [CONVERTER] + ["--%s=%s" % (k.replace("_", "-"), v) for k, v in options.items()] + [fmt, path]
    env = {k: v for k, v in os.environ.items() if not k.startswith("OV_")}
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return [r.split(b"\t", 4) for r in run.stdout.split(b"\0") if r], run.stderr.decode()


class ReadLogTest(unittest.TestCase):
    @unittest.skipUnless(CONVERTER, "OV_QUERY_RECORDS names no converter")
    def test_every_fixture_reads_as_the_converter_reads_it(self):
        self.assertEqual(sorted(f for f, _ in ov_query_id.LOG_FORMATS), sorted(f for f, _, _ in FIXTURE_OPTIONS))
        for fmt, name, options in FIXTURE_OPTIONS:
            with self.subTest(format=fmt):
                path = os.path.join(FIXTURES, name)
                want, stderr = converter_records(fmt, path, options)
                frame = read_log(path, fmt, errors="ignore", **options)
                self.assertGreater(len(frame), 2)
                got = [[str(t).encode(), str(u).encode(), str(d).encode(),
                        b"" if pandas.isna(us) else b"%d" % us, q.encode("utf-8", "surrogateescape")]
                       for t, u, d, us, q in frame[["time", "user", "database", "duration_us", "query"]]
                       .itertuples(index=False)]
                self.assertEqual(got, want)
                # The problems are the converter's lines, without the file name.
                problems = ["%s:%d: %s" % (path, line, message) for line, message in frame.attrs["problems"]]
                self.assertEqual(problems, stderr.splitlines())
                with open(path, "rb") as f:
                    data = f.read()
                for source in (data, bytearray(data), memoryview(data)):
                    same = read_log(source, fmt, errors="ignore", **options)
                    pandas.testing.assert_frame_equal(same, frame)

    def test_columns_and_their_types(self):
        frame = read_log(os.path.join(FIXTURES, "mysql-slow.log"), "mysql-slow", errors="ignore")
        self.assertEqual(list(frame.columns), ["time", "user", "database", "duration_us", "query", "line"])
        self.assertEqual(str(frame["duration_us"].dtype), "Int64")
        self.assertEqual(frame["line"].dtype, numpy.uint64)
        # The entry with two statements: its duration goes with the first.
        two = frame[frame["line"] == 25]
        self.assertEqual(list(two["duration_us"].isna()), [False, True])
        empty = read_log(b"", "mysql-slow")
        self.assertEqual(len(empty), 0)
        self.assertEqual(list(empty.columns), list(frame.columns))

    def test_problems_warn_raise_or_stay_quiet(self):
        log = b"# User@Host: a[a] @ b []\n# Query_time: x\nSELECT 1;\n# User@Host: a[a] @ b []\n# Query_time: 1\nSELECT 2;\n"
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            frame = read_log(log, "mysql-slow")
        self.assertEqual(len(caught), 1)
        self.assertIn('<data>:2: unreadable Query_time "x", entry skipped', str(caught[0].message))
        self.assertEqual(list(frame["query"]), ["SELECT 2"])
        with self.assertRaises(LogError) as raised:
            read_log(log, "mysql-slow", errors="raise")
        self.assertEqual(raised.exception.problems, [(2, 'unreadable Query_time "x", entry skipped')])
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertEqual(len(read_log(log, "mysql-slow", errors="ignore")), 1)

    def test_bad_arguments(self):
        cases = [
            (("x", "mysql-slow"), dict(max_statement_length=0), OptionError, "must be at least 1"),
            (("x", "mysql-slow"), dict(no_such=1), OptionError, "flag provided but not defined: -no-such"),
            (("x", "mysql-slow"), dict(duration_unit="min"), OptionError, 'invalid value "min" for flag -duration-unit'),
            ((b"", "oracle-audit"), {}, OptionError, 'unknown log format "oracle-audit"'),
            (("/nonexistent/slow.log", "mysql-slow"), {}, FileNotFoundError, "/nonexistent/slow.log"),
            ((b"", "mysql-slow"), dict(errors="sometimes"), ValueError, "errors must be"),
            ((42, "mysql-slow"), {}, TypeError, ""),
        ]
        for args, kwargs, error, text in cases:
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(error) as raised:
                    read_log(*args, **kwargs)
                self.assertIn(text, str(raised.exception))

    def test_long_statements_are_skipped_not_kept(self):
        log = b"query\n" + b"SELECT '" + b"x" * 100 + b"'\nSELECT 1\n"
        frame = read_log(log, "csv", max_statement_length=50, errors="ignore")
        self.assertEqual(list(frame["query"]), ["SELECT 1"])
        self.assertEqual(frame.attrs["problems"], [(2, "statement longer than 50 bytes, skipped")])


class TopQueryShapesTest(unittest.TestCase):
    def setUp(self):
        self.engine = Engine(mode="mysql")

    def naive(self, frame):
        """The table computed the long way, one shape at a time."""
        rows = {}
        for text, duration in zip(frame["query"], frame["duration_us"]):
            query_id = self.engine.query_id(text)
            row = rows.setdefault(query_id, {"count": 0, "durations": [], "example": text})
            row["count"] += 1
            if not pandas.isna(duration):
                row["durations"].append(int(duration))
        out = {}
        for query_id, row in rows.items():
            durations = sorted(row["durations"])
            # Nearest rank: the smallest value with at least 95% at or below it.
            p95 = next((d for i, d in enumerate(durations, 1) if i * 100 >= 95 * len(durations)), None)
            out[query_id] = (row["count"], sum(durations) if durations else None, p95, row["example"])
        return out

    def test_counts_totals_and_the_95th_percentile(self):
        rng = numpy.random.default_rng(7)
        tables = ["orders", "users", "items", "carts", "stock", "prices", "notes", "tags", "votes", "links",
                  "files", "audit"]
        shapes = ["SELECT * FROM %s WHERE id = %%d" % t for t in tables]
        texts, durations = [], []
        for i in range(3000):
            shape = int(rng.integers(0, 12))
            texts.append(shapes[shape] % rng.integers(0, 10**6))
            # Shape 11 has no durations at all; others miss one now and then.
            missing = shape == 11 or rng.random() < 0.05
            durations.append(None if missing else int(rng.integers(1, 10 ** (shape % 6 + 1))))
        frame = pandas.DataFrame({"query": texts, "duration_us": pandas.array(durations, dtype="Int64")})
        table = top_query_shapes(frame, self.engine)
        want = self.naive(frame)
        self.assertEqual(len(table), len(want))
        for query_id, row in table.iterrows():
            count, total, p95, example = want[query_id]
            self.assertEqual(row["count"], count)
            self.assertEqual(None if pandas.isna(row["total_us"]) else row["total_us"], total)
            self.assertEqual(None if pandas.isna(row["p95_us"]) else row["p95_us"], p95)
            self.assertEqual(row["example"], example)
            self.assertEqual(row["digest"], self.engine.digest(example).digest)
        totals = table["total_us"].fillna(0).tolist()
        self.assertEqual(totals, sorted(totals, reverse=True))
        self.assertTrue(pandas.isna(table["total_us"].iloc[-1]))
        self.assertEqual(len(top_query_shapes(frame, self.engine, top=3)), 3)

    def test_small_cases(self):
        cases = [
            ("one statement", ["SELECT 1"], [7], [(1, 7, 7)]),
            ("nearest rank of 20 is the 19th", ["SELECT %d" % i for i in range(20)], list(range(1, 21)), [(20, 210, 19)]),
            ("nearest rank of 10 is the 10th", ["SELECT %d" % i for i in range(10)], list(range(10, 0, -1)), [(10, 55, 10)]),
            ("no rows", [], [], []),
        ]
        for name, texts, durations, want in cases:
            with self.subTest(name):
                frame = pandas.DataFrame({"query": pandas.Series(texts, dtype=object),
                                          "duration_us": pandas.array(durations, dtype="Int64")})
                table = top_query_shapes(frame, self.engine)
                self.assertEqual([(r["count"], r["total_us"], r["p95_us"]) for _, r in table.iterrows()], want)


class DaskModuleTest(unittest.TestCase):
    def test_merge_counts_adds_up(self):
        parts = [(numpy.array([1, 5, 9], dtype=numpy.uint64), numpy.array([2, 1, 1])),
                 (numpy.array([5, 7], dtype=numpy.uint64), numpy.array([3, 4])),
                 (numpy.empty(0, dtype=numpy.uint64), numpy.empty(0, dtype=numpy.int64))]
        ids, counts = ov_query_id.dask.merge_counts(*parts)
        self.assertEqual(ids.tolist(), [1, 5, 7, 9])
        self.assertEqual(counts.tolist(), [2, 4, 4, 1])

    def test_block_size(self):
        MiB = ov_query_id.dask.MiB
        # Eight blocks a worker, 1 to 64 MiB each.
        cases = [(0, 2, MiB), (100 * MiB, 2, 6553600), (100 * MiB + 1, 2, 6553601), (10 ** 12, 2, 64 * MiB),
                 (10 * MiB, 0, 10 * MiB)]
        for total, workers, want in cases:
            self.assertEqual(ov_query_id.dask.block_size(total, workers), want, (total, workers))

    def test_blocks_cut_at_records_and_the_ids_come_in_order(self):
        engine = Engine(mode="mysql")
        texts = ["SELECT %d FROM t%d WHERE a = '%s'" % (i, i % 5, "x" * (i % 37)) for i in range(2000)]
        with tempfile.NamedTemporaryFile(suffix=".nul") as f:
            f.write("\0".join(texts).encode())
            f.flush()
            want = engine.query_ids(texts, as_array=True)
            for blocksize in (1000, 4096, 1 << 20):
                blocks = ov_query_id.dask.file_blocks(f.name, blocksize)
                got = numpy.concatenate([ov_query_id.dask.block_query_ids(f.name, o, n, engine) for o, n in blocks])
                numpy.testing.assert_array_equal(got, want)

            from distributed import Client, LocalCluster
            with LocalCluster(n_workers=1, processes=False, dashboard_address=None) as cluster, Client(cluster) as client:
                numpy.testing.assert_array_equal(
                    ov_query_id.dask.file_query_ids(client, f.name, engine, blocksize=4096), want)
                ids, counts = ov_query_id.dask.file_query_id_counts(client, f.name, engine, blocksize=4096, fan_in=3)
                want_ids, want_counts = numpy.unique(want, return_counts=True)
                numpy.testing.assert_array_equal(ids, want_ids)
                numpy.testing.assert_array_equal(counts, want_counts)

    def test_with_query_ids_adds_a_column(self):
        engine = Engine(mode="pgsql")
        part = pandas.DataFrame({"sql": ["SELECT 1", "SELECT 2", "UPDATE t SET a = 1"]}, index=[7, 8, 9])
        out = ov_query_id.dask.with_query_ids(part, engine, query="sql", column="id")
        self.assertEqual(list(out.columns), ["sql", "id"])
        self.assertEqual(out["id"].dtype, numpy.uint64)
        self.assertEqual(out["id"].tolist(), [engine.query_id(t) for t in part["sql"]])


if __name__ == "__main__":
    unittest.main()
