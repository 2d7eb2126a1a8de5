#include "serial/network_address.h"

#include <cstddef>
#include <vector>

namespace quorvel {
namespace {

// The schemes are written in lower case, because StartsWithNoCase lowers only the text side.
constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";
// The longest host name DNS carries, in its dotted text form.
constexpr std::size_t kMaxHostName = 253;
// This is the longest label, the part between two dots.
constexpr std::size_t kMaxLabel = 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` starts with `prefix`, letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must already be lower case.
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Empty parts are kept: "a..b" gives "a", "", "b", and "" gives one empty part. The callers count
// on this to reject empty labels and groups.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A decimal number of 1 to `max_digits` digits, at most `max_value`.
std::optional<int> Decimal(std::string_view text, std::size_t max_digits, int max_value) {
  // The digit limit keeps the value well inside int before max_value is checked. Leading zeros
  // pass, so "007" gives 7, but "065535" has six digits and is refused.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max_value) return std::nullopt;
  return value;
}

bool IsIpv4(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return false;
  for (const std::string_view part : parts) {
    if (!Decimal(part, 3, 255)) return false;
  }
  return true;
}

bool IsIpv6(std::string_view text) {
  // "::" stands for one or more zero groups, once at most.
  const std::size_t gap = text.find("::");
  // A second "::" found from gap + 1 also catches ":::", since the overlapping match starts at gap
  // + 1.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  std::vector<std::string_view> groups;
  auto add_groups = [&groups](std::string_view side) {
    // An empty side, such as the left one in "::1", adds no group, but "1:" still splits into "1"
    // and "", and that empty group is refused below.
    if (side.empty()) return;
    for (const std::string_view group : Split(side, ':')) groups.push_back(group);
  };
  if (gap == std::string_view::npos) {
    add_groups(text);
  } else {
    add_groups(text.substr(0, gap));
    add_groups(text.substr(gap + 2));
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string_view group = groups[i];
    // The last 32 bits may be written as an IPv4 address ("::ffff:1.2.3.4").
    if (i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
      if (!IsIpv4(group)) return false;
      count += 2;
      continue;
    }
    if (group.empty() || group.size() > 4) return false;
    for (const char c : group) {
      if (!IsHexDigit(c)) return false;
    }
    ++count;
  }
  // Without "::" there must be exactly eight 16-bit groups; with it, at most seven, since the gap
  // stands for at least one. For example, "fe80::1" counts 2 and passes, and "::" counts 0 and
  // passes.
  return gap == std::string_view::npos ? count == 8 : count <= 7;
}

bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > kMaxHostName) return false;
  // gensio takes these for an address family in front of the host.
  if (text == "ipv4" || text == "ipv6" || text == "ipv6n4") return false;
  // This stays true only while every character seen is a digit.
  bool all_digits_and_dots = true;
  for (const std::string_view label : Split(text, '.')) {
    if (label.empty() || label.size() > kMaxLabel) return false;
    for (const char c : label) {
      if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '_') return false;
      if (!IsDigit(c)) all_digits_and_dots = false;
    }
  }
  // "300.1.1.1" is no name: a host of digits and dots is an IPv4 address.
  return !all_digits_and_dots || IsIpv4(text);
}

// Any colon marks IPv6, since neither a host name nor an IPv4 address may contain one.
bool IsIpv6Host(std::string_view host) { return host.find(':') != std::string_view::npos; }

}  // namespace

std::optional<NetworkAddress> ParseNetworkAddress(std::string_view text) {
  NetworkAddress address;
  if (StartsWithNoCase(text, kRfc2217Scheme)) {
    address.kind = NetworkAddress::kRfc2217;
    text.remove_prefix(kRfc2217Scheme.size());
  } else if (StartsWithNoCase(text, kTcpScheme)) {
    address.kind = NetworkAddress::kTcp;
    text.remove_prefix(kTcpScheme.size());
  } else {
    return std::nullopt;
  }

  std::string_view host;
  std::string_view rest;
  // The brackets are taken off, so host holds the bare IPv6 address.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    if (!IsIpv6(host)) return std::nullopt;
    rest = text.substr(close + 1);
  } else {
    // The host runs to the first colon, and rest keeps that colon, so the same port check below
    // serves both branches.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    if (!IsHostName(host)) return std::nullopt;
    rest = text.substr(colon);
  }
  // After a bracketed host the colon must come right away, so "[::1]2000" and "[::1]" are refused.
  if (rest.empty() || rest.front() != ':') return std::nullopt;
  const std::optional<int> port = Decimal(rest.substr(1), 5, 65535);
  if (!port || *port == 0) return std::nullopt;

  address.host = std::string(host);
  address.port = *port;
  return address;
}

std::string NetworkAddressText(const NetworkAddress& address) {
  // The scheme is always written in lower case, whatever case the parsed text used.
  std::string text(address.kind == NetworkAddress::kRfc2217 ? kRfc2217Scheme : kTcpScheme);
  if (IsIpv6Host(address.host)) {
    text += '[' + address.host + ']';
  } else {
    text += address.host;
  }
  text += ':' + std::to_string(address.port);
  return text;
}

std::string NetworkAddressGensio(const NetworkAddress& address) {
  // The IPv6 marker goes just before the host, as in "tcp,ipv6,::1,80".
  std::string text = address.kind == NetworkAddress::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,";
  if (IsIpv6Host(address.host)) text += "ipv6,";
  text += address.host + ',' + std::to_string(address.port);
  return text;
}

bool IsValidNetworkAddress(const NetworkAddress& address) {
  // Port and host are checked as the parser checks them, and a host with a colon must be a full
  // IPv6 address.
  if (address.port < 1 || address.port > 65535) return false;
  if (IsIpv6Host(address.host)) return IsIpv6(address.host);
  return IsHostName(address.host);
}

}  // namespace quorvel
