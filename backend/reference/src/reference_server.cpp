#include "reference_server.h"

#include <thread>

namespace lumora {

std::vector<std::string> listen_hosts(const std::string& host) {
  if (host == "127.0.0.1" || host == "localhost") return {"127.0.0.1", "::1"};
  return {host};
}

ReferenceServer::ReferenceServer(Service& service, ExtraRoutes extra_routes,
                                 ConnectionLimits limits)
    : service_(service), extra_routes_(std::move(extra_routes)), hub_(limits) {}

void ReferenceServer::install_routes(httplib::Server& server) {
  if (extra_routes_) extra_routes_(server);
  service_.install(server);
}

bool ReferenceServer::bind(const std::string& host, int port) {
  for (const auto& address : listen_hosts(host)) {
    auto server = std::make_unique<HubServer>(hub_);
    install_routes(*server);
    if (server->bind(address, port)) {
      servers_.push_back(std::move(server));
    } else if (servers_.empty()) {
      return false;
    }
  }
  return true;
}

void ReferenceServer::run() {
  std::vector<std::thread> listeners;
  for (const auto& server : servers_) {
    listeners.emplace_back([&server] { server->listen_after_bind(); });
  }
  for (auto& listener : listeners) listener.join();
}

void ReferenceServer::stop() {
  for (const auto& server : servers_) server->stop();
}

}  // namespace lumora
