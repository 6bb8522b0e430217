#!/usr/bin/python3
"""How the tool's cost grows with each kind of outside input it reads.

Every case builds one input at a base size n and at 8n (a configuration
file, environment variables, arguments, parameter-store pages, an option's
list, records on standard input), runs the built tool over each, and prints
the ratio of the two costs. Work in proportion to the input gives a ratio
near 8 (n log n a little more); a ratio well above 8 means work that grows
faster than the input, and is marked as such. Not a test: the figures are
whole-process runs on a possibly shared machine.

The cost of a run is its CPU time (user + system, from the kernel's
accounting of the finished child), which the load of other processes
disturbs far less than wall time; the wall time is printed beside it. The
cost of an empty run (no input at all) is taken off both sizes before the
ratio is formed, so that process start-up does not flatten it. Each size
runs --repeat times and the cheapest run counts. Where the smaller size
costs only a few milliseconds more than an empty run (the kernel's limits
on arguments and environment keep some inputs that small), the ratio is
taken of the instructions executed instead, counted by callgrind, which no
other load disturbs; the column "of" says which.

  scripts/input-scaling.py [--tool build/tools/ov-query-id/ov-query-id]
                           [--repeat 3] [--scale 1] [--only WORD ...]
                           [--no-count] [--list]

--scale multiplies every base size; --only keeps the cases whose name holds
one of the words. The parameter-store cases start the test server of
tests/ssm on 127.0.0.1 (they need openssl and python3-botocore).
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GROWTH = 8
# A ratio above this is reported as growing faster than the input: n log n
# from n = 10,000 to 80,000 gives 8 * 1.23 = 9.8, and a shared machine adds
# some noise on top.
LIMIT = 12.0
# Below this much CPU time above an empty run, a case is measured by the
# instructions it executes (when valgrind is there): a few milliseconds of
# CPU time are mostly noise.
SMALL_CPU = 0.030
# Seconds a count may take (callgrind runs some 50 times slower); past it
# the case is compared by CPU time after all.
COUNT_TIMEOUT = 300

BASE_ENV = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C'}


class Run:
    """One run's inputs: arguments, extra environment, standard input."""

    def __init__(self, args=(), env=None, stdin=b'', cwd=None, status=0):
        self.args = list(args)
        self.env = dict(env or {})
        self.stdin = stdin
        self.cwd = cwd
        self.status = status  # the exit status the run must end with


def words(prefix, n, width=6):
    return [f'{prefix}{i:0{width}d}' for i in range(n)]


def write(workdir, name, data):
    path = os.path.join(workdir, name)
    with open(path, 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def json_file(workdir, name, members):
    """A JSON object written from (name, JSON text) pairs, duplicates kept."""
    body = ',\n'.join(f'{json.dumps(k)}: {v}' for k, v in members)
    return write(workdir, name, '{\n' + body + '\n}\n')


# A few hundred short records for the cases whose input is an option: each
# record meets the option's list once.
SMALL_RECORDS = b''.join(
    b'SELECT a, b, c FROM tmp_orders_%d o JOIN users u ON u.id = o.user_id '
    b'WHERE o.total > %d AND u.name IN (\'x\', \'y\') ORDER BY o.created\0' % (i, i)
    for i in range(300))


# ---- configuration files --------------------------------------------------

def cfg_unknown_keys(n, d):
    members = [(k, '"1"') for k in words('no-such-option-', n)] + [('mode', '"pgsql"')]
    return Run([f'--config-file={json_file(d, "unknown.json", members)}'])


def cfg_one_string(n, d):
    # The reference for the unknown keys: one member whose value is a long
    # text, about as many bytes as the unknown-key file of the same n.
    text = 'x' * (26 * n)
    return Run([f'--config-file={json_file(d, "one.json", [("digest-stopwords", json.dumps(text))])}'])


def cfg_unusual_kinds(n, d):
    # Known options given arrays, an object and null: each is read as its
    # text form with a warning that quotes it.
    members = [('digest-stopwords', json.dumps(words('w', n))),
               ('digest-pfx-collapse', json.dumps({k: [1, None] for k in words('k', n // 4)})),
               ('collapse-tables-regexp-select', 'null')]
    return Run([f'--config-file={json_file(d, "kinds.json", members)}'])


def cfg_duplicate_members(n, d):
    members = [('mode', '"mysql"'), ('decimal', 'true'), ('no-such', '1')] * n
    return Run([f'--config-file={json_file(d, "dups.json", members)}'])


def cfg_minus_zeros(n, d):
    # Every -0 token makes the file be read a second time, rewritten.
    members = [('digest-stopwords', '[' + ', '.join(['-0'] * n) + ']')]
    return Run([f'--config-file={json_file(d, "zeros.json", members)}'])


# One argument or variable holds at most 128 KiB, so the file lists name
# files relative to the working directory.

def cfg_many_files(n, d):
    # n files, each with one member this tool does not know: one warning
    # each, every one kept unique across the dry and the real pass.
    names = [f'{i}.j' for i in range(n)]
    for i, name in enumerate(names):
        json_file(d, name, [(f'unknown-{i}', '1')])
    return Run([f'--config-file={",".join(names)}'], cwd=d)


def cfg_same_file_repeated(n, d):
    json_file(d, 's', [(k, '1') for k in words('u', 30)] + [('decimal', 'true')])
    return Run([f'--config-file={",".join(["s"] * n)}'], cwd=d)


def cfg_missing_files(n, d):
    return Run(['--config-file-strict=false', '--config-file=' + ','.join(f'm{i}' for i in range(n))],
               cwd=d)


# ---- environment and command line ----------------------------------------

def env_unknown(n, d):
    return Run(env={f'OV_NO_SUCH_{i}': '1' for i in range(n)})


def env_rejected(n, d):
    # Spellings of one option's variable (letter case varies), all refused;
    # the warning names the one that counts. 15 letters give 32,768.
    letters = 'max_digest_length'
    env = {}
    for i in range(n):
        bits = iter(range(15))
        name = ''.join(c if c == '_' else (c.upper() if (i >> next(bits)) & 1 else c) for c in letters)
        env['OV_' + name] = f'x{i}'
    return Run(env=env)


def env_list_value(n, d):
    # One variable holds at most 128 KiB.
    return Run(env={'OV_DIGEST_STOPWORDS': ','.join(words('w', n, 5))}, stdin=SMALL_RECORDS)


def args_repeated(n, d):
    return Run(['--decimal', '--mode=mysql', '--show-verb=true'] * n)


def args_files(n, d):
    write(d, 'r', b'select 1\0')
    return Run(['--', *(['r'] * n)], cwd=d)


# ---- option values ---------------------------------------------------------

def opt_stopwords(n, d):
    return Run([f'--config-file={json_file(d, "sw.json", [("digest-stopwords", json.dumps(",".join(words("nomatch", n))))])}'],
               stdin=SMALL_RECORDS)


def opt_prefixes(n, d):
    return Run([f'--config-file={json_file(d, "pfx.json", [("digest-pfx-collapse", json.dumps(",".join(words("tq", n) + ["tmp_"])))])}'],
               stdin=SMALL_RECORDS)


def opt_triggers(n, d):
    members = [('digest-flag-triggers', json.dumps(','.join(words('nomatch ', n)))),
               ('trigger-flags', '"both"')]
    return Run([f'--config-file={json_file(d, "trig.json", members)}'], stdin=SMALL_RECORDS)


def opt_regexp(n, d):
    pattern = '|'.join(words('t', n))
    return Run([f'--config-file={json_file(d, "re.json", [("strip-columns-regexp", json.dumps(pattern))])}'],
               stdin=SMALL_RECORDS)


# ---- records ---------------------------------------------------------------

def rec_many(n, d):
    return Run(['--show-digest'], stdin=b''.join(b'select * from t%d where id = %d\0' % (i, i) for i in range(n)))


def rec_many_threads(n, d):
    run = rec_many(n, d)
    run.args.append('--threads=2')
    return run


def rec_long(n, d):
    return Run(['--max-digest-length=65000'], stdin=(b'select ' + b'a, ' * n + b'b from t\0') * 200)


def rec_long_redis(n, d):
    return Run(['--mode=redis', '--show-digest'], stdin=(b'MSET ' + b'k v ' * n + b'\0') * 20)


def rec_fields(n, d):
    return Run([f'--extra-fields={n}'], stdin=(b'f\t' * n + b'select 1\0') * 20)


def rec_statements(n, d):
    # Records filled up to the length limit with statements: the count per
    # record grows with n, the record count stays.
    record = b'; '.join(b'select %d from t' % i for i in range(n)) + b'\0'
    return Run(['--max-digest-length=65000', '--show-digest'], stdin=record * 200)


def rec_tags(n, d):
    record = b'/* ' + b' '.join(b'k%d=v%d' % (i, i) for i in range(n)) + b' */ select 1\0'
    return Run(['--max-digest-length=65000', '--show-tags', '--digest-tags=both'], stdin=record * 200)


def rec_in_list(n, d):
    record = b'select * from t where id in (' + b','.join(b'%d' % i for i in range(n)) + b')\0'
    return Run(['--max-digest-length=65000', '--show-digest'], stdin=record * 200)


def rec_nesting(n, d):
    record = b'select ' + b'(' * n + b'1' + b')' * n + b' from t\0'
    return Run(['--max-digest-length=65000', '--show-digest'], stdin=record * 200)


def rec_table_list(n, d):
    record = b'select a from ' + b', '.join(b'tbl%d' % i for i in range(n)) + b' where x = 1\0'
    return Run(['--max-digest-length=65000', '--collapse-select-tables=always', '--show-digest'],
               stdin=record * 200)


def rec_columns(n, d):
    record = b'insert into t (' + b', '.join(b'c%d' % i for i in range(n)) + b') values (1)\0'
    return Run(['--max-digest-length=65000', '--strip-insert-columns=always', '--show-digest'],
               stdin=record * 200)


def rec_comments(n, d):
    record = b' '.join(b'/* c%d */ select 1;' % i for i in range(n)) + b'\0'
    return Run(['--max-digest-length=65000', '--show-digest'], stdin=record * 200)


def chain_of(unit, limit, options=()):
    # One record of n statements that each drop bytes before their ';' (a
    # run of blanks, a comment), 200 records a run; at 8n a record is just
    # under the largest length limit.
    def build(n, d):
        return Run([f'--max-digest-length={limit}', '--show-digest', *options], stdin=(unit * n + b'\0') * 200)
    return build


# ---- parameter store ---------------------------------------------------------

class Store:
    """The parameter-store test server with n unknown and a few known
    parameters under one path, a hundred to a page."""

    def __init__(self, n, d):
        sys.path.insert(0, os.path.join(ROOT, 'tests', 'ssm'))
        import ssm_fixtures as fx  # noqa: E402
        data = [{'Name': f'/scale/no-such-{i:07d}', 'Type': 'String', 'Value': '1'} for i in range(n)]
        data += [{'Name': '/scale/mode', 'Type': 'String', 'Value': 'pgsql'},
                 {'Name': '/scale/max-digest-length', 'Type': 'String', 'Value': 'abc'}]
        self.dir = tempfile.mkdtemp(dir=d)
        self.server = fx.SsmServer(self.dir, data=data, page_size=100)
        self.home = tempfile.mkdtemp(dir=d)
        self.env = fx.base_env(self.home, self.server)

    def stop(self):
        self.server.stop()


def store_params(n, d):
    store = Store(n, d)
    run = Run(['--parameter-store-prefix=/scale'], env=store.env)
    run.cleanup = store.stop
    return run


def store_prefixes(n, d):
    store = Store(0, d)
    run = Run(['--parameter-store-prefix=' + ','.join(f'/empty{i}' for i in range(n)) + ',/scale'],
              env=store.env)
    run.cleanup = store.stop
    return run


def store_error_message(n, d):
    # The service's error message is searched for secrets to take out
    # before it is shown.
    store = Store(0, d)
    run = Run([f'--parameter-store-prefix=/long-error/{n}/'], env=store.env, status=1)
    run.cleanup = store.stop
    return run


# name, base n, what grows, builder. The sizes keep the smaller run well
# above the cost of starting the process, the larger within the limits of
# the kernel (2 MiB of arguments and environment, 128 KiB in one of them)
# and of the length limit of a digest (65,000 bytes).
CASES = [
    ('cfg-unknown-keys', 100000, 'members naming no option', cfg_unknown_keys),
    ('cfg-one-string', 100000, 'bytes of one text value (26 a unit)', cfg_one_string),
    ('cfg-unusual-kinds', 100000, 'array and object elements', cfg_unusual_kinds),
    ('cfg-duplicate-members', 100000, 'repeated member names', cfg_duplicate_members),
    ('cfg-minus-zeros', 200000, '-0 tokens', cfg_minus_zeros),
    ('cfg-many-files', 1200, 'files with an unknown member', cfg_many_files),
    ('cfg-same-file-repeated', 2000, 'times one file is listed', cfg_same_file_repeated),
    ('cfg-missing-files', 2000, 'missing files listed', cfg_missing_files),
    ('env-unknown', 8000, 'OV_ variables naming no option', env_unknown),
    ('env-rejected', 4000, 'refused OV_ variables of one option', env_rejected),
    ('env-list-value', 2000, 'items of a list in one variable', env_list_value),
    ('args-repeated', 2000, 'repeated options', args_repeated),
    ('args-files', 10000, 'input files named', args_files),
    ('opt-stopwords', 5000, 'stop words', opt_stopwords),
    ('opt-prefixes', 5000, 'collapse prefixes', opt_prefixes),
    ('opt-triggers', 5000, 'trigger texts', opt_triggers),
    ('opt-regexp', 2000, 'alternatives of a regular expression', opt_regexp),
    ('rec-many', 200000, 'records', rec_many),
    ('rec-many-threads', 200000, 'records, two threads', rec_many_threads),
    ('rec-long', 2500, 'bytes of a record', rec_long),
    ('rec-long-redis', 20000, 'arguments of a Redis command', rec_long_redis),
    ('rec-fields', 20000, 'pass-through fields', rec_fields),
    ('rec-statements', 300, 'statements in a record', rec_statements),
    ('rec-tags', 600, 'tags in a comment', rec_tags),
    ('rec-in-list', 1000, 'items of an IN list', rec_in_list),
    ('rec-nesting', 800, 'nested parentheses', rec_nesting),
    ('rec-table-list', 800, 'tables in a FROM list', rec_table_list),
    ('rec-columns', 800, 'columns of an INSERT', rec_columns),
    ('rec-comments', 300, 'comments and statements', rec_comments),
    ('rec-blanks-chain', 2000, "statements 'x  ;', length limit 65000", chain_of(b'x  ;', 65000)),
    ('rec-blanks-unlimited', 2000, "statements 'x  ;', no length limit", chain_of(b'x  ;', -1)),
    ('rec-comment-chain', 1600, "statements '/**/;', length limit 65000", chain_of(b'/**/;', 65000)),
    ('rec-comment-unlimited', 1600, "statements '/**/;', no length limit", chain_of(b'/**/;', -1)),
    ('rec-stopword-chain', 2000, "statements 'x  ;' cut at stop words, length limit 65000",
     chain_of(b'x  ;', 65000, ['--digest-stopwords=zzz,qqq,x;x,; y'])),
    ('store-params', 2000, 'parameters under the path', store_params),
    ('store-prefixes', 50, 'prefixes (one request each)', store_prefixes),
    ('store-error-message', 4000, 'repeated names in an error message', store_error_message),
]


def prepared(tool, run, stdin, err, prefix=(), timeout=None):
    """Runs the tool once over `run`; the exit status must be the expected one."""
    env = dict(BASE_ENV)
    env.update(run.env)
    stdin.seek(0)
    err.seek(0)
    err.truncate()
    p = subprocess.run([*prefix, tool, *run.args], stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=err, env=env, cwd=run.cwd, timeout=timeout)
    if p.returncode != run.status:
        err.seek(0)
        raise RuntimeError(f'exit status {p.returncode}: {err.read()[:500]!r}')


def measure(tool, run, repeat):
    """The cheapest CPU time and wall time of `repeat` runs, and the lines
    written on standard error."""
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as err:
        stdin.write(run.stdin)
        best_cpu = best_wall = None
        for _ in range(repeat):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            prepared(tool, run, stdin, err)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
            best_wall = wall if best_wall is None else min(best_wall, wall)
        err.seek(0)
        lines = err.read().count(b'\n')
    return best_cpu, best_wall, lines


def count_instructions(tool, run):
    """Instructions the run executes, counted by callgrind: the same count
    whatever else the machine does."""
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile() as log:
        stdin.write(run.stdin)
        prepared(tool, run, stdin, err, prefix=(
            'valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null', f'--log-file={log.name}'),
                 timeout=COUNT_TIMEOUT)
        for line in open(log.name):
            if 'Collected :' in line:
                return int(line.split(':')[-1])
    raise RuntimeError('callgrind gave no count')


class Baseline:
    """The cost of an empty run (no input at all), taken off both sizes
    before the ratio is formed so that process start-up does not flatten
    it."""

    def __init__(self, tool, repeat):
        self.tool = tool
        self.cpu, self.wall, _ = measure(tool, Run(), max(repeat, 5))
        self._instructions = None

    def instructions(self):
        if self._instructions is None:
            self._instructions = count_instructions(self.tool, Run())
        return self._instructions


def one_case(tool, n, build, repeat, empty, counting):
    """CPU times (and wall times) of both sizes, and the ratio: of the CPU
    times, or of the instruction counts when the smaller run's CPU time is
    too close to an empty run's for a ratio to mean much."""
    rows = []
    use_count = False
    for size in (n, GROWTH * n):
        workdir = tempfile.mkdtemp(prefix='ov-scaling-')
        run = None
        try:
            run = build(size, workdir)
            cpu, wall, lines = measure(tool, run, repeat)
            if size == n:
                use_count = counting and cpu - empty.cpu < SMALL_CPU
            count = None
            if use_count:
                try:
                    count = count_instructions(tool, run)
                except subprocess.TimeoutExpired:
                    # Work that grows this fast shows in the CPU times.
                    use_count = False
                    rows = [row[:3] + (None,) for row in rows]
            rows.append((cpu, wall, lines, count))
        finally:
            if run is not None and hasattr(run, 'cleanup'):
                run.cleanup()
            shutil.rmtree(workdir, ignore_errors=True)
    (cpu1, wall1, lines1, count1), (cpu8, wall8, lines8, count8) = rows
    if use_count:
        base = empty.instructions()
        ratio = max(count8 - base, 1) / max(count1 - base, 1)
    else:
        ratio = max(cpu8 - empty.cpu, 1e-4) / max(cpu1 - empty.cpu, 1e-4)
    wall_ratio = max(wall8 - empty.wall, 1e-4) / max(wall1 - empty.wall, 1e-4)
    return cpu1, cpu8, ratio, 'instr' if use_count else 'CPU', wall_ratio, lines1, lines8


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--tool', default=os.path.join(ROOT, 'build', 'tools', 'ov-query-id', 'ov-query-id'))
    ap.add_argument('--repeat', type=int, default=3)
    ap.add_argument('--scale', type=float, default=1.0)
    ap.add_argument('--only', nargs='*', default=[])
    ap.add_argument('--no-count', action='store_true', help='never count instructions with callgrind')
    ap.add_argument('--list', action='store_true')
    a = ap.parse_args()
    cases = [c for c in CASES if not a.only or any(w in c[0] for w in a.only)]
    if a.list:
        for name, n, what, _ in cases:
            print(f'{name:24} n = {n:>7,}  {what}')
        return 0
    counting = not a.no_count and shutil.which('valgrind') is not None
    empty = Baseline(a.tool, a.repeat)
    print(f'load average {os.getloadavg()[0]:.2f}; empty run {empty.cpu * 1000:.1f} ms CPU, '
          f'{empty.wall * 1000:.1f} ms wall (taken off before each ratio)')
    print(f'{"case":24} {"n":>8} {"CPU n":>9} {"CPU 8n":>9} {"ratio":>6} {"of":5} {"wall 8n/n":>9} '
          f'{"stderr lines":>13}  verdict')
    findings = 0
    for name, n, what, build in cases:
        size = max(1, int(n * a.scale))
        try:
            cpu1, cpu8, ratio, of, wall_ratio, lines1, lines8 = one_case(
                a.tool, size, build, a.repeat, empty, counting)
        except Exception as e:  # report and go on with the other cases
            print(f'{name:24} {size:>8,} failed: {e}')
            findings += 1
            continue
        verdict = 'linear' if ratio <= LIMIT else 'FASTER THAN THE INPUT'
        findings += ratio > LIMIT
        print(f'{name:24} {size:>8,} {cpu1:>8.3f}s {cpu8:>8.3f}s {ratio:>6.1f} {of:5} {wall_ratio:>9.1f} '
              f'{lines1:>6,}/{lines8:<6,}  {verdict}', flush=True)
    print(f'{findings} case(s) above {LIMIT:g}' if findings else f'every case at or below {LIMIT:g}')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
