// ConvertRadix on any text between any two radices, valid or not.
//
// Input: one byte for `from`, one for `to` (see RadixOf), then the text.
// Checked: the exact error texts; the folded text when the radices are equal;
// digits of `to` without leading zeros, the exact digits where the value fits
// in 64 bits, and for every length, converting them back gives the folded
// text without its leading zeros.

#include <cstdint>
#include <limits>
#include <string>

#include "engine/radix_text.h"
#include "fuzz_support.h"
#include "gbk_model.h"

namespace {

using namespace quorvel::fuzz;

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "参数错误-进制只能在2-36之间"
constexpr std::string_view kRadixError =
    "\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3-\xBD\xF8\xD6\xC6\xD6\xBB\xC4\xDC\xD4\xDA"
    "2-36\xD6\xAE\xBC\xE4";
// "参数错误-", "不是一个有效的", "进制数！"
constexpr std::string_view kInvalidPrefix = "\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3-";
constexpr std::string_view kInvalidMiddle = "\xB2\xBB\xCA\xC7\xD2\xBB\xB8\xF6\xD3\xD0\xD0\xA7\xB5\xC4";
constexpr std::string_view kInvalidEnding = "\xBD\xF8\xD6\xC6\xCA\xFD\xA3\xA1";
// 零一二三四五六七八九 and 十
constexpr const char* kNumeralDigit[] = {"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                         "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
constexpr std::string_view kNumeralTen = "\xCA\xAE";

// Mostly 2..36, with 1, 37 and the ends of the int range mixed in.
int RadixOf(std::uint8_t byte) {
  constexpr int kOdd[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1, 0, 1, 37, 100, 256};
  if (byte >= 0xF8) return kOdd[byte - 0xF8];
  return byte % 40 - 1;  // -1..38
}

std::string Numeral(int radix) {
  if (radix < 10) return kNumeralDigit[radix];
  std::string numeral = kNumeralDigit[radix / 10];
  numeral += kNumeralTen;
  if (radix % 10 != 0) numeral += kNumeralDigit[radix % 10];
  return numeral;
}

int DigitValue(char c) {
  const std::size_t at = kDigits.find(c);
  return at == std::string_view::npos ? 99 : static_cast<int>(at);
}

bool AllDigits(std::string_view text, int radix) {
  for (const char c : text) {
    if (DigitValue(c) >= radix) return false;
  }
  return true;
}

// The value of valid digits; `overflow` when it reaches 2^64.
std::uint64_t ValueOf(std::string_view digits, int radix, bool* overflow) {
  unsigned __int128 value = 0;
  *overflow = false;
  for (const char c : digits) {
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(DigitValue(c));
    if (value > std::numeric_limits<std::uint64_t>::max()) {
      *overflow = true;
      return std::numeric_limits<std::uint64_t>::max();
    }
  }
  return static_cast<std::uint64_t>(value);
}

std::string DigitsOf(std::uint64_t value, int radix) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[value % static_cast<unsigned>(radix)]);
    value /= static_cast<unsigned>(radix);
  } while (value > 0);
  return digits;
}

std::string WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const int from = RadixOf(input.Byte());
  const int to = RadixOf(input.Byte());
  const std::string_view text = input.Rest();

  const std::string result = quorvel::ConvertRadix(text, from, to);

  if (from < 2 || from > 36 || to < 2 || to > 36) {
    FUZZ_CHECK(result == kRadixError);
    FUZZ_CHECK(!quorvel::IsInvalidDigitsText(result));
    return 0;
  }

  const std::string folded = UpperAscii(HalfWidth(text));
  if (!AllDigits(folded, from)) {
    FUZZ_CHECK(result == std::string(kInvalidPrefix) + folded + std::string(kInvalidMiddle) + Numeral(from) +
                             std::string(kInvalidEnding));
    FUZZ_CHECK(quorvel::IsInvalidDigitsText(result));
    return 0;
  }
  FUZZ_CHECK(!quorvel::IsInvalidDigitsText(result));
  if (from == to) {
    FUZZ_CHECK(result == folded);
    return 0;
  }

  FUZZ_CHECK(!result.empty() && AllDigits(result, to));
  FUZZ_CHECK(result == WithoutLeadingZeros(result));

  bool overflow = false;
  const std::uint64_t value = ValueOf(folded, from, &overflow);
  if (!overflow) FUZZ_CHECK(result == DigitsOf(value, to));
  FUZZ_CHECK(quorvel::ConvertRadix(result, to, from) == WithoutLeadingZeros(folded));
  return 0;
}
