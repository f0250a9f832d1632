// What the operating system tells about this machine's network: a free TCP
// port, the machine's own IPv4 address, and the address a host name listens on.
#pragma once

#include <string>

#include "core/status.h"

namespace server {

// A TCP port that was free a moment ago (bound on loopback and released).
core::Result<int> GetFreePort();

// The last IPv4 address (IPv4-mapped IPv6 counts) the machine's host name
// resolves to, dotted; empty when there is none.
std::string OwnIPv4Address();

struct HostPort {
  std::string host;
  int port = 0;
};

// Splits "host:port", "[v6]:port" or ":port" as a listening address; an empty
// port is 0 (the system chooses).
core::Result<HostPort> SplitHostPort(const std::string& addr);

// "host:port", "[v6]:port" for an IPv6 address, ":port" for an empty host.
std::string JoinHostPort(const std::string& host, const std::string& port);

// The numeric address to listen on for host: its first IPv4 address when it
// has one, else its first address; "" (all interfaces) stays "".
core::Result<std::string> ListenAddress(const std::string& host);

}  // namespace server
