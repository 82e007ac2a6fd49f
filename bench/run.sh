#!/usr/bin/env bash
# Builds and runs the conversion benchmark (see bench/README.md). Arguments go to "lumarch_bench run":
#   bench/run.sh [-r DPI] [-n RUNS] [--per-page] [--memory] [--no-defaults] [--only K1,K2] [--no-stages]
#                [--work DIR] [PDF...]
# or, with "batch" first, to "lumarch_bench batch" (a folder of small PDFs through the conversion run):
#   bench/run.sh batch [-r DPI] [-n RUNS] [--files N] [--pages N] [--large N] [--kinds K1,K2,...] [--work DIR]
# With LUMARCH_BENCH_BASELINE=<git ref> the converter of that commit is built beside this one and
# timed in the same runs as "baseline" (before/after figures).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (Debian package poppler-utils)" >&2; exit 1; }

build=${LUMARCH_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target lumarch_bench corvaset-worker >/dev/null

if [ "${1:-}" = batch ]; then
  shift
  worker=$(find "$build" -name corvaset-worker -type f -perm -u+x | head -n 1)
  exec "$build/bench/lumarch_bench" batch --worker "$worker" "$@"
fi

if [ -n "${LUMARCH_BENCH_BASELINE:-}" ]; then
  base=$build/baseline
  rm -rf "$base" && mkdir -p "$base/src"
  git archive "$LUMARCH_BENCH_BASELINE" | tar -x -C "$base/src"
  # The baseline's converter in its own benchmark program: only its "convert" is asked for, which runs
  # that commit's converter, while the rest of today's benchmark program may need today's batch layer.
  # A commit from before the benchmark program gets today's.
  [ -d "$base/src/bench" ] || cp -r bench "$base/src/bench"
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_TESTS=OFF >/dev/null
  cmake --build "$base/build" -j "$(nproc)" --target lumarch_bench >/dev/null
  set -- --baseline "$base/build/bench/lumarch_bench" "$@"
fi

exec "$build/bench/lumarch_bench" run "$@"
