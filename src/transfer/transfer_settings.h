#pragma once

// The sections and keys of peizhi.ini that the transfer windows keep (GBK).

#include <string>

#include "platform/gbk_codec.h"

namespace quorvel::transfer_settings {

// 发送文件窗口: the last file, the protocol's name as the list shows it, the
// pauses after each character and each line in ms.
inline const std::string kSendSection = ToGbk(QStringLiteral("发送文件"));
inline const std::string kSendFile = ToGbk(QStringLiteral("文件"));
inline const std::string kSendProtocol = ToGbk(QStringLiteral("协议"));
inline const std::string kCharPause = ToGbk(QStringLiteral("字符间隔"));
inline const std::string kLinePause = ToGbk(QStringLiteral("行间隔"));

// 接收文件窗口: the protocol's name and the folder.
inline const std::string kReceiveSection = ToGbk(QStringLiteral("接收文件"));
inline const std::string kReceiveProtocol = ToGbk(QStringLiteral("协议"));
inline const std::string kReceiveFolder = ToGbk(QStringLiteral("目录"));

}  // namespace quorvel::transfer_settings
