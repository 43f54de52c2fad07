#!/bin/bash
# Builds the libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every one of them (or the ones named)
# from its seeds for a share of the given total time, JOBS at a time.
#
#   scripts/fuzz-campaign.sh [MINUTES [TARGET...]]
#
# MINUTES (default 30) is the wall time of the whole run: with N targets each
# runs MINUTES * JOBS / N minutes. Environment:
#   BUILD_DIR  the fuzz tree (default build-fuzz in the checkout), configured
#              here when it has no build.ninja yet
#   OUT_DIR    where the run goes (default fuzz-campaign in the checkout):
#              OUT_DIR/<target>/ holds corpus/ (what libFuzzer added), work/
#              (the program's working folder), log and the artifacts
#              (crash-*, leak-*, timeout-*, oom-*); OUT_DIR/summary.tsv one
#              line per target
#   JOBS       targets at a time (default 5)
#   BUILD_JOBS compile jobs (default 6)
#   NO_BUILD   set to 1 to run what BUILD_DIR holds without building
# A target whose <target>.seeds ends with "keep-going" (DICOM decoded in the
# program's own process: GDCM asserts on some damaged files, which the
# product contains in its helper) runs in libFuzzer's fork mode, which goes
# on after a crash; each of its artifacts is run again alone, and one whose
# report is a failed GDCM assertion is counted as "gdcm-assert", not as a
# finding. The exit code is 1 when any target has a finding.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MINUTES=${1:-30}
[ $# -gt 0 ] && shift
BUILD_DIR=${BUILD_DIR:-"$ROOT/build-fuzz"}
OUT_DIR=${OUT_DIR:-"$ROOT/fuzz-campaign"}
JOBS=${JOBS:-5}
BUILD_JOBS=${BUILD_JOBS:-6}

if [ "${NO_BUILD:-0}" != 1 ]; then
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    # The build's packages, clang with its sanitizer and fuzzer runtimes, and
    # plotly.js, which the chart module needs at configure time (the set-up
    # script fetches it).
    EXTRA_PACKAGES="clang libclang-rt-14-dev" "$ROOT/scripts/install-deps.sh"
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCRG_BUILD_FUZZERS=ON -DCRG_ENABLE_SANITIZERS=ON -DCRG_BUILD_TESTING=ON -DCRG_BUILD_BENCHMARKS=OFF
  fi
  # Configuring writes fuzz/<target>.seeds for every fuzz program.
  all_targets=$(cd "$BUILD_DIR/fuzz" && ls -- *.seeds | sed 's/\.seeds$//')
  # shellcheck disable=SC2086
  ninja -C "$BUILD_DIR" -j "$BUILD_JOBS" ${*:-$all_targets}
fi

if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$BUILD_DIR/fuzz" && ls -- *.seeds | sed 's/\.seeds$//')
fi
count=$(echo "$targets" | wc -w)
seconds=$(( MINUTES * 60 * JOBS / count ))
[ "$seconds" -ge 10 ] || seconds=10
mkdir -p "$OUT_DIR"
echo "fuzz-campaign: $count targets, $seconds s each, $JOBS at a time, into $OUT_DIR"

# The sanitizers' settings of every fuzz program and the children it starts
# (the reader helpers, ITK's plain read, the python reference process).
export LSAN_OPTIONS="suppressions=$ROOT/cmake/sanitizers/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

# The seed folders of a target (files among them copied into seed-files/).
seed_arguments() {
  local target=$1 dir=$2 line
  mkdir -p "$dir/seed-files"
  while IFS= read -r line; do
    [ -n "$line" ] && [ "$line" != keep-going ] || continue
    if [ -d "$line" ]; then
      printf '%s\n' "$line"
    elif [ -f "$line" ]; then
      cp -- "$line" "$dir/seed-files/"
    fi
  done < "$BUILD_DIR/fuzz/$target.seeds"
  printf '%s\n' "$dir/seed-files"
}

run_target() {
  local target=$1 dir="$OUT_DIR/$1" program="$BUILD_DIR/fuzz/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/work"
  local mode=()
  if grep -qx keep-going "$BUILD_DIR/fuzz/$target.seeds"; then
    mode=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  fi
  local seeds=()
  mapfile -t seeds < <(seed_arguments "$target" "$dir")
  local started=$SECONDS
  (cd "$dir/work" && "$program" "${mode[@]}" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=60 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "${seeds[@]}" \
    > "$dir/log" 2>&1) || true
  local took=$(( SECONDS - started ))
  # Executions and coverage: libFuzzer's final statistics, or in fork mode
  # the parent's last status line "#<runs>: cov: <n> ..." (the logs hold
  # the inputs' bytes too: grep -a).
  local runs cov
  if [ ${#mode[@]} -gt 0 ]; then
    runs=$(grep -aoE '^#[0-9]+: cov: [0-9]+' "$dir/log" | tail -1 | grep -oE '^#[0-9]+' | tr -d '#' || true)
    cov=$(grep -aoE '^#[0-9]+: cov: [0-9]+' "$dir/log" | tail -1 | grep -oE '[0-9]+$' || true)
  else
    runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
    cov=$(grep -aoE 'cov: [0-9]+' "$dir/log" | tail -1 | grep -oE '[0-9]+' || true)
  fi
  local findings=0 contained=0 artifact
  for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
    [ -e "$artifact" ] || continue
    if [ ${#mode[@]} -gt 0 ] && (cd "$dir/work" && timeout 300 "$program" -close_fd_mask=1 "$artifact" 2>&1) |
        grep -aE "Assertion .* failed" | grep -qiE 'gdcm'; then
      contained=$(( contained + 1 ))
      mv -- "$artifact" "$dir/gdcm-assert-$(basename "$artifact")"
    else
      findings=$(( findings + 1 ))
    fi
  done
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$took" "${runs:-0}" "${cov:-0}" "$findings" "$contained" \
    > "$dir/summary"
  echo "fuzz-campaign: $target: ${runs:-0} executions in $took s, cov ${cov:-0}, findings $findings, gdcm-assert $contained"
}

running=0
for target in $targets; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$(( running - 1 ))
  fi
  run_target "$target" &
  running=$(( running + 1 ))
done
wait

summary="$OUT_DIR/summary.tsv"
printf 'target\tseconds\texecutions\tcoverage\tfindings\tgdcm-assert\n' > "$summary"
total_findings=0
for target in $targets; do
  if [ -f "$OUT_DIR/$target/summary" ]; then
    cat "$OUT_DIR/$target/summary" >> "$summary"
    total_findings=$(( total_findings + $(cut -f5 "$OUT_DIR/$target/summary") ))
  else
    printf '%s\t0\t0\t0\tnot run\t0\n' "$target" >> "$summary"
  fi
done
column -t -s "$(printf '\t')" "$summary"
echo "fuzz-campaign: $total_findings findings; summary in $summary"
[ "$total_findings" -eq 0 ]
