"""The Python module: options and their errors, texts as str and bytes,
batches, numpy arrays and pandas Series, threads, pickling, and stubs that
match the module."""

import ast
import os
import pickle
import re
import subprocess
import sys
import threading
import unittest

import numpy
import pandas

import ov_query_id
from ov_query_id import DigestError, Engine, OptionError


class OptionsTest(unittest.TestCase):
    def test_bad_options_raise_the_tools_messages(self):
        cases = [
            (dict(mode="oracle"), 'invalid value "oracle" for flag -mode: value not allowed'),
            (dict(max_digest_length="ten"), 'invalid value "ten" for flag -max-digest-length'),
            (dict(no_such_option=1), "flag provided but not defined: -no-such-option"),
            (dict(strip_case="sometimes"), 'invalid value "sometimes" for flag -strip-case'),
            (dict(digest_protect_regexp="("), 'Invalid digest-protect-regexp regexp "("'),
            (dict(show_digest=True), "option -show-digest belongs to the tool's input and output"),
        ]
        for kwargs, message in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaises(OptionError) as caught:
                    Engine(**kwargs)
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))
                self.assertIsInstance(caught.exception, ValueError)
        with self.assertRaises(TypeError):
            Engine(digest_stopwords={"a": 1})

    def test_redis_commands_choose_the_command_table(self):
        cases = [
            (dict(mode="redis"), ""),
            (dict(mode="redis", redis_commands="classic"), ""),
            (dict(mode="redis", redis_commands="current"), "xadd orders * item ?"),
        ]
        for kwargs, want in cases:
            with self.subTest(kwargs=kwargs):
                engine = Engine(**kwargs)
                self.assertEqual(engine.digest("XADD orders * item book").digest, want)
                self.assertEqual(engine.digest("GET user:1").digest, "get user:?")
                # Pickling keeps the table.
                self.assertEqual(pickle.loads(pickle.dumps(engine)).digest("XADD o * f v").digest,
                                 engine.digest("XADD o * f v").digest)
        with self.assertRaises(OptionError) as caught:
            Engine(mode="redis", redis_commands="latest")
        self.assertTrue(str(caught.exception).startswith(
            'invalid value "latest" for flag -redis-commands: value not allowed'), str(caught.exception))

    def test_values_are_spelled_as_on_the_command_line(self):
        engine = Engine(mode="pgsql", digest_hex_in_object_names=False, strip_select_columns="always",
                        digest_stopwords=["limit", "order"], max_digest_length=500)
        self.assertEqual(engine.mode, "pgsql")
        self.assertEqual(engine.flags, 0x10000 | 0x20)
        self.assertEqual(engine.options["digest-stopwords"], "limit,order")
        self.assertEqual(engine.options["digest-hex-in-object-names"], "false")
        # The tool's default mode.
        self.assertEqual(Engine().mode, "mssql")

    def test_engines_with_different_settings_live_side_by_side(self):
        query = ("SELECT a, b FROM tmp_12345 t JOIN orders o ON o.id = t.id WHERE t.x = 1 AND t.y = 'z' "
                 "ORDER BY a LIMIT 10")
        full = "select a, b from tmp_? t join orders o on o.id=t.id where t.x=? and t.y=? order by a limit ?"
        tables = "select a, b from <tables: orders, t> where t.x=? and t.y=? order by a limit ?"
        cases = [
            (dict(mode="mysql"), full),
            (dict(mode="mysql", max_digest_length=30), "select a, b from tmp_? t join"),
            (dict(mode="mysql", digest_stopwords=["order"]), "select a, b from tmp_? t join order"),
            (dict(mode="mysql", digest_pfx_collapse=["ord"]),
             "select a, b from tmp_? t join ord? o on o.id=t.id where t.x=? and t.y=? ord? by a limit ?"),
            (dict(mode="mysql", collapse_where_cond_regexp="orders"),
             "select a, b from tmp_? t join orders o on o.id=t.id where <conditions> order by a limit ?"),
            (dict(mode="mysql", collapse_tables_regexp_select="join"), tables),
            (dict(mode="mysql", digest_flag_triggers=["JOIN"], trigger_flags="collapse-tables"), tables),
            (dict(), full),
        ]
        engines = [Engine(**kwargs) for kwargs, _ in cases]
        for _ in range(2):  # twice round: nothing carries over between engines
            for engine, (kwargs, want) in zip(engines, cases):
                with self.subTest(options=kwargs):
                    self.assertEqual(engine.digest(query).digest, want)

    @unittest.skipUnless(os.environ.get("OV_PROJECT_VERSION"), "the project version is not given")
    def test_version_is_the_projects(self):
        self.assertEqual(ov_query_id.__version__, os.environ["OV_PROJECT_VERSION"])


class DigestTest(unittest.TestCase):
    def setUp(self):
        self.engine = Engine(mode="mysql")

    def test_str_and_bytes_give_the_same(self):
        text = "SELECT name FROM users WHERE city = 'Zürich' /* app=web */"
        a = self.engine.digest(text)
        b = self.engine.digest(text.encode("utf-8"))
        c = self.engine.digest(bytearray(text.encode("utf-8")))
        self.assertEqual(a, b)
        self.assertEqual(a, c)
        self.assertEqual(a.verb, "select")
        self.assertEqual(a.tags, [("app", "web")])
        self.assertEqual(a.tags_text, "app:web")
        self.assertEqual(self.engine.query_id(text), a.id)
        self.assertIn("Digest(id=", repr(a))

    def test_bad_texts(self):
        for bad in [None, 5, ["select 1"], 1.5]:
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    self.engine.query_id(bad)
        with self.assertRaises(TypeError):
            self.engine.query_ids(["select 1", None])
        with self.assertRaises(TypeError):
            self.engine.query_ids(5)
        with self.assertRaises(UnicodeEncodeError):
            self.engine.query_id("select '\udcff'")
        # Texts that are odd but valid are digested, never a crash.
        for odd in ["", "\0\0", "'" * 10000, "(" * 50000, b"\xff" * 1000, "/*" * 1000]:
            self.assertIsInstance(self.engine.query_id(odd), int)

    def test_batches_match_single_calls(self):
        texts = ["select %d from t%d where a in (1,2,3)" % (i, i % 5) for i in range(500)]
        texts += [b"/* k=v */ update t set a=1", "", "insert into t values (1)"]
        ids = self.engine.query_ids(texts)
        self.assertEqual(ids, [self.engine.query_id(t) for t in texts])
        self.assertEqual(self.engine.digest_many(iter(texts)), [self.engine.digest(t) for t in texts])
        self.assertEqual(self.engine.query_ids([]), [])
        self.assertTrue(all(0 <= i < 2**64 for i in ids))

    def test_threads_share_an_engine_and_run_batches_in_parallel(self):
        texts = ["select a from t where id = %d" % i for i in range(3000)]
        expected = self.engine.query_ids(texts)
        results, errors = [], []

        def work():
            try:
                for _ in range(5):
                    results.append(self.engine.query_ids(texts))
                    results.append([d.id for d in self.engine.digest_many(texts[:100])])
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        for r in results:
            self.assertEqual(r, expected[: len(r)])

    def test_pickled_engine_digests_the_same(self):
        engine = Engine(mode="mysql", strip_select_columns="always", max_digest_length=12)
        copy = pickle.loads(pickle.dumps(engine))
        self.assertEqual(copy.options, engine.options)
        self.assertEqual(list(copy.options), list(engine.options))
        query = "select a, b from t where x = 1"
        self.assertEqual(copy.query_id(query), engine.query_id(query))
        self.assertNotEqual(copy.query_id(query), Engine(mode="mysql").query_id(query))

    def test_unpickling_gives_one_engine_per_process_and_options(self):
        # What a Dask worker sees: every task carries the engine, and the
        # worker builds it once.
        a = Engine(mode="pgsql", digest_stopwords=["limit"])
        b = Engine(mode="pgsql", digest_stopwords=["limit"])
        c = Engine(mode="pgsql", digest_stopwords=["order"])
        first = pickle.loads(pickle.dumps(a))
        self.assertIs(pickle.loads(pickle.dumps(b)), first)
        self.assertIs(pickle.loads(pickle.dumps(first)), first)
        other = pickle.loads(pickle.dumps(c))
        self.assertIsNot(other, first)
        self.assertEqual(other.options["digest-stopwords"], "order")
        # A bounded number of configurations is kept; an evicted one is
        # built again, still with its own options.
        for n in range(ov_query_id._ENGINES_KEPT + 1):
            pickle.loads(pickle.dumps(Engine(mode="mysql", max_digest_length=100 + n)))
        again = pickle.loads(pickle.dumps(a))
        self.assertIsNot(again, first)
        self.assertEqual(again.options, a.options)
        self.assertLessEqual(len(ov_query_id._engines), ov_query_id._ENGINES_KEPT)


def _stub_params(fn):
    """(positional names, keyword-only names) of a stub function, self left out."""
    args = fn.args
    return [a.arg for a in args.posonlyargs + args.args if a.arg != "self"], [a.arg for a in args.kwonlyargs]


def _real_params(method):
    """The same from the signature line that pybind11 puts first in a docstring."""
    line = method.__doc__.splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") ->")]
    positional, keyword = [], []
    target = positional
    for part in re.split(r",\s*(?![^\[]*\])", inside):
        name = part.split(":")[0].strip()
        if name == "*":
            target = keyword
        elif name and name != "self":
            target.append(name)
    return positional, keyword


class StubsTest(unittest.TestCase):
    def test_stubs_name_what_the_module_has(self):
        stub = os.path.join(os.path.dirname(ov_query_id.__file__), "_core.pyi")
        with open(stub) as f:
            tree = ast.parse(f.read())
        classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
        for name in ["Engine", "Digest", "OptionError", "DigestError"]:
            self.assertIn(name, classes)
        for cls_name in ["Engine", "Digest"]:
            functions = [n for n in classes[cls_name].body if isinstance(n, ast.FunctionDef)]
            stub_names = {n.name for n in functions if not n.name.startswith("_")}
            real = getattr(ov_query_id, cls_name)
            public = {n for n in dir(real) if not n.startswith("_")}
            self.assertEqual(public, stub_names, cls_name)
            for n in public:
                self.assertTrue(getattr(real, n).__doc__, "%s.%s has no docstring" % (cls_name, n))
            # Every stub of a method (each overload) takes the parameters the
            # module's method takes, keyword-only where it has them so.
            for fn in functions:
                if fn.name in public and not isinstance(getattr(real, fn.name), property):
                    with self.subTest(method="%s.%s" % (cls_name, fn.name), line=fn.lineno):
                        self.assertEqual(_stub_params(fn), _real_params(getattr(real, fn.name)))
        self.assertTrue(Engine.__doc__)


def _texts():
    texts = ["select %d from t%d where a in (1,2,3) /* k=v%d */" % (i, i % 7, i % 3) for i in range(300)]
    texts += ["SELECT name FROM users WHERE city = 'Zürich'", "select '名前' from t", "",
              "select a\0b from t", "  select 1  ", "INSERT INTO t VALUES (1)"]
    return texts


class ArraysTest(unittest.TestCase):
    """query_ids and digest_many over numpy arrays and pandas objects."""

    def setUp(self):
        self.engine = Engine(mode="mysql")
        self.texts = _texts()
        self.want = [self.engine.query_id(t) for t in self.texts]

    def test_every_kind_of_input_gives_the_ids_of_single_calls(self):
        texts, want = self.texts, self.want
        encoded = [t.encode() for t in texts]
        mixed = [t if i % 2 else t.encode() for i, t in enumerate(texts)]
        unicode = numpy.array(texts)
        cases = [
            ("list of str", texts, want),
            ("list of bytes", encoded, want),
            ("tuple", tuple(mixed), want),
            ("generator", (t for t in texts), want),
            ("numpy object array", numpy.array(mixed, dtype=object), want),
            ("numpy U", unicode, want),
            ("numpy U, big-endian", unicode.astype(unicode.dtype.newbyteorder(">")), want),
            ("numpy U, every other one", unicode[::2], want[::2]),
            ("numpy U, reversed", unicode[::-1], want[::-1]),
            ("numpy S", numpy.array(encoded), want),
            ("numpy object, every third one", numpy.array(mixed, dtype=object)[::3], want[::3]),
            ("pandas Series", pandas.Series(texts, index=range(1000, 1000 + len(texts))), want),
            ("pandas Series of bytes", pandas.Series(encoded), want),
            ("pandas Series, string dtype", pandas.Series(texts, dtype="string"), want),
            ("pandas Index", pandas.Index(texts), want),
            ("pandas column", pandas.DataFrame({"q": texts})["q"], want),
            ("empty list", [], []),
            ("empty numpy U", numpy.array([], dtype="U3"), []),
            ("empty Series", pandas.Series([], dtype=object), []),
        ]
        for label, kind, expected in cases:
            with self.subTest(kind=label):
                fresh = (lambda: (t for t in texts)) if label == "generator" else (lambda: kind)
                ids = self.engine.query_ids(fresh(), as_array=True)
                self.assertIsInstance(ids, numpy.ndarray)
                self.assertEqual(ids.dtype, numpy.uint64)
                self.assertEqual(ids.tolist(), expected)
                self.assertEqual(self.engine.query_ids(fresh()), expected)
                self.assertEqual([d.id for d in self.engine.digest_many(fresh())], expected)
        self.assertTrue(any(i >= 2**63 for i in want), "no ID with the top bit set among the texts")

    def test_fixed_width_texts_are_numpys_items(self):
        # numpy drops trailing NULs of fixed-width items; an inner NUL stays.
        for array in [numpy.array(["select a\0\0", "select a\0b", "x"]),
                      numpy.array([b"select a\0\0", b"select a\0b", b"x"])]:
            with self.subTest(dtype=str(array.dtype)):
                self.assertEqual(self.engine.query_ids(array, as_array=True).tolist(),
                                 [self.engine.query_id(item) for item in array])
                self.assertNotEqual(self.engine.query_id(array[0]), self.engine.query_id(array[1]))

    def test_lone_texts_and_wrong_containers_are_refused(self):
        for lone in ["SELECT 1", b"SELECT 1", bytearray(b"SELECT 1"), numpy.str_("SELECT 1")]:
            for method in [self.engine.query_ids, self.engine.digest_many]:
                with self.subTest(lone=lone, method=method.__name__):
                    with self.assertRaises(TypeError) as caught:
                        method(lone)
                    message = str(caught.exception)
                    self.assertIn("not a single", message)
                    self.assertIn("pass [text]", message)
        refused = [
            (numpy.array([["select 1"]]), "one-dimensional, not 2-dimensional"),
            (numpy.array([1, 2]), "dtype object, str (U) or bytes (S), not int64"),
            (pandas.Series(["select 1", numpy.nan]), "texts[1]: a query text must be str or bytes, not float"
                                                     " (a missing value?"),
            (numpy.array(["select 1", None], dtype=object), "texts[1]: a query text must be str or bytes, "
                                                            "not NoneType (a missing value?"),
            (pandas.Series(["select 1", None, "select 2"], dtype="string"), "texts[1]: a query text must be "
                                                                            "str or bytes, not "),
            (["select 1", "select 2", 3], "texts[2]: a query text must be str or bytes, not int"),
            (5, "not iterable"),
        ]
        for texts, message in refused:
            with self.subTest(message=message):
                with self.assertRaises(TypeError) as caught:
                    self.engine.query_ids(texts, as_array=True)
                self.assertIn(message, str(caught.exception))
        # A lone surrogate has no UTF-8 form, in an array as in a str.
        for texts in [["select '\udcff'"], numpy.array(["select '\udcff'"])]:
            with self.assertRaises(UnicodeEncodeError):
                self.engine.query_ids(texts, as_array=True)

    def test_record_query_ids_split_as_the_tool_does(self):
        import mmap
        import tempfile
        texts = [t.encode() for t in self.texts if t and "\0" not in t]
        want = [self.engine.query_id(t) for t in texts]
        data = b"\0".join(texts) + b"\0"
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.flush()
            with mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
                self.assertEqual(self.engine.record_query_ids(mapped).tolist(), want)
        cases = [
            ("bytes", data, {}, want),
            ("bytearray", bytearray(data), {}, want),
            ("memoryview", memoryview(data), {}, want),
            ("no separator at the end", data[:-1], {}, want),
            ("empty records skipped", b"\0\0" + data.replace(b"\0", b"\0\0\0"), {}, want),
            ("line feeds, as bytes", b"\n".join(texts), dict(separator=b"\n"), want),
            ("line feeds, as an int", b"\n".join(texts), dict(separator=10), want),
            ("a record split by its separator", b"select 1\nfrom t", dict(separator=b"\n"),
             [self.engine.query_id("select 1"), self.engine.query_id("from t")]),
            ("nothing", b"", {}, []),
            ("separators alone", b"\0\0\0", {}, []),
        ]
        for label, buffer, kwargs, expected in cases:
            with self.subTest(case=label):
                ids = self.engine.record_query_ids(buffer, **kwargs)
                self.assertEqual(ids.dtype, numpy.uint64)
                self.assertEqual(ids.tolist(), expected)
        with self.assertRaisesRegex(TypeError, "bytes-like data .* not str"):
            self.engine.record_query_ids(data.decode())
        for bad in [b"", b"\0\0", 256, -1, "\0"]:
            with self.subTest(separator=bad):
                with self.assertRaisesRegex(ValueError, "separator must be one byte"):
                    self.engine.record_query_ids(data, separator=bad)

    def test_digest_many_as_frame(self):
        series = pandas.Series(self.texts, index=range(5, 5 + len(self.texts)))
        frame = self.engine.digest_many(series, as_frame=True)
        results = self.engine.digest_many(self.texts)
        self.assertIsInstance(frame, pandas.DataFrame)
        self.assertEqual(list(frame.columns), ["id", "verb", "digest", "tags"])
        self.assertEqual(frame["id"].dtype, numpy.uint64)
        self.assertEqual(list(frame.index), list(series.index))
        self.assertEqual(frame["id"].tolist(), [r.id for r in results])
        self.assertEqual(frame["verb"].tolist(), [r.verb for r in results])
        self.assertEqual(frame["digest"].tolist(), [r.digest for r in results])
        self.assertEqual(frame["tags"].tolist(), [r.tags_text for r in results])
        self.assertIn("k:v1", frame["tags"].tolist())
        # A group-by over the frame counts what the IDs count.
        by_digest = frame.groupby("digest")["id"].nunique()
        self.assertTrue((by_digest == 1).all())
        # From a list, the rows are numbered from 0; no text, no rows.
        self.assertEqual(list(self.engine.digest_many(self.texts[:3], as_frame=True).index), [0, 1, 2])
        empty = self.engine.digest_many([], as_frame=True)
        self.assertEqual((len(empty), list(empty.columns)), (0, ["id", "verb", "digest", "tags"]))

    def test_numpy_is_imported_only_when_asked_for(self):
        script = r"""
import sys
import ov_query_id
engine = ov_query_id.Engine(mode="mysql")
engine.query_ids(["select 1"]); engine.digest_many(["select 1"])
engine.query_ids(iter(["select 1"])); engine.digest(b"select 1")
assert "numpy" not in sys.modules and "pandas" not in sys.modules, "imported without need"
sys.modules["numpy"] = None   # as if numpy were not installed
sys.modules["pandas"] = None
for call in [lambda: engine.query_ids(["select 1"], as_array=True),
             lambda: engine.digest_many(["select 1"], as_frame=True),
             lambda: engine.record_query_ids(b"select 1")]:
    try:
        call()
    except ImportError as e:
        print(e)
    else:
        raise SystemExit("no ImportError")
print(engine.query_ids(["select 1"]))
"""
        run = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(len(lines), 4, run.stdout)
        self.assertIn("query_ids(..., as_array=True) needs numpy", lines[0])
        self.assertIn("apt-get install python3-numpy", lines[0])
        self.assertIn("digest_many(..., as_frame=True) needs pandas", lines[1])
        self.assertIn("record_query_ids() needs numpy", lines[2])
        self.assertEqual(lines[3], str([Engine(mode="mysql").query_id("select 1")]))


if __name__ == "__main__":
    unittest.main()
