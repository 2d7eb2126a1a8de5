#pragma once

// How transfers read to the user: the protocols' names, why a transfer
// failed, the log's lines and the progress.

#include <QString>
#include <cstdint>

#include "transfer/transfer_failure.h"

namespace quorvel {

enum class TransferProtocol { kRaw, kXmodem, kXmodem1k, kYmodem, kZmodem };

// "原始", "XMODEM", "XMODEM-1K", "YMODEM", "ZMODEM".
QString ProtocolName(TransferProtocol protocol);

// The reason in words: kPeerCancelled -> "接收方取消" when sending, "发送方取消"
// when receiving; kTimeout -> "超时无应答"; kRetriesUsedUp -> "重试次数用完";
// kFileUnreadable -> "文件无法读取"; kDiskFull -> "磁盘已满"; ...
QString FailureText(TransferFailure failure, TransferRole role);

// "==== YMODEM 发送 fw.bin 262144 字节 ===="
QString SendStartLine(TransferProtocol protocol, const QString& file_name, std::uint64_t size);
// "==== YMODEM 接收 /home/u/in ====" (a folder, or the file XMODEM writes)
QString ReceiveStartLine(TransferProtocol protocol, const QString& into);
// "完成：262144 字节，3.1 秒", with "，已保存 fw.bin" at the end when `saved`
// is not empty.
QString DoneText(std::uint64_t bytes, std::int64_t elapsed_ms, const QString& saved = {});
// "失败：接收方取消", with "，<note>" at the end when there is a note.
QString FailedText(const QString& why, const QString& note = {});
// The log's line of an end: "==== 完成：262144 字节，3.1 秒 ===="
QString EndLine(const QString& text);

// The progress bar's text: "128 KB / 256 KB  10.9 KB/s  剩余 0:12"; without the
// total and the time left when the size is unknown, without the rate before
// there is one.
QString ProgressText(std::uint64_t bytes, std::uint64_t total, double bytes_per_second, std::int64_t ms_left);

// 512 -> "512 B", 1536 -> "1.5 KB", 3 * 2^20 -> "3.0 MB"
QString SizeText(double bytes);

}  // namespace quorvel
