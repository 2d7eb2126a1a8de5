#pragma once

// The window's side of a transfer for the widget tests: a TransferHost over
// one end of a pseudo-terminal, as the main window is over its port. What
// the runner sends is written to the line (queued here while the line takes
// no more); what the line brings goes to the runner while a transfer runs,
// as the window's receive path hands it over, and is kept otherwise.

#include <sys/ioctl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "platform/gbk_codec.h"
#include "transfer/transfer_host.h"
#include "transfer/transfer_runner.h"

namespace quorvel::test {

class PtyHost final : public TransferHost {
 public:
  // `line` is the test's end of the line, non-blocking; it outlives the host.
  explicit PtyHost(int line) : line_(line), reader_(line, QSocketNotifier::Read), writer_(line, QSocketNotifier::Write) {
    writer_.setEnabled(false);
    QObject::connect(&reader_, &QSocketNotifier::activated, [this] { Read(); });
    QObject::connect(&writer_, &QSocketNotifier::activated, [this] { Flush(); });
  }

  void SetRunner(TransferRunner* runner) { runner_ = runner; }
  // The port closes: sends are refused from now on.
  void ClosePort() { open_ = false; }

  bool PortIsOpen() const override { return open_; }
  bool SendBytes(std::string_view bytes) override {
    if (!open_) return false;
    queue_.append(bytes);
    Flush();
    return true;
  }
  std::uint64_t QueuedBytes() const override {
    int in_driver = 0;
    if (::ioctl(line_, TIOCOUTQ, &in_driver) != 0) in_driver = 0;
    return queue_.size() + static_cast<std::uint64_t>(in_driver);
  }
  void LogLine(std::string_view gbk_line) override { log_ << FromGbk(gbk_line); }
  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view default_value) const override {
    const auto found = settings_.find({std::string(section), std::string(key)});
    return found == settings_.end() ? std::string(default_value) : found->second;
  }
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
    settings_[{std::string(section), std::string(key)}] = std::string(value);
    ++setting_writes_;
  }

  const QStringList& Log() const { return log_; }
  // What the line brought while no transfer ran.
  const std::string& Untaken() const { return untaken_; }
  int SettingWrites() const { return setting_writes_; }

 private:
  void Read() {
    char buffer[8192];
    const ssize_t got = ::read(line_, buffer, sizeof buffer);
    if (got <= 0) return;
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    if (runner_ != nullptr && runner_->IsRunning()) {
      runner_->Received(bytes);
    } else {
      untaken_.append(bytes);
    }
  }
  void Flush() {
    while (!queue_.empty()) {
      const ssize_t written = ::write(line_, queue_.data(), queue_.size());
      if (written <= 0) break;
      queue_.erase(0, static_cast<std::size_t>(written));
    }
    writer_.setEnabled(!queue_.empty());
  }

  int line_;
  QSocketNotifier reader_;
  QSocketNotifier writer_;
  TransferRunner* runner_ = nullptr;
  bool open_ = true;
  std::string queue_;
  std::string untaken_;
  QStringList log_;
  std::map<std::pair<std::string, std::string>, std::string> settings_;
  int setting_writes_ = 0;
};

}  // namespace quorvel::test
