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
  // A port on another machine is connecting: sends are held until it is up.
  std::function<bool()> PortIsConnecting = [] { return false; };
  // A file transfer holds the line: the automatic sender pauses and Enter
  // sends nothing until it ends.
  std::function<bool()> PortIsBusy = [] { return false; };
};

// A send opens a closed port first, as a click on the open button would (a
// failed open tells the user itself). True when the port takes the send
// after it: it is open, or a port on another machine connects and holds
// what is sent until it is up.
inline bool OpenForSending(const PortAccess& port) {
  if (!port.PortIsOpen() && !port.PortIsConnecting()) port.TogglePort();
  return port.PortIsOpen() || port.PortIsConnecting();
}

}  // namespace quorvel
