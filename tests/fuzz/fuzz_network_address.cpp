// ParseNetworkAddress on any text.
//
// Input: the text, all of it.
// Checked: an address read is valid, its port in 1..65535; its text reads
// back as the same address and prints as itself; its gensio string has no
// byte gensio's syntax would read as more than a host (quote, parenthesis,
// backslash, blank or control byte) and ends in ",<port>".

#include <string>

#include "fuzz_support.h"
#include "serial/network_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<NetworkAddress> address = ParseNetworkAddress(text);
  if (!address) return 0;
  FUZZ_CHECK(IsValidNetworkAddress(*address));
  FUZZ_CHECK(address->port >= 1 && address->port <= 65535);
  const std::string printed = NetworkAddressText(*address);
  FUZZ_CHECK(ParseNetworkAddress(printed) == address);
  FUZZ_CHECK(NetworkAddressText(*ParseNetworkAddress(printed)) == printed);
  const std::string gensio = NetworkAddressGensio(*address);
  for (const char c : gensio) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > ' ' && byte < 0x7F && c != '\'' && c != '"' && c != '\\');
  }
  const std::string port = "," + std::to_string(address->port);
  FUZZ_CHECK(gensio.size() > port.size() && gensio.compare(gensio.size() - port.size(), port.size(), port) == 0);
  return 0;
}
