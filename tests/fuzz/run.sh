#!/usr/bin/env bash
# Replays the kept inputs, then fuzzes for a bounded time from the committed
# seed corpus. Usage: run.sh FUZZER SECONDS WORKDIR
#
# - regressions/: inputs of faults that were fixed; each must pass every check.
# - known/: inputs of numerical faults of the solver not fixed yet; replayed,
#   and those that still fail are listed (they do not fail the run).
# New corpus entries go to WORKDIR/corpus (the committed seeds stay as they
# are). A crash, a memory error, undefined behaviour, a foreign exception or
# a broken path structure ends the run with a non-zero status and its input
# in WORKDIR/artifacts. Numerical findings (RSS growing along the path,
# non-finite results) are collected in WORKDIR/findings and summarised; with
# FUZZ_STRICT=1 they end the run like a crash.
set -euo pipefail
fuzzer=$1
seconds=$2
work=$3
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$work/corpus" "$work/artifacts" "$work/findings"
rm -f "$work/findings"/*

shopt -s nullglob
regressions=("$here"/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  echo "replaying ${#regressions[@]} regression inputs"
  "$fuzzer" -runs=1 "${regressions[@]}" >"$work/regressions.log" 2>&1 \
    || { tail -40 "$work/regressions.log"; echo "a regression input fails"; exit 1; }
fi
# A violated invariant of a finished path (a numerical property such as the
# active set and the set-aside flags agreeing) is listed as a solver fault
# without failing the run, unless FUZZ_STRICT=1. Any other fault fails it,
# wherever it lies: a crash, a memory error or undefined behaviour, a foreign
# exception.
solver_fault() {  # $1: first project frame, $2: reason
  [ "${FUZZ_STRICT:-0}" != 1 ] && printf '%s' "$2" | grep -q 'invariant violated'
  # $1 (the first frame of the project's code) is kept for the listing
}
first_frame() { grep -E '^ *#[0-9]+ .* (/[^ ]*)?/(src|tests/fuzz)/' | grep -v 'List1D.h\|LLVMFuzzer\|fault(\|require(' | head -1 || true; }

known=("$here"/known/*.bin)
if [ ${#known[@]} -gt 0 ]; then
  echo "replaying ${#known[@]} inputs of known solver faults"
  for f in "${known[@]}"; do
    log=$(UBSAN_OPTIONS=print_stacktrace=1 TOLVAR_FUZZ_FINDINGS="$work/findings" "$fuzzer" -runs=1 "$f" 2>&1) && crashed=0 || crashed=1
    reason=$(printf '%s\n' "$log" | grep -m1 -E 'invariant violated|runtime error|ERROR: AddressSanitizer|ERROR: libFuzzer' || true)
    msg=$(printf '%s\n' "$log" | sed -n 's/^\*\*\* finding [^:]*: //p' | head -1)
    [ $crashed = 1 ] && msg=$reason
    frame=$(printf '%s\n' "$log" | first_frame)
    if [ $crashed = 1 ] && ! solver_fault "$frame" "$reason"; then
      printf '%s\n' "$log" | tail -30; echo "known input $(basename "$f") fails outside the solver"; exit 1
    fi
    echo "  $(basename "$f"): ${msg:-passes now}"
  done
  rm -f "$work/findings"/*
fi

echo "fuzzing for ${seconds} s with ${FUZZ_JOBS:-2} processes"
findings=("TOLVAR_FUZZ_FINDINGS=$work/findings")
[ "${FUZZ_STRICT:-0}" = 1 ] && findings=()
rm -f "$work/artifacts"/*
env "${findings[@]}" "$fuzzer" -fork="${FUZZ_JOBS:-2}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -max_len=640 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$here/corpus" >"$work/fuzz.log" 2>&1 || true
# libFuzzer's last status line: executions (#), coverage (cov = edges, ft = features), corpus.
grep -E '^#[0-9]+' "$work/fuzz.log" | tail -1
echo "corpus: $(ls "$work/corpus" | wc -l) inputs in $work/corpus, $(ls "$here/corpus" | wc -l) seeds"

status=0
artifacts=("$work"/artifacts/*)
: >"$work/faults.txt"
for f in "${artifacts[@]}"; do
  mkdir -p "$work/replay"
  log=$(UBSAN_OPTIONS=print_stacktrace=1 TOLVAR_FUZZ_FINDINGS="$work/replay" "$fuzzer" -runs=1 "$f" 2>&1 || true)
  frame=$(printf '%s\n' "$log" | first_frame)
  reason=$(printf '%s\n' "$log" | grep -m1 -E 'invariant violated|runtime error|ERROR: AddressSanitizer|ERROR: libFuzzer' \
           | sed -E 's/0x[0-9a-f]+/ADDR/g; s/-?[0-9][0-9.e+-]*/N/g' || true)
  if solver_fault "$frame" "$reason"; then kind="solver fault"; else kind="FAULT"; status=1; fi
  echo "$kind | $reason | at ${frame##* in } | e.g. $(basename "$f")" >>"$work/faults.txt"
done
if [ -s "$work/faults.txt" ]; then
  echo "faults (inputs in $work/artifacts), by kind:"
  sort -t'|' -k1,3 "$work/faults.txt" | awk -F' [|] ' '{k=$1" | "$2" | "$3; if (!(k in n)) {o[++m]=k; e[k]=$4}; n[k]++}
    END {for (i=1;i<=m;i++) printf "  %4d  %s | %s\n", n[o[i]], o[i], e[o[i]]}'
fi
nfind=0
[ -f "$work/findings/kinds.txt" ] && nfind=$(wc -l <"$work/findings/kinds.txt")
echo "numerical findings: $nfind"
if [ "$nfind" -gt 0 ]; then
  echo "  (inputs kept in $work/findings), by kind:"
  sort "$work/findings/kinds.txt" | uniq -c | sort -rn | head -12
fi
exit $status
