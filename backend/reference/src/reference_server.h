// The reference service on the network: one HubServer per listening address,
// all sharing one ConnectionHub, each carrying the routes of every module.
// New modules register their routes here, in `install_routes`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection_hub.h"
#include "hub_server.h"
#include "service.h"

namespace lumora {

// Addresses to listen on for `host`: loopback names also get the IPv6
// loopback, so "localhost" works for clients that try ::1 first.
std::vector<std::string> listen_hosts(const std::string& host);

class ReferenceServer {
 public:
  // Routes of optional modules, installed ahead of the service's own.
  using ExtraRoutes = std::function<void(httplib::Server&)>;

  explicit ReferenceServer(Service& service, ExtraRoutes extra_routes = {},
                           ConnectionLimits limits = {});

  // Listens on `host` at `port`; loopback names also listen on ::1. False
  // when not even the first address could be bound.
  bool bind(const std::string& host, int port);
  // Serves until stop().
  void run();
  void stop();

 private:
  void install_routes(httplib::Server& server);

  Service& service_;
  ExtraRoutes extra_routes_;
  // Declared before the hub so its workers are gone before the servers.
  std::vector<std::unique_ptr<HubServer>> servers_;
  ConnectionHub hub_;
};

}  // namespace lumora
