#pragma once

// Debian's ser2net, started by a test on 127.0.0.1 and a free port, serving
// one device (a pseudo-terminal of its own unless one is given) over RFC
// 2217 or raw TCP. pty_modem_preload.cpp is loaded into it (PTY_MODEM_PRELOAD,
// defined by the test's build), so that a pseudo-terminal has modem lines
// and keeps its character size and parity.

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <vector>

#include "pty_pair.h"
#include "serial/network_address.h"

namespace quorvel::test {

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Waits, handling events, until `done` holds or `timeout_ms` runs out.
template <typename Done>
bool WaitFor(Done done, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// A listening socket on 127.0.0.1 whose queue is full and that never
// accepts: the kernel leaves further connects unanswered, as a host that
// is down would.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Fill the queue.
    for (int i = 0; i < 3; ++i) {
      fillers_.push_back(std::make_unique<QTcpSocket>());
      fillers_.back()->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
      fillers_.back()->waitForConnected(300);
    }
  }
  ~SilentListener() {
    fillers_.clear();
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port_; }  // 0 when it could not be made

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

// ser2net serving one device on 127.0.0.1, RFC 2217 or raw; the device is
// given, or the slave of Pty(). `line` is its line settings in ser2net's
// form ("9600n81"); `options` more lines of the connection's options, each
// "    name: value\n".
class Ser2netServer {
 public:
  explicit Ser2netServer(quorvel::NetworkAddress::Kind kind, QString device = {},
                         QString line = QStringLiteral("9600n81"), QString options = {})
      : kind_(kind), port_(FreePort()) {
    pty_.MakeRaw();
    if (device.isEmpty()) device = pty_.SlavePath();
    status_path_ = dir_.filePath(QStringLiteral("status"));
    log_path_ = dir_.filePath(QStringLiteral("log"));
    config_path_ = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile config(config_path_);
    if (!config.open(QIODevice::WriteOnly)) return;
    const QString accepter = kind == quorvel::NetworkAddress::kRfc2217 ? QStringLiteral("telnet(rfc2217),tcp")
                                                                       : QStringLiteral("tcp");
    config.write(QStringLiteral("%YAML 1.1\n---\n"
                                "connection: &port\n"
                                "  accepter: %1,127.0.0.1,%2\n"
                                "  connector: serialdev,%3,%4,local\n"
                                "  options:\n"
                                "    kickolduser: true\n"
                                "%5")
                     .arg(accepter)
                     .arg(port_)
                     .arg(device)
                     .arg(line)
                     .arg(options)
                     .toUtf8());
  }
  ~Ser2netServer() { Stop(); }

  bool Start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (program.isEmpty() || port_ == 0 || !pty_.IsValid()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PTY_MODEM_PRELOAD));
    env.insert(QStringLiteral("QUORVEL_MODEM_STATUS_FILE"), status_path_);
    env.insert(QStringLiteral("QUORVEL_MODEM_LOG_FILE"), log_path_);
    process_.setProcessEnvironment(env);
    // A test that is killed takes ser2net with it: left alone on a
    // pseudo-terminal whose other end is gone, it would spin on the device.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("ser2net.out")), QIODevice::Append);
    process_.start(program, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config_path_});
    if (!process_.waitForStarted(5000)) return false;
    // Listening once a connect gets through; ser2net drops the probe.
    return WaitFor(
        [this] {
          QTcpSocket probe;
          probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
          const bool up = probe.waitForConnected(200);
          probe.abort();
          return up;
        },
        10000);
  }

  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) Kill();
  }

  quorvel::NetworkAddress Address() const { return quorvel::NetworkAddress{kind_, "127.0.0.1", port_}; }
  // The pseudo-terminal served when no device was given: the test plays
  // the device on its master side.
  PtyPair& Pty() { return pty_; }
  int Port() const { return port_; }

  void SetStatus(int bits) {
    QFile file(status_path_);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(bits));
  }
  // DTR and RTS as the last change left them ("1 1" before any: the
  // device's open raised them).
  QString Levels() const {
    const QStringList log = Log();
    for (auto line = log.crbegin(); line != log.crend(); ++line) {
      if (!line->startsWith(QLatin1String("break")) && !line->startsWith(QLatin1String("line"))) return *line;
    }
    return QStringLiteral("1 1");
  }
  // The lines of the modem log after their time stamps.
  QStringList Log() const {
    QFile file(log_path_);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const int space = line.indexOf(' ');
      if (space > 0) lines << QString::fromLatin1(line.mid(space + 1));
    }
    return lines;
  }

 private:
  quorvel::NetworkAddress::Kind kind_;
  int port_;
  QTemporaryDir dir_;
  PtyPair pty_;
  QString status_path_;
  QString log_path_;
  QString config_path_;
  QProcess process_;
};

}  // namespace quorvel::test
