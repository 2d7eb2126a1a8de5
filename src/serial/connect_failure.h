#pragma once

// Why the connect to a port on another machine failed, as the port tells
// it; the window puts it in the user's words. Nothing here knows the
// network library: its errors become these kinds where it is used.
// {kUnknownHost, "box.lan"}: the name box.lan does not resolve

#include <string>

namespace quorvel {

struct ConnectFailure {
  enum class Kind {
    kUnknownHost,     // the host name does not resolve
    kRefused,         // nothing listens at the address
    kUnreachable,     // no way to the host
    kTimedOut,        // the network gave the connect up
    kNoAnswer,        // no answer within the port's own limit
    kClosedByServer,  // the server dropped the connection before it was up
    kOther,           // anything else: `detail` says what
  };
  Kind kind = Kind::kOther;
  // "= {}" lets {.kind = ...} leave them out without a compiler warning.
  std::string host = {};    // the host of the address connected to
  std::string detail = {};  // for kOther: the network library's own text (ASCII)
};

}  // namespace quorvel
