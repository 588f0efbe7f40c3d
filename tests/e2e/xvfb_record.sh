#!/usr/bin/env bash
# End-to-end check of the window program's recorder on a virtual X display.
#
#   xvfb_record.sh FACETLUME FACETLUME_HEADLESS SAMPLE_OBJECT
#
# Runs facetlume --record on its own Xvfb display and drives it with xdotool: keys with
# and without Ctrl (Ctrl+Z and Ctrl+Y undo and redo the generated objects), a left drag
# that turns a segment of the swept object, a panel click and Print Screen, which writes
# a PNG into the working folder. Then replays the recording in facetlume-headless and
# checks that the replay ends with the same window picture as the live session, pixel
# for pixel. Needs Xvfb, xdotool, xwd and ImageMagick's convert and compare.
set -u

program=${1:?usage: xvfb_record.sh FACETLUME FACETLUME_HEADLESS SAMPLE_OBJECT}
headless=${2:?usage: xvfb_record.sh FACETLUME FACETLUME_HEADLESS SAMPLE_OBJECT}
sample=${3:?usage: xvfb_record.sh FACETLUME FACETLUME_HEADLESS SAMPLE_OBJECT}

readonly title="Facetlume SSE3"
readonly client_w=1024 client_h=798  # a 1024 x 768 screen: the window is 30 rows taller
readonly view_h=668

work=$(mktemp -d "${TMPDIR:-/tmp}/facetlume_record.XXXXXX")
xvfb_pid=""
app_pid=""
window_id=""
win_x=0 win_y=0

# shellcheck source=tests/e2e/xvfb_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_common.sh"

cleanup() {
  stop_process "$app_pid"
  stop_process "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "xvfb_record: FAIL: $*" >&2
  for log in app.log replay.log; do
    [[ -f $work/$log ]] && { echo "xvfb_record: $log:" >&2; sed 's/^/  /' "$work/$log" >&2; }
  done
  if [[ -f $work/session.script ]]; then
    echo "xvfb_record: the recording:" >&2
    sed 's/^/  /' "$work/session.script" >&2
  fi
  exit 1
}

for tool in Xvfb xdotool xwd convert compare timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -x $program ]] || fail "no program at $program"
[[ -x $headless ]] || fail "no headless program at $headless"
[[ -f $sample ]] || fail "no sample object at $sample"

# Starts the recording session in its own working folder, where Print Screen writes.
# In a sanitizer build the leak check ignores the session-bus library (see xvfb_window.sh).
start_session() {
  mkdir -p "$work/live"
  echo "leak:libdbus-1.so" >"$work/lsan.supp"
  (cd "$work/live" &&
    LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp" \
      exec "$program" --screen 1024x768 --record "$work/session.script" "$sample") \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  window_id=$(timeout 10 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null |
    head -n 1)
  [[ -n $window_id ]] || fail "no window named \"$title\" was mapped within 10 s"
  local geometry X Y
  geometry=$(xdotool getwindowgeometry --shell "$window_id") || fail "cannot read the geometry"
  eval "$(grep -E '^(X|Y)=[0-9]+$' <<<"$geometry")"
  win_x=${X:-0} win_y=${Y:-0}
}

# The window's client area as a PPM file, once two grabs 0.3 s apart agree: the program
# draws the same frame over and over once its input has been handled.
grab_window() {
  local out=$1 previous="$work/grab_previous.ppm"
  rm -f "$previous"
  for _ in $(seq 30); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its window was grabbed"
    xwd -root -silent >"$work/grab.xwd" || fail "xwd could not take a screenshot"
    convert "$work/grab.xwd" -crop "${client_w}x${client_h}+${win_x}+${win_y}" +repage \
      -alpha off -depth 8 "$out" || fail "convert could not crop the screenshot"
    [[ -f $previous ]] && cmp -s "$out" "$previous" && return 0
    cp "$out" "$previous"
    sleep 0.3
  done
  fail "the window's picture did not settle within 9 s"
}

# Number of pixels that differ between two pictures, in the rectangle W H X Y if given.
differing_pixels() {
  local a=$1 b=$2 crop=${3:-}
  if [[ -n $crop ]]; then
    convert "$a" -crop "$crop" +repage "$work/crop_a.ppm"
    convert "$b" -crop "$crop" +repage "$work/crop_b.ppm"
    a="$work/crop_a.ppm" b="$work/crop_b.ppm"
  fi
  compare -metric AE "$a" "$b" null: 2>&1
}

send_keys() {
  xdotool key --delay 80 --window "$window_id" "$@" || fail "xdotool could not send $*"
}

drive_session() {
  send_keys F11 space Tab F2 F2 F2
  grab_window "$work/swept.ppm"
  send_keys ctrl+z
  grab_window "$work/undone.ppm"
  send_keys ctrl+y
  grab_window "$work/redone.ppm"
  local viewport="1024x${view_h}+0+30"
  [[ $(differing_pixels "$work/swept.ppm" "$work/undone.ppm" "$viewport") != 0 ]] ||
    fail "Ctrl+Z did not bring back the tetrahedron"
  [[ $(differing_pixels "$work/swept.ppm" "$work/redone.ppm") == 0 ]] ||
    fail "Ctrl+Y did not bring back the surface of revolution"
  # A left drag in the Viewport turns the current segment of the swept object.
  xdotool mousemove --window "$window_id" 300 300 mousedown 1 \
    mousemove --window "$window_id" 330 340 sleep 0.2 \
    mousemove --window "$window_id" 360 380 sleep 0.2 mouseup 1 ||
    fail "xdotool could not drag the mouse"
  # A click on "rotary" (panel rectangle 2, 2 to 85, 20; the panel starts at x = 624).
  xdotool mousemove --window "$window_id" 660 10 click 1 || fail "xdotool could not click"
  send_keys Print
  grab_window "$work/live.ppm"
  # Without a delay after it: the window is gone once the key has been handled.
  xdotool key --window "$window_id" Escape || fail "xdotool could not send Escape"
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s after Escape"
  wait "$app_pid"
  local code=$?
  app_pid=""
  ((code == 0)) || fail "the program ended with exit code $code"
}

check_recording() {
  local script="$work/session.script" line
  for line in "screen 1024x768" "open $sample" "key CTRL+Z" "key CTRL+Y" "key SNAPSHOT" \
    "key TAB" "key ESCAPE"; do
    grep -qxF -- "$line" "$script" || fail "the recording has no line \"$line\""
  done
  grep -qE '^clock [0-9]+$' "$script" || fail "the recording has no clock line"
  grep -qE '^move [0-9]+ [0-9]+$' "$script" || fail "the recording has no mouse move"
  ls "$work/live"/facetlume-01-flat-shading-*.png >/dev/null 2>&1 ||
    ls "$work/live"/facetlume-15-real-phongs-shading-*.png >/dev/null 2>&1 ||
    fail "Print Screen wrote no picture: $(ls "$work/live")"
}

# The replay takes a screenshot where the live session was grabbed: after the last
# frames line, before Escape.
replay() {
  mkdir -p "$work/replay"
  [[ $(tail -n 1 "$work/session.script") == "key ESCAPE" ]] ||
    fail "the recording does not end with Escape"
  sed '$d' "$work/session.script" >"$work/replay.script"
  echo "screenshot $work/replay.ppm" >>"$work/replay.script"
  (cd "$work/replay" && "$headless" "$work/replay.script") >"$work/replay.log" 2>&1 ||
    fail "the replay failed"
  local differing
  differing=$(differing_pixels "$work/live.ppm" "$work/replay.ppm")
  [[ $differing == 0 ]] ||
    fail "the replay's picture differs from the live one in $differing pixels"
}

# The session runs in a folder of its own, so every path is made absolute first.
program=$(realpath -s "$program") headless=$(realpath -s "$headless")
sample=$(realpath -s "$sample")
start_xvfb
start_session
drive_session
check_recording
replay
echo "xvfb_record: PASS"
