/*
 * Turns transfer enums and counts into the Chinese text the user sees: protocol names, failure
 * reasons worded by role, the log's start and end lines, and the progress bar's text. The runner
 * builds its end text with DoneText or FailedText and wraps it in EndLine; ProgressText builds its
 * sizes and rate from SizeText.
 */
#include "transfer/transfer_texts.h"

namespace quorvel {

QString ProtocolName(TransferProtocol protocol) {
  switch (protocol) {
    case TransferProtocol::kRaw: return QStringLiteral("原始");
    case TransferProtocol::kXmodem: return QStringLiteral("XMODEM");
    case TransferProtocol::kXmodem1k: return QStringLiteral("XMODEM-1K");
    case TransferProtocol::kYmodem: return QStringLiteral("YMODEM");
    case TransferProtocol::kZmodem: return QStringLiteral("ZMODEM");
  }
  // Reached only for a value outside the enum, which gets an empty name.
  return {};
}

QString FailureText(TransferFailure failure, TransferRole role) {
  const bool sending = role == TransferRole::kSending;
  switch (failure) {
    // No failure gives an empty reason.
    case TransferFailure::kNone: return {};
    case TransferFailure::kCancelled: return QStringLiteral("已取消");
    case TransferFailure::kPeerCancelled: return sending ? QStringLiteral("接收方取消") : QStringLiteral("发送方取消");
    case TransferFailure::kNoStart:
      return sending ? QStringLiteral("接收方未响应（等待 1 分钟）") : QStringLiteral("发送方未开始发送（等待 1 分钟）");
    case TransferFailure::kTimeout: return QStringLiteral("超时无应答");
    case TransferFailure::kRetriesUsedUp: return QStringLiteral("重试次数用完");
    case TransferFailure::kOutOfSync: return QStringLiteral("数据块序号错乱");
    case TransferFailure::kFileUnreadable: return QStringLiteral("文件无法读取");
    case TransferFailure::kEmptyFile:
      return QStringLiteral("文件为空");
    case TransferFailure::kDiskFull: return QStringLiteral("磁盘已满");
    case TransferFailure::kWriteFailed: return QStringLiteral("文件无法写入");
    case TransferFailure::kRefused: return QStringLiteral("文件已存在，未替换");
    case TransferFailure::kPortClosed: return QStringLiteral("串口已关闭");
    case TransferFailure::kProgramFailed: return QStringLiteral("lrzsz 传输失败");
  }
  return {};
}

QString SendStartLine(TransferProtocol protocol, const QString& file_name, std::uint64_t size) {
  // Both strings fill in one pass, so a "%1" inside a file name is not replaced by the size.
  return QStringLiteral("==== %1 发送 %2 %3 字节 ====").arg(ProtocolName(protocol), file_name).arg(size);
}

QString ReceiveStartLine(TransferProtocol protocol, const QString& into) {
  return QStringLiteral("==== %1 接收 %2 ====").arg(ProtocolName(protocol), into);
}

QString DoneText(std::uint64_t bytes, std::int64_t elapsed_ms, const QString& saved) {
  // One decimal: 3149 ms reads "3.1".
  const QString seconds = QString::number(static_cast<double>(elapsed_ms) / 1000.0, 'f', 1);
  const QString tail = saved.isEmpty() ? QString() : QStringLiteral("，已保存 ") + saved;
  // Seconds and tail also fill in one pass, so a saved name holding "%1" stays as written.
  return QStringLiteral("完成：%1 字节，%2 秒%3").arg(bytes).arg(seconds, tail);
}

QString FailedText(const QString& why, const QString& note) {
  return QStringLiteral("失败：%1%2").arg(why, note.isEmpty() ? QString() : QStringLiteral("，") + note);
}

QString EndLine(const QString& text) { return QStringLiteral("==== %1 ====").arg(text); }

QString SizeText(double bytes) {
  // Below 1024 the count is truncated to whole bytes; KB and MB show one decimal, GB two.
  if (bytes < 1024) return QStringLiteral("%1 B").arg(static_cast<qint64>(bytes));
  if (bytes < 1024.0 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024, 0, 'f', 1);
  if (bytes < 1024.0 * 1024 * 1024) return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024), 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(bytes / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

QString ProgressText(std::uint64_t bytes, std::uint64_t total, double bytes_per_second, std::int64_t ms_left) {
  QString text = SizeText(static_cast<double>(bytes));
  if (total > 0) text += QStringLiteral(" / ") + SizeText(static_cast<double>(total));
  if (bytes_per_second > 0) text += QStringLiteral("  %1/s").arg(SizeText(bytes_per_second));
  if (total > 0 && ms_left >= 0) {
    // Rounded up to whole seconds: 11001 ms gives 12, so any time left shows at least 0:01.
    const std::int64_t seconds = (ms_left + 999) / 1000;
    // Minutes are not wrapped into hours: 3725 s reads "62:05".
    text += QStringLiteral("  剩余 %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  }
  return text;
}

}  // namespace quorvel
