#!/usr/bin/env bash
# The main job: builds the gauges and the bench, and flies the demonstration
# approach (docs/examples/approach.bench): the bench's aircraft takes off,
# and the four gauges, clicked on their own areas, fly it through an ILS
# approach to the decision height and the landing. Writes out/demo/: the
# trace (approach.trace) and the flight's report (report.html), one page
# that opens in any browser. Extra arguments go to `gaugebench run`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
mkdir -p out/demo
build/default/bin/gaugebench run docs/examples/approach.bench --panel docs/examples/panel.cfg \
  --trace out/demo/approach.trace --report out/demo/report.html "$@"
echo "gaugebench: the demonstration flight's trace: out/demo/approach.trace ($(wc -l <out/demo/approach.trace) lines)" >&2
echo "gaugebench: its report, to open in a browser: out/demo/report.html" >&2
