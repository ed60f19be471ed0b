/*
 * Connects one Service to ListeningServers: bind hands each created server to install_routes,
 * which adds the optional extra routes before the service's own, while run and stop pass straight
 * through.
 */
#include "reference_server.h"

namespace lumora {

ReferenceServer::ReferenceServer(Service& service, ExtraRoutes extra_routes,
                                 ConnectionLimits limits)
    : service_(service), extra_routes_(std::move(extra_routes)), servers_(limits) {}

void ReferenceServer::install_routes(httplib::Server& server) {
  if (extra_routes_) extra_routes_(server);
  service_.install(server);
}

bool ReferenceServer::bind(const std::string& host, int port) {
  return servers_.bind(host, port, [this](httplib::Server& server) { install_routes(server); });
}

void ReferenceServer::run() { servers_.run(); }

void ReferenceServer::stop() { servers_.stop(); }

}  // namespace lumora
