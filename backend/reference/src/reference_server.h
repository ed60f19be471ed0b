// The reference service on the network: one HubServer per listening address,
// all sharing one ConnectionHub, each carrying the routes of every module.
// New modules register their routes here, in `install_routes`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connection_hub.h"
#include "hub_server.h"
#include "service.h"

namespace lumora {

class ReferenceServer {
 public:
  explicit ReferenceServer(Service& service, ConnectionLimits limits = {});

  // Listens on `host` at `port`; loopback names also listen on ::1. False
  // when not even the first address could be bound.
  bool bind(const std::string& host, int port);
  // Serves until stop().
  void run();
  void stop();

 private:
  void install_routes(httplib::Server& server);

  Service& service_;
  // Declared before the hub so its workers are gone before the servers.
  std::vector<std::unique_ptr<HubServer>> servers_;
  ConnectionHub hub_;
};

}  // namespace lumora
