#!/usr/bin/env bash
# Quorvel串口调试: install what is missing, build, then start the program or
# run every test.
#
#   ./quorvel.sh run     build into build/ and start the program
#   ./quorvel.sh test    build into build/ and build-asan/ and run every test in both,
#                        cross-compile the Qt-free cores for Windows (build-mingw/),
#                        make and check the Debian package (build-release/),
#                        then fuzz the Qt-free cores for a while each (build-fuzz/)
#   ./quorvel.sh package build a Release configuration into build-release/ and make
#                        build-release/quorvel_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"

# Debian 12 packages the build, the program and the tests need.
PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6 libgl-dev
  qt6-serialbus-dev         # Modbus PDU rules for the modules' answers
  qt6-charts-dev libqt6opengl6-dev  # the curves of the modules' registers (Qt Charts needs Qt OpenGL)
  fonts-noto-cjk            # CJK font for the Chinese interface and the log
  qt6-translations-l10n     # Qt's own dialogs and buttons in Chinese
  socat                     # pseudo-terminal pairs for the serial tests
  lrzsz                     # the file transfers' peer in the tests, and ZMODEM
  libmodbus-dev             # the Modbus RTU peer of the end-to-end test
  liblua5.4-dev             # the Lua 5.4 of the scripts (自动化窗口)
  libgensio-dev             # serial ports on other machines (RFC 2217, raw TCP)
  libzstd-dev               # the log's old parts compressed in memory and in its spill file
  ser2net                   # the RFC 2217 and raw TCP server of the network port's test
  xvfb xauth                # a virtual display for looking at the program
  clang-14 libclang-rt-14-dev  # libFuzzer and the sanitizer runtimes (clang only recommends them)
  librsvg2-bin              # rsvg-convert renders the icon's PNG sizes
  python3-markdown          # the user guide's HTML page, made from docs/使用说明.md (by /usr/bin/python3)
  desktop-file-utils appstream file  # checks of the installed desktop entry, metadata and icons
  dpkg-dev                  # dpkg-shlibdeps computes the Debian package's dependencies
  g++-mingw-w64-x86-64-win32  # cross-compiles the Qt-free cores for Windows
  netpbm xdotool x11-apps   # the screenshots (scripts/screenshots.sh: xwd); F1 in the install checks
)

# Seconds each fuzz target gets in the test run.
FUZZ_SECONDS=15

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=() package
  for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# build DIR [cmake options...]: configure once, then build what changed.
build() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}

# The fuzz targets: a clang project of their own under tests/fuzz.
build_fuzz() {
  if [ ! -f build-fuzz/CMakeCache.txt ]; then
    cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14
  fi
  cmake --build build-fuzz --parallel "$(nproc)"
}

# fuzz TARGET SECONDS: fuzz from the committed seeds. New inputs go to a
# temporary folder, so the seeds stay as they are; an input that crashes,
# leaks, hangs (10 s) or runs out of memory is left in
# build-fuzz/artifacts/TARGET/ and fails the run.
fuzz() {
  local target=$1 seconds=$2
  local artifacts=build-fuzz/artifacts/$target log=build-fuzz/logs/$target.log found status=0
  found=$(mktemp -d)
  mkdir -p "$artifacts" build-fuzz/logs
  ./build-fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$found" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  rm -rf "$found"
  if [ "$status" -ne 0 ]; then
    grep -v '^#' "$log" | tail -n 40  # the report, without libFuzzer's progress lines
    echo "FAILED: $target (exit $status); its input is in $artifacts/:"
    sed -n 's/.*Test unit written to //p' "$log"
    return 1
  fi
  echo "$target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs," \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log") a second"
}

run_fuzz_targets() {
  local corpus target failed=()
  echo "== Fuzz targets, $FUZZ_SECONDS s each =="
  for corpus in tests/fuzz/corpus/*/; do
    target=$(basename "$corpus")
    fuzz "$target" "$FUZZ_SECONDS" || failed+=("$target")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]}" >&2
    return 1
  fi
}

# The Qt-free cores for Windows with MinGW-w64: a POSIX-only call in them
# fails to compile or to link.
build_mingw() {
  echo "== Qt-free cores cross-compiled for Windows (build-mingw) =="
  if [ ! -f build-mingw/CMakeCache.txt ]; then
    cmake -S tests/mingw -B build-mingw -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
      -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-win32
  fi
  cmake --build build-mingw --parallel "$(nproc)"
}

# The Debian package from a Release build without tests or benchmarks, at
# the path deb_path prints.
package() {
  echo "== Debian package (build-release) =="
  if [ ! -f build-release/CMakeCache.txt ]; then
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF
  fi
  cmake --build build-release --parallel "$(nproc)"
  (cd build-release && cpack -G DEB)
}

deb_path() {
  local version
  version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  echo "build-release/quorvel_${version}_$(dpkg --print-architecture).deb"
}

run_tests() {
  local dir=$1
  echo "== Tests in $dir =="
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure --no-tests=error
}

case "${1:-}" in
  run)
    install_missing
    build build
    exec ./build/src/app/quorvel
    ;;
  test)
    install_missing
    build build
    build build-asan -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    build_fuzz
    build_mingw
    package
    run_tests build
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
      run_tests build-asan
    echo "== Contents of the Debian package =="
    tests/package/check_deb.sh "$(deb_path)" io.github.quorvel.Quorvel
    run_fuzz_targets
    ;;
  package)
    install_missing
    package
    echo "Install it with: sudo apt install ./$(deb_path)"
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
