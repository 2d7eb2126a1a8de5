#pragma once

// The main window's sections and keys of peizhi.ini (GBK); the section
// "MoKuai" is in tools/module_settings.h.

#include <string>

#include "platform/gbk_codec.h"

namespace quorvel::window_settings {

// The port group's lists, each kept as its row.
inline const std::string kPortSection = ToGbk(QStringLiteral("端口"));
inline const std::string kPort = "com";
inline const std::string kBaudRate = ToGbk(QStringLiteral("波特率"));
inline const std::string kParity = ToGbk(QStringLiteral("校验位"));
inline const std::string kDataBits = ToGbk(QStringLiteral("数据位"));
inline const std::string kStopBits = ToGbk(QStringLiteral("停止位"));

// The control lines, in the port's section: flow control "0" none, "1"
// RTS/CTS, "2" XON/XOFF; DTR and RTS "1" asserted, "0" not; the reset line
// "DTR" or "RTS"; the reset pulse's and the BREAK's lengths in milliseconds.
inline const std::string kFlowControl = ToGbk(QStringLiteral("流控"));
inline const std::string kDtr = "DTR";
inline const std::string kRts = "RTS";
inline const std::string kResetLine = ToGbk(QStringLiteral("复位线"));
inline const std::string kResetMs = ToGbk(QStringLiteral("复位毫秒"));
inline const std::string kBreakMs = ToGbk(QStringLiteral("BREAK毫秒"));

// The ports on other machines: keys "1", "2", ... holding their addresses
// (see app/network_ports.h).
inline const std::string kNetworkSection = ToGbk(QStringLiteral("网络串口"));

// Time stamps in the log: "1" on, "0" off.
inline const std::string kDisplaySection = ToGbk(QStringLiteral("显示"));
inline const std::string kTimeStamps = ToGbk(QStringLiteral("时间戳"));

// The capture to a file: "开" "1" while one runs (a start then resumes it,
// appending), "0" otherwise; its file; its form, "文本" (as the log shows it)
// or "原始" (the received bytes).
inline const std::string kCaptureSection = ToGbk(QStringLiteral("记录"));
inline const std::string kCaptureOn = ToGbk(QStringLiteral("开"));
inline const std::string kCaptureFile = ToGbk(QStringLiteral("文件"));
inline const std::string kCaptureForm = ToGbk(QStringLiteral("形式"));
inline const std::string kCaptureShown = ToGbk(QStringLiteral("文本"));
inline const std::string kCaptureRaw = ToGbk(QStringLiteral("原始"));

// The line wrap's interval, kept as its text.
inline const std::string kWrapSection = ToGbk(QStringLiteral("自动换行"));
inline const std::string kWrapInterval = ToGbk(QStringLiteral("间隔毫秒"));

}  // namespace quorvel::window_settings
