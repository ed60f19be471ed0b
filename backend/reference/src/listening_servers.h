// One HubServer per listening address of a host, all sharing one
// ConnectionHub: bound together, served together, stopped together.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_hub.h"
#include "hub_server.h"

namespace lumora {

// Addresses to listen on for `host`: loopback names also get the IPv6
// loopback, so "localhost" works for clients that try ::1 first.
std::vector<std::string> listen_hosts(const std::string& host);

class ListeningServers {
 public:
  using Install = std::function<void(httplib::Server&)>;

  explicit ListeningServers(ConnectionLimits limits = {});

  // Listens on `host` at `port` with the routes `install` puts on each
  // server. False when not even the first address could be bound.
  bool bind(const std::string& host, int port, const Install& install);
  // Serves until stop().
  void run();
  void stop();

 private:
  // Declared before the hub so its workers are gone before the servers.
  std::vector<std::unique_ptr<HubServer>> servers_;
  ConnectionHub hub_;
};

}  // namespace lumora
