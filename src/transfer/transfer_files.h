#pragma once

// The files of a transfer on disk: the file sent, read in pieces, and the
// folder received files go to.
//
// A received file is written as "<name>.part" beside its place and takes
// its name only once it came whole, so that an existing file is replaced
// only by a complete one and a failed transfer leaves no half file under
// the real name: the part is removed.

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "transfer/transfer_machine.h"

namespace quorvel {

class FileSource final : public TransferSource {
 public:
  explicit FileSource(const QString& path) : file_(path) {}
  // False when the file cannot be opened for reading.
  bool Open() { return file_.open(QIODevice::ReadOnly); }
  std::uint64_t Size() const { return static_cast<std::uint64_t>(file_.size()); }
  bool Read(std::size_t max_bytes, std::string& out) override;

 private:
  QFile file_;
};

class FolderSink final : public TransferSink {
 public:
  // What becomes of a received file whose name is taken.
  enum class Taken {
    kReplace,   // the old file goes once the new one is whole
    kKeepBoth,  // the new one is saved as "name(1).ext" (or the next free number)
    kRefuse,    // the transfer ends
  };
  // Asked when a file's name is taken; the answer comes through Decide.
  using AskTaken = std::function<void(const QString& path)>;

  // YMODEM: each file into `folder` under the name its sender gave (as
  // SafeFileName made it). XMODEM, which gives none: the file goes to
  // `fixed_path`, which the user chose (and agreed to replace).
  FolderSink(QString folder, QString fixed_path, AskTaken ask_taken);
  ~FolderSink() override;

  SinkResult Open(std::string_view name, std::optional<std::uint64_t> size) override;
  SinkResult Write(std::string_view bytes) override;
  SinkResult Close(bool complete) override;

  // The answer to AskTaken: the file is opened (kOk or a failure), or
  // refused (kRefused).
  SinkResult Decide(Taken taken);

  // The files saved whole, as paths.
  const QStringList& Saved() const { return saved_; }
  // A partial file was removed.
  bool DroppedPartial() const { return dropped_partial_; }

  // A name as the sender's bytes spell it: UTF-8 when they are, else GBK.
  static QString NameOf(std::string_view name);
  // The path for a second file of the same name: "d/fw.bin" -> "d/fw(1).bin",
  // or "(2)" and on when that is taken too.
  static QString FreePath(const QString& path);

 private:
  SinkResult OpenPart();
  SinkResult ResultOf(const QFile& file) const;

  QString folder_;
  QString fixed_path_;
  AskTaken ask_taken_;
  QString target_;
  bool replace_ = false;
  QFile part_;
  QStringList saved_;
  bool dropped_partial_ = false;
};

}  // namespace quorvel
