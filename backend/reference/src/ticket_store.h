// Problem tickets filed from the assistant: checked, reduced to the fields a
// developer reads (text only, no images, secrets redacted), and kept one file
// each under sequential numbers that continue after a restart. The store
// keeps the newest kMaxTickets, removing the oldest to make room. Files and
// their folder are readable only by the service's user.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "refusal.h"

namespace lumora {

inline constexpr size_t kMaxTicketBytes = 64 * 1024;
inline constexpr size_t kMaxTickets = 1000;

// The ticket to store, or why the body is refused.
std::variant<nlohmann::json, Refusal> ticket_from_body(std::string_view body);

class TicketStore {
 public:
  // Keeps the newest `keep` tickets. Removes temporary files a stopped write
  // left behind.
  explicit TicketStore(std::filesystem::path dir, size_t keep = kMaxTickets);
  // Stores the ticket under the next number and returns that number, or a
  // refusal when the store cannot be written.
  std::variant<int64_t, Refusal> file(nlohmann::json ticket);

 private:
  // Reads the numbers kept in the folder, oldest first.
  void read_folder();
  void remove_oldest_beyond(size_t count);

  std::filesystem::path dir_;
  size_t keep_;
  std::mutex mutex_;
  bool read_ = false;  // the folder is read on first use
  std::deque<int64_t> kept_;
  int64_t last_ = 0;
};

}  // namespace lumora
