#!/usr/bin/env bash
# Fuzzing campaign: builds every harness of tests/fuzz as a libFuzzer program (clang,
# -fsanitize=fuzzer,address,undefined) and runs them for MINUTES in all on two cores, then
# prints each one's executions, coverage and findings.
#   bench/fuzz/run.sh MINUTES [HARNESS...]      # default: every harness; build in $FUZZ_BUILD_DIR
# Needs clang and libFuzzer (Debian: clang, libfuzzer-14-dev, libclang-rt-14-dev). The working
# corpora and the findings stay in bench/out/fuzz/, so a second campaign goes on from the
# first; the seeds in tests/fuzz/corpus/ are never changed. A finding is saved there as
# crash-*, leak-*, timeout-* or oom-*; minimise it with the harness and -minimize_crash=1,
# then add it to the harness's seed corpus, where every test build replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
minutes=${1:?usage: bench/fuzz/run.sh MINUTES [HARNESS...]}
shift
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
out=${FUZZ_OUT:-$root/bench/out/fuzz}
cores=2

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian: clang, libfuzzer-14-dev)" >&2; exit 2; }
done

# Each harness's share of the campaign's core time, in per cent, and the order in which the
# lanes (one per core) are filled. The DXF reader takes the most input from strangers and its
# goal is ten times the others', so it gets a core to itself and part of the second; the
# .xlsx layer is the slowest per input. The shares of the harnesses chosen add up to the whole.
order=(dxf xlsx nc text)
declare -A share=([dxf]=65 [xlsx]=22 [nc]=8 [text]=5)
# Longest input per harness: room for a few entities, sheet rows or lines, and no more, so
# the executions go into variety rather than into length.
declare -A max_len=([dxf]=4096 [xlsx]=16384 [text]=2048 [nc]=1024)

mapfile -t harnesses < <(sed -n 's/^borvane_fuzz_harness(\([a-z0-9_]*\) .*/\1/p' "$root/tests/fuzz/CMakeLists.txt")
if [ $# -gt 0 ]; then
  for h in "$@"; do
    printf '%s\n' "${harnesses[@]}" | grep -qx "$h" || { echo "no harness \"$h\" (known: ${harnesses[*]})" >&2; exit 2; }
  done
  harnesses=("$@")
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBORVANE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("borvane-fuzz-$h"); done
cmake --build "$build" -j "$cores" --target "${targets[@]}"

# Lanes, one per core, filled in order: a harness whose time does not fit into what is left
# of a lane goes on in the next one (two processes then share its working corpus).
total=$((minutes * 60))
sum=0
for h in "${harnesses[@]}"; do sum=$((sum + ${share[$h]:-5})); done
declare -A seconds_of
lanes=()
lane=0
left=$total
for h in "${order[@]}" $(printf '%s\n' "${harnesses[@]}" | grep -vxF -f <(printf '%s\n' "${order[@]}") || true); do
  printf '%s\n' "${harnesses[@]}" | grep -qx "$h" || continue
  need=$((${share[$h]:-5} * cores * total / sum))
  seconds_of[$h]=$need
  while [ "$need" -gt 0 ] && [ "$lane" -lt "$cores" ]; do
    take=$((need < left ? need : left))
    [ "$take" -gt 0 ] && lanes[$lane]="${lanes[$lane]:-} $h:$take"
    need=$((need - take))
    left=$((left - take))
    if [ "$left" -le 0 ]; then lane=$((lane + 1)); left=$total; fi
  done
done

# Short allocation stacks, no fill of new blocks and a small quarantine: about a third more
# executions; a finding is replayed with the full reports afterwards.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
mkdir -p "$out/findings" "$out/logs"

run_lane() {
  local lane=$1 item h seconds dict
  for item in ${lanes[$lane]:-}; do
    h=${item%%:*}
    seconds=${item##*:}
    mkdir -p "$out/corpus/$h"
    dict=()
    [ -f "$root/tests/fuzz/dict/$h.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$h.dict")
    echo "core $((lane + 1)): $h for $seconds s"
    # The new inputs go to the working corpus; the seeds are read from the repository.
    "$build/bin/borvane-fuzz-$h" "$out/corpus/$h" "$root/tests/fuzz/corpus/$h" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$h]:-8192}" \
      -print_final_stats=1 -artifact_prefix="$out/findings/$h-" >"$out/logs/$h.$lane.log" 2>&1 || true
  done
}

start=$(date +%s)
before=$(find "$out/findings" -type f | sort)
pids=()
rm -f "$out"/logs/*.log
for l in $(seq 0 $((cores - 1))); do run_lane "$l" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done
elapsed=$(($(date +%s) - start))

echo
printf '%-6s %8s %14s %10s %8s %8s %8s  %s\n' harness seconds executions exec/s cov ft corpus findings
status=0
for h in "${harnesses[@]}"; do
  execs=0 cov="" ft="" corp="" reported=0
  for log in "$out"/logs/"$h".*.log; do
    [ -f "$log" ] || continue
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    execs=$((execs + ${n:-0}))
    # The last status line holds the coverage: "#N ... cov: C ft: F corp: K/..."; two
    # processes of one harness share a corpus, so the larger figures stand.
    line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    c=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
    f=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
    k=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$line")
    [ "${c:-0}" -gt "${cov:-0}" ] && cov=$c
    [ "${f:-0}" -gt "${ft:-0}" ] && ft=$f
    [ "${k:-0}" -gt "${corp:-0}" ] && corp=$k
    grep -qE '^==[0-9]+==ERROR|^SUMMARY: |fuzz check failed|deadly signal' "$log" && reported=1
  done
  found=$(comm -13 <(echo "$before") <(find "$out/findings" -type f -name "$h-*" | sort) | grep -c . || true)
  seconds=${seconds_of[$h]}
  note="none"
  if [ "$found" -gt 0 ] || [ "$reported" -eq 1 ]; then
    note="FOUND ($found saved; see $out/logs/$h.*.log)"
    status=1
  fi
  printf '%-6s %8s %14s %10s %8s %8s %8s  %s\n' "$h" "$seconds" "$execs" "$((execs / (seconds > 0 ? seconds : 1)))" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$note"
done
echo "wall time ${elapsed} s; logs in $out/logs, findings in $out/findings"
exit $status
