#!/usr/bin/env bash
# Makes every screenshot of the READMEs and the user guide (docs/使用说明.md)
# again from the current program: starts it under Xvfb with COM1 pinned to
# a pseudo-terminal whose other end is the test Modbus device, and drives it
# with xdotool. In order:
#
#   main-window.png    three polls sent by hand and their answers
#   time-stamps.png    the same with the log's time stamps on
#   find.png           the find bar over "01 03"
#   capture.png        the dialog of 开始记录到文件...
#   control-lines.png  the port group's menu
#   network-ports.png  the dialog 网络串口 with an address in its list
#   automation.png     自动化窗口 running the README's Modbus script against the device
#   module-window.png  the module window with its generated frames
#   auto-send.png      the main window polling eight modules of a small device of its own
#   module-data.png    the window 模块数据 with their answers and four curves
#   transfer.png       发送文件 half-way through a YMODEM send to Debian's rb
#   plotter.png        曲线窗口 with three labelled series from a peer printing lines
#   log-capacity.png   the dialog 日志容量 (left out by a program without it)
#
#   scripts/screenshots.sh [BUILD_DIR]    (default build/, made by ./quorvel.sh run or test)
#
# Needs xvfb, socat, xdotool, x11-apps (xwd), netpbm and lrzsz; ./quorvel.sh
# installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
program=$build/src/app/quorvel
device=$build/tests/e2e/modbus_rtu_slave
out=docs/screenshots
for file in "$program" "$device"; do
  [ -x "$file" ] || { echo "$file is missing: build it first (cmake --build $build --target quorvel modbus_rtu_slave)" >&2; exit 1; }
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

# A fresh settings folder, so the program starts with its defaults (COM1 at
# 9600 8N1, hex sending with CRC, "01 03 10 00 00 25" in the send box), and
# the README's Modbus script, taken from README.md, as the script file last
# opened, which the automation window shows.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorvel/ports" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
script=$work/modbus_read.lua
sed -n '/^```lua$/,/^```$/{/^```/d;p}' README.md | iconv -f UTF-8 -t GBK >"$script"
[ -s "$script" ] || { echo "README.md has no Lua script" >&2; exit 1; }
printf '[脚本]\r\n文件=%s\r\n' "$script" |
  iconv -f UTF-8 -t GBK >"$XDG_CONFIG_HOME/quorvel/peizhi.ini"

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
far=$(readlink -f "$work/device")
ln -s "$(readlink -f "$work/com1")" "$XDG_CONFIG_HOME/quorvel/ports/COM1"
"$device" "$far" >"$work/device.log" 2>&1 &
device_pid=$!
pids+=($device_pid)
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
# below are the middles of controls in the windows' fixed layouts.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
}
# photo WINDOW FILE
photo() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
  echo "wrote $2"
}
# photo_with_menu WINDOW WIDTH HEIGHT FILE: the screen from the window's
# top left corner, so that a menu open over it (a window of its own) is in
# the picture too.
photo_with_menu() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xwd -silent -root | xwdtopnm 2>/dev/null | pnmcut -left "$X" -top "$Y" -width "$2" -height "$3" | pnmtopng >"$4"
  echo "wrote $4"
}
# window_named TITLE: the visible window of that title, once it is there.
window_named() {
  xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
# put_away WINDOW: moves a tool window off the screen, so that it covers
# none of the later pictures (Esc closes only the dialogs).
put_away() {
  xdotool windowmove "$1" 1100 0
}

# The log's context menu below its separator, in order, as the keyboard
# meets it: 停止记录 (between 开始记录 and 时间戳) is left out, as it is
# greyed out while nothing is recorded and the keyboard passes over it.
# 日志容量... is there in a program that has the log's memory budget.
log_menu=(查找 开始记录 时间戳 模块数据 曲线 自动化 发送文件 接收文件 日志容量 使用说明)
has_log_capacity() {
  # The action's object name is in the program's read-only data, as UTF-16
  # (QStringLiteral) or UTF-8.
  python3 - "$program" <<'CHECK'
import sys
data = open(sys.argv[1], "rb").read()
name = "动作_日志容量"
sys.exit(0 if name.encode("utf-16-le") in data or name.encode("utf-8") in data else 1)
CHECK
}
if ! has_log_capacity; then
  log_menu=("${log_menu[@]/日志容量/}")
fi
# pick_from_log_menu ENTRY: opens the log's context menu and picks the
# entry by its place from the end: Up from the top of a menu reaches its
# last entry.
pick_from_log_menu() {
  local i ups=0
  for ((i = ${#log_menu[@]} - 1; i >= 0; i--)); do
    [ -n "${log_menu[i]}" ] || continue
    ups=$((ups + 1))
    [ "${log_menu[i]}" = "$1" ] && break
  done
  [ "$i" -ge 0 ] || { echo "no entry $1 in the log's menu" >&2; return 1; }
  click "$main" 300 300 3
  sleep 0.5
  xdotool key --delay 80 $(yes Up | head -n "$ups") Return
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

pick_from_log_menu 时间戳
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

# The capture's dialog, with a file chosen, then cancelled.
pick_from_log_menu 开始记录
capture=$(window_named 开始记录)
sleep 0.5
xdotool type --delay 30 /home/test/logs/poll.txt
sleep 0.3
photo "$capture" "$out/capture.png"
xdotool key Escape
sleep 0.5

# The port group's menu, opened on its free space left of 打开串口.
click "$main" 596 127 3
sleep 0.5
photo_with_menu "$main" 810 536 "$out/control-lines.png"
xdotool key Escape
sleep 0.3

# 网络串口... is the port group menu's last entry, offered while no port is
# open: close COM1, add an address, photograph, cancel, open COM1 again.
click "$main" 672 149                  # 关闭串口
sleep 0.5
click "$main" 596 127 3
sleep 0.5
xdotool key Up Return
network=$(window_named 网络串口)
sleep 0.5
click "$network" 200 242               # 主机
xdotool type --delay 30 'rack1.lan'
click "$network" 65 291                # 添加
sleep 0.5
xdotool mousemove --window "$network" 180 330
sleep 0.3
photo "$network" "$out/network-ports.png"
xdotool key Escape
sleep 0.3
click "$main" 672 149                  # 打开串口
sleep 0.5

# The automation window's page 脚本 holds the README's script, which runs
# against the test device.
pick_from_log_menu 自动化
automation=$(window_named 自动化)
xdotool windowsize "$automation" 760 560
sleep 1
click "$automation" 107 24             # 脚本
sleep 0.3
click "$automation" 35 56              # 运行
sleep 9                                # ten reads, half a second apart
xdotool mousemove --window "$automation" 380 250
sleep 0.3
photo "$automation" "$out/automation.png"
put_away "$automation"
sleep 0.3

# The module window opens when the right button is released over the small
# circle beside 自动发送.
click "$main" 613 460 3
module=$(window_named 模块发送数据生成窗口)
sleep 0.5
click "$module" 450 441                # 生成数据
sleep 1
photo "$module" "$out/module-window.png"

# Eight modules whose registers change, polled in a loop every 100 ms: the
# test device gives way to a small one of this script's own that answers
# every 甲型模块 poll for the addresses 1 to 8 (and 3 with an exception).
kill "$device_pid"
python3 - "$far" >"$work/peer.log" 2>&1 <<'PEER' &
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
peer_pid=$!
pids+=($peer_pid)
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
sleep 3
xdotool mousemove --window "$main" 300 300
sleep 0.5
photo "$main" "$out/auto-send.png"
pick_from_log_menu 模块数据
data=$(window_named 模块数据)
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
put_away "$data"
sleep 0.5

# A YMODEM send of 2 MB to Debian's rb on the far end (a pseudo-terminal
# knows no baud rate: rb's answers set the pace); the picture is taken once
# rb has written half of it, then the send is cancelled.
kill "$peer_pid"
mkdir -p "$work/received"
head -c 2097152 /dev/urandom >"$work/fw.bin"
(cd "$work/received" && exec rb <"$far" >"$far" 2>/dev/null) &
rb_pid=$!
pids+=($rb_pid)
pick_from_log_menu 发送文件
send=$(window_named 发送文件)
sleep 0.5
click "$send" 260 20                   # 文件; YMODEM is the protocol at first
xdotool type --delay 20 "$work/fw.bin"
click "$send" 408 147                  # 开始发送
half_received() { [ "$(stat -c %s "$work/received/fw.bin" 2>/dev/null || echo 0)" -ge 1048576 ]; }
for _ in 1 2 3 4 5 6; do wait_for half_received 2>/dev/null && break; done
xdotool mousemove --window "$send" 200 100
photo "$send" "$out/transfer.png"
click "$send" 447 147                  # 取消
rb_ended() { ! kill -0 "$rb_pid" 2>/dev/null; }
wait_for rb_ended || true
sleep 1
click "$send" 200 100
xdotool key Escape
sleep 0.3

# A board printing three labelled values ten times a second.
kill "$rb_pid" 2>/dev/null || true
python3 - "$far" >"$work/lines.log" 2>&1 <<'LINES' &
import math, os, sys, time, tty

line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(line)
t = 0.0
while True:
    text = "temp:%.1f,hum:%.1f,press:%.2f\r\n" % (
        24 + 3 * math.sin(t / 2), 55 + 8 * math.sin(t / 3 + 1), 101.3 + 0.4 * math.sin(t / 5))
    os.write(line, text.encode())
    t += 0.1
    time.sleep(0.1)
LINES
pids+=($!)
pick_from_log_menu 曲线
plotter=$(window_named 曲线)
xdotool windowsize "$plotter" 800 500
sleep 1
click "$plotter" 105 14                # 跨度: 10秒, the row above 1分钟
sleep 0.5
xdotool key Up Return
sleep 15
xdotool mousemove --window "$plotter" 400 5
sleep 0.3
photo "$plotter" "$out/plotter.png"
put_away "$plotter"                    # it covers the log, where the next menu opens
sleep 0.3

if has_log_capacity; then
  pick_from_log_menu 日志容量
  capacity=$(window_named 日志容量)
  sleep 0.5
  photo "$capacity" "$out/log-capacity.png"
  xdotool key Escape
else
  echo "the program has no 动作_日志容量: log-capacity.png left as it is"
fi

if [ -s "$work/program.log" ]; then
  echo "the program wrote to its standard error:" >&2
  cat "$work/program.log" >&2
fi
