// The `/world-file/` relay on the service's own origin, for pages that cannot
// reach the file host's port: it answers a request for a world file exactly
// as the file host would (same signed link, same checks), streamed from disk
// in the service itself, so it never holds a file in memory and can never act
// as a proxy. Only paths of the file host's own form pass; anything that
// could name another host, climb out of the folder or smuggle a separator is
// refused. A bounded number of relayed answers are sent at once.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "world_file_host.h"

namespace lumora {

constexpr const char* kRelayPrefix = "/world-file/";
// Relayed answers being sent at once; more are refused with 503 until one ends.
constexpr int kMaxRelays = 16;

// The world file a raw request target ("/world-file/worlds/…?expires=…&sig=…")
// names, or nothing when the target is refused.
std::optional<WorldFileRequest> relay_target(std::string_view raw_target);

class WorldRelay {
 public:
  explicit WorldRelay(const WorldFileHost& files) : files_(files) {}
  void handle(const httplib::Request& req, httplib::Response& res) const;

 private:
  // A relay slot, or nothing when all are taken; released when dropped.
  std::shared_ptr<void> take_slot() const;

  const WorldFileHost& files_;
  const std::shared_ptr<std::atomic<int>> sending_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace lumora
