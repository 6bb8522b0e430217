#!/usr/bin/env bash
# Byte-for-byte regression check of the digests.
#
#   scripts/digest-diff.sh REV
#
# Builds ov-query-id at git revision REV and at the working tree (uncommitted
# changes included), runs both over the real-statement corpus and over seeded
# bench workloads under a table of option sets, per mode, and prints for each
# set the number of records whose output line (query ID, verb, digest, tags)
# differs, with the first few of them: the query, REV's line, the tree's line.
# Exit status: 0 when nothing differs, 1 when something does, 2 on a usage or
# build error.
#
# Environment:
#   OV_SHARED_DIR      folder holding corpus/*.nul (default: ../shared beside
#                      the repository's top)
#   DIGEST_DIFF_DIR    work folder for sources, builds and inputs (default:
#                      build-digest-diff at the repository's top; kept between
#                      runs, so a second run against the same REV rebuilds
#                      only what changed)
#   DIGEST_DIFF_SHOW   differing records shown per set and mode (default 3)
#   DIGEST_DIFF_KB     size of each generated workload in KiB (default 1024)
#   DIGEST_DIFF_SETS   only the option sets whose name matches this
#                      extended regular expression
#   DIGEST_DIFF_JOBS   parallel builds and runs (default: number of cores)
set -euo pipefail

if [[ $# -ne 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
fi

top=$(git rev-parse --show-toplevel)
rev=$(git -C "$top" rev-parse --verify --quiet "$1^{commit}") || {
  echo "digest-diff: not a revision: $1" >&2
  exit 2
}
# shared/ lies beside the repository; from a linked worktree, beside the
# main checkout.
shared=${OV_SHARED_DIR:-}
if [[ -z $shared ]]; then
  shared=$top/../shared
  common=$(cd "$top" && cd "$(git rev-parse --git-common-dir)" && pwd)
  [[ ! -d $shared/corpus && -d $common/../../shared/corpus ]] && shared=$common/../../shared
fi
work=${DIGEST_DIFF_DIR:-$top/build-digest-diff}
show=${DIGEST_DIFF_SHOW:-3}
kib=${DIGEST_DIFF_KB:-1024}
only=${DIGEST_DIFF_SETS:-}
jobs=${DIGEST_DIFF_JOBS:-$(nproc)}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Configuration from the environment or a configuration file must not leak
# into either run.
while IFS='=' read -r name _; do
  [[ $name == OV_* && $name != OV_SHARED_DIR ]] && unset "$name"
done < <(env)
export AWS_EC2_METADATA_DISABLED=true

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Both sides are built in turn from the same source folder and build folder:
# a file that is the same at both sides keeps its object (and hits the
# compiler cache under the same path), so only what differs is compiled.
# Syncing rewrites only the files whose bytes differ.
sync_sources() {  # staging folder -> $work/src
  python3 - "$1" "$work/src" <<'PYEOF'
import filecmp, os, shutil, sys
src, dst = sys.argv[1], sys.argv[2]
keep = set()
for root, dirs, files in os.walk(src):
    rel = os.path.relpath(root, src)
    os.makedirs(os.path.join(dst, rel), exist_ok=True)
    for f in files:
        s, d = os.path.join(root, f), os.path.normpath(os.path.join(dst, rel, f))
        keep.add(d)
        if not (os.path.isfile(d) and filecmp.cmp(s, d, shallow=False)):
            shutil.copy(s, d)
for root, dirs, files in os.walk(dst, topdown=False):
    for f in files:
        d = os.path.normpath(os.path.join(root, f))
        if d not in keep:
            os.remove(d)
    if root != dst and not os.listdir(root):
        os.rmdir(root)
PYEOF
}

build_side() {  # side name; the sources are in $work/src
  local log=$work/build-$1.log
  cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF \
    -DOV_BUILD_BENCH=OFF -DOV_BUILD_FUZZ=OFF -DOV_SANITIZE=OFF "${launcher[@]}" >"$log" 2>&1 &&
    cmake --build "$work/build" -j "$jobs" --target ov-query-id >>"$log" 2>&1 || {
    echo "digest-diff: build of $1 failed (log: $log)" >&2
    tail -n 30 "$log" >&2
    exit 2
  }
  cp "$work/build/tools/ov-query-id/ov-query-id" "$work/ov-query-id.$1"
}

echo "== building ov-query-id at ${rev:0:12} and at the working tree"
stage=$work/stage
rm -rf "$stage"
mkdir -p "$stage"
git -C "$top" archive "$rev" | tar -x -C "$stage"
sync_sources "$stage"
build_side rev
rm -rf "$stage"
mkdir -p "$stage"
(cd "$top" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -x -C "$stage")
sync_sources "$stage"
build_side tree
rm -rf "$stage"
tool_rev=$work/ov-query-id.rev
tool_tree=$work/ov-query-id.tree

# Inputs per mode: the corpus file of the mode, then the seeded workloads of
# the working tree's generator (the same bytes for both builds).
inputs=$work/inputs
mkdir -p "$inputs"
gen=$work/workload-gen
if [[ ! -x $gen || $gen -ot $top/bench/workload.cpp || $gen -ot $top/bench/workload_main.cpp ||
      $gen -ot $top/bench/workload.h ]]; then
  "${CXX:-c++}" -std=c++20 -O2 -I"$top" -o "$gen" "$top/bench/workload.cpp" "$top/bench/workload_main.cpp"
fi
seed=20261215
for mode in mysql pgsql mssql redis; do
  out=$inputs/$mode.nul
  stamp="$seed $kib $(cksum <"$gen") $(cksum <"$shared/corpus/$mode.nul" 2>/dev/null || true)"
  [[ -f $out && -f $out.stamp && $(cat "$out.stamp") == "$stamp" ]] && continue
  : >"$out"
  if [[ -f $shared/corpus/$mode.nul ]]; then
    cat "$shared/corpus/$mode.nul" >>"$out"
    printf '\0' >>"$out"
  else
    echo "digest-diff: no corpus file $shared/corpus/$mode.nul (set OV_SHARED_DIR)" >&2
  fi
  if [[ $mode == redis ]]; then
    kinds=(redis) dialect=mysql
  else
    kinds=(oltp analytic inlist multi tagged chain) dialect=$mode
  fi
  for kind in "${kinds[@]}"; do
    "$gen" "$kind" "$dialect" "$seed" --bytes $((kib * 1024)) >>"$out"
  done
  echo "$stamp" >"$out.stamp"
done

# Option sets: a name, then the options (no spaces inside one option). The
# SQL sets run in the three SQL modes; redis runs at its defaults only.
sets=$(cat <<'EOF'
defaults
strip-select       --strip-select-columns=always
strip-insert       --strip-insert-columns=always
strip-update       --strip-update-columns=always
collapse-tables    --collapse-select-tables=always
collapse-where     --collapse-where-conditions=always
strip-case         --strip-case=always
all-always         --strip-select-columns=always --strip-insert-columns=always --strip-update-columns=always --collapse-select-tables=always --collapse-where-conditions=always --strip-case=always
all-always-200     --strip-select-columns=always --strip-insert-columns=always --strip-update-columns=always --collapse-select-tables=always --collapse-where-conditions=always --strip-case=always --max-digest-length=200
ot-strip-select    --strip-select-columns=on-truncate --max-digest-length=200
ot-strip-update    --strip-update-columns=on-truncate --max-digest-length=200
ot-collapse-tables --collapse-select-tables=on-truncate --max-digest-length=200
ot-collapse-where  --collapse-where-conditions=on-truncate --max-digest-length=200
ot-all             --strip-select-columns=on-truncate --strip-update-columns=on-truncate --collapse-select-tables=on-truncate --collapse-where-conditions=on-truncate --max-digest-length=200
trig-columns       --digest-flag-triggers=join,JOIN,where,WHERE --trigger-flags=collapse-columns
trig-tables        --digest-flag-triggers=join,JOIN,where,WHERE --trigger-flags=collapse-tables
trig-both          --digest-flag-triggers=join,JOIN,where,WHERE --trigger-flags=both
stopwords          --digest-stopwords=where,from,union,values,order
max-40             --max-digest-length=40
max-1              --max-digest-length=1
truncate-multi     --truncate-multi-statements=always
pfx-collapse       --digest-pfx-collapse=tmp_,temp_,t,user_,wp_,#
pfx-other          --digest-pfx-collapse=zz_none_
keep-hex           --digest-hex-in-object-names=false
digest-tags        --digest-tags=both
re-protect         --digest-protect-regexp=^[0-9]{1,2}$
re-protect-tables  --collapse-select-tables=always --digest-protect-regexp=(?i)^[a-z_0-9]+$
re-tables          --collapse-tables-regexp-select=(?i)join
re-where           --collapse-where-cond-regexp=(?i)where.*[0-9]
re-columns         --strip-columns-regexp=(?i)(select|insert|update)
re-columns-verbs   --strip-columns-regexp=(?i)from --strip-columns-regexp-insert=(?i)into --strip-columns-regexp-select=(?i)where --strip-columns-regexp-update=(?i)set
max-65000          --max-digest-length=65000
max-65000-first    --max-digest-length=65000 --truncate-multi-statements=always
max-65000-all      --strip-select-columns=always --strip-insert-columns=always --strip-update-columns=always --collapse-select-tables=always --collapse-where-conditions=always --strip-case=always --max-digest-length=65000
max-65000-trig     --digest-flag-triggers=join,JOIN,where,WHERE --trigger-flags=both --max-digest-length=65000
max-65000-stop     --digest-stopwords=where,from,union,values,order --max-digest-length=65000
max-65000-protect  --digest-protect-regexp=(?i)^[a-z_]+\s* --max-digest-length=65000
no-limit           --max-digest-length=-1
no-limit-first     --max-digest-length=-1 --truncate-multi-statements=always
EOF
)

runs=$work/runs
rm -rf "$runs"
mkdir -p "$runs"
plan=$runs/plan
: >"$plan"
while read -r name opts; do
  [[ -z $name ]] && continue
  [[ -n $only && ! $name =~ $only ]] && continue
  modes=(mysql pgsql mssql)
  [[ $name == defaults ]] && modes+=(redis)
  for mode in "${modes[@]}"; do
    printf '%s\t%s\t%s\n' "$name" "$mode" "$opts" >>"$plan"
  done
done <<<"$sets"

run_one() {  # one line of the plan: name TAB mode TAB options
  local name mode opts side tool
  local -a args
  IFS=$'\t' read -r name mode opts <<<"$1"
  read -ra args <<<"$opts"
  for side in rev tree; do
    tool=$tool_rev
    [[ $side == tree ]] && tool=$tool_tree
    "$tool" --mode "$mode" --show-verb --show-digest --show-tags "${args[@]}" \
      <"$inputs/$mode.nul" >"$runs/$name.$mode.$side.out" 2>"$runs/$name.$mode.$side.err" &&
      echo 0 >"$runs/$name.$mode.$side.rc" || echo $? >"$runs/$name.$mode.$side.rc"
  done
}
export -f run_one
export tool_rev tool_tree inputs runs
echo "== running $(wc -l <"$plan") option set and mode pairs"
# shellcheck disable=SC2016
tr '\n' '\0' <"$plan" | xargs -0 -P "$jobs" -n 1 bash -c 'run_one "$1"' _

python3 - "$plan" "$inputs" "$runs" "$show" "${rev:0:12}" <<'PYEOF'
import re
import sys

plan, inputs, runs, show, rev = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]


def printable(b, limit=400):
    text = b.decode("utf-8", "backslashreplace")
    text = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    return text if len(text) <= limit else text[:limit] + "..."


ID = re.compile(rb"^[0-9a-f]{16}(\t|$)")


def output_lines(path):
    """One entry per output line; a digest may hold a line feed, so a line
    that does not start with a query ID continues the one before."""
    data = open(path, "rb").read()
    if not data:
        return []
    lines = []
    for line in data.removesuffix(b"\n").split(b"\n"):
        if lines and not ID.match(line):
            lines[-1] += b"\n" + line
        else:
            lines.append(line)
    return lines


records = {}
rows = []
examples = []
total = 0
failed = 0
for line in open(plan):
    name, mode, opts = line.rstrip("\n").split("\t")
    if mode not in records:
        data = open(f"{inputs}/{mode}.nul", "rb").read()
        records[mode] = [r for r in data.split(b"\0") if r]
    recs = records[mode]
    base = f"{runs}/{name}.{mode}"
    a = output_lines(base + ".rev.out")
    b = output_lines(base + ".tree.out")
    ea = open(base + ".rev.err", "rb").read()
    eb = open(base + ".tree.err", "rb").read()
    ra = open(base + ".rev.rc").read().strip()
    rb = open(base + ".tree.rc").read().strip()
    paired = len(a) == len(b) == len(recs)
    diffs = [i for i in range(max(len(a), len(b))) if (a[i] if i < len(a) else None) != (b[i] if i < len(b) else None)]
    note = ""
    if not paired:
        note = f" (output lines: rev {len(a)}, tree {len(b)}, records {len(recs)})"
    if ra != "0" or rb != "0":
        # A run that fails compares nothing: report it as an error.
        note += f" (exit status: rev {ra}, tree {rb})"
        failed += 1
        if not diffs:
            diffs = [-1]
    if ea != eb:
        note += " (standard error differs)"
        if not diffs:
            diffs = [-1]
    total += len(diffs)
    rows.append((name, mode, len(recs), len([d for d in diffs if d >= 0]), note))
    if diffs:
        ex = [f"-- {name} / {mode}: {opts or '(no options)'}"]
        for i in diffs[:show]:
            if i < 0:
                ex.append(f"   exit status rev {ra}, tree {rb}")
                ex.append("   stderr rev : " + printable(ea))
                ex.append("   stderr tree: " + printable(eb))
                continue
            if paired:
                ex.append(f"   query: {printable(recs[i])}")
            else:
                ex.append(f"   line {i + 1}")
            ex.append(f"   rev  : {printable(a[i]) if i < len(a) else '(none)'}")
            ex.append(f"   tree : {printable(b[i]) if i < len(b) else '(none)'}")
        examples.append("\n".join(ex))

print(f"{'option set':<20} {'mode':<6} {'records':>8} {'differing':>10}")
for name, mode, n, d, note in rows:
    print(f"{name:<20} {mode:<6} {n:>8} {d:>10}{note}")
if examples:
    print()
    print(f"First differing records (rev {rev} against the working tree):")
    print("\n".join(examples))
print()
print(f"total differing: {total}")
if failed:
    print(f"runs that failed: {failed}")
sys.exit(1 if total or failed else 0)
PYEOF
