#!/usr/bin/env bash
# End-to-end check of the window program on a virtual X display.
#
#   xvfb_window.sh FACETLUME SAMPLE_OBJECT
#
# Runs facetlume on its own Xvfb display and checks, from screenshots of the display:
# the window's client size, white points in the Viewport, the draw model's name as
# black ink on white paper in the title strip and the background below the Viewport;
# then that Escape ends the program with exit code 0. A second run answers the start-up
# dialog through a stand-in zenity (checking the filters it was given and that a path
# with spaces and quotes arrives intact), a third cancels it; key N in the first run
# checks that only the first dialog is answered by the argument. Needs Xvfb, xdotool, xwd
# and ImageMagick's convert.
set -u

program=${1:?usage: xvfb_window.sh FACETLUME SAMPLE_OBJECT}
sample=${2:?usage: xvfb_window.sh FACETLUME SAMPLE_OBJECT}

readonly title="Facetlume SSE3"
readonly screen_w=1024 screen_h=768
# The layout of a 1024 x 768 screen in client coordinates: the Viewport is
# (1024 - 400) x (768 - 100) at (0, 30), the client area 30 rows taller than the screen.
readonly client_w=1024 client_h=798
readonly view_x=0 view_y=30 view_w=624 view_h=668
readonly name_x=10 name_y=10 name_w=290 name_h=16

work=$(mktemp -d "${TMPDIR:-/tmp}/facetlume_e2e.XXXXXX")
xvfb_pid=""
app_pid=""
window_id=""
last_shot=""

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
  echo "xvfb_window: FAIL: $*" >&2
  if [[ -n $last_shot && -f $last_shot ]]; then
    local kept="${TMPDIR:-/tmp}/facetlume_e2e_failure.png"
    convert "$last_shot" "$kept" 2>/dev/null && echo "xvfb_window: last screenshot: $kept" >&2
  fi
  if [[ -f $work/app.log ]]; then
    echo "xvfb_window: program output:" >&2
    sed 's/^/  /' "$work/app.log" >&2
  fi
  exit 1
}

for tool in Xvfb xdotool xwd convert timeout; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -x $program ]] || fail "no program at $program"
[[ -f $sample ]] || fail "no sample object at $sample"

# Starts the program in the background with the given arguments. In a sanitizer build
# the leak check ignores the session-bus library, which keeps memory it no longer
# points to (SDL connects to the bus for the input method).
start_program() {
  echo "leak:libdbus-1.so" >"$work/lsan.supp"
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp" \
    "$program" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# Sets window_id to the program's window once it is mapped.
wait_for_window() {
  window_id=$(timeout 10 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null |
    head -n 1)
  [[ -n $window_id ]] && return 0
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before it showed its window"
  fail "no window named \"$title\" was mapped within 10 s"
}

# Number of pixels of exactly the colour in the rectangle W H X Y of an image: the
# colour becomes white and everything else black (through a third colour, so that
# this also holds when the colour is black).
count_colour() {
  local image=$1 colour=$2 w=$3 h=$4 x=$5 y=$6
  convert "$image" -crop "${w}x${h}+${x}+${y}" +repage -alpha off \
    -fill '#123456' +opaque "$colour" -fill white -opaque "$colour" \
    -fill black -opaque '#123456' -format '%[fx:round(mean*w*h)]' info:
}

# Checks one screenshot against the expected picture; prints what is wrong, if anything.
picture_problem() {
  local shot=$1 left=$2 top=$3
  local points ink paper background
  points=$(count_colour "$shot" '#FFFFFF' "$view_w" "$view_h" $((left + view_x)) $((top + view_y)))
  ink=$(count_colour "$shot" '#000000' "$name_w" "$name_h" $((left + name_x)) $((top + name_y)))
  paper=$(count_colour "$shot" '#FFFFFF' "$name_w" "$name_h" $((left + name_x)) $((top + name_y)))
  background=$(count_colour "$shot" '#C8C8C8' "$view_w" $((client_h - view_y - view_h)) \
    "$left" $((top + view_y + view_h)))
  if ((points == 0)); then
    echo "no white (0xFFFFFF) pixel in the Viewport"
  elif ((points * 2 > view_w * view_h)); then
    echo "the Viewport is mostly white ($points pixels), not points"
  elif ((ink < 100 || paper < 2000)); then
    echo "the draw model's name is missing: $ink black and $paper white pixels in the title"
  elif ((background != view_w * (client_h - view_y - view_h))); then
    echo "the rows below the Viewport are not all background 0xC8C8C8 ($background pixels are)"
  fi
}

# Waits (bounded) until a screenshot of the window shows the expected picture.
check_window_picture() {
  local id=$1 geometry X Y WIDTH HEIGHT problem="no screenshot taken"
  geometry=$(xdotool getwindowgeometry --shell "$id") || fail "cannot read the window's geometry"
  eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' <<<"$geometry")"
  [[ ${WIDTH:-} == "$client_w" && ${HEIGHT:-} == "$client_h" ]] ||
    fail "the window's client area is ${WIDTH:-?} x ${HEIGHT:-?}, not $client_w x $client_h"
  ((X + client_w <= 1280 && Y + client_h <= 1024)) || fail "the window at ($X, $Y) is off the display"
  last_shot="$work/shot.xwd"
  for _ in $(seq 25); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its picture was awaited"
    xwd -root -silent >"$last_shot" || fail "xwd could not take a screenshot"
    problem=$(picture_problem "$last_shot" "$X" "$Y")
    [[ -z $problem ]] && return 0
    sleep 0.3
  done
  fail "$problem"
}

# Waits up to 5 s for the program to end and checks its exit code.
expect_exit() {
  local expected=$1 what=$2 code
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s after $what"
  wait "$app_pid"
  code=$?
  app_pid=""
  ((code == expected)) || fail "the program ended with exit code $code after $what, not $expected"
}

press_escape() {
  xdotool key --window "$1" Escape || fail "xdotool could not send Escape"
}

# A stand-in for zenity that records its arguments, one per line, prints
# $FAKE_DIALOG_ANSWER and exits with $FAKE_DIALOG_STATUS.
make_fake_zenity() {
  mkdir -p "$work/bin"
  cat >"$work/bin/zenity" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$FAKE_DIALOG_ARGS"
[ "$FAKE_DIALOG_STATUS" = 0 ] && printf '%s\n' "$FAKE_DIALOG_ANSWER"
exit "$FAKE_DIALOG_STATUS"
EOF
  chmod +x "$work/bin/zenity"
}

check_command_line_refusals() {
  local args
  for args in "--bogus" "--screen" "--screen 100x100" "--screen 1024x768x2" "a.asc b.asc"; do
    # shellcheck disable=SC2086  # the words of each case are separate arguments
    DISPLAY='' "$program" $args >"$work/usage.log" 2>&1
    local code=$?
    ((code == 2)) || fail "'facetlume $args' exited with $code, not 2"
    grep -q '^usage: facetlume' "$work/usage.log" || fail "'facetlume $args' printed no usage line"
  done
}

# The argument answers the start-up dialog; the next dialog (key N, cancelled here)
# is a real one that starts at the path kept from the first.
check_object_argument_run() {
  export FAKE_DIALOG_ARGS="$work/load.args" FAKE_DIALOG_STATUS=1 FAKE_DIALOG_ANSWER=""
  PATH="$work/bin:$PATH" start_program --screen "${screen_w}x${screen_h}" "$sample"
  wait_for_window
  check_window_picture "$window_id"
  [[ -f $work/load.args ]] && fail "the start-up dialog was shown although an object was given"
  xdotool key --window "$window_id" n || fail "xdotool could not send N"
  for _ in $(seq 50); do
    [[ -s $work/load.args ]] && break
    sleep 0.1
  done
  [[ -s $work/load.args ]] || fail "key N opened no file dialog within 5 s"
  grep -qxF -- "--filename=$sample" "$work/load.args" ||
    fail "the second dialog did not start at $sample: $(cat "$work/load.args")"
  sleep 0.3
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when a later dialog was cancelled"
  press_escape "$window_id"
  expect_exit 0 "Escape"
}

check_dialog_answer_run() {
  local odd_dir="$work/a dir with 'quotes' and spaces"
  mkdir -p "$odd_dir"
  cp "$sample" "$odd_dir/sample \"one\".asc"
  export FAKE_DIALOG_ARGS="$work/zenity.args" FAKE_DIALOG_STATUS=0
  export FAKE_DIALOG_ANSWER="$odd_dir/sample \"one\".asc"
  PATH="$work/bin:$PATH" start_program --screen "${screen_w}x${screen_h}"
  wait_for_window
  check_window_picture "$window_id"
  press_escape "$window_id"
  expect_exit 0 "Escape"
  printf '%s\n' --file-selection "--file-filter=3ds objects (*.3ds) | *.3ds" \
    "--file-filter=asc objects (*.asc) | *.asc" "--file-filter=All files (*.*) | *" \
    >"$work/zenity.expected"
  cmp -s "$work/zenity.args" "$work/zenity.expected" ||
    fail "the file dialog was run with other arguments: $(cat "$work/zenity.args" 2>/dev/null)"
}

check_dialog_cancel_run() {
  export FAKE_DIALOG_ARGS="$work/cancel.args" FAKE_DIALOG_STATUS=1 FAKE_DIALOG_ANSWER=""
  PATH="$work/bin:$PATH" start_program --screen "${screen_w}x${screen_h}"
  expect_exit 0 "cancelling the start-up file dialog"
  [[ -f $work/cancel.args ]] || fail "the start-up file dialog was not run"
}

check_command_line_refusals
start_xvfb
make_fake_zenity
check_object_argument_run
check_dialog_answer_run
check_dialog_cancel_run
echo "xvfb_window: PASS"
