# Shared by the Xvfb end-to-end scripts, which source it.

# Ends a process: a polite kill, up to a second to go, then kill -9; nothing if it is gone.
stop_process() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Starts a 1280 x 1024 Xvfb on a display number the server picks itself and writes to
# fd 3 once it is ready; sets xvfb_pid and exports DISPLAY. Needs $work and fail.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$work/display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  grep -q '^[0-9][0-9]*$' "$work/display" || fail "Xvfb did not report its display within 10 s"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}
