#pragma once

// The address of a serial port on another machine, as the settings file
// keeps it: "rfc2217://HOST:PORT" for a port served over telnet with the
// serial-port options of RFC 2217 (baud rate, framing, flow control, DTR and
// RTS, BREAK, the modem status lines), "tcp://HOST:PORT" for the raw bytes
// of a port over a plain TCP connection (ser2net's "raw" mode).

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The port list offers COM1 to COM<kLocalPortCount>, then the ports on other
// machines the user added: port number kLocalPortCount + 1 is the first.
inline constexpr int kLocalPortCount = 30;

struct NetworkAddress {
  enum Kind { kRfc2217, kTcp };
  Kind kind = kRfc2217;
  // A host name ("box.lan"), an IPv4 address ("192.168.1.7") or an IPv6
  // address without its brackets ("fe80::1").
  std::string host;
  int port = 0;  // 1..65535

  friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

// Reads an address in the form above. The scheme is matched without regard
// to case; HOST is a host name (letters, digits, '-' and '_' in labels
// separated by single dots), an IPv4 address in dotted decimal (a host of
// digits and dots must be one), or an IPv6 address in brackets; the names
// "ipv4", "ipv6" and "ipv6n4" are refused because gensio reads them as an
// address family. PORT is 1..65535 in at most five decimal digits. Nothing
// else may stand in the text, not even spaces. Anything else gives nullopt.
// "rfc2217://[::1]:2000" -> {kRfc2217, "::1", 2000}
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text);

// The text the settings file keeps; ParseNetworkAddress reads it back as
// `address` when it is one the parser gives.
// {kTcp, "::1", 80} -> "tcp://[::1]:80"
std::string NetworkAddressText(const NetworkAddress& address);

// The gensio connecting string for `address`: telnet with RFC 2217 over TCP,
// or TCP alone; an IPv6 address is marked as such. Meant for addresses that
// ParseNetworkAddress gives (their host needs no quoting in gensio's syntax).
// {kRfc2217, "box", 3001} -> "telnet(rfc2217),tcp,box,3001"
// {kTcp, "::1", 80} -> "tcp,ipv6,::1,80"
std::string NetworkAddressGensio(const NetworkAddress& address);

// Whether `address` is one ParseNetworkAddress can give, so that its gensio
// string means what it says.
bool IsValidNetworkAddress(const NetworkAddress& address);

}  // namespace quorvel
