#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as a desktop and a
# user would meet it: the desktop entry and the AppStream metadata validate,
# every icon size is there, the user guide's page is there with every
# picture it shows, every library of the installed program resolves, the
# installed program starts and keeps running without a word on its standard
# error, and its F1 opens the installed guide.
#
#   check_install.sh BUILD_DIR APP_ID
set -euo pipefail

build=$1
id=$2
work=$(mktemp -d)
program=
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
binary=$prefix/bin/quorvel

# desktop-file-validate exits 0 on hints only; an error or a warning fails.
if ! report=$(desktop-file-validate "$desktop" 2>&1) || grep -qE 'error|warning' <<<"$report"; then
  fail "desktop-file-validate $desktop: $report"
fi
# The entry starts the installed program and names the installed icon, and
# Qt's X11 window class is the executable's name.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$prefix/bin/$(entry Exec)" ] || fail "Exec=$(entry Exec) is not an installed program"
[ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon), expected $id"
[ "$(entry StartupWMClass)" = "$(basename "$binary")" ] || fail "StartupWMClass=$(entry StartupWMClass)"

# --no-net skips the checks that need the network (the screenshot URLs).
if ! report=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
  fail "appstreamcli validate --no-net $metainfo: $report"
fi

icons=$prefix/share/icons/hicolor
[ -s "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$id.png
  if [ ! -f "$png" ]; then
    fail "no $size px icon"
  elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
    fail "$png is not a $size x $size PNG: $(file -b "$png")"
  fi
done

# The guide's page and the pictures it shows, as the package installs them.
guide=$prefix/share/doc/quorvel/使用说明.html
if [ ! -s "$guide" ]; then
  fail "no user guide at $guide"
else
  pictures=$(grep -o 'src="[^"]*"' "$guide" | sed 's/^src="//; s/"$//')
  [ -n "$pictures" ] || fail "the guide $guide shows no picture"
  for picture in $pictures; do
    file "$prefix/share/doc/quorvel/$picture" | grep -q 'PNG image data' ||
      fail "the guide shows $picture, which is not installed as a PNG beside it"
  done
fi

if ! libraries=$(ldd "$binary"); then
  fail "ldd $binary failed"
elif grep -q 'not found' <<<"$libraries"; then
  fail "unresolved libraries: $(grep 'not found' <<<"$libraries")"
fi

# A fresh home: the program writes its settings under XDG_CONFIG_HOME, and Qt
# wants a private runtime folder.
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 0700 "$work/runtime"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
  "$binary" >"$work/stdout" 2>"$work/stderr" &
program=$!
sleep 3
if kill -0 "$program" 2>/dev/null; then
  kill "$program"
  wait "$program" 2>/dev/null || true
else
  status=0
  wait "$program" || status=$?
  fail "the installed program ended within 3 s (exit $status)"
fi
program=
# The one line let through is Qt's offscreen plugin saying that it has no
# window manager to pass the main window's fixed size to; the X11 and
# Wayland plugins do pass it.
if errors=$(grep -vx 'This plugin does not support propagateSizeHints()' "$work/stderr"); then
  fail "the installed program wrote to its standard error: $errors"
fi

# 动作_使用说明 in the installed program opens the installed page.
if ! report=$("$(dirname "$0")/check_guide_opens.sh" "$binary" "$guide" 2>&1); then
  fail "$report"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the installed program failed" >&2
  exit 1
fi
echo "installed and checked under $prefix"
