#include "engine/radix_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "参数错误-进制只能在2-36之间"
constexpr std::string_view kRadixError =
    "\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3-\xBD\xF8\xD6\xC6\xD6\xBB\xC4\xDC\xD4\xDA"
    "2-36\xD6\xAE\xBC\xE4";
// "参数错误-"
constexpr std::string_view kInvalidPrefix = "\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3-";
// "不是一个有效的"
constexpr std::string_view kInvalidMiddle = "\xB2\xBB\xCA\xC7\xD2\xBB\xB8\xF6\xD3\xD0\xD0\xA7\xB5\xC4";
// 零一二三四五六七八九, two GBK bytes each
constexpr std::string_view kNumeralDigits =
    "\xC1\xE3\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5";
// 十
constexpr std::string_view kNumeralTen = "\xCA\xAE";

std::string_view NumeralDigit(int digit) { return kNumeralDigits.substr(static_cast<std::size_t>(digit) * 2, 2); }

// The radix as an amount in Chinese numerals; the tens digit is written even
// when it is one: 2 -> 二, 10 -> 一十, 16 -> 一十六, 20 -> 二十.
std::string ChineseNumeral(int radix) {
  if (radix < 10) return std::string(NumeralDigit(radix));
  std::string numeral(NumeralDigit(radix / 10));
  numeral += kNumeralTen;
  if (radix % 10 != 0) numeral += NumeralDigit(radix % 10);
  return numeral;
}

// Value of a digit that has passed validation (upper case, in the alphabet).
unsigned DigitValue(char digit) {
  return digit <= '9' ? static_cast<unsigned>(digit - '0') : static_cast<unsigned>(digit - 'A' + 10);
}

// Bits per digit of a radix that is a power of two, 0 for any other radix.
int BitsPerDigit(int radix) { return (radix & (radix - 1)) == 0 ? std::countr_zero(static_cast<unsigned>(radix)) : 0; }

// The most digits of a radix whose value always fits below `limit`, and the
// radix raised to that count.
struct DigitChunk {
  int digits = 0;
  std::uint64_t power = 1;
};

constexpr std::array<DigitChunk, 37> ChunkTable(std::uint64_t limit) {
  std::array<DigitChunk, 37> table{};
  for (std::uint64_t radix = 2; radix <= 36; ++radix) {
    DigitChunk& chunk = table[radix];
    while (chunk.power <= limit / radix) {
      chunk.power *= radix;
      ++chunk.digits;
    }
  }
  return table;
}

constexpr auto kChunkOf64Bits = ChunkTable(std::numeric_limits<std::uint64_t>::max());
constexpr auto kChunkOf32Bits = ChunkTable(std::numeric_limits<std::uint32_t>::max());

// A value that fits in 64 bits, written in radix `to`: one short buffer, no
// arithmetic on arrays.
std::string DigitsOf(std::uint64_t value, int to) {
  char buffer[64];
  std::size_t start = sizeof buffer;
  do {
    buffer[--start] = kDigits[value % static_cast<unsigned>(to)];
    value /= static_cast<unsigned>(to);
  } while (value != 0);
  return std::string(buffer + start, sizeof buffer - start);
}

// Little-endian 32-bit limbs of the value of `digits` (valid, no leading
// zero, at least one digit) in radix `from`.
std::vector<std::uint32_t> LimbsOf(std::string_view digits, int from) {
  std::vector<std::uint32_t> limbs;
  if (const int bits = BitsPerDigit(from)) {
    limbs.reserve(digits.size() * static_cast<std::size_t>(bits) / 32 + 1);
    std::uint64_t pending = 0;
    int pending_bits = 0;
    for (std::size_t pos = digits.size(); pos-- > 0;) {
      pending |= static_cast<std::uint64_t>(DigitValue(digits[pos])) << pending_bits;
      pending_bits += bits;
      if (pending_bits >= 32) {
        limbs.push_back(static_cast<std::uint32_t>(pending));
        pending >>= 32;
        pending_bits -= 32;
      }
    }
    if (pending_bits > 0) limbs.push_back(static_cast<std::uint32_t>(pending));
  } else {
    // value = value * from^k + (next k digits), k digits at a time so that
    // every factor and every chunk fits in 32 bits.
    const DigitChunk chunk = kChunkOf32Bits[static_cast<std::size_t>(from)];
    limbs.reserve(digits.size() / static_cast<std::size_t>(chunk.digits) + 1);
    std::size_t length = digits.size() % static_cast<std::size_t>(chunk.digits);
    if (length == 0) length = static_cast<std::size_t>(chunk.digits);
    for (std::size_t pos = 0; pos < digits.size(); pos += length, length = static_cast<std::size_t>(chunk.digits)) {
      std::uint64_t factor = 1;
      std::uint64_t carry = 0;
      for (std::size_t k = 0; k < length; ++k) {
        carry = carry * static_cast<unsigned>(from) + DigitValue(digits[pos + k]);
        factor *= static_cast<unsigned>(from);
      }
      for (std::uint32_t& limb : limbs) {
        const std::uint64_t product = limb * factor + carry;  // below 2^64: both factors below 2^32
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
      }
      if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  return limbs;
}

// Appends the digits of `limbs` in radix kTo, least significant first,
// possibly with zeros after the most significant digit; consumes the limbs.
// Long division by the largest power of kTo that fits in 32 bits, so that
// each remainder gives that many digits at once. The divisor is a constant,
// which the compiler turns into a multiplication, and eight divisions run
// interleaved in one walk over the limbs (each takes the quotient limb of the
// one before as soon as it is known), so that they overlap in the processor.
template <unsigned kTo>
void AppendDigitsByDivision(std::vector<std::uint32_t>& limbs, std::string& reversed) {
  constexpr DigitChunk kChunk = kChunkOf32Bits[kTo];
  constexpr int kPasses = 8;
  while (!limbs.empty()) {
    std::array<std::uint64_t, kPasses> remainders{};
    for (std::size_t index = limbs.size(); index-- > 0;) {
      std::uint64_t limb = limbs[index];
      for (std::uint64_t& remainder : remainders) {
        const std::uint64_t part = remainder << 32 | limb;
        limb = part / kChunk.power;
        remainder = part % kChunk.power;
      }
      limbs[index] = static_cast<std::uint32_t>(limb);
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    for (std::uint64_t remainder : remainders) {
      for (int k = 0; k < kChunk.digits; ++k) {
        reversed.push_back(kDigits[remainder % kTo]);
        remainder /= kTo;
      }
    }
  }
}

using DivisionFn = void (*)(std::vector<std::uint32_t>&, std::string&);

template <std::size_t... kOffsets>
constexpr std::array<DivisionFn, sizeof...(kOffsets)> DivisionTable(std::index_sequence<kOffsets...>) {
  return {&AppendDigitsByDivision<static_cast<unsigned>(kOffsets) + 2>...};
}

// AppendDigitsByDivision for the radices 2 to 36, at index radix - 2.
constexpr auto kDivisionByRadix = DivisionTable(std::make_index_sequence<35>());

// The digits of `limbs` in radix `to`, least significant first, possibly
// with zeros after the most significant digit. Consumes the limbs.
std::string ReversedDigitsOf(std::vector<std::uint32_t>& limbs, int to) {
  std::string reversed;
  // At least floor(log2(to)) bits per digit.
  const int min_bits = std::bit_width(static_cast<unsigned>(to)) - 1;
  reversed.reserve(limbs.size() * 32 / static_cast<std::size_t>(min_bits) + 64);
  if (const int bits = BitsPerDigit(to)) {
    const std::size_t total_bits = limbs.size() * 32;
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    for (std::size_t bit = 0; bit < total_bits; bit += static_cast<std::size_t>(bits)) {
      const std::size_t index = bit / 32;
      std::uint64_t window = limbs[index];
      if (index + 1 < limbs.size()) window |= static_cast<std::uint64_t>(limbs[index + 1]) << 32;
      reversed.push_back(kDigits[(window >> (bit % 32)) & mask]);
    }
  } else {
    kDivisionByRadix[static_cast<std::size_t>(to) - 2](limbs, reversed);
  }
  return reversed;
}

}  // namespace

std::string ConvertRadix(std::string_view text, int from, int to) {
  if (from < 2 || to < 2 || from > 36 || to > 36) return std::string(kRadixError);

  const std::string normalised = ToUpperAscii(ToHalfWidth(text));

  const std::string_view allowed = kDigits.substr(0, static_cast<std::size_t>(from));
  for (const char byte : normalised) {
    if (allowed.find(byte) == std::string_view::npos) {
      std::string error(kInvalidPrefix);
      error += normalised;
      error += kInvalidMiddle;
      error += ChineseNumeral(from);
      error += kInvalidDigitsEnding;
      return error;
    }
  }

  if (from == to) return normalised;

  const std::size_t first = normalised.find_first_not_of('0');
  if (first == std::string::npos) return "0";  // the empty text and any run of zeros
  const std::string_view digits = std::string_view(normalised).substr(first);

  // Up to that many digits the value fits in 64 bits: the common short case,
  // with no arrays.
  if (digits.size() <= static_cast<std::size_t>(kChunkOf64Bits[static_cast<std::size_t>(from)].digits)) {
    std::uint64_t value = 0;
    for (const char digit : digits) value = value * static_cast<unsigned>(from) + DigitValue(digit);
    return DigitsOf(value, to);
  }

  std::vector<std::uint32_t> limbs = LimbsOf(digits, from);
  std::string result = ReversedDigitsOf(limbs, to);
  result.erase(result.find_last_not_of('0') + 1);  // the value is not zero, so a digit stays
  std::reverse(result.begin(), result.end());
  return result;
}

}  // namespace quorvel
