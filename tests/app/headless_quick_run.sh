#!/usr/bin/env bash
# The program as cron runs it: `mailmoat --home DIR quick eat` leaves its log in DIR, writes
# nothing anywhere else, and ends with 1 when no mailbox is set up; `quick WORD` checks without
# eating; a bad option ends with 2; a second copy over the same directory ends with 1 after
# saying why. `dump FILE [level]` writes the report. A NetworkManager stand-in first on PATH
# keeps the runs the same whether or not this computer has NetworkManager: with only its
# wired and Wi-Fi connections there is no dial-up, and with a mobile broadband connection that
# nobody chose nothing is dialled either.
set -u
mailmoat=$1
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
export HOME=$top/home XDG_DATA_HOME= XDG_CONFIG_HOME= MAILMOAT_HOME=
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
fail() { echo "FAIL: $*"; exit 1; }

# The stand-in answers the connection list from $top/nm/connections (NAME:TYPE lines); every
# other call is recorded in $top/nm/calls and fails, as with NetworkManager not running.
mkdir -p "$top/nm"
cat >"$top/nm/nmcli" <<'EOS'
#!/bin/sh
d=$(dirname "$0")
case "$*" in
  "-t -f NAME,TYPE connection show") cat "$d/connections"; exit 0 ;;
esac
echo "$*" >>"$d/calls"
case "$*" in
  "-t -f connection.type connection show id "*) exit 10 ;;
esac
exit 4
EOS
chmod 755 "$top/nm/nmcli"
printf 'Wired connection 1:802-3-ethernet\nHome:802-11-wireless\n' >"$top/nm/connections"
export PATH="$top/nm:$PATH"

# No desktop and nothing to do without one: how to run headless, exit 2, nothing written.
"$mailmoat" --home "$top/v" >/dev/null 2>"$top/err"; rc=$?
[ $rc -eq 2 ] || fail "no display and no verb: exit code $rc"
grep -q "run 'mailmoat quick' or 'mailmoat quick eat' for a headless check" "$top/err" || fail "no hint: $(cat "$top/err")"
[ "$(wc -l <"$top/err")" -eq 1 ] || fail "more than one line: $(cat "$top/err")"
[ ! -e "$top/v" ] || fail "a home was made without a run"

out=$("$mailmoat" --home "$top/x" quick eat 2>"$top/err"); rc=$?
[ $rc -eq 1 ] || fail "quick eat without a mailbox: exit code $rc: $(cat "$top/err")"
grep -q 'no mailbox is set up' "$top/err" || fail "no reason given: $(cat "$top/err")"
! grep -q 'Dial-Up' "$top/x/mmt.log" || fail "dial-up without a dial-up connection: $(cat "$top/x/mmt.log")"
grep -q ' ! No POP3 Profiles found. Processing aborted.'$'\r$' "$top/x/mmt.log" || fail "no profile line"
log=$top/x/mmt.log
[ -f "$log" ] || fail "no log in the home directory"
grep -q ' @ Quick check and quit executing'$'\r$' "$log" || fail "no quick-check line: $(cat "$log")"
grep -q ' @ Quick check will eat rejected messages'$'\r$' "$log" || fail "no eat line"
grep -q ' @ Automatic check and eat executing'$'\r$' "$log" || fail "no automatic-check line"
grep -q '^[0-3][0-9] [A-Z][a-z][a-z] 20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] @ ' "$log" || fail "bad time stamp"
[ -z "$(ls -A "$HOME")" ] || fail "files written outside the home directory: $(ls -A "$HOME")"
echo "quick eat: $out"

"$mailmoat" --home "$top/y" QUICK >/dev/null 2>&1
[ -f "$top/y/mmt.log" ] || fail "QUICK in upper case did not run"
grep -q '@ Quick check will NOT eat rejected messages' "$top/y/mmt.log" || fail "quick without eat"

MAILMOAT_HOME=$top/z "$mailmoat" quick >/dev/null 2>&1
[ -f "$top/z/mmt.log" ] || fail "MAILMOAT_HOME not used"

# Any word after quick but "eat" is a check that eats nothing ("view" adds a note, see ApplicationTest).
"$mailmoat" --home "$top/w" quick later >/dev/null 2>"$top/err"; rc=$?
[ $rc -eq 1 ] && ! grep -q 'view' "$top/err" || fail "quick later: exit code $rc, $(cat "$top/err")"
grep -q '@ Quick check will NOT eat rejected messages' "$top/w/mmt.log" || fail "quick later eats"

"$mailmoat" --bogus >/dev/null 2>"$top/err"; rc=$?
[ $rc -eq 2 ] || fail "bad option gave exit code $rc"
grep -q 'Usage: mailmoat' "$top/err" || fail "no usage text"

"$mailmoat" --home "$top/x" DUMP "$top/dump.txt" basic >/dev/null 2>&1 || fail "dump failed"
grep -q '^User Name        : ' "$top/dump.txt" || fail "basic dump without the user name"
grep -q '^\[ --- Mailmoat Window Settings --- \]'$'\r$' "$top/dump.txt" || fail "dump lines"
"$mailmoat" --home "$top/x" dump >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "dump without a file gave exit code $rc"
"$mailmoat" --home "$top/x" dump "$top/d2.txt" everything >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "dump with a bad level gave exit code $rc"

grep -q '^RAS/DUN installed and available      : False'$'\r$' "$top/dump.txt" || fail "dial-up without a dial-up connection"
grep -q '^Network configured for use           : LAN'$'\r$' "$top/dump.txt" || fail "not on the LAN"

# A mobile broadband connection makes dial-up available, but none was chosen: the computer's
# own network is used, nothing is dialled, and the reason is still the missing mailbox.
printf 'Wired connection 1:802-3-ethernet\nMobile:gsm\n' >"$top/nm/connections"
"$mailmoat" --home "$top/m" quick >/dev/null 2>"$top/err"; rc=$?
[ $rc -eq 1 ] || fail "quick with a modem and no mailbox: exit code $rc"
grep -q 'no mailbox is set up' "$top/err" || fail "a modem and no mailbox: $(cat "$top/err")"
! grep -q 'Dial-Up' "$top/m/mmt.log" || fail "dialled without a chosen connection: $(cat "$top/m/mmt.log")"
! grep -q 'connection up' "$top/nm/calls" 2>/dev/null || fail "nmcli was asked to dial: $(cat "$top/nm/calls")"
"$mailmoat" --home "$top/m" dump "$top/dump-m.txt" >/dev/null 2>&1 || fail "dump with a modem failed"
grep -q '^RAS/DUN installed and available      : True'$'\r$' "$top/dump-m.txt" || fail "the modem is not offered"
grep -q '^Network configured for use           : LAN'$'\r$' "$top/dump-m.txt" || fail "no connection chosen, yet not LAN"

# A second copy: hold the lock the way a running copy does.
flock "$top/x/mailmoat.lock" "$mailmoat" --home "$top/x" quick >/dev/null 2>"$top/err"; rc=$?
[ $rc -eq 75 ] || fail "second copy gave exit code $rc, not 75"
grep -q 'already running' "$top/err" || fail "second copy did not say why: $(cat "$top/err")"
echo "PASS"
