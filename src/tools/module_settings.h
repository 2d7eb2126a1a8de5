#pragma once

// The section "MoKuai" of peizhi.ini and its keys (GBK): the module window's
// type, channel count and address range, and the automatic sender's
// interval list, which the main window keeps there too.

#include <string>

#include "platform/gbk_codec.h"

namespace quorvel::module_settings {

inline const std::string kSection = "MoKuai";
inline const std::string kType = ToGbk(QStringLiteral("类型"));          // the type box's row
inline const std::string kChannels = ToGbk(QStringLiteral("路数"));      // the channel box's row
inline const std::string kStart = ToGbk(QStringLiteral("地址起"));       // the first address as shown
inline const std::string kEnd = ToGbk(QStringLiteral("地址终"));         // the last address as shown
inline const std::string kInterval = ToGbk(QStringLiteral("毫秒"));      // the interval list's row

}  // namespace quorvel::module_settings
