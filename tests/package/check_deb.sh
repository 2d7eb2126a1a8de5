#!/usr/bin/env bash
# Checks the Debian package that ./quorvel.sh package makes: it holds the
# program, the desktop entry, the metadata, every icon and the user guide's
# page with every picture it shows, its dependencies name the Qt 6 runtime
# libraries the program links and a CJK font, its control fields are filled
# in, and the packaged program's F1 opens the packaged guide.
#
#   check_deb.sh DEB APP_ID
set -euo pipefail

deb=$1
id=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

[ -f "$deb" ] || { echo "FAIL: no package at $deb" >&2; exit 1; }

contents=$(LC_ALL=C.UTF-8 dpkg-deb --contents "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/quorvel
  "./usr/share/applications/$id.desktop"
  "./usr/share/metainfo/$id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done

# The guide's page and the pictures it shows.
guide=./usr/share/doc/quorvel/使用说明.html
if ! grep -qxF "$guide" <<<"$contents"; then
  fail "$guide is not in the package"
else
  pictures=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$guide" | grep -o 'src="[^"]*"' | sed 's/^src="//; s/"$//')
  [ -n "$pictures" ] || fail "the guide shows no picture"
  for picture in $pictures; do
    grep -qxF "./usr/share/doc/quorvel/$picture" <<<"$contents" || fail "the guide shows $picture, which is not in the package"
  done
  # The package's program, unpacked, opens the page unpacked beside it.
  unpacked=$(mktemp -d)
  dpkg-deb --extract "$deb" "$unpacked"
  if ! report=$("$(dirname "$0")/../install/check_guide_opens.sh" "$unpacked/usr/bin/quorvel" \
    "$unpacked/usr/share/doc/quorvel/使用说明.html" 2>&1); then
    fail "$report"
  fi
  rm -rf "$unpacked"
fi

field() { dpkg-deb --field "$deb" "$1"; }
# dpkg-shlibdeps writes these from the libraries the program links; a
# hand-written list or none at all would miss some.
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6serialbus6 libqt6charts6 liblua5.4-0 \
  libstdc++6 libc6; do
  grep -qxF "$library" <<<"$depended" || fail "Depends does not name $library: $depends"
done
# Without a CJK font every label is an empty box: the package depends on one.
grep -qF 'fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei' <<<"$depends" ||
  fail "Depends does not name a CJK font: $depends"
grep -q 'qt6-translations-l10n' <<<"$(field Recommends)" || fail "qt6-translations-l10n is not recommended"
grep -q 'lrzsz' <<<"$(field Recommends)" || fail "lrzsz (ZMODEM) is not recommended"
[ "$(field Package)" = quorvel ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
for name in Version Maintainer Section Description; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done
case "$(basename "$deb")" in
  "quorvel_$(field Version)_$(field Architecture).deb") ;;
  *) fail "$(basename "$deb") is not named quorvel_<version>_<arch>.deb" ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of $deb failed" >&2
  exit 1
fi
echo "$deb: $(field Version), Depends: $depends"
