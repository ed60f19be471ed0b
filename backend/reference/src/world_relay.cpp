/*
 * Serves world files through the service's own origin. relay_target matches the raw request target
 * against the file host's exact URL form and extracts the world id, file name and optional expiry
 * and signature. handle refuses anything else with 400, then takes one of kMaxRelays slots from a
 * shared atomic counter and hands the request, with the slot, to the file host's send.
 */
#include "world_relay.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace lumora {
namespace {

const char* const kRefused = "世界文件的地址无效，中转只转发本服务的世界文件。";
const char* const kBusy = "世界文件中转正忙，请稍后重试。";

void refuse(httplib::Response& res, int status, const char* detail) {
  res.status = status;
  res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
}

}  // namespace

std::optional<WorldFileRequest> relay_target(std::string_view raw_target) {
  // The file host's own form only, with its signature query or none; no
  // percent sign, so nothing can be encoded past this check.
  static const std::regex allowed(
      "/world-file/worlds/([0-9a-f]{32})/([a-z0-9_]{1,40}\\.(spz|glb|jpg))"
      "(\\?expires=([0-9]{1,12})&sig=([0-9a-f]{64}))?");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(raw_target.begin(), raw_target.end(), m, allowed)) return std::nullopt;
  // Groups 1, 2, 5 and 6 are world id, file name, expiry and signature. Without a query, the last
  // two are empty strings.
  return WorldFileRequest{m[1].str(), m[2].str(), m[5].str(), m[6].str()};
}

std::shared_ptr<void> WorldRelay::take_slot() const {
  // fetch_add returns the count before this slot. Seeing 16 or more means all slots were taken, so
  // the increment is undone.
  if (sending_->fetch_add(1) >= kMaxRelays) {
    --*sending_;
    return nullptr;
  }
  // The pointer aliases the counter and is never freed. The deleter only decrements, and it holds
  // its own copy of the shared counter, so a release after the relay is gone still hits live
  // memory.
  return std::shared_ptr<void>(sending_.get(), [count = sending_](void*) { --*count; });
}

void WorldRelay::handle(const httplib::Request& req, httplib::Response& res) const {
  const auto target = relay_target(req.target);
  // A bad target is refused before a slot is taken, so refusals never use up slots.
  if (!target) return refuse(res, 400, kRefused);
  auto slot = take_slot();
  if (!slot) {
    res.set_header("Retry-After", "2");
    return refuse(res, 503, kBusy);
  }
  // The slot is moved into send, and the count drops when the last copy of it is released.
  files_.send(*target, req, res, std::move(slot));
}

}  // namespace lumora
