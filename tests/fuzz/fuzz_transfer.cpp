// BlockSender, BlockReceiver and RawSender under any bytes from the other
// side and any passing of time: nothing crashes, what a machine reports
// stays within its file, and left alone on its clock every machine ends.
//
// Input: a byte choosing the machine (% 7: XMODEM, XMODEM-1K and YMODEM
// senders; XMODEM with CRC, with checksums and YMODEM receivers; a raw send
// with pauses), a byte for the file's size (x 37 bytes), then a script of
// steps; each step's first byte % 6 chooses:
//   0  bytes from the other side: a text (a length byte and the bytes)
//   1  time passes (two bytes, ms) and the machine ticks
//   2  an answer: the next byte % 4 is ACK, NAK, 'C' or CAN
//   3  a block as a sender writes it: its number, then a byte whose bit 0
//      picks 1K, bit 1 a checksum, bit 2 a damaged byte, bit 3 block 0
//      with a name and the size; its data is the file's from the start
//   4  EOT
//   5  the user cancels (when the next byte is 0), or the late answer to
//      a sink's open (kOk for an odd byte)
// The sink answers kLater to every third open, and fails the write the
// size byte's low bits choose.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "transfer/block_framing.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/raw_sender.h"

namespace {

using namespace quorvel;
using namespace quorvel::fuzz;

class Source final : public TransferSource {
 public:
  explicit Source(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Read(std::size_t max_bytes, std::string& out) override {
    const std::size_t n = std::min(max_bytes, bytes_.size() - pos_);
    out.append(bytes_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

class Sink final : public TransferSink {
 public:
  explicit Sink(std::size_t failing_write) : failing_write_(failing_write) {}
  SinkResult Open(std::string_view, std::optional<std::uint64_t> size) override {
    FUZZ_CHECK(!open_);
    size_ = size;
    written_ = 0;
    open_ = ++opens_ % 3 != 0;
    return open_ ? SinkResult::kOk : SinkResult::kLater;
  }
  SinkResult Write(std::string_view bytes) override {
    FUZZ_CHECK(open_);
    if (++writes_ == failing_write_) return SinkResult::kDiskFull;
    written_ += bytes.size();
    // YMODEM writes no more than the size block 0 gave.
    if (size_) FUZZ_CHECK(written_ <= *size_);
    return SinkResult::kOk;
  }
  SinkResult Close(bool) override {
    FUZZ_CHECK(open_);
    open_ = false;
    return SinkResult::kOk;
  }
  // The late open was answered kOk.
  void Confirmed() { open_ = true; }

 private:
  std::size_t failing_write_;
  std::optional<std::uint64_t> size_;
  std::uint64_t written_ = 0;
  bool open_ = false;
  int opens_ = 0;
  std::size_t writes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const int kind = input.Byte() % 7;
  const std::uint8_t size_byte = input.Byte();
  std::string file(std::size_t(size_byte) * 37, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 13 + 7);
  Source source(file);
  Sink sink(size_byte & 3);

  std::unique_ptr<TransferMachine> machine;
  BlockReceiver* receiver = nullptr;
  if (kind < 3) {
    BlockSendOptions options;
    options.batch = kind == 2;
    options.block_size = kind == 0 ? kShortBlock : kLongBlock;
    options.name = "f.bin";
    options.size = file.size();
    machine = std::make_unique<BlockSender>(options, source);
  } else if (kind < 6) {
    BlockReceiveOptions options;
    options.batch = kind == 5;
    options.crc = kind != 4;
    auto block_receiver = std::make_unique<BlockReceiver>(options, sink);
    receiver = block_receiver.get();
    machine = std::move(block_receiver);
  } else {
    machine = std::make_unique<RawSender>(source, file.size(), RawPacing{size_byte % 5, size_byte % 7});
  }

  std::int64_t now = 0;
  std::uint64_t last_bytes = 0;
  const auto all = std::numeric_limits<std::size_t>::max();
  machine->Start(now);
  auto check = [&] {
    const TransferStatus status = machine->Status();
    if (kind < 3 || kind == 6) {
      // Senders: what is acknowledged (or handed out) only grows, up to the file.
      FUZZ_CHECK(status.bytes <= file.size());
      FUZZ_CHECK(status.bytes >= last_bytes);
      last_bytes = status.bytes;
    }
    FUZZ_CHECK((status.state == TransferState::kFailed) == (status.failure != TransferFailure::kNone));
  };
  while (!input.AtEnd()) {
    switch (input.Byte() % 6) {
      case 0:
        machine->Feed(input.Text(), now);
        break;
      case 1:
        now += input.Word();
        machine->Tick(now);
        break;
      case 2: {
        static constexpr char kAnswers[] = {kAck, kNak, kCrcStart, kCan};
        machine->Feed(std::string(1, kAnswers[input.Byte() % 4]), now);
        break;
      }
      case 3: {
        const std::uint8_t number = input.Byte();
        const std::uint8_t flags = input.Byte();
        const std::size_t block_size = (flags & 1) != 0 ? kLongBlock : kShortBlock;
        const BlockCheck check_kind = (flags & 2) != 0 ? BlockCheck::kChecksum : BlockCheck::kCrc16;
        std::string block = (flags & 8) != 0
                                ? EncodeBlock(0, YmodemFileInfo("f.bin", file.size()), kShortBlock, check_kind, '\0')
                                : EncodeBlock(number, file, block_size, check_kind);
        if ((flags & 4) != 0) block[block.size() / 2] = static_cast<char>(block[block.size() / 2] ^ 1);
        machine->Feed(block, now);
        break;
      }
      case 4:
        machine->Feed(std::string(1, kEot), now);
        break;
      case 5: {
        const std::uint8_t choice = input.Byte();
        if (choice == 0) {
          machine->Cancel(now);
        } else if (receiver != nullptr && receiver->WaitingForOpen()) {
          if (choice % 2 != 0) sink.Confirmed();
          receiver->Opened(choice % 2 != 0 ? SinkResult::kOk : SinkResult::kRefused, now);
        }
        break;
      }
    }
    machine->TakeOutput(all, now);
    check();
  }

  // Left alone, every machine ends: each deadline moves on, and the tries
  // run out. A receiver waiting for its sink is answered first.
  if (receiver != nullptr && receiver->WaitingForOpen()) {
    sink.Confirmed();
    receiver->Opened(SinkResult::kOk, now);
  }
  for (int step = 0; step < 100000 && machine->Status().state == TransferState::kRunning; ++step) {
    // Everything a raw send has is due at once: the line takes it all.
    machine->TakeOutput(all, now);
    if (machine->Status().state != TransferState::kRunning) break;
    const std::int64_t deadline = machine->Deadline();
    FUZZ_CHECK(deadline != kNoDeadline);
    now = std::max(now, deadline);
    machine->Tick(now);
    check();
  }
  FUZZ_CHECK(machine->Status().state != TransferState::kRunning);
  machine->TakeOutput(all, now);
  return 0;
}
