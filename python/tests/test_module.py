"""The Python module: options and their errors, texts as str and bytes,
batches, threads, pickling, and stubs that match the module."""

import ast
import os
import pickle
import threading
import unittest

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
        engine = Engine(mode="mysql", strip_select_columns="always")
        copy = pickle.loads(pickle.dumps(engine))
        self.assertEqual(copy.options, engine.options)
        self.assertEqual(copy.query_id("select a, b from t"), engine.query_id("select a, b from t"))


class StubsTest(unittest.TestCase):
    def test_stubs_name_what_the_module_has(self):
        stub = os.path.join(os.path.dirname(ov_query_id.__file__), "_core.pyi")
        with open(stub) as f:
            tree = ast.parse(f.read())
        classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
        for name in ["Engine", "Digest", "OptionError", "DigestError"]:
            self.assertIn(name, classes)
        for cls_name in ["Engine", "Digest"]:
            stub_names = {n.name for n in classes[cls_name].body if isinstance(n, ast.FunctionDef)}
            real = getattr(ov_query_id, cls_name)
            public = {n for n in dir(real) if not n.startswith("_")}
            self.assertEqual(public, stub_names - {"__init__", "__eq__"}, cls_name)
            for n in public:
                self.assertTrue(getattr(real, n).__doc__, "%s.%s has no docstring" % (cls_name, n))
        self.assertTrue(Engine.__doc__)


if __name__ == "__main__":
    unittest.main()
