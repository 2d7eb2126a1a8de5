# The Debian package, made by `cpack -G DEB` in a Release build (see
# ./quorvel.sh package): build-release/quorvel_<version>_<arch>.deb.
set(QUORVEL_PACKAGE_MAINTAINER "Quorvel developers <quorvel@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial port terminal for testing devices and Modbus modules")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font every label of the Chinese interface is an empty box:
# one is a dependency (added to what dpkg-shlibdeps finds). Qt's own dialog
# buttons come in Chinese with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# ZMODEM runs through lrzsz's sz and rz where they are installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, lrzsz")
# Below the summary line; CPack indents each line as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvel (Quorvel串口调试) is a desktop serial-port debugging terminal for
engineers who test devices on a serial line, above all multi-channel modules
polled with Modbus-RTU-style frames. Type hex or text, send it by button, by
Enter or from a timed list with an optional CRC-16, watch the replies in a
coloured log, and generate polling frames for a whole range of module
addresses. It also opens ports on other machines (ser2net), transfers
files (XMODEM, YMODEM, ZMODEM), answers by rules or Lua scripts, and plots
the numbers a device prints, live. The interface is in Chinese; a user guide in
Chinese is installed as /usr/share/doc/quorvel/使用说明.html (F1 in the
program).

Quorvel串口调试：给在串口线上测试设备的工程师用的串口调试终端，
尤其适合用 Modbus RTU 类数据帧轮询的多通道模块。十六进制或文本
数据可以点按钮发、按回车发或按定时列表自动发，并可自动加 CRC-16；
设备的应答显示在彩色日志里；一段模块地址的轮询帧可以一次生成。
还支持网络串口（ser2net）、文件传输（XMODEM、YMODEM、ZMODEM）、
自动应答规则和 Lua 脚本，以及把设备打印的数字实时画成曲线。
界面为中文；中文使用说明装在 /usr/share/doc/quorvel/使用说明.html，
在程序里按 F1 即可打开。")

include(CPack)
