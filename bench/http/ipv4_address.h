// The address the bench clients connect to, from their host and port
// arguments.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

// Fills *address from a dotted IPv4 host and a port; false, with a line on
// standard error, when host is not one.
inline bool Ipv4Address(const char* host, const char* port, sockaddr_in* address) {
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(std::atoi(port)));
  if (inet_pton(AF_INET, host, &address->sin_addr) == 1) return true;
  std::fprintf(stderr, "not an IPv4 address: %s\n", host);
  return false;
}
