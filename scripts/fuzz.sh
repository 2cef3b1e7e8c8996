#!/usr/bin/env bash
# Runs the file readers' fuzz targets of a fuzz build (scripts/dev.sh fuzz).
#
#   scripts/fuzz.sh smoke <build-dir>   every target's corpus, plus FUZZ_SMOKE_RUNS
#                                       (1000) mutated inputs from seed FUZZ_SEED
#                                       (1), at most FUZZ_SECONDS (30), on a copy
#                                       of its corpus, FUZZ_JOBS (nproc) at a time
#   scripts/fuzz.sh long <build-dir>    every target for FUZZ_SECONDS (3600) or
#                                       FUZZ_RUNS (1000000) executions, one after
#                                       the other, then the new inputs merged
#                                       back into tests/fuzz/corpus/<target>/
#
# A finding (crash, sanitizer report, leak, hang over 10 s, more than 2 GB)
# fails the run; its log and the reproducer are printed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
build=${2:-$root/build-fuzz}
bin=$build/fuzz
targets=(fuzz_idf fuzz_tvd fuzz_simioparts fuzz_lcm fuzz_rbs fuzz_import fuzz_r33 fuzz_lists
         fuzz_logfile fuzz_ascii fuzz_stop)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# run_one <target> <seconds> [extra libFuzzer options]: fuzzes a copy of the
# corpus; the exit code is the finding's.
run_one() {
  local t=$1 secs=$2
  shift 2
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -r "$root/tests/fuzz/corpus/$t/." "$work/$t/corpus/" 2>/dev/null || true
  local dict=()
  [ -f "$root/tests/fuzz/dict/$t.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$t.dict")
  "$bin/$t" "$work/$t/corpus" "${dict[@]}" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$t/artifacts/" -print_final_stats=1 "$@" >"$work/$t/log" 2>&1
}

report() {
  local t=$1 rc=$2
  local runs edges
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | grep -o '[0-9]*$')
  edges=$(grep -o 'cov: [0-9]*' "$work/$t/log" | tail -1 | grep -o '[0-9]*')
  if [ "$rc" -eq 0 ]; then
    printf '%-16s ok      %10s executions %6s edges\n' "$t" "${runs:-?}" "${edges:-?}"
    return 0
  fi
  printf '%-16s FINDING (exit %s)\n' "$t" "$rc"
  grep -v -E '^(#[0-9]+\s+(NEW|REDUCE|pulse|INITED)|INFO:)' "$work/$t/log" | tail -60
  for a in "$work/$t/artifacts"/*; do
    [ -f "$a" ] || continue
    echo "--- reproducer $(basename "$a") (base64; decode and run: $bin/$t <file>)"
    base64 "$a"
  done
  return 1
}

case "$mode" in
  smoke)
    secs=${FUZZ_SECONDS:-30}
    jobs=${FUZZ_JOBS:-$(nproc)}
    # The smoke run executes the corpus under the sanitizers and then
    # FUZZ_SMOKE_RUNS (1000) mutated inputs drawn from the fixed seed FUZZ_SEED
    # (1): the same inputs on every run of the same build, so that a red CI
    # is a change of ours, not the luck of the draw. The long run draws at
    # random. (libFuzzer counts the corpus among its runs: it is added.)
    pids=()
    for t in "${targets[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      corpus_size=$(find "$root/tests/fuzz/corpus/$t" -type f | wc -l)
      smoke_options=(-seed="${FUZZ_SEED:-1}" -runs="$((corpus_size + ${FUZZ_SMOKE_RUNS:-1000}))")
      ( run_one "$t" "$secs" "${smoke_options[@]}"; echo $? >"$work/$t.rc" ) &
    done
    wait
    failed=0
    for t in "${targets[@]}"; do
      report "$t" "$(cat "$work/$t.rc")" || failed=1
    done
    exit $failed
    ;;
  long)
    secs=${FUZZ_SECONDS:-3600}
    runs=${FUZZ_RUNS:-1000000}
    failed=0
    for t in "${targets[@]}"; do
      run_one "$t" "$secs" -runs="$runs"
      rc=$?
      report "$t" "$rc" || failed=1
      # Only the inputs that reach new edges go back into the corpus (edges,
      # not hit counts: the corpus stays small).
      mkdir -p "$root/tests/fuzz/corpus/$t"
      "$bin/$t" -merge=1 -use_counters=0 "$root/tests/fuzz/corpus/$t" "$work/$t/corpus" >"$work/$t/merge.log" 2>&1 ||
        echo "$t: merge failed (see a rerun)"
    done
    exit $failed
    ;;
  *)
    echo "usage: $0 smoke|long [fuzz-build-dir]" >&2
    exit 2
    ;;
esac
