#pragma once

// Which device "COMn" stands for.
//
// On Windows COMn is the device \\.\COMn. On Linux COMn is worked out afresh
// at every open:
//   1. <settings folder>/ports/COMn, when that entry exists: a symbolic link
//      to a device (for example to /dev/serial/by-id/usb-FTDI_...), the way a
//      user pins a name to one adapter. A pinned name whose device is absent
//      reaches nothing; it never falls back to another device.
//   2. Otherwise the n-th serial device present, in the order of
//      OrderSerialDevices: /dev/ttyUSB*, /dev/ttyACM*, then the other serial
//      devices the system reports. With one USB adapter plugged in, COM1
//      reaches it.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

struct PortDevice {
  QString path;         // the device node that would be opened, links resolved
  QString description;  // the device's description and maker, or the pinned
                        // link's target; may be empty
};

// The device COM<port_number> would open now, or nothing when there is none.
// `settings_folder` is the folder of the settings file; empty means no names
// are pinned. COM1 with ports/COM1 -> /dev/ttyUSB3 -> {"/dev/ttyUSB3", "FT232R USB UART (FTDI)"}
std::optional<PortDevice> FindPortDevice(int port_number, const QString& settings_folder);

// FindPortDevice for COM1..COM<count>, enumerating the system's devices once
// (for the tips of the port list).
QList<std::optional<PortDevice>> FindPortDevices(int count, const QString& settings_folder);

// The name that stays with a USB serial device however the system numbers it
// when it comes back: the entry of `by_id_folder` that leads to `device_path`
// (links resolved), or empty when none does. Linux only; empty elsewhere.
// "/dev/ttyUSB0" -> "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
QString StableDeviceName(const QString& device_path, const QString& by_id_folder = QStringLiteral("/dev/serial/by-id"));

// The folder, below the settings folder, that holds the pinned names.
inline constexpr char kPinnedPortsFolder[] = "ports";

// The folders in which a device that COMn may reach, or a name leading to
// it, appears when the device comes: /dev, `by_id_folder` and its parent,
// and the pinned names' folder with the settings folder above it. Nothing
// on Windows, where devices are no files.
QStringList DeviceFolders(const QString& settings_folder,
                          const QString& by_id_folder = QStringLiteral("/dev/serial/by-id"));

}  // namespace quorvel
