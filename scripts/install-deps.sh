#!/usr/bin/env bash
# Installs everything the build and the tests need, on Debian 12, as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libstb-dev libfmt-dev libelf-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libsndfile1-dev libsamplerate0-dev
  clang libclang-rt-14-dev valgrind zip
  # scripts/check-includes.py (already brought by npm, through gyp; named
  # here because the test command runs it itself).
  python3
  # The flight report: JSON, and the plotting library built into its page.
  nlohmann-json3-dev libjs-dygraphs
  # The report in a browser (tests/browser): Node.js, npm and Debian's Chromium.
  nodejs npm chromium
  # The Windows build and its checks under Wine (scripts/wine-checks.sh).
  g++-mingw-w64-i686 wine wine32:i386 xvfb xauth
  # curl: the live panel fetched from gaugebench.exe serve under Wine.
  curl
  # FlightGear behind the aircraft seam (bench/flightgear): its property
  # server is reached with Asio, its navigation data read with zlib; it runs
  # headless in a D-Bus session of its own on the virtual display.
  libasio-dev zlib1g-dev flightgear dbus-daemon
  # The live panel (gaugebench serve): HTTP and its push over Boost.Beast,
  # header-only, so the Windows bench serves the same page.
  libboost-dev
)

# Wine's 32-bit loader comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  # A machine may carry its own Node.js (from NodeSource, say, whose nodejs
  # holds npm and conflicts with Debian's npm): a node and an npm on the path
  # serve the browser tests as well as Debian's.
  if [[ $p == nodejs || $p == npm ]] && command -v node >/dev/null && command -v npm >/dev/null; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
