#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) into
# build-fuzz/ and runs each for a bounded time. Not part of the normal test command.
#   fuzz/run.sh [seconds-per-target [target...]]     default 600 s each, every target
# Needs clang and libclang-rt-14-dev. Corpora grow in build-fuzz/corpus/<target>/; crash inputs are
# written to build-fuzz/findings/<target>/ and make the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_page_markup fuzz_settings fuzz_converter)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMARCH_FUZZ=ON -DLUMARCH_BUILD_TESTS=OFF >/dev/null
build_targets=("${targets[@]}")
[[ " ${targets[*]} " == *" fuzz_converter "* ]] && build_targets+=(fuzz_converter_seeds)
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "${build_targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

failed=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  extra=()
  if [ "$target" = fuzz_converter ]; then
    build-fuzz/fuzz/fuzz_converter_seeds "$corpus"
    extra+=(-dict=fuzz/pdf.dict -timeout=20 -rss_limit_mb=4096)
  fi
  echo "== $target: ${seconds}s"
  if ! "build-fuzz/fuzz/$target" "$corpus" -max_total_time="$seconds" -artifact_prefix="$findings/" \
      -print_final_stats=1 "${extra[@]}" 2>"build-fuzz/$target.log"; then
    echo "!! $target found a problem: see build-fuzz/$target.log and $findings/"
    failed=1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "build-fuzz/$target.log" || true
done
exit $failed
