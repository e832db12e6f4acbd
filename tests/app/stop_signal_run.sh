#!/usr/bin/env bash
# `mailmoat quick` as cron runs it, against a server that trickles its reply (a byte every
# half second, so the time-out never runs out): SIGTERM ends the run at once, dropping the
# connection, the log and standard error say so, the exit code is 1 and the lock is free for
# the next run. The server gives up by itself after two minutes, so a program that ignores
# the signal fails this test instead of hanging it.
set -u
mailmoat=$1 setup=$2
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
top=$(mktemp -d)
server=
run=
cleanup() {
  [ -n "$run" ] && kill -9 "$run" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$top"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*"; exit 1; }

cat >"$top/trickle.py" <<'PY'
import os, socket, sys, time
port_file, mark = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
listener.settimeout(60)
conn, _ = listener.accept()
conn.sendall(b"+OK trickle ready\r\n")
lines = conn.makefile("rb")
for line in lines:
    command = line.strip().upper()
    if command.startswith(b"TOP"):
        open(mark, "w").close()
        try:
            conn.sendall(b"+OK\r\n")
            end = time.time() + 120
            while time.time() < end:
                conn.sendall(b"X")
                time.sleep(0.5)
        except OSError:
            pass
        break
    elif command == b"STAT":
        conn.sendall(b"+OK 1 120\r\n")
    elif command == b"LIST":
        conn.sendall(b"+OK\r\n1 120\r\n.\r\n")
    elif command == b"UIDL":
        conn.sendall(b"+OK\r\n1 a1\r\n.\r\n")
    elif command == b"CAPA":
        conn.sendall(b"-ERR no capabilities\r\n")
    elif command == b"QUIT":
        conn.sendall(b"+OK bye\r\n")
        break
    else:
        conn.sendall(b"+OK\r\n")
PY

python3 "$top/trickle.py" "$top/port" "$top/top-sent" &
server=$!
for _ in $(seq 100); do [ -f "$top/port" ] && break; sleep 0.1; done
[ -f "$top/port" ] || fail "the trickling server did not start"
home=$top/home
"$setup" "$home" "$(cat "$top/port")" pat demo-password >/dev/null || fail "set-up failed"

"$mailmoat" --headless --home "$home" quick >"$top/out" 2>"$top/err" &
run=$!
for _ in $(seq 300); do [ -f "$top/top-sent" ] && break; sleep 0.1; done
[ -f "$top/top-sent" ] || fail "the check never asked for the headers"
sleep 1
kill -0 "$run" 2>/dev/null || fail "the check ended before the signal: $(cat "$top/err")"
start=$(date +%s%N)
kill -TERM "$run"
# A generous guard: the trickle alone would hold the run for two minutes.
for _ in $(seq 150); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && fail "still running 15 s after SIGTERM"
wait "$run"
rc=$?
run=
echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after SIGTERM"
[ $rc -eq 1 ] || fail "exit code $rc"
grep -q 'check aborted' "$top/err" || fail "standard error: $(cat "$top/err")"
log=$home/mmt.log
grep -q ' ! Stop requested: the check ends without waiting for 127.0.0.1'$'\r$' "$log" || fail "no stop line: $(cat "$log")"
grep -q ' @ Spam check aborted at user request'$'\r$' "$log" || fail "no abort line"
flock -n "$home/mailmoat.lock" true || fail "the lock is still held"
echo PASS
