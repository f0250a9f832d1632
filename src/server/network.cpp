#include "server/network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "core/syserror.h"

namespace server {
namespace {

// getaddrinfo results, freed on every way out.
class AddressList {
 public:
  AddressList(const std::string& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Restricting the socket type keeps the resolver from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    error_ = getaddrinfo(host.c_str(), nullptr, &hints, &list_);
  }
  ~AddressList() {
    if (list_) freeaddrinfo(list_);
  }
  int error() const { return error_; }
  // Null after a failed lookup, so a loop over the list simply runs zero times.
  const addrinfo* begin() const { return error_ == 0 ? list_ : nullptr; }

 private:
  addrinfo* list_ = nullptr;
  int error_ = 0;
};

// The dotted IPv4 form of an address (also of an IPv4-mapped IPv6 one), or "".
std::string DottedIPv4(const sockaddr* address) {
  char text[INET_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&v6)) return "";
    inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
  }
  return text;
}

std::string NumericHost(const sockaddr* address, socklen_t length) {
  char text[NI_MAXHOST] = {};
  // NI_NUMERICHOST formats the address without a name lookup.
  if (getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return "";
  return text;
}

}  // namespace

core::Result<int> GetFreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return core::Error(core::OsErrorText("socket", errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel pick a free port at bind; getsockname then writes the chosen one into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  core::Result<int> port = core::Error("no port");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    port = core::Error(core::OsErrorText("bind", errno));
  } else {
    port = static_cast<int>(ntohs(address.sin_port));
  }
  ::close(fd);
  return port;
}

std::string OwnIPv4Address() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back so that the zeroed buffer stays terminated even for a name of full
  // length.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  std::string last;
  AddressList addresses(name, 0);
  for (const addrinfo* a = addresses.begin(); a != nullptr; a = a->ai_next) {
    std::string dotted = DottedIPv4(a->ai_addr);
    // Addresses without an IPv4 form give "" and must not overwrite an earlier match.
    if (!dotted.empty()) last = dotted;
  }
  return last;
}

core::Result<std::string> ListenAddress(const std::string& host) {
  if (host.empty()) return std::string();
  AddressList addresses(host, AI_PASSIVE);
  if (addresses.error() != 0) return core::Error("lookup " + host + ": " + gai_strerror(addresses.error()));
  std::string first;
  for (const addrinfo* a = addresses.begin(); a != nullptr; a = a->ai_next) {
    // An IPv4 entry wins even when IPv6 entries precede it. An IPv4-mapped IPv6 address does not
    // count as IPv4 here, unlike in OwnIPv4Address.
    if (a->ai_family == AF_INET) return NumericHost(a->ai_addr, a->ai_addrlen);
    if (first.empty()) first = NumericHost(a->ai_addr, a->ai_addrlen);
  }
  if (first.empty()) return core::Error("lookup " + host + ": no suitable address found");
  return first;
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
  return host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
}

// Splits "host:port", "[v6]:port" or ":port" as the listening address.
core::Result<HostPort> SplitHostPort(const std::string& addr) {
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return core::Error("address " + addr + ": missing port in address");
  HostPort out;
  out.host = addr.substr(0, colon);
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  const std::string port = addr.substr(colon + 1);
  if (port.empty()) return out;  // port 0: the system chooses
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
  if (ec != std::errc() || end != port.data() + port.size())
    return core::Error("address " + addr + ": unknown port");
  return out;
}

}  // namespace server
