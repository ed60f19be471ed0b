// The `/world-file/` relay on the service's own origin: it forwards a request
// for a world file to the configured file host and nowhere else. Only paths
// of the file host's own form pass; anything that could name another host,
// climb out of the folder or smuggle a separator is refused before any
// connection is made, so the relay can never act as an open proxy.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

constexpr const char* kRelayPrefix = "/world-file/";

// The file host path for a raw request target ("/world-file/worlds/…?expires=…&sig=…"),
// or nothing when the target is refused.
std::optional<std::string> relay_target(std::string_view raw_target);

class WorldRelay {
 public:
  WorldRelay(std::string host, int port) : host_(std::move(host)), port_(port) {}
  void handle(const httplib::Request& req, httplib::Response& res) const;

 private:
  std::string host_;
  int port_;
};

}  // namespace lumora
