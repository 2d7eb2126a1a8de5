#!/usr/bin/env bash
# Presses F1 in a program's main window and checks that it opens the given
# page of the user guide: the program runs under a display of its own
# (Xvfb), with a stand-in for xdg-open, which Qt's desktop services run to
# open a file, that writes down the URL it was given.
#
#   check_guide_opens.sh PROGRAM PAGE
#
# Needs xvfb and xdotool (./quorvel.sh installs them). Exit 0 when PAGE was
# opened, 1 with the reason otherwise.
set -euo pipefail

program=$1
page=$2
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for TEST...: up to 20 s for a condition.
wait_for() {
  local tries
  for tries in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

mkdir -p "$work/bin" "$work/home" "$work/config" "$work/runtime"
chmod 0700 "$work/runtime"
cat >"$work/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
STANDIN
chmod +x "$work/bin/xdg-open"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
display=:$(head -n 1 "$work/display")

# No desktop session: Qt then opens files with the xdg-open it finds first
# on PATH.
env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORM \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  PATH="$work/bin:$PATH" DISPLAY="$display" "$program" >/dev/null 2>"$work/stderr" &
pids+=($!)
window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name 'Quorvel串口调试' | head -n 1) || true
if [ -z "$window" ]; then
  echo "the program showed no main window: $(cat "$work/stderr")" >&2
  exit 1
fi
sleep 1
# A click in the log gives the window the keyboard; F1 is the window's own.
DISPLAY=$display xdotool mousemove --window "$window" 300 300 click 1
sleep 0.3
DISPLAY=$display xdotool key F1
if ! wait_for test -s "$work/opened"; then
  echo "F1 opened nothing: $(cat "$work/stderr")" >&2
  exit 1
fi
url=$(head -n 1 "$work/opened")
# file:///…%E4%BD%BF… -> the path.
opened=$(printf '%b' "${url//%/\\x}")
opened=${opened#file://}
if [ "$opened" != "$page" ]; then
  echo "F1 opened $opened, not $page" >&2
  exit 1
fi
echo "F1 opened $page"
