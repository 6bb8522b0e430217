#!/usr/bin/env python3
"""--threads N against --threads 1 on short OLTP records, as ratios.

Runs the two commands in interleaved pairs over one seeded workload (the
order alternates from pair to pair, so a change in the machine's load hits
both alike) and prints, for each pair and as the median and the best of
the pairs:

  speed-up   wall time of --threads 1 / wall time of --threads N
  CPU ratio  CPU time (user + system) of --threads N / that of --threads 1

with the load average before and after, since wall-time figures mean
something only while N cores are free. The outputs of both are compared
once first; a difference fails the run. One thread is also timed pinned
to each core first: on a virtual machine the cores need not be equally
fast, and a slower second core lowers the speed-up and raises the CPU
ratio of any two threads, whatever their overhead.

Where other processes keep the cores busy (and the scheduler shares CPU
time per session, not per thread), run the script as root under
`chrt -f 10` to keep them off the cores for the few seconds of each run.

  scripts/threads-ratio.py [--build build] [--records 2000000] [--pairs 7]
                           [--threads 2] [--input file|pipe] [--mode mysql]

--input file gives the workload as standard input redirected from a file
(workers read it in byte ranges); --input pipe sends it through a pipe from
a separate process, started before the timing, as a stream.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build", help="build directory (with -DOV_BUILD_BENCH=ON)")
    p.add_argument("--tool", help="the ov-query-id binary (default: the build's)")
    p.add_argument("--records", type=int, default=2_000_000)
    p.add_argument("--pairs", type=int, default=7)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--input", choices=("file", "pipe"), default="file")
    p.add_argument("--mode", default="mysql", help="dialect of the workload and --mode of the tool")
    p.add_argument("--seed", default="20261215")
    return p.parse_args()


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def timed_run(cmd, input_path, input_kind, out, cpu=None):
    """Runs cmd once (on core cpu alone when given); returns (wall seconds,
    CPU seconds of cmd alone)."""
    pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
    with open(input_path, "rb") as f:
        if input_kind == "file":
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, stdin=f, stdout=out, preexec_fn=pin)
        else:
            feeder = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, stdin=feeder.stdout, stdout=out, preexec_fn=pin)
            feeder.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if input_kind == "pipe":
            feeder.wait()
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)} exited with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    args = parse_args()
    tool = args.tool or os.path.join(args.build, "tools", "ov-query-id", "ov-query-id")
    workload = os.path.join(args.build, "bench", "ov-bench-workload")
    for path in (tool, workload):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path}: not built (cmake -DOV_BUILD_BENCH=ON)")
    one = [tool, "--mode", args.mode, "--threads", "1"]
    many = [tool, "--mode", args.mode, "--threads", str(args.threads)]

    with tempfile.TemporaryDirectory(prefix="ov-threads-ratio-") as work:
        data = os.path.join(work, "oltp.nul")
        with open(data, "wb") as f:
            subprocess.run([workload, "oltp", args.mode, args.seed, "--records", str(args.records)],
                           stdout=f, check=True)
        size_mb = os.path.getsize(data) / 1e6

        outputs = []
        for cmd in (one, many):
            path = os.path.join(work, f"out{len(outputs)}")
            with open(path, "wb") as out:
                timed_run(cmd, data, args.input, out)
            with open(path, "rb") as f:
                outputs.append(f.read())
        if outputs[0] != outputs[1]:
            sys.exit("the outputs of --threads 1 and --threads %d differ" % args.threads)

        print(f"{args.records} OLTP records ({args.mode}, {size_mb:.0f} MB), input from a {args.input}, "
              f"{args.pairs} interleaved pairs, --threads {args.threads} against --threads 1")
        print(f"load average before: {load()}")
        with open(os.devnull, "wb") as null:
            cores = sorted(os.sched_getaffinity(0))
            per_core = [timed_run(one, data, args.input, null, cpu)[1] for cpu in cores]
        print("one thread pinned to each core, CPU s: " +
              ", ".join(f"core {c}: {t:.3f}" for c, t in zip(cores, per_core)))
        print(f"{'pair':>4} {'wall 1':>8} {'wall N':>8} {'CPU 1':>8} {'CPU N':>8} {'speed-up':>9} {'CPU ratio':>9}")
        speedups, cpu_ratios = [], []
        with open(os.devnull, "wb") as null:
            for i in range(args.pairs):
                order = [(1, one), (2, many)] if i % 2 == 0 else [(2, many), (1, one)]
                got = {}
                for key, cmd in order:
                    got[key] = timed_run(cmd, data, args.input, null)
                (w1, c1), (w2, c2) = got[1], got[2]
                speedups.append(w1 / w2)
                cpu_ratios.append(c2 / c1)
                print(f"{i + 1:>4} {w1:>8.3f} {w2:>8.3f} {c1:>8.3f} {c2:>8.3f} {w1 / w2:>9.2f} {c2 / c1:>9.3f}")
        print(f"load average after:  {load()}")
        print(f"median: speed-up {statistics.median(speedups):.2f}, CPU ratio {statistics.median(cpu_ratios):.3f}")
        print(f"best:   speed-up {max(speedups):.2f}, CPU ratio {min(cpu_ratios):.3f}")


if __name__ == "__main__":
    main()
