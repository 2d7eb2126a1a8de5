#pragma once

// What the senders need of the serial link. The main window hands it to them,
// so they never reach into the port group's controls themselves.

#include <functional>
#include <string_view>

namespace quorvel {

struct PortAccess {
  std::function<bool()> PortIsOpen;                      // the link is in its open state
  std::function<void()> TogglePort;                      // the open/close button's action
  std::function<bool(std::string_view)> PortSendText;    // GBK bytes of a text
  std::function<bool(std::string_view)> PortSendBytes;   // raw bytes
};

// A send opens a closed port first, as a click on the open button would (a
// failed open tells the user itself). True when the port is open after it.
inline bool OpenForSending(const PortAccess& port) {
  if (!port.PortIsOpen()) port.TogglePort();
  return port.PortIsOpen();
}

}  // namespace quorvel
