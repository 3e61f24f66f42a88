#!/usr/bin/env bash
# Builds the fuzzers and runs each for a bounded time (FUZZ_SECONDS, default 90) over a seed
# corpus made from the shared calendar corpus and the seeds in fuzz/corpus (which CTest also
# replays in every build; keep a finding there once it is fixed). Any crash, leak or
# sanitizer report makes it fail; the reproducer is left in $FUZZ_WORK.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-90}"
work="${FUZZ_WORK:-$(mktemp -d)}"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_parse fuzz_value fuzz_recur

mkdir -p "$work/parse" "$work/value" "$work/recur" "$work/artifacts"
if [ -d "$root/../shared/corpus" ]; then
  find "$root/../shared/corpus" -name '*.ics' -size -64k -exec cp {} "$work/parse/" \; 2>/dev/null || true
fi
cp "$root"/fuzz/corpus/parse/* "$work/parse/"
cp "$root"/fuzz/corpus/value/* "$work/value/"
cp "$root"/fuzz/corpus/recur/* "$work/recur/"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for f in parse value recur; do
  echo "== fuzz_$f for ${seconds}s"
  dict="$root/fuzz/ics.dict"
  max_len=65536
  # The rule engine must answer any rule quickly: a run over ten seconds (with the sanitizers) is a hang.
  timeout=20
  if [ "$f" = recur ]; then dict="$root/fuzz/recur.dict"; max_len=512; timeout=10; fi
  if ! "$root/build-fuzz/fuzz/fuzz_$f" "$work/$f" -dict="$dict" \
        -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=4096 \
        -artifact_prefix="$work/artifacts/$f-" -print_final_stats=1 2>"$work/fuzz_$f.log"; then
    status=1
    echo "fuzz_$f failed; log and reproducer in $work"
    tail -60 "$work/fuzz_$f.log"
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/fuzz_$f.log" | tail -2 || true
  fi
done
exit "$status"
