#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into seeds/<target>/.

The layouts follow the control values each target reads from the front of
its input (see the targets' sources)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(b):
    return bytes([len(b)]) + b


def sql(dialect, flags, length, query, prefixes=(), stops=(), triggers=(), trig_flags=0,
        preserve=None, columns=None, tables=None, where=None, out_limit=None, delims=b""):
    present = 0
    present |= 0x01 if prefixes else 0
    present |= 0x02 if stops else 0
    present |= 0x04 if triggers else 0
    present |= 0x08 if preserve is not None else 0
    present |= 0x10 if columns is not None else 0
    present |= 0x20 if tables is not None else 0
    present |= 0x40 if where is not None else 0
    present |= 0x80 if out_limit is not None else 0
    out = bytes([dialect]) + struct.pack(">I", flags) + bytes([length, present])
    for i in range(2):
        if present & 0x01:
            out += text(prefixes[i] if i < len(prefixes) else b"")
        if present & 0x02:
            out += text(stops[i] if i < len(stops) else b"")
        if present & 0x04:
            out += text(triggers[i] if i < len(triggers) else b"")
    if present & 0x04:
        out += struct.pack(">I", trig_flags)
    for bit, val in ((0x08, preserve), (0x10, columns), (0x20, tables), (0x40, where)):
        if present & bit:
            out += text(val)
    if present & 0x80:
        out += bytes([out_limit]) + text(delims)
    return out + query


DEFAULT_LEN = 255  # engine default
SQL_SEEDS = {
    "select_where": sql(2, 0, DEFAULT_LEN, b"SELECT * FROM t WHERE id = 42"),
    "mysql_quotes": sql(0, 0, DEFAULT_LEN, b"select `a`, \"x\\\"y\", 'z''q' from db.t # tail\n"),
    "pg_replication": sql(1, 0, DEFAULT_LEN, b"START_REPLICATION 0/3000000 TIMELINE 1"),
    "pg_dollar": sql(1, 0x4000, DEFAULT_LEN, b"select $1, $tag$body$tag$, e'\\x41' from t"),
    "mssql_brackets": sql(2, 0x80000, DEFAULT_LEN, b"SELECT [a b].[c] FROM [dbo].[tbl_123] WITH (NOLOCK)"),
    "tags": sql(2, 0x8C00, DEFAULT_LEN, b"/* app=billing user=7 */ select 1 /* x:y */",
                out_limit=0, delims=b"=::,"),
    "in_list": sql(0, 0x2000, DEFAULT_LEN, b"select a from t where b in (1, 2, 3) and c in (select d from u)"),
    "insert_values": sql(0, 0x200, DEFAULT_LEN, b"INSERT INTO t (a, b) VALUES (1, 'x'), (2, 'y'), (3, NULL)"),
    "update_set": sql(2, 0x80, DEFAULT_LEN, b"UPDATE t SET a = 1, b = 'q' WHERE c = 2"),
    "short_limit": sql(0, 0x40 | 0x100 | 0x200000 | 0x800000, 20,
                       b"select aaaa, bbbb, cccc from t where x = 1 and y = 2 or z in (1,2)"),
    "multi_statement": sql(2, 0x40000, DEFAULT_LEN, b"select 1; select 2; update t set a=1"),
    # Long chains of statements that drop bytes before each ';', at the
    # largest length limit (220), without one (255), and with the chain
    # inside a subquery and run into an open comment.
    "chain_blanks": sql(0, 0x2, 220, b"x  ;" * 900),
    "chain_comments": sql(3, 0x1000, DEFAULT_LEN, b"/**/;" * 700 + b"select 1"),
    "chain_subquery": sql(1, 0x100000, 220, b"select a from t where b in (select c ;  " * 90 + b"/* open"),
    "chain_short_limit": sql(2, 0x40, 40, b"select  a ,  b ;  " * 100, stops=(b"zz",)),
    "case_where": sql(1, 0x1000000 | 0x400000, DEFAULT_LEN,
                      b"select case when a > 1 then 'x' else 'y' end from t where a = 1 and b = 2"),
    "collapse_tables": sql(0, 0x100000, DEFAULT_LEN, b"select * from a join b on a.id = b.id, c where 1=1"),
    "triggers": sql(2, 0, DEFAULT_LEN, b"SELECT aaaa, bbbb FROM Table_One WHERE x = 1",
                    triggers=(b"table_one", b"  Foo\tBAR "), trig_flags=0x2A0),
    "stop_prefix": sql(0, 0, DEFAULT_LEN, b"select * from temp_12345 where a = 1 order by b limit 10",
                       prefixes=(b"temp_", b"tmp_"), stops=(b" order by", b"limit")),
    "regexps": sql(0, 0x100020 | 0x400000, DEFAULT_LEN, b"select a, b from users u where u.id = 5",
                   preserve=b"^'keep", columns=b"users", tables=b"join", where=b"id"),
    "preserve_all": sql(1, 0, DEFAULT_LEN, b"select 'lit', 42 from t", preserve=b"*"),
    "comments": sql(0, 0x1000, DEFAULT_LEN, b"/*!40101 SET x=1 */ -- line\nselect /* c */ 1 # hash"),
    "unterminated": sql(2, 0, DEFAULT_LEN, b"select 'abc from \"t /* x"),
    "nested": sql(1, 0, 64, b"select * from (select * from (select a from (select 1) x) y) z where q in ((1),(2))"),
    "hex_names": sql(2, 0x10000, DEFAULT_LEN, b"select * from t_0xdeadbeef_123 where h = 0x1F and f = 1.5e-3"),
    "utf8": sql(0, 0, DEFAULT_LEN, "select 'é' from ü where ß = 1".encode()),
    "long_max": sql(3, 0x2 | 0x20000, 200, b"select " + b"a, " * 300 + b"b from t"),
}

REDIS_SEEDS = {
    "get": b"GET user:1000",
    "set_ex": b"SET k v EX 100",
    "hmset": b"HMSET h name1 x1 name2 x2 name3 x3",
    "client_kill": b"client kill 1.2.3.4:5",
    "config_set": b"config set maxmemory 100mb",
    "scan": b"scan 0 match user:* count 100",
    "bitop": b"bitop and dest k1 k2 k3 k4",
    "unicode_space": "\u3000get\u00a0 é123 ".encode(),
    "object": b"object encoding",
    "eval": b"eval script 0",
    "xadd": b"XADD orders * item book qty 2",
    "hello_auth": b"HELLO 3 AUTH alice pw SETNAME app",
    "hsetex": b"HSETEX h FNX EX 60 FIELDS 2 f1 v1 f2 v2",
    "cluster_keyslot": b"CLUSTER KEYSLOT user:{9}",
    "client_id": b"client id",
    "xreadgroup": b"XREADGROUP GROUP g c COUNT 10 BLOCK 0 STREAMS s1 s2 > >",
}


def loop(choice, rsep, fsep, flags, length, body):
    return bytes([choice, rsep, fsep]) + struct.pack(">I", flags) + bytes([length]) + body


LOOP_SEEDS = {
    "redis_plain": loop(3, 0, 9, 0, 128, b"GET user:1\0SET a b\0\0unknown x\0"),
    "mssql_columns": loop(0x38 | 0x40, 0, 9, 0, 128, b"42\tSELECT * FROM t WHERE id = 42\0no tab\0"),
    "mysql_newline": loop(1 | 0x08, 10, 0xA7, 0x20, 2, b"select a, b from t\nselect 1\r\n\n"),
    "pgsql_two_fields": loop(2 | 0x80 | 0x10, 0, 9, 0, 128, b"a\tb\tselect $1\0a\tselect 2\0"),
}

# The threaded loop reads one more control byte after the loop's: workers
# 1 + shape % 4, batch bytes 1 + (shape >> 2) * 3.
def threaded(shape, seed):
    return seed[:8] + bytes([shape]) + seed[8:]


THREADED_SEEDS = {
    name: threaded(shape, data)
    for (name, data), shape in zip(LOOP_SEEDS.items(), (0x01, 0x0B, 0x16, 0xFF))
}
THREADED_SEEDS["huge_among_small"] = threaded(
    0x05, loop(3 | 0x10, 0, 9, 0, 128, b"get a\0\0get " + b"k" * 3000 + b"\0get b\0\0\0"))

SPLIT_SEEDS = {
    "nul_tab": bytes([0, 9, 2, 7]) + b"a\tb\tq\0x\t\0\0tail",
    "newline": bytes([10, ord(","), 1, 1]) + b"1,select 1\n2,select 2\n",
    "long": bytes([0, 9, 0, 3]) + b"x" * 500 + b"\0y",
}


def pieces(args, env):
    return bytes([len(args)]) + b"\0".join(p.encode() for p in list(args) + list(env))


CMDLINE_SEEDS = {
    "mode": pieces(["--mode=redis", "-show-digest"], ["OV_DECIMAL=true"]),
    "help": pieces(["--help"], []),
    "help_json": pieces(["-help-json"], []),
    "version": pieces(["--version"], []),
    "license": pieces(["--license"], []),
    "help_secret": pieces(["--help-secret"], []),
    "digest_opts": pieces(["--max-digest-length", "0", "--digest-stopwords=a,b", "--strip-case=always",
                           "--digest-flag-triggers=x, y", "--trigger-flags=both"],
                          ["OV_DIGEST_PROTECT_REGEXP=(", "OV_STRIP_COLUMNS_REGEXP=users"]),
    "bad": pieces(["--mode=oracle", "--record-sep=xyz", "--extra-fields=-1", "--", "rest"], ["OV_BOGUS=1"]),
    "bytes": pieces(["--field-sep=\\xa7", "--record-sep=\\n", "--collapse-where-conditions=on-truncate"],
                    ["OV_MAX_DIGEST_LENGTH=99999999999999999999"]),
}

CONFIG_SEEDS = {
    "object": b'{"mode": "mysql", "show-digest": true, "max-digest-length": 65001}',
    "lists": b'{"digest-stopwords": ["a", "b"], "digest-pfx-collapse": [], "extra-fields": 2.5}',
    "nested": b'{"mode": {"x": [1, {"y": null}]}, "decimal": "maybe"}',
    "regexp": b'{"digest-protect-regexp": "(", "strip-columns-regexp-select": "[a-"}',
    "not_object": b'[1, 2, 3]',
    "null": b'null',
    "bom": b'\xef\xbb\xbf{}',
    "latin1": b'{"mode": "m\xe9"}',
    "deep": b"[" * 200 + b"]" * 200,
    "param_store": b'{"parameter-store-prefix": "_x_", "config-file": "nope"}',
    "help": b'{"help": true}',
}

# First byte: 0 command line, 1 STS answer, 2 credential_process answer,
# 3 shared config file.
AWS_SETTINGS_SEEDS = {
    "cmdline": b"\x00/usr/bin/helper --as 'a b' \"c \\\"d\\\"\" e\\ f ''",
    "cmdline_unclosed": b"\x00helper 'x",
    "sts_ok": b"\x01<AssumeRoleResponse><AssumeRoleResult><Credentials><AccessKeyId>A"
              b"</AccessKeyId><SecretAccessKey>s</SecretAccessKey><SessionToken>t"
              b"</SessionToken><Expiration>2026-12-15T13:00:00Z</Expiration></Credentials>"
              b"</AssumeRoleResult></AssumeRoleResponse>",
    "sts_error": b"\x01<ErrorResponse><Error><Code>AccessDenied</Code><Message>no</Message>"
                 b"</Error><RequestId>r</RequestId></ErrorResponse>",
    "sts_doctype": b"\x01<!DOCTYPE a [<!ENTITY b \"c\">]><a>&b;</a>",
    "process": b'\x02{"Version": 1, "AccessKeyId": "A", "SecretAccessKey": "s", '
               b'"Expiration": "2026-12-15T13:00:00.5Z"}',
    "ini": b"\x03[profile p]\nrole_arn = x\nservices = s\n[services s]\nsts =\n"
           b"  endpoint_url = https://h\n\t= v\n[broken\n",
}

# Messages: a two-byte head (top bit: bytes made from one seed byte; low 11
# bits: the length), then the seed byte or the bytes.
def given(b):
    return struct.pack(">H", len(b)) + b


def made(length, seed):
    return struct.pack(">H", 0x8000 | length) + bytes([seed])


MD5_LANES_SEEDS = {
    "rfc1321": b"".join(given(m) for m in (b"", b"a", b"abc", b"message digest",
                                           b"abcdefghijklmnopqrstuvwxyz")),
    "block_edges": b"".join(made(n, n) for n in (55, 56, 63, 64, 119, 120, 127, 128, 0, 1)),
    "long_last": b"".join(made(20, i) for i in range(9)) + made(1100, 7),
    "long_first": made(2047, 3) + b"".join(given(b"select ?") for _ in range(12)),
    "short_input": given(b"abc")[:2] + b"ab",
}


def write(target, seeds):
    d = os.path.join(HERE, "seeds", target)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("sql_digest", SQL_SEEDS)
    write("redis_digest", REDIS_SEEDS)
    write("record_loop", LOOP_SEEDS)
    write("threaded_loop", THREADED_SEEDS)
    write("record_split", SPLIT_SEEDS)
    write("cmdline", CMDLINE_SEEDS)
    write("config_file", CONFIG_SEEDS)
    write("aws_settings", AWS_SETTINGS_SEEDS)
    write("md5_lanes", MD5_LANES_SEEDS)
