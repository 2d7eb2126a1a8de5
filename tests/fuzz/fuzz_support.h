#pragma once

// What every fuzz target shares: a reader that takes an input apart into the
// small script a target runs, and a check that stops the run with a message
// libFuzzer reports as a crash (the input is then kept as an artifact).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

// Stops the run when `condition` is false. Used for the properties a target
// checks; the sanitizers report crashes and undefined behaviour themselves.
#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

// An input read from the front. Reading past the end gives zero bytes and
// empty texts, so every input is a valid script and a short one ends early.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  bool AtEnd() const { return rest_.empty(); }

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  // Two bytes, low byte first.
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }

  // A value in [0, n) for n >= 1: one byte when n fits in it, else two.
  std::size_t Below(std::size_t n) {
    if (n <= 1) return 0;
    return (n <= 256 ? Byte() : Word()) % n;
  }

  // A text of up to 255 bytes: its length byte, then its bytes (fewer when
  // the input ends first).
  std::string_view Text() { return Take(Byte()); }
  // A text of up to 65535 bytes: a two-byte length, then its bytes.
  std::string_view LongText() { return Take(Word()); }
  // Everything that is left.
  std::string_view Rest() { return Take(rest_.size()); }

 private:
  std::string_view Take(std::size_t n) {
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(taken.size());
    return taken;
  }

  std::string_view rest_;
};

}  // namespace quorvel::fuzz
