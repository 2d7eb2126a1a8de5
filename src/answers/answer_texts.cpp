/*
 * Turns answer states, CRC byte orders, register values and raw bytes into the Chinese texts shown
 * in the table and exported files.
 */
#include "answers/answer_texts.h"

#include <string>

#include "engine/hex_frame.h"

namespace quorvel {

QString CrcOrderText(CrcOrder order) {
  switch (order) {
    case CrcOrder::kLowFirst: return QStringLiteral("低字节在前");
    case CrcOrder::kHighFirst: return QStringLiteral("高字节在前");
    case CrcOrder::kUnknown: break;
  }
  // kUnknown, and any value outside the enum, give an empty text.
  return {};
}

QString AnswerStateName(AnswerState state) {
  switch (state) {
    case AnswerState::kGood: return QStringLiteral("正常");
    case AnswerState::kTimeout: return QStringLiteral("超时");
    case AnswerState::kCrcError: return QStringLiteral("CRC错误");
    case AnswerState::kLengthError: return QStringLiteral("长度错误");
    case AnswerState::kAddressError: return QStringLiteral("地址错误");
    case AnswerState::kException: return QStringLiteral("异常码");
    case AnswerState::kFunctionError: return QStringLiteral("功能码错误");
  }
  return {};
}

QString AnswerStateText(AnswerState state, int exception_code) {
  // Only kException carries its number, so exception code 2 reads "异常码 2".
  if (state == AnswerState::kException) return AnswerStateName(state) + QLatin1Char(' ') + QString::number(exception_code);
  return AnswerStateName(state);
}

QString RegisterText(std::uint16_t value, RegisterFormat format) {
  switch (format) {
    case RegisterFormat::kHex:
      // Four digits padded with '0' and upper-cased before the prefix is added, so 0x00ab reads
      // "0x00AB" with a lower-case x.
      return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    // The same 16 bits read as two's complement: 0x8000 gives -32768.
    case RegisterFormat::kSigned: return QString::number(static_cast<std::int16_t>(value));
    case RegisterFormat::kUnsigned: break;
  }
  return QString::number(value);
}

QString HexBytesText(std::string_view bytes) {
  // The log's groups, without the space after the last.
  std::string groups = HexGroups(bytes);
  // Dropping the last character removes the trailing space; an empty input stays empty.
  if (!groups.empty()) groups.pop_back();
  return QString::fromLatin1(groups.data(), static_cast<qsizetype>(groups.size()));
}

}  // namespace quorvel
