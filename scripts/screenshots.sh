#!/usr/bin/env bash
# Makes the README's screenshots again: starts the program under Xvfb with
# COM1 pinned to a pseudo-terminal whose other end is the test Modbus device,
# opens the port, sends the default polling frame a few times, photographs
# the main window, then turns the log's time stamps on, clears the log, polls
# again and photographs the main window once more, finds "01 03" in the log
# and photographs its find bar, then opens the module window, generates its
# frames and photographs it; last it polls eight modules of a small device
# of its own in a loop and photographs the window 模块数据 with their
# answers.
#
#   scripts/screenshots.sh [BUILD_DIR]    (default build/, made by ./quorvel.sh run or test)
#
# Needs xvfb, socat, xdotool, x11-apps (xwd) and netpbm; ./quorvel.sh
# installs them. Writes docs/screenshots/main-window.png,
# docs/screenshots/time-stamps.png, docs/screenshots/find.png,
# docs/screenshots/module-window.png and docs/screenshots/module-data.png.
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

# 时间戳 is the last entry but one of the log's context menu: Up from the
# top of the menu reaches the last, 模块数据....
click "$main" 300 300 3
sleep 0.5
xdotool key Up Up Return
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

# Eight modules whose registers change, polled in a loop every 100 ms: the
# test device gives way to a small one of this script's own that answers
# every 甲型模块 poll for the addresses 1 to 8 (and 3 with an exception).
kill "${pids[1]}"
python3 - "$(readlink -f "$work/device")" >"$work/peer.log" 2>&1 <<'PEER' &
import math, os, sys, time, tty

def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])

line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(line)
pending = b""
while True:
    pending += os.read(line, 64)
    while len(pending) >= 8:
        poll, pending = pending[:8], pending[8:]
        address = poll[0]
        if not 1 <= address <= 8:
            continue
        if address == 3:
            reply = bytes([address, 0x83, 0x02])
        else:
            t = time.time()
            values = [int(2000 + 900 * math.sin(t / 6 + address + k / 3) + 40 * k) for k in range(37)]
            reply = bytes([address, 0x03, 74]) + b"".join(v.to_bytes(2, "big") for v in values)
        os.write(line, reply + crc16(reply))
PEER
pids+=($!)
click "$module" 105 440                # 组合框_地址起
xdotool key ctrl+a
xdotool type --delay 50 '1'
click "$module" 176 440                # 组合框_地址终
xdotool key ctrl+a
xdotool type --delay 50 '9'
click "$module" 450 441                # 生成数据
sleep 1
click "$module" 522 441                # 加入
sleep 0.3
click "$module" 579 440                # 关闭
sleep 0.5
click "$main" 494 460                  # 组合框_毫秒
xdotool key ctrl+a
xdotool type --delay 50 '100'
click "$main" 546 460                  # 循环
click "$main" 669 460                  # 自动发送
sleep 0.5
click "$main" 300 300 3                # the log's context menu: 模块数据...
sleep 0.5
xdotool key Up Return
data=$(xdotool search --sync --onlyvisible --name '^模块数据$')
xdotool windowsize "$data" 900 720
sleep 30                               # the curves start with the answers kept
# Register 1 of modules 1, 2 and 4 and register 2 of module 1, then 绘制曲线.
click "$data" 235 69
xdotool keydown ctrl
click "$data" 235 89
click "$data" 235 129
click "$data" 299 69
xdotool keyup ctrl
click "$data" 227 20
sleep 1
click "$data" 115 389                  # 跨度: 1分钟, the row above 10分钟
sleep 0.5
xdotool key Up Return
sleep 1
xdotool mousemove --window "$data" 450 5
sleep 0.5
photo "$data" "$out/module-data.png"
click "$main" 669 460                  # 停止发送

if [ -s "$work/program.log" ]; then
  echo "the program wrote to its standard error:" >&2
  cat "$work/program.log" >&2
fi
