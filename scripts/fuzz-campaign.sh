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
#              OUT_DIR/<target>/ holds corpus/ (what libFuzzer added), log
#              and the artifacts
#              (crash-*, leak-*, timeout-*, oom-*); OUT_DIR/summary.tsv one
#              line per target
#   WORK_ROOT  where each target's working folder is made (default /dev/shm
#              where it can be written, else OUT_DIR): the targets write each
#              input as files, which a memory file system takes at no cost
#   JOBS       targets at a time (default 5)
#   BUILD_JOBS compile jobs (default 6)
#   NO_BUILD   set to 1 to run what BUILD_DIR holds without building
# A target whose <target>.seeds ends with "keep-going" (DICOM decoded in the
# program's own process: GDCM asserts on some damaged files, which the
# product contains in its helper) is started again from its corpus after a
# crash, for the time left (libFuzzer's fork mode would go on too, but starts
# a process for every second or so of fuzzing, which costs these targets
# two thirds of their executions); each of its artifacts is run again alone,
# and one whose report is a failed GDCM assertion or an allocation of GDCM's
# beyond 512 MB (see limit below) is counted as "gdcm-assert" or
# "gdcm-alloc", not as a finding. The exit code is 1 when any target has a
# finding.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MINUTES=${1:-30}
[ $# -gt 0 ] && shift
BUILD_DIR=${BUILD_DIR:-"$ROOT/build-fuzz"}
OUT_DIR=${OUT_DIR:-"$ROOT/fuzz-campaign"}
JOBS=${JOBS:-5}
if [ -z "${WORK_ROOT:-}" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then WORK_ROOT=/dev/shm; else WORK_ROOT=$OUT_DIR; fi
fi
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
for target in $targets; do
  if [ ! -x "$BUILD_DIR/fuzz/$target" ]; then
    echo "fuzz-campaign: $target is not built in $BUILD_DIR/fuzz" >&2
    exit 2
  fi
done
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

# The seed folders of a target (files among them copied into seed-files/,
# numbered: files of one name come from several folders).
seed_arguments() {
  local target=$1 dir=$2 line count=0
  mkdir -p "$dir/seed-files"
  while IFS= read -r line; do
    [ -n "$line" ] && [ "$line" != keep-going ] || continue
    if [ -d "$line" ]; then
      printf '%s\n' "$line"
    elif [ -f "$line" ]; then
      count=$(( count + 1 ))
      cp -- "$line" "$dir/seed-files/$count-$(basename -- "$line")"
    fi
  done < "$BUILD_DIR/fuzz/$target.seeds"
  printf '%s\n' "$dir/seed-files"
}

run_target() {
  local target=$1 dir="$OUT_DIR/$1" program="$BUILD_DIR/fuzz/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$WORK_ROOT"
  # The program's working folder, removed after the run.
  local work
  work=$(mktemp -d "$WORK_ROOT/fuzz-campaign-$target.XXXXXX")
  local keep_going=0 limit=()
  if grep -qx keep-going "$BUILD_DIR/fuzz/$target.seeds"; then
    keep_going=1
    # GDCM allocates a value's length as the file states it before it reads
    # the value: in the product the helper's address-space limit refuses a
    # length beyond the read's memory, but the sanitizers' allocator gives
    # gigabytes, seconds an input. Beyond 512 MB libFuzzer stops the input.
    limit=(-malloc_limit_mb=512)
  fi
  local seeds=()
  mapfile -t seeds < <(seed_arguments "$target" "$dir")
  local started=$SECONDS deadline=$(( SECONDS + seconds ))
  # A keep-going target that stops on a crash starts again from what it
  # has found (its corpus) for the time left, at most 50 times; the others
  # run once. The logs hold the inputs' bytes too: grep -a.
  local attempt=0 runs=0 cov=0 left
  : > "$dir/log"
  while :; do
    attempt=$(( attempt + 1 ))
    left=$(( deadline - SECONDS ))
    [ "$left" -ge 1 ] || break
    (cd "$work" && "$program" "${limit[@]}" -max_total_time="$left" -rss_limit_mb=2560 -timeout=60 -close_fd_mask=1 \
      -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "${seeds[@]}" > "$dir/log.$attempt" 2>&1) || true
    # Executions: libFuzzer's final statistics, or the last status line
    # "#<runs> ..." of a run that ended on a crash; coverage: the largest
    # "cov: <n>" of any run.
    local these
    these=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$dir/log.$attempt" | tail -1 | grep -o '[0-9]*$' || true)
    [ -n "$these" ] || these=$(grep -aoE '^#[0-9]+' "$dir/log.$attempt" | tail -1 | tr -d '#' || true)
    runs=$(( runs + ${these:-0} ))
    local reached
    reached=$(grep -aoE 'cov: [0-9]+' "$dir/log.$attempt" | grep -oE '[0-9]+' | sort -n | tail -1 || true)
    [ "${reached:-0}" -le "$cov" ] || cov=$reached
    cat "$dir/log.$attempt" >> "$dir/log"
    rm -f "$dir/log.$attempt"
    [ "$keep_going" = 1 ] && [ "$attempt" -lt 50 ] && [ $(( deadline - SECONDS )) -ge 5 ] || break
  done
  local took=$(( SECONDS - started ))
  # Each artifact of a keep-going target is run again alone: one whose
  # report is a failed GDCM assertion, or an allocation beyond the limit
  # whose first caller outside the allocator and the standard library is
  # GDCM's, is counted apart (gdcm-assert, gdcm-alloc).
  local findings=0 contained=0 artifact report kind
  for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*; do
    [ -e "$artifact" ] || continue
    kind=
    if [ "$keep_going" = 1 ]; then
      report=$(cd "$work" && timeout 300 "$program" "${limit[@]}" -close_fd_mask=1 "$artifact" 2>&1 || true)
      if printf '%s\n' "$report" | grep -aE "Assertion .* failed" | grep -qiE 'gdcm'; then
        kind=gdcm-assert
      elif printf '%s\n' "$report" | grep -aq 'out-of-memory (malloc(' &&
          printf '%s\n' "$report" | grep -aE '^ *#[0-9]+ ' |
            grep -avE ' in (__sanitizer|__asan|__lsan|fuzzer::|operator new|malloc|calloc|realloc|std::|__gnu_cxx)' |
            head -1 | grep -q 'gdcm::'; then
        kind=gdcm-alloc
      fi
    fi
    if [ -n "$kind" ]; then
      contained=$(( contained + 1 ))
      mv -- "$artifact" "$dir/$kind-$(basename "$artifact")"
    else
      findings=$(( findings + 1 ))
    fi
  done
  rm -rf "$work"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$took" "$runs" "$cov" "$findings" "$contained" > "$dir/summary"
  echo "fuzz-campaign: $target: $runs executions in $took s, cov $cov, findings $findings, contained $contained"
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
printf 'target\tseconds\texecutions\tcoverage\tfindings\tcontained\n' > "$summary"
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
