#!/usr/bin/env bash
# Set-up, build, run and test in one place.
#   ./lumarch.sh run [PDF...]                   install what is missing, build, start the desktop program
#                                               with these PDFs in its list
#   ./lumarch.sh convert PDF FOLDER [options]   the same build; convert one PDF without a display
#   ./lumarch.sh test                           install what is missing, build, run every test
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")"
repo_dir=$PWD

# Debian packages the build and the program need (qt6-wayland: the program's window on a Wayland
# desktop; python3-fonttools: the web font builder corvaset-fonts).
PACKAGES=(
  build-essential cmake pkg-config
  libpoppler-private-dev libpoppler-dev libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev
  fonts-urw-base35 libsodium-dev
  qt6-base-dev qt6-svg-dev qt6-wayland fonts-liberation2 python3-fonttools
)
# What only the tests need besides: GoogleTest, qpdf (encrypted fixtures), the engine's own tools,
# clang-format for the formatting check, the browser test's Chromium and the fonts it shows text in,
# the locale sources from which the update check's test makes a locale with a decimal comma,
# desktop-file-validate for the installed menu entry, dbus-daemon for the private bus of the desktop
# program's logind and notification tests, GNU parallel for the README's recipe of converting on
# several machines, file, which CPack needs to work out the Debian package's dependencies, and what
# checks the installed tree and the package: appstream (appstreamcli for the metainfo), man-db (the
# manual pages rendered) and lintian; and the window systems the real program is tested in: Xvfb with
# openbox, driven by xdotool and read with xwininfo and xprop (x11-utils), and weston.
TEST_PACKAGES=(googletest libgtest-dev qpdf poppler-utils clang-format chromium fonts-dejavu-core locales
  desktop-file-utils dbus-daemon parallel file appstream man-db lintian
  xvfb openbox xdotool x11-utils weston)

install_missing() { # install_missing PACKAGE...
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

build_programs() { # only what the programs need: no tests, no benchmarks
  install_missing "${PACKAGES[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_GUI=ON -DLUMARCH_BUILD_TESTS=OFF -DLUMARCH_BUILD_BENCH=OFF >/dev/null
  cmake --build build -j "$(jobs)" --target corvaset corvaset-worker corvaset-cli
}

case "${1:-}" in
  run)
    shift
    build_programs
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display to show the program on. Without one, convert with:" >&2
      echo "  ./lumarch.sh convert report.pdf out/report      then open out/report/index.html" >&2
      exit 1
    fi
    # Started from the caller's folder, so that PDFs named relative to it are found.
    cd "$caller_dir"
    exec "$repo_dir/build/bin/corvaset" "$@"
    ;;
  convert)
    shift
    build_programs
    cd "$caller_dir"
    exec "$repo_dir/build/bin/corvaset-cli" "$@"
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_GUI=ON -DLUMARCH_BUILD_TESTS=ON -DLUMARCH_BUILD_BENCH=ON >/dev/null
    cmake --build build --target format-check
    build build -DLUMARCH_BUILD_GUI=ON -DLUMARCH_BUILD_TESTS=ON -DLUMARCH_BUILD_BENCH=ON
    (cd build && ctest --output-on-failure -j "$(jobs)")
    # Once more with AddressSanitizer and UndefinedBehaviorSanitizer.
    # (The tests of the real program in real window systems ran above; they drive whole sessions and
    # are not repeated here.)
    build build-asan "-DLUMARCH_SANITIZE=address;undefined" -DLUMARCH_BUILD_GUI=ON -DLUMARCH_BUILD_BENCH=OFF
    (cd build-asan && ctest --output-on-failure -j "$(jobs)" -LE '^desktop$')
    # The threads under ThreadSanitizer: the page pipeline's encoder threads (the converter's tests,
    # failure paths included) and the conversion run's worker thread.
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_SANITIZE=thread >/dev/null
    cmake --build build-tsan -j "$(jobs)" --target converter_tests run_tests
    (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --output-on-failure -j "$(jobs)" -L '^(converter|run)$')
    ;;
  *)
    echo "usage: $0 run [PDF...] | convert PDF FOLDER [options] | test" >&2
    exit 2
    ;;
esac
