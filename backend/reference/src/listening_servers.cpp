/*
 * Serves one set of routes on every listening address for a host, with all servers sharing one
 * connection hub. bind creates and binds the servers, run serves each one on its own thread, and
 * stop ends them.
 */
#include "listening_servers.h"

#include <thread>

namespace lumora {

std::vector<std::string> listen_hosts(const std::string& host) {
  if (host == "127.0.0.1" || host == "localhost") return {"127.0.0.1", "::1"};
  return {host};
}

ListeningServers::ListeningServers(ConnectionLimits limits) : hub_(limits) {}

bool ListeningServers::bind(const std::string& host, int port, const Install& install) {
  for (const auto& address : listen_hosts(host)) {
    auto server = std::make_unique<HubServer>(hub_);
    install(*server);
    // Once one address is bound, a later failure is skipped, so a machine without IPv6 still
    // serves on 127.0.0.1.
    if (server->bind(address, port)) {
      servers_.push_back(std::move(server));
    } else if (servers_.empty()) {
      return false;
    }
  }
  return true;
}

void ListeningServers::run() {
  std::vector<std::thread> listeners;
  for (const auto& server : servers_) {
    listeners.emplace_back([&server] { server->listen_after_bind(); });
  }
  // Returns only after every listener has ended, which follows stop().
  for (auto& listener : listeners) listener.join();
}

void ListeningServers::stop() {
  for (const auto& server : servers_) server->stop();
}

}  // namespace lumora
