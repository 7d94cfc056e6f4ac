#!/usr/bin/env bash
# The Windows checks: the cross-built .gau modules and gaugebench.exe under Wine.
#
#   bash scripts/wine-checks.sh [NATIVE_BUILD]   (default build/default, built already)
#
# 1. Builds the mingw preset (build/mingw): the four .gau files and gaugebench.exe.
# 2. Checks each module file: exports, imports, PE header, version and bitmaps
#    (scripts/check-modules.sh).
# 3. Runs every scenario script (*/scenarios/*.bench, tests/scenarios/*.bench)
#    and the examples of docs/ (docs/examples/*.bench: the demonstration
#    flight, docs/examples/approach.bench, among them) with the native bench,
#    then with gaugebench.exe on the .gau files under Wine, once at each x87
#    precision (24, 53, 64 bits): every trace and exit status must be the
#    native run's, byte for byte, and inside every host
#    operation a module called (DirectSound included) the x87 unit must be at
#    the host's precision, not the module's (gaugebench --x87-report).
# 4. Runs every scenario once more as a user would, `wine gaugebench.exe run`
#    with absolute paths: standard output must be the native bench's bytes,
#    and the exit status the same.
# 5. Plays the dimmer's click through Wine's DirectSound into an ALSA file
#    sink, in real time (--real-time), and holds the captured audio to the
#    click's own samples (sound_heard, from the native build).
# 6. Runs gaugebench.exe validate on the four .gau files (docs/validator.md).
# 7. Serves the live panel from gaugebench.exe on the .gau files (serve
#    --paused --port 0): the page and one state frame, fetched over HTTP,
#    must be the native bench's, byte for byte.
# 8. Runs gaugebench.exe on a gauge that crashes, one that hangs and a module
#    file cut short: the trace up to the fault, the report and the exit
#    status must be the native bench's.
#
# Wine runs in one session: one Xvfb, one private prefix under build/mingw/wine
# (made on first use), one persistent wineserver, the scripts run one after
# another (they share the prefix's registry). Whatever state the machine is in
# (fresh or existing prefix, a wineserver running or not) the checks run.
#
# Which way Wine runs is said at the start of its steps:
#   - natively, on a kernel that runs 32-bit programs;
#   - SKIPPED on a kernel that runs none: Wine's loader is a 32-bit program;
#     steps 3 to 6 are skipped and say so. GAUGE_WINE_PRETEND_NO_32BIT=1 takes
#     this path on any machine (the test command uses it to test it).
#     GAUGE_WINE_EMULATED=1 tries the steps there under qemu-i386 instead (slow,
#     and Wine's threads are not dependable there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cross=build/mingw
work=$cross/wine

if [[ ${1:-} == --session ]]; then
  session=1
  shift
else
  session=0
fi
native=${1:-build/default}
# The faults run on both benches: name, script, broken module folder (cut:
# a module cut short), extra options; and what the report must say.
fault_runs=(
  "crash tests/cli/crash.bench crashes"
  "hang tests/cli/hang.bench hangs --call-timeout 2"
  "cut tests/modules/load.bench cut"
)
declare -A fault_says=(
  [crash]="crash.bench:6: module levelset crashed in a click area's handler (click area 1): "
  [hang]="hang.bench:2: module levelset did not return from update within 2 s"
  [cut]="cannot be loaded: it is cut short"
)
# An ordinary scenario for the click heard: one click, a few frames, a kill.
audio_script=dimmer/scenarios/one_click.bench
audio_sound=dimmer/scenarios/sounds/click.wav

# Every scenario, and the examples of docs/ (the demonstration flight among them).
scenario_scripts() {
  find . -mindepth 3 -maxdepth 3 \( -path './*/scenarios/*.bench' -o -path './docs/examples/*.bench' \) \
    -not -path './build/*' | sed 's|^\./||' | LC_ALL=C sort -u
}

# serve_panel "BENCH" MODULES OUT: starts `BENCH serve --paused --port 0`,
# fetches its page into OUT/page.html and the state of its paused session
# into OUT/state.json, and stops it; OUT/serve.log has what it said.
serve_panel() {
  local bench=$1 modules=$2 out=$3 url="" pid
  rm -rf "$out"
  mkdir -p "$out"
  # shellcheck disable=SC2086
  $bench serve --paused --port 0 --modules "$modules" >"$out/serve.out" 2>"$out/serve.log" &
  pid=$!
  for _ in $(seq 1 600); do
    url=$(sed -n 's|.*is at \(http://127\.0\.0\.1:[0-9]*/\).*|\1|p' "$out/serve.out" | head -1)
    [[ -n $url ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -n $url ]]; then
    curl -sS --max-time 30 -o "$out/page.html" "$url" 2>>"$out/serve.log" || true
    curl -sS --max-time 30 -o "$out/state.json" "${url}state" 2>>"$out/serve.log" || true
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# ---------------------------------------------------------------------------
# Inside the Wine session (under xvfb-run).
if ((session)); then
  mapfile -t scripts < <(scenario_scripts)
  bench=$cross/bin/gaugebench.exe
  # One server for the whole session, not one per run. Exit status 2: a
  # server for this prefix is running already (left by an earlier run, or
  # by a user's program); that one serves.
  mkdir -p "$WINEPREFIX"
  wineserver -p || { status=$?; ((status == 2)) || exit "$status"; }
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "-- making the Wine prefix $WINEPREFIX"
    wineboot --init >"$work/wineboot.log" 2>&1 || true
  fi
  for bits in 24 53 64; do
    out=$work/x87-$bits
    rm -rf "$out"
    echo "-- gaugebench.exe runs, x87 at $bits bits"
    wine "$bench" runs "${scripts[@]}" --modules "$cross/modules" --trace-dir "$out" \
      --x87 "$bits" --x87-report >"$work/x87-$bits.log" 2>&1 || true
  done
  # As a user calls it: absolute paths, the trace on standard output.
  echo "-- gaugebench.exe run with absolute paths, the trace on standard output"
  out=$work/stdout
  rm -rf "$out"
  for script in "${scripts[@]}"; do
    mkdir -p "$(dirname "$out/$script")"
    status=0
    wine "$bench" run "$root/$script" --modules "$root/$cross/modules" \
      >"$out/${script%.bench}.trace" 2>>"$out/messages.txt" || status=$?
    echo "$status $script" >>"$out/status.txt"
  done
  # The click, played out for real: a click, frames that last their real
  # time, a kill. The paths here in Windows form (Z: is the Unix root).
  echo "-- the click through Wine's DirectSound: $audio_script"
  rm -f "$work/capture.wav" "$work/audio.trace"
  HOME=$root/$work/audio-home wine "$bench" run "$(winepath -w "$root/$audio_script")" --modules "$(winepath -w "$root/$cross/modules")" \
    --real-time --trace "$work/audio.trace" >"$work/audio.log" 2>&1 || true
  # The bench's aircraft flies the same bits on the 32-bit build.
  echo "-- flight_trace.exe: the bench's aircraft on the reference approach"
  wine "$cross/bin/flight_trace.exe" >"$work/flight.txt" 2>"$work/flight.log" || true
  # The validator on the .gau files, each check in a child gaugebench.exe.
  echo "-- gaugebench.exe validate on the four modules"
  validate=0
  wine "$bench" validate --modules "$cross/modules" --steps 500 --only-failed \
    guidepanel levelset radalt dimmer >"$work/validate.log" 2>&1 || validate=$?
  echo "$validate" >"$work/validate.status"
  # The live panel, served by gaugebench.exe: the page and the state of the
  # paused session, fetched as a browser would.
  echo "-- gaugebench.exe serve: the live panel's page and a state frame"
  serve_panel "wine $bench" "$cross/modules" "$work/serve"
  # A gauge that crashes, one that hangs and a module file cut short: the
  # same trace, report and exit status as the native bench's.
  echo "-- gaugebench.exe on a gauge that crashes, one that hangs, a module cut short"
  faults=$work/faults
  rm -rf "$faults"
  mkdir -p "$faults/cut"
  head -c 3000 "$cross/modules/levelset.gau" >"$faults/cut/levelset.gau"
  for fault in "${fault_runs[@]}"; do
    read -r name script modules extra <<<"$fault"
    [[ $modules == cut ]] && modules=$faults/cut || modules=$cross/broken-modules/$modules
    status=0
    # shellcheck disable=SC2086
    wine "$bench" run "$script" --modules "$modules" $extra >"$faults/$name.trace" \
      2>"$faults/$name.err" || status=$?
    echo "$status" >"$faults/$name.status"
  done
  wineserver -k || true
  exit 0
fi

# ---------------------------------------------------------------------------
# The checks.
if [[ ! -x $native/bin/gaugebench || ! -x $native/bin/sound_heard || ! -x $native/bin/flight_trace ]]; then
  echo "wine-checks: no native bench (gaugebench, sound_heard, flight_trace) in $native; build it first" >&2
  exit 2
fi

echo "== mingw: the .gau modules and gaugebench.exe"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)"

echo "== the module files"
bash scripts/check-modules.sh "$cross/modules"

mkdir -p "$work"
mapfile -t scripts < <(scenario_scripts)
echo "== ${#scripts[@]} scenario scripts, native ($native)"
rm -rf "$work/native"
mkdir -p "$work/native"
for script in "${scripts[@]}"; do
  trace=$work/native/${script%.bench}.trace
  mkdir -p "$(dirname "$trace")"
  status=0
  "$native/bin/gaugebench" run "$script" --modules "$native/modules" >"$trace" \
    2>>"$work/native/messages.txt" || status=$?
  echo "$status $script" >>"$work/native/status.txt"
done

rm -rf "$work/native-faults"
mkdir -p "$work/native-faults/cut"
head -c 3000 "$native/modules/levelset.so" >"$work/native-faults/cut/levelset.so"
for fault in "${fault_runs[@]}"; do
  read -r name script modules extra <<<"$fault"
  [[ $modules == cut ]] && modules=$work/native-faults/cut || modules=$native/broken-modules/$modules
  status=0
  # shellcheck disable=SC2086
  "$native/bin/gaugebench" run "$script" --modules "$modules" $extra \
    >"$work/native-faults/$name.trace" 2>"$work/native-faults/$name.err" || status=$?
  echo "$status" >"$work/native-faults/$name.status"
done

serve_panel "$native/bin/gaugebench" "$native/modules" "$work/native-serve"

# Wine's loader is a 32-bit program. A machine whose kernel runs 32-bit code
# runs it as it is; elsewhere only an emulator registered for such programs
# can, which the checks use only when asked to.
emulated=0
if [[ ${GAUGE_WINE_PRETEND_NO_32BIT:-0} == 1 ]]; then
  emulated=1
elif [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  emulated=1
elif ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  emulated=1
fi
if ((emulated)); then
  if [[ ${GAUGE_WINE_EMULATED:-0} != 1 ]]; then
    echo "== Wine: SKIPPED. This machine runs no 32-bit code itself (its kernel has the IA-32"
    echo "   mode off), so Wine cannot run gaugebench.exe here. The module files were checked"
    echo "   above; GAUGE_WINE_EMULATED=1 tries the Wine checks under qemu-i386 (unreliable)."
    [[ ${GAUGE_WINE_PRETEND_NO_32BIT:-0} == 1 ]] && echo "   (GAUGE_WINE_PRETEND_NO_32BIT=1 chose this path.)"
    exit 0
  fi
  echo "== Wine under qemu-i386 (GAUGE_WINE_EMULATED=1)"
  if [[ ! -x /usr/bin/qemu-i386-static ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends qemu-user-static
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register
  fi
  gcc -m32 -O2 -shared -fPIC scripts/wine/qemu_fixes.c -o "$work/qemu_fixes.so" -ldl
  export QEMU_SET_ENV="LD_PRELOAD=$root/$work/qemu_fixes.so"
  # A new thread starts on its creator's thread data under qemu; it must not
  # register that data's restartable-sequence area a second time.
  export GLIBC_TUNABLES=glibc.pthread.rseq=0
else
  echo "== Wine runs natively: this machine's kernel runs 32-bit programs"
fi

echo "== Wine: gaugebench.exe on the .gau files"
ulimit -c 0
export WINEPREFIX=$root/$work/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A scratch home whose ALSA configuration gives Wine a sound device that
# plays into nothing; the audio step has a home of its own whose device
# writes what it plays into capture.wav (16-bit samples: ALSA's file sink
# would label Wine's floating-point samples as integers). Every Wine program
# that opens the device starts the file afresh, so only that step has it.
export HOME=$root/$work/home
mkdir -p "$HOME" "$work/audio-home"
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
printf 'pcm.!default { type plug; slave { pcm { type file; slave.pcm { type null }; file "%s"; format "wav" }; format S16_LE } }\n' \
  "$root/$work/capture.wav" >"$work/audio-home/.asoundrc"
rm -f "$work/validate.status"
# xvfb-run -a takes the first free display from its start number; two runs
# started together (several clones on one machine) could both take :99 and
# one would draw on the other's display, which goes when that run ends.
# Starting from a number of this run's own makes that unlikely.
xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1024x768x24" bash scripts/wine-checks.sh --session "$native"

# Every trace and status as the native run's. compare_runs LABEL DIR LOG
# holds DIR's traces and status.txt to the native run's, says what differs
# and counts it, and leaves the number of scripts that agree in $same.
failures=0
compare_runs() {
  local label=$1 out=$2 log=$3 script trace want got
  same=0
  for script in "${scripts[@]}"; do
    trace=${script%.bench}.trace
    want=$(grep -F " $script" "$work/native/status.txt" | head -1 | cut -d' ' -f1)
    got=$( (grep -F " $script" "$out/status.txt" 2>/dev/null || true) | head -1 | cut -d' ' -f1)
    if [[ -z $got ]]; then
      echo "$label: $script: no result from gaugebench.exe (see $log)"
    elif [[ $got != "$want" ]]; then
      echo "$label: $script: exit status $got, natively $want"
    elif ! cmp -s "$work/native/$trace" "$out/$trace"; then
      echo "$label: $script: the trace differs from the native one:"
      diff "$work/native/$trace" "$out/$trace" | head -10 || true
    else
      same=$((same + 1))
      continue
    fi
    failures=$((failures + 1))
  done
}

for bits in 24 53 64; do
  out=$work/x87-$bits
  compare_runs "x87 $bits" "$out" "$out.log"
  echo "x87 $bits bits: $same of ${#scripts[@]} scripts give the native trace and exit status"
  # The host's code ran under the host's setting: inside every host operation
  # a module called (DirectSound included), the bench's precision.
  found=$(grep '^x87 inside ' "$out.log" || true)
  others=$(grep -v "(${bits} bits), " <<<"$found" || true)
  if [[ -z $found ]]; then
    echo "x87 $bits bits: no report of the control word inside host operations (see $out.log)"
    failures=$((failures + 1))
  elif [[ -n $others ]]; then
    echo "x87 $bits bits: host operations ran under another control word than the host's:"
    echo "$others"
    failures=$((failures + 1))
  else
    echo "x87 $bits bits: inside all $(wc -l <<<"$found") host operations the modules called, the host's" \
      "control word $(sed -n '1s/.*: \(0x[0-9a-f]*\) .*/\1/p' <<<"$found")"
  fi
done

# The demonstration flight: the gauges fly the aircraft to the same bits.
demo=docs/examples/approach.bench
if cmp -s "$work/native/${demo%.bench}.trace" "$work/x87-53/${demo%.bench}.trace"; then
  echo "demo: $demo gives the native trace under Wine ($(wc -l <"$work/native/${demo%.bench}.trace") lines," \
    "md5 $(md5sum <"$work/native/${demo%.bench}.trace" | cut -c1-32))"
fi

# Run as a user would: standard output and exit status as the native run's.
compare_runs "run" "$work/stdout" "$work/stdout/messages.txt"
echo "run with absolute paths: $same of ${#scripts[@]} scripts give the native bytes on standard output and exit status"

if ! cmp -s "$work/native/${audio_script%.bench}.trace" "$work/audio.trace"; then
  echo "audio: $audio_script did not give the native trace (see $work/audio.log)"
  failures=$((failures + 1))
fi
if [[ ! -f $work/capture.wav ]]; then
  echo "audio: Wine wrote no $work/capture.wav (see $work/audio.log)"
  failures=$((failures + 1))
elif heard=$("$native/bin/sound_heard" "$work/capture.wav" "$audio_sound"); then
  echo "audio: the click reached Wine's sound output: $heard" | tr '\n' ' '
  echo
else
  echo "audio: the click was not heard in $work/capture.wav:"
  echo "$heard"
  failures=$((failures + 1))
fi

"$native/bin/flight_trace" >"$work/native/flight.txt"
if cmp -s "$work/native/flight.txt" "$work/flight.txt"; then
  echo "flight: the aircraft flies the reference approach to the same bits ($(tail -1 "$work/flight.txt"))"
else
  echo "flight: flight_trace.exe differs from the native flight_trace (see $work/flight.txt, $work/flight.log)"
  failures=$((failures + 1))
fi

for fault in "${fault_runs[@]}"; do
  read -r name _ <<<"$fault"
  want=$(cat "$work/native-faults/$name.status")
  got=$(cat "$work/faults/$name.status" 2>/dev/null || echo none)
  if [[ $got != "$want" ]]; then
    echo "fault $name: exit status $got, natively $want (see $work/faults/$name.err)"
    failures=$((failures + 1))
  elif ! cmp -s "$work/native-faults/$name.trace" "$work/faults/$name.trace"; then
    echo "fault $name: the trace up to the fault differs from the native one"
    failures=$((failures + 1))
  elif ! grep -qF "${fault_says[$name]}" "$work/faults/$name.err" ||
       ! grep -qF "${fault_says[$name]}" "$work/native-faults/$name.err"; then
    echo "fault $name: the report does not say \"${fault_says[$name]}\":"
    cat "$work/faults/$name.err"
    failures=$((failures + 1))
  else
    echo "fault $name: exit status $got and the native trace; $(grep -F "${fault_says[$name]}" "$work/faults/$name.err" | head -1)"
  fi
done

if [[ ! -s $work/native-serve/state.json ]]; then
  echo "serve: the native bench served no state (see $work/native-serve/serve.log)"
  failures=$((failures + 1))
elif [[ ! -s $work/serve/state.json ]]; then
  echo "serve: gaugebench.exe served no state under Wine (see $work/serve/serve.log)"
  failures=$((failures + 1))
elif ! cmp -s "$work/native-serve/page.html" "$work/serve/page.html" ||
     ! cmp -s "$work/native-serve/state.json" "$work/serve/state.json"; then
  echo "serve: the page or the state from gaugebench.exe differs from the native bench's:"
  diff <(tr ',' '\n' <"$work/native-serve/state.json") <(tr ',' '\n' <"$work/serve/state.json") | head -10 || true
  failures=$((failures + 1))
else
  echo "serve: gaugebench.exe serves the live panel's page and the native state frame" \
    "($(grep -o '\[[0-9]*,[0-9]*,' "$work/serve/state.json" | wc -l) element states)"
fi

validate=$(cat "$work/validate.status" 2>/dev/null || echo none)
if [[ $validate == 0 ]]; then
  echo "validate: the four modules pass every check under Wine"
else
  echo "validate: gaugebench.exe validate under Wine ended with status $validate:"
  grep -v '^ALSA lib' "$work/validate.log" | head -40 || true
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "wine-checks: $failures failure(s)" >&2
  exit 1
fi
echo "wine-checks: every script gives the native trace under Wine at every x87 precision"
