#!/usr/bin/env python3
"""A MySQL slow query log made from the corpus, for measuring the
converter: every record of a NUL-separated file becomes one entry (# Time,
# User@Host, # Query_time, SET timestamp and the statement with the ';' the
server adds, a use line whenever the database changes), the records taken
round and round until the log has the size asked for.

    make_slow_log.py CORPUS_FILE OUT --megabytes 200
"""

import argparse
import random


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("out")
    parser.add_argument("--megabytes", type=int, default=200)
    args = parser.parse_args()
    with open(args.corpus, "rb") as f:
        records = [r for r in f.read().split(b"\0") if r]
    rng = random.Random(1)
    users = [b"shop", b"report", b"auth", b"batch"]
    databases = [b"shop", b"stats", b"users"]
    limit = args.megabytes * 1000 * 1000
    written = 0
    second = 1709287200
    database = None
    with open(args.out, "wb") as out:
        out.write(b"/usr/sbin/mysqld, Version: 8.0.36 (MySQL Community Server - GPL). started with:\n"
                  b"Tcp port: 3306  Unix socket: /var/run/mysqld/mysqld.sock\n"
                  b"Time                 Id Command    Argument\n")
        i = 0
        while written < limit:
            statement = records[i % len(records)]
            i += 1
            second += rng.random() < 0.3
            user = users[i % len(users)]
            entry = [b"# Time: 2024-03-01T%02d:%02d:%02d.%06dZ\n" % (
                         second // 3600 % 24, second // 60 % 60, second % 60, rng.randrange(10 ** 6)),
                     b"# User@Host: %s[%s] @ web1 [10.0.0.5]  Id: %5d\n" % (user, user, rng.randrange(1, 500)),
                     b"# Query_time: %.6f  Lock_time: 0.000003 Rows_sent: %d  Rows_examined: %d\n" % (
                         rng.expovariate(1000), rng.randrange(100), rng.randrange(100000))]
            if rng.random() < 0.05 or database is None:
                database = databases[rng.randrange(len(databases))]
                entry.append(b"use %s;\n" % database)
            entry.append(b"SET timestamp=%d;\n" % second)
            entry.append(statement + b";\n")
            block = b"".join(entry)
            out.write(block)
            written += len(block)


if __name__ == "__main__":
    main()
