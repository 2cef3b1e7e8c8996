#!/usr/bin/env bash
# Tarvex developer entry point: installs what a Debian 12 machine lacks, builds,
# then either starts the program (run) or runs every test (test).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TARVEX_BUILD_DIR:-$root/build}

packages=(
  cmake g++ ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libqcustomplot-dev
  libxml2-dev libxml2-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon libglib2.0-bin python3-dbus qt6-base-dev-tools
  xvfb xauth fonts-dejavu-core
  desktop-file-utils shared-mime-info imagemagick xdotool poppler-utils
  clang libclang-rt-14-dev llvm
)

install_deps() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --parallel "$(nproc)"
}

case "${1:-}" in
  run)
    shift
    install_deps
    configure_and_build
    exec "$build/bin/tarvex" "$@"
    ;;
  test)
    install_deps
    configure_and_build
    cd "$build"
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600
    ;;
  fuzz)
    # The file readers' fuzz targets: clang with libFuzzer, AddressSanitizer
    # and UndefinedBehaviorSanitizer, in a build of their own; then every
    # target runs FUZZ_SECONDS (30) on a copy of its corpus (scripts/fuzz.sh).
    # "fuzz long" runs each for an hour or a million executions and merges
    # the new inputs into tests/fuzz/corpus/.
    install_deps
    fuzz_build=${TARVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}
    CXX=${FUZZ_CXX:-clang++} cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DTARVEX_FUZZ=ON
    cmake --build "$fuzz_build" --parallel "$(nproc)"
    exec "$root/scripts/fuzz.sh" "${2:-smoke}" "$fuzz_build"
    ;;
  check)
    # Debug build with AddressSanitizer, UndefinedBehaviorSanitizer and
    # warnings as errors; every test runs, the desktop tests included.
    install_deps
    check_build=${TARVEX_CHECK_BUILD_DIR:-$root/build-check}
    cmake -S "$root" -B "$check_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTARVEX_SANITIZE=ON -DTARVEX_WERROR=ON \
      -DTARVEX_BUILD_BENCH=OFF
    cmake --build "$check_build" --parallel "$(nproc)"
    cd "$check_build"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  *)
    echo "usage: $0 run|test|check|fuzz [long]" >&2
    exit 2
    ;;
esac
