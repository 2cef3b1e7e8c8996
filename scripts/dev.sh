#!/usr/bin/env bash
# Tarvex developer entry point: installs what a Debian 12 machine lacks, builds,
# then either starts the program (run) or runs every test (test); see usage()
# for the other commands (check mode, fuzzing, formatting, the house-rule
# checks, clang-tidy).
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
  clang-format-16 clang-tidy-16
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

# The C++ sources under version control (or the files named), for the
# formatting and clang-tidy commands.
cxx_sources() {
  if (($#)); then
    printf '%s\n' "$@"
  else
    git -C "$root" ls-files -- '*.cpp' '*.h'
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
    # target runs its corpus and FUZZ_SMOKE_RUNS (1000) inputs mutated from a
    # fixed seed, at most FUZZ_SECONDS (30), on a copy of its corpus
    # (scripts/fuzz.sh).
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
    # warnings as errors; every test runs, the desktop tests included. -O1
    # keeps the sanitized tests quick; -g1 (line tables) is all a sanitizer
    # report needs and is cheaper to compile and link than full debug information.
    install_deps
    check_build=${TARVEX_CHECK_BUILD_DIR:-$root/build-check}
    cmake -S "$root" -B "$check_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DTARVEX_SANITIZE=ON -DTARVEX_WERROR=ON \
      -DTARVEX_BUILD_BENCH=OFF
    cmake --build "$check_build" --parallel "$(nproc)"
    cd "$check_build"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  format)
    # Rewrites the C++ sources (all tracked ones, or the files named) in the
    # house style of .clang-format.
    shift
    command -v clang-format-16 >/dev/null || install_deps
    cd "$root"
    cxx_sources "$@" | xargs -r -d '\n' -n 20 -P "$(nproc)" clang-format-16 -i
    ;;
  format-check)
    # Fails when a C++ source (all tracked ones, or the files named) is not
    # in the house style; prints each such file and, for the first ten, the
    # change that "./scripts/dev.sh format" would make.
    shift
    command -v clang-format-16 >/dev/null || install_deps
    cd "$root"
    # One clang-format per 25 files (its start-up is most of the time); each
    # file it would change is named in a "code should be clang-formatted"
    # warning.
    report=$(cxx_sources "$@" | xargs -r -d '\n' -n 25 -P "$(nproc)" clang-format-16 --dry-run 2>&1) || {
      printf '%s\n' "$report" >&2
      exit 1
    }
    mapfile -t unformatted < <(printf '%s\n' "$report" |
      sed -n -E 's/^(.*):[0-9]+:[0-9]+: warning: code should be clang-formatted.*/\1/p' | sort -u)
    if ((${#unformatted[@]})); then
      echo "Not formatted (run ./scripts/dev.sh format):" >&2
      printf '  %s\n' "${unformatted[@]}" >&2
      for f in "${unformatted[@]:0:10}"; do
        clang-format-16 "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - | head -40 >&2
      done
      exit 1
    fi
    echo "All $(cxx_sources "$@" | wc -l) C++ files are formatted."
    ;;
  lint)
    # Cheap checks of the house rules (seconds; CI runs them first):
    # no test asserts a wall time, and no file-local name of a library or
    # test program clashes with another file's or is used by a neighbour
    # (scripts/unity_names.py).
    cd "$root"
    # A wall-clock limit in a test fails on a busy machine: count steps,
    # calls or spectra instead, and leave a hang to the test's timeout.
    timed=$(git grep -nE '(EXPECT|ASSERT)_[A-Z_]+\(.*(elapsed\(|steady_clock|duration<)' -- 'tests/*.cpp' 'tests/*.h' || true)
    if [ -n "$timed" ]; then
      echo "Timing assertions in tests (count steps or calls instead; a hang is caught by the test's timeout):" >&2
      printf '%s\n' "$timed" >&2
      exit 1
    fi
    echo "No timing assertion in the tests."
    /usr/bin/python3 "$root/scripts/unity_names.py" "$root"
    ;;
  tidy)
    # clang-tidy with the checks of .clang-tidy over the sources of the
    # Release build (all tracked .cpp files, or the files named); fails on
    # any finding.
    shift
    install_deps
    configure_and_build
    cd "$root"
    mapfile -t files < <(cxx_sources "$@" | grep '\.cpp$')
    run-clang-tidy-16 -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$root/}"
    ;;
  *)
    echo "usage: $0 run|test|check|fuzz [long]|format [files]|format-check [files]|lint|tidy [files]" >&2
    exit 2
    ;;
esac
