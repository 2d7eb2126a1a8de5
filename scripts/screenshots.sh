#!/usr/bin/env bash
# Makes the README's screenshots again: starts the program under Xvfb with
# COM1 pinned to a pseudo-terminal whose other end is the test Modbus device,
# opens the port, sends the default polling frame a few times, photographs
# the main window, then turns the log's time stamps on, clears the log, polls
# again and photographs the main window once more, finds "01 03" in the log
# and photographs its find bar, then opens the module window, generates its
# frames and photographs it.
#
#   scripts/screenshots.sh [BUILD_DIR]    (default build/, made by ./quorvel.sh run or test)
#
# Needs xvfb, socat, xdotool, x11-apps (xwd) and netpbm; ./quorvel.sh
# installs them. Writes docs/screenshots/main-window.png,
# docs/screenshots/time-stamps.png, docs/screenshots/find.png and
# docs/screenshots/module-window.png.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
program=$build/src/app/quorvel
device=$build/tests/e2e/modbus_rtu_slave
out=docs/screenshots
for file in "$program" "$device"; do
  [ -x "$file" ] || { echo "$file is missing: build it first (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh settings folder, so the program starts with its defaults: COM1 at
# 9600 8N1, hex sending with CRC, "01 03 10 00 00 25" in the send box.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorvel/ports" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"

# wait_for TEST...: up to 10 s for a condition.
wait_for() {
  local tries
  for tries in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $*" >&2
  return 1
}

# Two joined pseudo-terminals: COM1 is one end, the device listens on the other.
socat pty,raw,echo=0,link="$work/com1" pty,raw,echo=0,link="$work/device" 2>/dev/null &
pids+=($!)
wait_for test -e "$work/com1" -a -e "$work/device"
ln -s "$(readlink -f "$work/com1")" "$XDG_CONFIG_HOME/quorvel/ports/COM1"
"$device" "$(readlink -f "$work/device")" >"$work/device.log" 2>&1 &
pids+=($!)
wait_for grep -q ready "$work/device.log"

# A display of its own; Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")

"$program" 2>"$work/program.log" &
pids+=($!)
main=$(xdotool search --sync --onlyvisible --name 'Quorvel串口调试')
sleep 1

# click WINDOW X Y [BUTTON]: a click at a point of the window. The points
# below are the middles of controls in the window's fixed layout.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}
# photo WINDOW FILE
photo() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
  echo "wrote $2"
}

click "$main" 693 302                  # 反: Modbus sends the CRC's low byte first
click "$main" 672 149                  # 打开串口
sleep 0.5
for _ in 1 2 3; do
  click "$main" 557 16                 # 发送; the device answers within a few ms at 9600 baud
  sleep 0.6
done
xdotool mousemove --window "$main" 300 300   # no hover highlight on a button
sleep 3                                # the pseudo-terminal's "no modem lines" notice goes
photo "$main" "$out/main-window.png"

# 时间戳 is the last entry of the log's context menu: Up from the top of
# the menu reaches it.
click "$main" 300 300 3
sleep 0.5
xdotool key Up Return
sleep 0.3
click "$main" 621 396                  # 清除
sleep 0.5
for _ in 1 2 3; do
  click "$main" 557 16                 # 发送
  sleep 0.6
done
xdotool mousemove --window "$main" 300 300
sleep 0.5
photo "$main" "$out/time-stamps.png"

# Ctrl+F in the log opens its find bar; Enter goes to the next match.
click "$main" 300 300
xdotool key ctrl+f
sleep 0.3
xdotool type --delay 50 '01 03'
sleep 0.3
xdotool key Return
sleep 0.5
xdotool mousemove --window "$main" 300 300
sleep 0.3
photo "$main" "$out/find.png"
xdotool key Escape

# The module window opens when the right button is released over the small
# circle beside 自动发送.
click "$main" 613 460 3
module=$(xdotool search --sync --onlyvisible --name '模块发送数据生成窗口')
sleep 0.5
click "$module" 450 441                # 生成数据
sleep 1
photo "$module" "$out/module-window.png"

if [ -s "$work/program.log" ]; then
  echo "the program wrote to its standard error:" >&2
  cat "$work/program.log" >&2
fi
