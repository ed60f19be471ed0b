// The reference service on the network: one HubServer per listening address,
// all sharing one ConnectionHub, each carrying the routes of every module.
// New modules register their routes here, in `install_routes`.
#pragma once

#include <functional>
#include <string>

#include "listening_servers.h"
#include "service.h"

namespace lumora {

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
  ListeningServers servers_;
};

}  // namespace lumora
