#!/usr/bin/env bash
# command_line_test.sh CORVASET VERSION_LINE: "corvaset --help" and "corvaset --version" print the usage and the
# version on standard output and exit 0, without a display to open and without starting as the one
# program of the session (no socket is made for later starts).
set -uo pipefail
program=$1 version_line=$2
work=$(mktemp -d /tmp/lumarch-command-line.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# check ARGUMENTS EXPECTED_FIRST_LINE
check() {
  local out status
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" HOME="$work" \
    timeout 20 "$program" $1 2>"$work/err")
  status=$?
  [ "$status" -eq 0 ] || fail "corvaset $1 exited with $status: $(cat "$work/err")"
  [ "$(printf '%s\n' "$out" | head -n 1)" = "$2" ] || fail "corvaset $1 printed: $out"
  [ -s "$work/err" ] && fail "corvaset $1 wrote to standard error: $(cat "$work/err")"
  [ -z "$(ls -A "$work/runtime")" ] || fail "corvaset $1 made $(ls -A "$work/runtime")"
}

check "--help" "Usage: corvaset [PDF...]"
check "--version" "$version_line"
check "report.pdf --help" "Usage: corvaset [PDF...]"

[ "$failures" -eq 0 ] || exit 1
echo "ok: corvaset --help and --version print and end"
