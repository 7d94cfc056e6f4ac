#!/usr/bin/env bash
# Every test: installs what it needs, builds each configuration and runs its tests.
# The sanitizer build's test run comes last, so that its summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Each part includes only from the parts its CMake target links.
python3 scripts/check-includes.py

jobs=$(nproc)
build_and_test() {
  echo "== $1"
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

build_and_test default

# The flight report in Debian's Chromium, driven by Playwright (tests/browser).
echo "== browser"
(cd tests/browser && npm ci --ignore-scripts --no-audit --no-fund)
GAUGEBENCH=build/default/bin/gaugebench node --test tests/browser/

# FlightGear in the loop, alone (it needs a processor of its own and real
# time): the four gauges fly FlightGear's aircraft down the ILS by their own
# clicks and key events, the bench's autopilot at its controls; then its
# report, with the bench's own aircraft beside it, in the browser.
echo "== flightgear"
ctest --preset flightgear --output-on-failure
FLIGHTGEAR_REPORT=build/default/flightgear/report.html node --test tests/browser/flightgear-report.test.js

# The Windows modules and gaugebench.exe, held to the native traces under Wine.
echo "== windows"
bash scripts/wine-checks.sh build/default
# The path a machine whose kernel runs no 32-bit programs takes: the module
# files checked, the Wine runs skipped and said to be.
echo "== windows, as where the kernel runs no 32-bit programs"
skipped=$(GAUGE_WINE_PRETEND_NO_32BIT=1 bash scripts/wine-checks.sh build/default 2>&1) || {
  echo "$skipped"
  echo "test: the Windows checks failed where Wine cannot run" >&2
  exit 1
}
grep -E '^(check-modules|== Wine: SKIPPED)' <<<"$skipped"
grep -q '^== Wine: SKIPPED' <<<"$skipped" || {
  echo "test: the Windows checks did not say that the Wine runs were skipped" >&2
  exit 1
}

# Fuzzing, for a bounded time per target (scripts/fuzz.sh).
echo "== fuzz"
bash scripts/fuzz.sh

build_and_test asan
