#!/usr/bin/env bash
# Starting the program again while its window runs, on an X server of its own: the second
# start shows the first copy's window (out of the tray: here, with no tray, minimised) and
# exits 0 without a box; a headless second copy exits 75. Skipped (77) without Xvfb.
set -u
build=$1
mailmoat=$build/src/mailmoat
setup=$build/tools/mailmoat_demo_setup
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null ||
  { echo "SKIP: Xvfb, xwininfo or xprop missing"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
top=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$top/display" 2>/dev/null &
xvfb=$!
trap 'kill "$first" "$xvfb" 2>/dev/null; rm -rf "$top"' EXIT
first=
for _ in $(seq 50); do [ -s "$top/display" ] && break; sleep 0.1; done
[ -s "$top/display" ] || fail "Xvfb did not start"
mkdir -m 700 "$top/run"
export DISPLAY=:$(cat "$top/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$top/run MAILMOAT_HOME=
"$setup" "$top/home" 1 pat demo-password >/dev/null || fail "demo set-up"
# Started for the tray, the window hides at once (with no tray here: minimised).
sed -i 's/^ToolTray=0$/ToolTray=1/' "$top/home/Mailmoat.ini"
grep -qx 'ToolTray=1' "$top/home/Mailmoat.ini" || fail "demo set-up wrote no ToolTray key"

# The state the main window asks for: Iconic when minimised, Normal when shown. With no
# window manager on this X server a minimised window stays mapped, so the map state cannot
# tell; the window's WM_HINTS can.
state() { xwininfo -root -tree | grep -o '0x[0-9a-f]* "Mailmoat Pro v[^"]*"' | head -1 |
  cut -d' ' -f1 | xargs -r -I{} xprop -id {} WM_HINTS | sed -n 's/^.*Initial state is \([A-Za-z]*\) State.*$/\1/p'; }

"$mailmoat" --home "$top/home" >"$top/first" 2>&1 &
first=$!
for _ in $(seq 100); do [ "$(state)" = Iconic ] && break; sleep 0.1; done
[ "$(state)" = Iconic ] || fail "the first window did not go to the tray: state '$(state)' $(cat "$top/first")"

timeout 20 "$mailmoat" --home "$top/home" >"$top/second" 2>&1; rc=$?
[ $rc -eq 0 ] || fail "the second start gave exit code $rc: $(cat "$top/second")"
grep -q 'already running' "$top/second" && fail "the second start showed the box"
for _ in $(seq 50); do [ "$(state)" = Normal ] && break; sleep 0.1; done
[ "$(state)" = Normal ] || fail "the first window was not shown: state '$(state)'"
kill -0 "$first" || fail "the first copy ended"

timeout 20 "$mailmoat" --home "$top/home" --headless quick >"$top/third" 2>&1; rc=$?
[ $rc -eq 75 ] || fail "a headless second copy gave exit code $rc, not 75: $(cat "$top/third")"
grep -q 'already running' "$top/third" || fail "the headless copy did not say why: $(cat "$top/third")"
echo PASS
