/*
 * Maps port numbers to the devices they reach, and lists the folders whose changes may mean a
 * device came or went. On Windows number n is COMn when the system lists it. Elsewhere a pin file
 * COMn in the settings folder's pinned-ports folder takes precedence; otherwise n is the nth entry
 * of the ordered list built from /dev's USB entries and the system's serial ports, built at most
 * once per call. A missing device is std::nullopt in its place, so the result has one entry per
 * number.
 */
#include "serial/port_naming.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <string>
#include <vector>

#include "serial/device_order.h"

namespace quorvel {
namespace {

QString Describe(const QSerialPortInfo& info) {
  const QString description = info.description();
  const QString manufacturer = info.manufacturer();
  // Description "Adapter" and manufacturer "Maker" give "Adapter (Maker)"; when the description
  // already contains the manufacturer it stands alone.
  if (manufacturer.isEmpty() || description.contains(manufacturer)) return description;
  if (description.isEmpty()) return manufacturer;
  return description + QStringLiteral(" (") + manufacturer + QLatin1Char(')');
}

#ifdef Q_OS_WIN

QList<std::optional<PortDevice>> FindDevices(int first, int last, const QString&) {
  const QList<QSerialPortInfo> present = QSerialPortInfo::availablePorts();
  QList<std::optional<PortDevice>> found;
  for (int n = first; n <= last; ++n) {
    const QString name = QStringLiteral("COM%1").arg(n);
    std::optional<PortDevice> device;
    for (const QSerialPortInfo& info : present) {
      if (info.portName().compare(name, Qt::CaseInsensitive) == 0) {
        // The "\\.\" prefix gives the device-namespace form of the name, which Windows needs for
        // ports above COM9.
        device = PortDevice{QStringLiteral("\\\\.\\") + name, Describe(info)};
        break;
      }
    }
    // Appended even when absent, so entry i is port first + i.
    found.append(device);
  }
  return found;
}

#else

// Every serial device present, in port-number order. USB adapters are looked
// up in /dev as well as asked of the system, so they count even where the
// system's device database is not available (a container, a chroot).
std::vector<std::string> PresentDevices(const QList<QSerialPortInfo>& present) {
  std::vector<std::string> paths;
  const QStringList usb = QDir(QStringLiteral("/dev")).entryList(
      {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System | QDir::Files);
  for (const QString& name : usb) paths.push_back(QStringLiteral("/dev/%1").arg(name).toStdString());
  for (const QSerialPortInfo& info : present) paths.push_back(info.systemLocation().toStdString());
  return OrderSerialDevices(std::move(paths));
}

QString DescriptionOf(const QString& path, const QList<QSerialPortInfo>& present) {
  for (const QSerialPortInfo& info : present) {
    if (info.systemLocation() == path) return Describe(info);
  }
  return {};
}

QList<std::optional<PortDevice>> FindDevices(int first, int last, const QString& settings_folder) {
  const QList<QSerialPortInfo> present = QSerialPortInfo::availablePorts();
  std::vector<std::string> ordered;
  bool enumerated = false;
  QList<std::optional<PortDevice>> found;
  for (int n = first; n <= last; ++n) {
    // Numbers below 1 reach nothing but still take their place.
    if (n < 1) {
      found.append(std::nullopt);
      continue;
    }
    if (!settings_folder.isEmpty()) {
      // Settings folder "/s" and port 2 give "/s/" + kPinnedPortsFolder + "/COM2".
      const QFileInfo pin(QStringLiteral("%1/%2/COM%3").arg(settings_folder, QLatin1String(kPinnedPortsFolder)).arg(n));
      // isSymLink is checked as well because exists() follows the link and is false for a dangling
      // one; a dangling pin then gives nullopt instead of falling through to the list.
      if (pin.isSymLink() || pin.exists()) {
        // canonicalFilePath() is empty when the link leads nowhere.
        const QString target = pin.canonicalFilePath();
        if (target.isEmpty()) {
          found.append(std::nullopt);
        } else {
          QString description = DescriptionOf(target, present);
          // With no system description, the link's own target describes it.
          if (description.isEmpty() && pin.isSymLink()) description = pin.symLinkTarget();
          found.append(PortDevice{target, description});
        }
        continue;
      }
    }
    // Built only when some number is not pinned, and once per call.
    if (!enumerated) {
      ordered = PresentDevices(present);
      enumerated = true;
    }
    // With two devices listed, n = 3 gives nullopt; n = 2 takes ordered[1].
    if (static_cast<std::size_t>(n) > ordered.size()) {
      found.append(std::nullopt);
      continue;
    }
    const QString path = QString::fromStdString(ordered[static_cast<std::size_t>(n) - 1]);
    found.append(PortDevice{path, DescriptionOf(path, present)});
  }
  return found;
}

#endif

}  // namespace

std::optional<PortDevice> FindPortDevice(int port_number, const QString& settings_folder) {
  // The one-number range yields exactly one entry, so front() has an element.
  return FindDevices(port_number, port_number, settings_folder).front();
}

QList<std::optional<PortDevice>> FindPortDevices(int count, const QString& settings_folder) {
  return FindDevices(1, count, settings_folder);
}

QString StableDeviceName(const QString& device_path, const QString& by_id_folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(device_path);
  Q_UNUSED(by_id_folder);
  return {};
#else
  if (device_path.isEmpty()) return {};
  const QString device = QFileInfo(device_path).canonicalFilePath();
  // A path that does not resolve to an existing file has no stable name.
  if (device.isEmpty()) return {};
  const QFileInfoList entries =
      QDir(by_id_folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    // Canonical paths are compared, so a link in by_id_folder leading to the same node matches;
    // entries are sorted by name, so the first by name wins.
    if (entry.canonicalFilePath() == device) return entry.absoluteFilePath();
  }
  return {};
#endif
}

QStringList DeviceFolders(const QString& settings_folder, const QString& by_id_folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(settings_folder);
  Q_UNUSED(by_id_folder);
  return {};
#else
  QStringList folders{QStringLiteral("/dev")};
  // The folder holding by_id_folder is watched too, so its own appearing or going is seen.
  if (!by_id_folder.isEmpty()) folders << QFileInfo(by_id_folder).absolutePath() << by_id_folder;
  if (!settings_folder.isEmpty()) {
    folders << settings_folder << QDir(settings_folder).filePath(QLatin1String(kPinnedPortsFolder));
  }
  // By-id folder's parent being /dev, for instance, would list /dev twice otherwise.
  folders.removeDuplicates();
  return folders;
#endif
}

}  // namespace quorvel
