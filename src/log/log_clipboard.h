#pragma once

// The log's text on the clipboard. A copy carries the exact GBK bytes, so
// that pasting it into the log keeps bytes that are no GBK character; other
// programs read the text, made from the bytes only when one asks, with each
// CR LF as "\n".

#include <optional>
#include <string>

namespace quorvel {

// Puts `gbk` (line breaks as CR LF) on the clipboard.
void SetClipboardGbk(std::string gbk);

// The clipboard's text as GBK bytes: the exact bytes of a copy from the log,
// or else the text it holds in GBK. Nothing when it holds no text.
std::optional<std::string> ClipboardGbk();

// True when ClipboardGbk() has something to give.
bool ClipboardHasText();

}  // namespace quorvel
